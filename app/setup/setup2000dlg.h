#pragma once

#include "app/common/helddialog.h"
#include "app/setup/setuphelp.h"
#include "app/setup/transmissionstation.h"
#include "platform/messages.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

class CWxData;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Sensor NMEA 2000 Settings": the device instance of the selected sensor and the two
// installation description texts of its configuration information. The hardware page loads the
// sensor's values (RequestSettings) before DoModal; Save sends only what changed, to the station
// interface's current source sensor.
class CSetup2000Dlg : public CHeldDialog
{
public:
    static constexpr int MaxDescription = 70;
    static constexpr int Width = 600;
    static constexpr int Height = 400;

    explicit CSetup2000Dlg(QWidget *parent = nullptr);
    ~CSetup2000Dlg() override;

    void SetDataPtr(CWxData *data);
    void SetStation(CTransmissionStation *station) { m_station.SetStation(station); }
    // Reads the values of sensor-table entry `sensor` (negative: none); keep leaves the
    // availability as it is.
    void RequestSettings(int sensor, bool keep);
    int DoModal();

    void OnInitDialog();
    void OnOK();
    void OnCancel();
    void reject() override;
    void OnButtonHelp();

    // Where the hardware page relays replies; the dialog reads none of them (0).
    platform::MessageHandle Handle() const { return m_target.handle(); }
    QLineEdit *instanceEdit() const { return m_instance; }
    QLineEdit *descriptionEdit(int field) const { return field == 1 ? m_field1 : m_field2; }
    QLabel *header() const { return m_header; }
    QLabel *message() const { return m_message; }
    QPushButton *saveButton() const { return m_save; }
    CSetupHelp &helpBox() { return m_help; }
    bool instanceAvailable() const { return m_instanceAvailable; }
    bool configAvailable() const { return m_configAvailable; }
    int readInstance() const { return m_readInstance; }
    // The instance the field holds as Save would send it.
    int editedInstance() const { return m_editedInstance; }
    const std::string &readDescription(int field) const { return field == 1 ? m_read1 : m_read2; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EnableControls(bool enable);
    bool CompareSettings();
    void UpateChangeStatus();
    void OnEnUpdateDevInst();
    void OnEnUpdateInstall(int field);
    void setEdit(QLineEdit *edit, const QString &text);
    void CanExit();

    platform::MessageTarget m_target { [](uint32_t, uintptr_t, intptr_t) {
        return intptr_t { 0 };
    } };
    CTransmissionStationRef m_station;
    uint8_t m_readInstance = 0;
    uint8_t m_editedInstance = 0;
    std::string m_read1, m_read2, m_edited1, m_edited2;
    QString m_headerText;
    bool m_instanceAvailable = false;
    bool m_configAvailable = false;
    bool m_instanceBusy = false;
    bool m_field1Busy = false;
    bool m_field2Busy = false;
    bool m_open = false;
    QFont m_font;
    CSetupHelp m_help;

    QLabel *m_header = nullptr;
    QGroupBox *m_addressGroup = nullptr;
    QGroupBox *m_configGroup = nullptr;
    QLineEdit *m_instance = nullptr;
    QLineEdit *m_field1 = nullptr;
    QLineEdit *m_field2 = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_helpButton = nullptr;
};
