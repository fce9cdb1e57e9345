#pragma once

#include "app/common/helddialog.h"
#include "platform/messages.h"
#include "station0183/wxrecords.h"

#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class CSetupAzimuthDlg;
class CSetupPitchDlg;
class CSetupPitchRollDlg;
class CSetupRollDlg;
class CWxData;
class CWxInterface;
class QLabel;
class QPushButton;

// The sensor orientation dialog: the azimuth, pitch and roll offsets of the chosen sensor
// (tenths of a degree), each changed in its own dialog or measured with the levelling assistant,
// and sent to the sensor in one command when the user saves a change. The sensor hardware page
// owns it; while Handle() is set it sends the sensor's attitude offsets (WM_OFFSET_MSG 1) and
// live pitch and roll (WM_MEASUREDDATA_MSG 1, 2) here, each record valid only during the call.
class CSetupOrientationDlg : public CHeldDialog
{
public:
    enum Axis { Azimuth = 0, Pitch = 1, Roll = 2 };

    explicit CSetupOrientationDlg(QWidget *parent = nullptr);
    ~CSetupOrientationDlg() override;

    void SetDataPtr(CWxData *data);
    // which: 1 azimuth, 2 pitch, 3 roll.
    void EnableOffset(int which, bool enable);
    void RequestOffset();
    void SetSentences(const T_WX0183_ENABLES *table);
    void ClearSentences();

    platform::MessageHandle Handle() const;

    bool OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnButtonDefaults();
    void OnButtonAzimuth();
    void OnButtonPitch();
    void OnButtonRoll();
    void OnButtonWizard();
    intptr_t OnOffsetMsg(uintptr_t code, intptr_t lParam);
    intptr_t OnMeasuredDataMsg(uintptr_t code, intptr_t lParam);

    // Seconds for the assistant's averaging; below 0 until chosen. Copied into the assistant at
    // every opening.
    int m_averagingTime = -1;

    int editedValue(Axis axis) const { return m_edited[axis]; }
    int sensorValue(Axis axis) const { return m_sensor[axis]; }
    QLabel *valueText(Axis axis) const { return m_value[axis]; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *changeButton(Axis axis) const { return m_change[axis]; }
    QPushButton *wizardButton() const { return m_wizard; }
    QPushButton *zeroButton() const { return m_zero; }
    CSetupAzimuthDlg &azimuthDlg() { return *m_azimuthDlg; }
    CSetupPitchDlg &pitchDlg() { return *m_pitchDlg; }
    CSetupRollDlg &rollDlg() { return *m_rollDlg; }
    CSetupPitchRollDlg &pitchRollDlg() { return *m_pitchRollDlg; }

    // How a sub-dialog is run; exec() unless a test puts its own player in.
    std::function<int(QDialog &)> runSubDialog;

protected:
    void OnOpening() override;
    void reject() override;

private:
    // True when the command went out.
    bool SetOffsets(int azimuth, int pitch, int roll);
    void UpateChangeStatus();
    void InitializeOffsetControls();
    void InitializeFonts();
    bool CanExit();
    void showValue(Axis axis, int value);
    void guarded(const char *operation, const std::function<void()> &body) const;
    CWxInterface *commandInterface() const;

    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_zero = nullptr;
    QPushButton *m_wizard = nullptr;
    QPushButton *m_default = nullptr;
    QLabel *m_value[3] = {};
    QLabel *m_degrees[3] = {};
    QLabel *m_current[3] = {};
    QWidget *m_group[3] = {};
    QPushButton *m_change[3] = {};
    int m_sensor[3] = {};
    bool m_enabled[3] = { true, true, true };
    int m_edited[3] = {};
    std::unique_ptr<CSetupAzimuthDlg> m_azimuthDlg;
    std::unique_ptr<CSetupPitchDlg> m_pitchDlg;
    std::unique_ptr<CSetupPitchRollDlg> m_pitchRollDlg;
    std::unique_ptr<CSetupRollDlg> m_rollDlg;
    std::unique_ptr<platform::MessageTarget> m_ownWindow;
    QString m_editedText[3];
    QString m_sensorText[3];
    CWxData *m_data = nullptr;
    QFont m_font;
};
