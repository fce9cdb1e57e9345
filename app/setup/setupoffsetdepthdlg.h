#pragma once

#include "app/setup/setuphelp.h"
#include "platform/messages.h"

#include <QFont>
#include <QWidget>

#include <cstdint>

class CTabParent;
class CWxData;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Depth" page of the sensor offsets dialog: the depth transducer's offset of the sheet's
// source sensor, shown and edited in feet or metres, saved in millimetres and read back.
class CSetupOffsetDepthDlg : public QWidget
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
    void SetTabParent(CTabParent *parent) { m_tabParent = parent; }
    // Opens the page (each time the dialog opens) and closes it again.
    void OnInitDialog();
    void CanExit();
    platform::MessageHandle Window() const { return m_ownWindow; }

    void Request(bool keep);
    bool Restore(bool ask);
    bool CompareOffsets();
    void UpateChangeStatus();
    void EnableControls(bool enable);
    void DisplayInstructions();
    void DisplaySensorId();
    void OnButtonHelp();
    CSetupHelp &helpBox() { return m_helpBox; }
    void OnButtonDefaults();
    void OnOK();
    void OnCancel();
    intptr_t OnOffsetMsg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam);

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
    bool HasInterface() const;
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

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
    CWxData *m_data = nullptr;
    bool m_simulating = true;
    double m_depthM = 999999.0;
    double m_depthFt = 999999.0;
    int32_t m_editedMm = 999999;
    int32_t m_editedFt = 999999;
    int32_t m_savedMm = 999999;
    int32_t m_maxFt = 0;
    int m_unit = 0; // 0 feet, 1 metres
    bool m_received = false;
    bool m_guard = false;
    CTabParent *m_tabParent = nullptr;
    platform::MessageHandle m_ownWindow;
    platform::MessageTarget m_target;
    inline static bool s_requestRunning = false;
};
