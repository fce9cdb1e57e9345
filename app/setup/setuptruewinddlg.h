#pragma once

#include "app/setup/optionspage.h"

class QCheckBox;

// The "TrueWind" page of the options sheet: option 1, whether the sensor may use the GPS course
// over ground instead of its compass heading for true wind.
class CSetupTrueWindDlg : public COptionsPage
{
public:
    explicit CSetupTrueWindDlg(QWidget *parent = nullptr);

    void InitializeValues();
    bool OnInitDialog() override;
    void RequestOptions(bool keep);
    bool RestoreOptions(bool ask);
    bool OnOK() override;
    void OnCancel() override;
    bool CompareOptions();
    void UpateChangeStatus();

    QCheckBox *optionCheck() const { return m_check; }
    int sensorValue() const { return m_sensorValue; }
    bool replyReceived() const { return m_received; }

protected:
    intptr_t OnInfoMsg(uintptr_t code, intptr_t record) override;

private:
    void SetTrueWindCheck(int value);
    void EnableControls(bool enable);
    void OnButtonHelp();

    QCheckBox *m_check = nullptr;
    int m_displayedValue = 0;
    int m_sensorValue = 0;
    bool m_received = false;
};
