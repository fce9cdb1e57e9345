#pragma once

#include "app/setup/optionspage.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;
struct T_WX0183_COMPASSCAL;

// The "Damping" page of the options sheet: the pitch/roll and compass damping coefficients
// (twentieths of a second, shown in seconds) and whether the compass damping includes the rate
// gyro, all carried by the sensor's compass-calibration messages.
class CSetupDampingDlg : public COptionsPage
{
public:
    explicit CSetupDampingDlg(QWidget *parent = nullptr);

    void InitializeValues();
    void SetRateGyroAvailability(bool available);
    bool OnInitDialog() override;
    void RequestDamping(bool keep);
    bool RestoreDamping(bool ask);
    bool OnOK() override;
    void OnCancel() override;
    void OnButtonDefaults();
    bool CompareValues();
    void UpateChangeStatus();

    QLineEdit *compassEdit() const { return m_compass; }
    QLineEdit *pitchRollEdit() const { return m_pitchRoll; }
    QCheckBox *rateGyroCheck() const { return m_rateGyro; }
    QPushButton *defaultsButton() const { return m_defaults; }
    int sensorCompass() const { return m_sensorCompass; }
    int sensorPitchRoll() const { return m_sensorPitchRoll; }
    // The coefficient the field holds as Save would send it (twentieths of a second).
    int editedDamping(const QLineEdit *edit) const { return heldDamping(edit); }

protected:
    intptr_t OnInfoMsg(uintptr_t code, intptr_t record) override;

private:
    void ProcessCompassMsg(const T_WX0183_COMPASSCAL &record);
    void SetCompassValue(int value);
    void SetPitchRollValue(int value);
    void SetRateGyroCheck(int value);
    // The coefficient the edit holds, in twentieths of a second within its limits; a text without
    // a digit holds the one taken before.
    int heldDamping(const QLineEdit *edit) const;
    int &takenDamping(const QLineEdit *edit);
    void EnableDampingInputs(bool enable);
    void EnableRateGyroInputs(bool enable);
    void OnEnUpdateEdit(QLineEdit *edit, bool &reentry);
    // The editing of the edit ended: it shows the coefficient it holds in full form.
    void FinishEdit(QLineEdit *edit, bool &reentry);
    void OnButtonHelp();

    QLineEdit *m_pitchRoll = nullptr;
    QLineEdit *m_compass = nullptr;
    QCheckBox *m_rateGyro = nullptr;
    QPushButton *m_defaults = nullptr;
    int m_displayedCompass = 30;
    int m_displayedPitchRoll = 30;
    int m_displayedRateGyro = 0;
    int m_sensorCompass = 30;
    int m_sensorPitchRoll = 30;
    int m_sensorRateGyro = 0;
    // What each edit held last, for a text without a digit.
    int m_takenCompass = 30;
    int m_takenPitchRoll = 30;
    bool m_reentryCompass = false;
    bool m_reentryPitchRoll = false;
    bool m_received = false;
    bool m_rateGyroAvailable = false;
    bool m_defaultsRequested = false;
    std::array<int32_t, 9> m_saved {}; // words 2 to 10 of the last record
};
