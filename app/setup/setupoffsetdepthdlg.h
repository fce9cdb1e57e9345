#pragma once

#include "app/setup/setuphelp.h"
#include "app/setup/setupoffsetpage.h"

#include <QFont>
#include <QWidget>

#include <cstdint>

class CWxData;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Depth" page of the sensor offsets dialog: the depth transducer's offset of the sheet's
// source sensor, shown and edited in feet or metres, saved in millimetres and read back.
class CSetupOffsetDepthDlg : public CSetupOffsetPage
{
public:
    enum : int {
        IdSave = 1,
        IdCancel = 2,
        IdZero = 1100,
        IdHelp = 1140,
        IdOffset = 1133,
        IdOffsetLabel = 1507,
        IdDepthLabel = 1525,
        IdDepth = 1526,
        IdUnits = 1527,
        IdInstructions = 1386,
        IdSensor = 1506,
    };
    static constexpr int32_t kMaxOffsetMm = 32760;

    explicit CSetupOffsetDepthDlg(QWidget *parent = nullptr);
    ~CSetupOffsetDepthDlg() override;

    void SetDataPtr(CWxData *data);
    // Opens the page each time the dialog opens.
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

    int32_t savedOffset() const { return m_savedMm; }
    int32_t editedOffset() const { return m_editedMm; }
    int32_t editedOffsetFeet() const { return m_editedFt; }
    bool received() const { return m_received; }
    // True while a depth request runs anywhere in the program.
    static bool requestRunning() { return s_requestRunning; }

private:
    void OnSelchangeComboUnits();
    void OnEnUpdateEditOffset();
    void UpdateDepthValue();
    void UpdateOffsetValue();
    QString OffsetText(int32_t thousandths) const;

    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_zero = nullptr;
    QPushButton *m_help = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_depth = nullptr;
    QComboBox *m_units = nullptr;
    QLabel *m_instructions = nullptr;
    QLabel *m_sensor = nullptr;
    CSetupHelp m_helpBox;
    QFont m_font;
    double m_depthM = 999999.0;
    double m_depthFt = 999999.0;
    int32_t m_editedMm = 999999;
    int32_t m_editedFt = 999999;
    int32_t m_savedMm = 999999;
    int32_t m_maxFt = 0;
    int m_unit = 0; // 0 feet, 1 metres
    bool m_received = false;
    bool m_guard = false;
    inline static bool s_requestRunning = false;
};
