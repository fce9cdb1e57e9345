#pragma once

#include "app/setup/optionspage.h"

class QRadioButton;

// The "GPS" page of the options sheet: option 2, the fix mode (2 3D only, 3 automatic 2D/3D),
// and option 3, WAAS (0 off, 1 on reported as GPS, 2 on reported as differential), the latter
// only for a GPS that offers WAAS.
class CSetupGPSDlg : public COptionsPage
{
public:
    explicit CSetupGPSDlg(QWidget *parent = nullptr);

    void InitializeValues();
    void SetWAASAvailability(int availability);
    bool OnInitDialog() override;
    void RequestOptions(bool keep);
    bool RestoreOptions(bool ask);
    bool OnOK() override;
    void OnCancel() override;
    bool CompareOptions();
    void UpateChangeStatus();

    QRadioButton *fixRadio(int option) const { return m_fix[option == 2 ? 0 : 1]; }
    QRadioButton *waasRadio(int option) const
    {
        return m_waas[option < 0 || option > 2 ? 2 : option];
    }
    int sensorFix() const { return m_sensorFix; }
    int sensorWAAS() const { return m_sensorWAAS; }

protected:
    intptr_t OnInfoMsg(uintptr_t code, intptr_t record) override;

private:
    bool onNmea2000() const;
    void SetGPSCheck(int value);
    void SetWAASCheck(int value);
    void EnableGPSControls(bool enable);
    void EnableWAASControls(bool enable);
    void OnButtonHelp();
    bool fixPending() const { return m_fixAwaited && !m_fixReceived; }
    bool waasPending() const { return m_waasAwaited && !m_waasReceived; }

    QRadioButton *m_fix[2] = {};
    QRadioButton *m_waas[3] = {};
    int m_displayedFix = 3;
    int m_displayedWAAS = 2;
    int m_sensorFix = 3;
    int m_sensorWAAS = 2;
    bool m_fixReceived = false;
    bool m_fixAwaited = false;
    bool m_waasReceived = false;
    bool m_waasAwaited = false;
    int m_waasAvailability = 0;
};
