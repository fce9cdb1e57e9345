#pragma once

#include "app/common/utilityvalidate.h"
#include "app/setup/optionspage.h"

class QLineEdit;
class QRadioButton;

// The "Altitude" page of the options sheet: the sensor's fixed altitude (tenths of a metre), and
// whether the GPS and the MDA barometric pressure use it.
class CSetupAltitudeDlg : public COptionsPage
{
public:
    explicit CSetupAltitudeDlg(QWidget *parent = nullptr);

    void InitializeValues();
    bool OnInitDialog() override;
    void RequestOptions(bool keep);
    bool RestoreOptions(bool ask);
    bool OnOK() override;
    void OnCancel() override;
    bool CompareOptions();
    void UpateChangeStatus();

    QLineEdit *altitudeEdit() const { return m_altitude; }
    QRadioButton *positionRadio(int option) const { return m_position[option ? 1 : 0]; }
    QRadioButton *pressureRadio(int option) const { return m_pressure[option == 1 ? 0 : 1]; }
    int sensorAltitude() const { return m_sensorAltitude; }
    // The altitude the field holds as Save would send it (tenths of a metre).
    int editedAltitude() const { return ReadAltitude(); }

protected:
    intptr_t OnInfoMsg(uintptr_t code, intptr_t record) override;

private:
    void SetAltitudeText(int altitude, bool locale);
    int ReadAltitude() const;
    void SetPositionCheck(int value);
    void SetPressureCheck(int value);
    void EnableControls(bool enable);
    void OnEnUpdateEditAltitude();
    void OnButtonHelp();

    QLineEdit *m_altitude = nullptr;
    QRadioButton *m_position[2] = {};
    QRadioButton *m_pressure[2] = {};
    int m_displayedPosition = NoValue;
    int m_displayedPressure = NoValue;
    int m_displayedAltitude = NoValue;
    bool m_received = false;
    bool m_reentry = false;
    int m_sensorPosition = NoValue;
    int m_sensorPressure = NoValue;
    int m_sensorAltitude = NoValue;
    CUtilityValidate m_validate;
};
