/*
 * Declares a page that keeps three rows of temperatures and offsets beside two records of one
 * shape, one read through applied() and one through receivedRecord(). The flags of the applied
 * record decide through available() which rows count, so a row index, its flag bit and its slot in
 * the per-row arrays have to stay in step. The overrides of CSetupOffsetPage cover comparing,
 * closing and the two kinds of message.
 */
#pragma once

#include "app/setup/setuphelp.h"
#include "app/setup/setupoffsetpage.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>

class CWxData;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Temperature" page of the sensor offsets dialog: the water-temperature offsets of the
// sheet's source sensor (row 1 water, row 2 secondary water; row 0, the device, stays hidden),
// shown and edited in Celsius or Fahrenheit, saved in thousandths of a degree Celsius.
class CSetupOffsetTempDlg : public CSetupOffsetPage
{
public:
    enum : int {
        IdSave = 1,
        IdCancel = 2,
        IdZero = 1100,
        IdHelp = 1140,
        IdUnits = 1527,
        IdInstructions = 1386,
        IdSensor = 1506,
    };
    // Per row: label, value, offset label, offset edit.
    static constexpr std::array<std::array<int, 4>, 3> kRowIds { { { 1519, 1520, 1518, 1517 },
        { 1511, 1515, 1514, 1513 }, { 1512, 1516, 1509, 1134 } } };
    // In the thousandths of a degree used for saving, 9990 is 9.99 degrees Celsius. The 999999 of
    // a fresh row lies far outside this limit, so it cannot pass for an offset within range.
    static constexpr int32_t kMaxOffsetC = 9990;

    struct OffsetRecord
    {
        // Bit n belongs to row n: 6 (binary 110) marks rows 1 and 2 and leaves row 0 out. A fresh
        // record has no bit set.
        int32_t flags = 0; // bit 0 device, 1 water, 2 secondary
        struct Row
        {
            int32_t celsius = 999999;
            int32_t fahrenheit = 999999;
        };
        std::array<Row, 3> row {};
    };

    explicit CSetupOffsetTempDlg(QWidget *parent = nullptr);
    ~CSetupOffsetTempDlg() override;

    void SetDataPtr(CWxData *data);
    void OnInitDialog();

    void Request(bool keep);
    bool CompareOffsets() override;
    void UpateChangeStatus();
    void EnableControls(bool enable);
    void DisplayInstructions();
    void DisplaySensorId();
    void OnButtonHelp();
    CSetupHelp &helpBox() { return m_helpBox; }
    void OnButtonDefaults();
    bool OnOK() override;
    void OnCancel() override;
    intptr_t OnOffsetMsg(uintptr_t wParam, intptr_t lParam) override;
    intptr_t OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam) override;

    const OffsetRecord &applied() const { return m_applied; }
    const OffsetRecord &receivedRecord() const { return m_received; }
    bool busy() const { return m_busy; }

private:
    void WaitDataReceived();
    void UpdateOffsets();
    void UpdateTempValue(int row);
    void CollectOffsets();
    void OnSelchangeComboUnits();
    void OnEnUpdateEdit(int row);
    // With flags 2, row 1 gives (2 >> 1) & 1 = 1 and row 2 gives 0. A flag set only in m_received
    // has no effect here.
    bool available(int row) const { return (m_applied.flags >> row) & 1; }
    int32_t editValue(int row, bool &hasText) const;

    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_zero = nullptr;
    QPushButton *m_help = nullptr;
    std::array<QLabel *, 3> m_values {};
    std::array<QLineEdit *, 3> m_edits {};
    QComboBox *m_units = nullptr;
    QLabel *m_instructions = nullptr;
    QLabel *m_sensor = nullptr;
    CSetupHelp m_helpBox;
    QFont m_font;
    bool m_busy = false;
    OffsetRecord m_applied;
    OffsetRecord m_received;
    int32_t m_maxF = 0;
    std::array<double, 3> m_tempC { 999999.0, 999999.0, 999999.0 };
    std::array<double, 3> m_tempF { 999999.0, 999999.0, 999999.0 };
    int m_unit = 0; // 0 Celsius, 1 Fahrenheit
    std::array<bool, 3> m_rowReceived {};
    bool m_guard = false;
};
