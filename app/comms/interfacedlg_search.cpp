// The communications dialog's searches for gateway devices, sensors and ports, the refresh
// buttons, and the logging settings.
#include "app/comms/interfacedlg.h"

#include "app/common/utility.h"
#include "app/comms/commsguard_p.h"
#include "app/comms/commslink.h"
#include "app/comms/droplistcombobox.h"
#include "app/comms/folderdialog.h"
#include "app/comms/searchnotices_p.h"
#include "app/comms/searchscope_p.h"
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstring>

// Refills the gateway list and m_devices. The return value is the interface's own result, which
// may be an error code, so a caller must clamp it before using it as a count; it is 0 if something
// throws. The old records are overwritten, so whoever wants to select the same gateway again must
// copy its record first.
int CInterfaceDlg::PopulateDeviceCtrl()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::PopulateDeviceCtrl\n", 0, [&] {
        SearchScope search(this);
        SearchNotices notices(*this);
        Enable2000Controls(false);
        enableCtl(IdApply, false);
        enableCtl(IdCancel, false);
        auto *line = static_cast<QLabel *>(Control(IdMessageLine));
        line->setText(QStringLiteral("Searching..."));
        showCtl(IdMessageLine, true);
        showCtl(IdViewBus, false);
        m_deviceCombo->clear();
        int reported = 0;
        if (m_wxif)
            reported = m_wxif->GetDevices(m_devices.data(), kMaxDevices);
        // A negative result or an oversized count must not become a loop bound over m_devices: -3
        // gives 0, and kMaxDevices + 5 gives kMaxDevices.
        m_deviceCount = std::clamp(reported, 0, kMaxDevices);
        if (m_deviceCount > 0) {
            AddBaseInstructions(m_deviceCombo, false);
            // The item data is the index into m_devices, not the row in the list. Records without
            // a location are skipped, so with locations at 0 and 2 only, the entries carry 0 and
            // 2.
            for (int i = 0; i < m_deviceCount; ++i)
                if (m_devices[size_t(i)].location[0])
                    addItem(m_deviceCombo, DeviceText(m_devices[size_t(i)]), i);
            enableCtl(IdRefreshDevices, true);
            enableCtl(IdRefreshSensors, true);
            enableCtl(IdViewBus, true);
        } else {
            AddNoneAvailable(m_deviceCombo);
            enableCtl(IdRefreshDevices, true);
            enableCtl(IdRefreshSensors, false);
            enableCtl(IdViewBus, false);
            ShowQ710Controls(false);
            EnableQ710Controls(false);
        }
        enableCtl(IdCancel, true);
        line->clear();
        showCtl(IdMessageLine, false);
        // Ended by hand because the message box below waits for the user; left to the destructor,
        // the notice would come only after the box is closed.
        notices.end();
        // Without a word the user would take a gateway held by another program (a first copy of
        // this one, say) for one that is missing.
        if (reported == N2KERR_PORT_IN_USE)
            platform::messageBox("The NMEA 2000® gateway's port is in use by another program.\n",
                "Communication port in use", platform::MessageButtons::Ok,
                platform::MessageIcon::None, this);
        return reported;
    });
}

// Searches the selected gateway for sensors and offers them in the lists of the roles they can
// fill. Returns the number found, or 0 without a selected gateway or after an exception. The role
// lists are cleared, so a caller that wants the former choices back must save them first.
int CInterfaceDlg::PopulateSensorCtrls()
{
    // Read before the search, because the search switches whole groups of controls on and off; the
    // same two values are written back at the end.
    bool deviceView = false;
    bool filter = false;
    GetQ710ControlStatus(deviceView, filter);
    // Ends after the device view and filter controls are back, or when anything throws.
    SearchNotices notices(*this, SearchNotices::Deferred {});
    // The guard wraps only the search. An exception inside it gives 0 and still lets the lines
    // after it restore the two controls and tell the end.
    const int n = guarded("EXCEPTION THROWN: CInterfaceDlg::PopulateSensorCtrls\n", 0, [&] {
        SearchScope search(this);
        for (QComboBox *c : m_roleCombos)
            c->clear();
        notices.start();
        const int device = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        m_sensors.fill(T_IFN2KSENSOR());
        m_sensorCount = 0;
        if (device < 0) {
            EnableSensorControls(false);
            enableCtl(IdRefreshDevices, true);
            enableCtl(IdRefreshSensors, false);
            enableCtl(IdViewBus, false);
            return 0;
        }
        auto *line = static_cast<QLabel *>(Control(IdMessageLine));
        showCtl(IdViewBus, false);
        line->setText(QStringLiteral("Searching..."));
        showCtl(IdMessageLine, true);
        Enable2000Controls(false);
        EnableBusControls(false);
        EnableSensorControls(false);
        CUtility::PumpMessage();
        int found = 0;
        if (m_wxif) {
            // Sensors the interface already lists are taken first; FindSensors runs only when
            // there are none or the call fails. Once there are sensors, GetSensorFunctions runs
            // and the records are read again, so m_sensors and found hold the state after that
            // step.
            found = m_wxif->GetSensors(device, m_sensors.data(), kMaxSensors);
            if (found <= 0) {
                found = m_wxif->FindSensors(device);
                if (found > 0) {
                    m_wxif->GetSensorFunctions(device);
                    found = m_wxif->GetSensors(device, m_sensors.data(), kMaxSensors);
                }
            } else {
                m_wxif->GetSensorFunctions(device);
                found = m_wxif->GetSensors(device, m_sensors.data(), kMaxSensors);
            }
        }
        found = std::clamp(found, 0, kMaxSensors);
        m_sensorCount = found;
        line->clear();
        showCtl(IdMessageLine, false);
        showCtl(IdViewBus, true);
        for (QComboBox *c : m_roleCombos)
            AddNoneAvailable(c);
        if (found > 0 && m_wxif) {
            auto offer = [this](int role, const QString &text, int position) {
                QComboBox *c = roleCombo(role);
                // Fewer than two entries means that no sensor has been offered for this role yet,
                // so the base instructions go in once, ahead of the first sensor.
                if (c->count() < 2)
                    AddBaseInstructions(c, true);
                addItem(c, text, position);
            };
            for (int p = 0; p < found; ++p) {
                const T_IFN2KSENSOR &s = m_sensors[size_t(p)];
                const QString text = SensorText(s.model, s.part, s.serial);
                // One sensor can fill several roles. If the sensor at position 1 answers for roles
                // 0 and 3, both lists get an entry with the data 1, pointing at the same record.
                bool matched = false;
                for (int r = 0; r < kRoles; ++r)
                    if (m_wxif->IsSensorFunction(s.sensor.sourceAddress, r)) {
                        offer(r, text, p);
                        matched = true;
                    }
                // A sensor without a matching role would otherwise appear in no list; one that
                // passes this check is offered under role 6.
                if (!matched && m_wxif->IsTolvekSensor(s.sensor.sourceAddress))
                    offer(6, text, p);
            }
            EnableSensorControls(true);
        }
        EnableBusControls(true);
        Enable2000Controls(true);
        enableCtl(IdRefreshDevices, true);
        enableCtl(IdRefreshSensors, true);
        enableCtl(IdViewBus, true);
        return found;
    });
    // These come after the search's own enabling calls, so the values read at the start are the
    // ones that stand, also after the early return.
    enableCtl(IdViewDevice, deviceView);
    enableCtl(IdFilterMode, filter);
    notices.end();
    return n;
}

// Searches for gateways again and then tries to restore the former choices: the gateway, then its
// sensors, then the sensor of each role. Each step needs the one before it to succeed.
void CInterfaceDlg::OnBnClickedRefreshDevices()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedRefreshDevices\n", [&] {
        T_IFN2KDEVICE copy;
        const int index = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        if (index >= 0 && index < std::min(m_deviceCount, kMaxDevices)) {
            // Copied by value, since PopulateDeviceCtrl overwrites m_devices. Without a valid
            // selection, the device that the interface reports is looked for instead.
            copy = m_devices[size_t(index)];
        } else if (m_wxif) {
            std::strncpy(copy.location, m_wxif->CommDevLocation().c_str(), kTextMax);
            std::strncpy(copy.model, m_wxif->CommDevModelId().c_str(), kTextMax);
            std::strncpy(copy.part, m_wxif->CommDevPartNum().c_str(), kTextMax);
            std::strncpy(copy.serial, m_wxif->CommDevSerialNum().c_str(), kTextMax);
        }
        Enable2000Controls(false);
        EnableSensorControls(false);
        ShowQ710Controls(false);
        enableCtl(IdRefreshDevices, false);
        for (QComboBox *c : m_roleCombos)
            c->clear();
        m_deviceCount = std::clamp(PopulateDeviceCtrl(), 0, kMaxDevices);
        bool selected = false;
        if (m_deviceCount <= 0) {
            Enable2000Controls(false);
            enableCtl(IdRefreshDevices, true);
            enableCtl(IdRefreshSensors, false);
            enableCtl(IdViewBus, false);
        } else {
            Enable2000Controls(true);
            if (SelectDevice(copy)) {
                m_sensorCount = PopulateSensorCtrls();
                // The |= calls SelectSensor for each role even after one has succeeded; a
                // short-circuiting || would leave the later lists unselected.
                if (m_sensorCount > 0)
                    for (int r = 0; r < kRoles; ++r)
                        selected |= SelectSensor(roleCombo(r), m_roles[size_t(r)]);
                EnableSensorControls(m_sensorCount > 0);
                enableCtl(IdRefreshSensors, true);
                enableCtl(IdViewBus, true);
            } else {
                enableCtl(IdRefreshSensors, false);
                enableCtl(IdViewBus, false);
            }
            enableCtl(IdRefreshDevices, true);
        }
        enableCtl(IdApply, selected);
    });
}

// Searches for sensors again on the selected gateway and puts each role's choice back. A role
// without a valid list selection falls back on its stored sensor in m_roles.
void CInterfaceDlg::OnBnClickedRefreshSensors()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedRefreshSensors\n", [&] {
        std::array<T_IFN2KSENSOR, kRoles> copies;
        for (int r = 0; r < kRoles; ++r) {
            const QComboBox *c = roleCombo(r);
            const int at = c->currentIndex() >= 0 ? selectedData(c) : -1;
            const T_IFN2KSENSOR &from = at >= 0 && at < std::min(m_sensorCount, kMaxSensors)
                ? m_sensors[size_t(at)]
                : m_roles[size_t(r)];
            // Saved before PopulateSensorCtrls blanks m_sensors. Address, model, part and serial
            // are copied; the other fields keep their initial values.
            T_IFN2KSENSOR &copy = copies[size_t(r)];
            copy.sensor.sourceAddress = from.sensor.sourceAddress;
            std::memcpy(copy.model, from.model, sizeof copy.model);
            std::memcpy(copy.part, from.part, sizeof copy.part);
            std::memcpy(copy.serial, from.serial, sizeof copy.serial);
        }
        m_sensorCount = PopulateSensorCtrls();
        if (m_sensorCount <= 0) {
            EnableSensorControls(false);
            enableCtl(IdRefreshDevices, true);
            return;
        }
        EnableSensorControls(true);
        bool selected = false;
        for (int r = 0; r < kRoles; ++r)
            selected |= SelectSensor(roleCombo(r), copies[size_t(r)]);
        if (selected)
            enableCtl(IdApply, true);
    });
}

// Rebuilds the port list and selects the former port and baud rate again; without a selection in a
// list, the stored m_port or m_baud is looked for. The result of RestoreCommPort then decides
// whether a message is shown.
void CInterfaceDlg::OnBnClickedRefreshPorts()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedRefreshPorts\n", [&] {
        const int port = m_portCombo->currentIndex() >= 0 ? selectedData(m_portCombo) : m_port;
        const int baud = m_baudCombo->currentIndex() >= 0 ? selectedData(m_baudCombo) : m_baud;
        m_portCount = PopulatePortCtrl();
        if (SelectPort(port) && SelectBaud(baud))
            enableCtl(IdApply, true);
        // A port that another program holds (a first copy of this one, say) cannot be opened:
        // without a word the user would only see the values stay blank.
        const int restored = RestoreCommPort();
        if (restored == kPortNotOpened || restored == N2KERR_PORT_IN_USE)
            platform::messageBox(QString::asprintf(restored == N2KERR_PORT_IN_USE
                                         ? "Communications Port %d is in use by another program.\n"
                                         : "Unable to access Communications Port %d.\n",
                                     m_port)
                                     .toStdString(),
                "Refresh Comm Ports", platform::MessageButtons::Ok, platform::MessageIcon::None,
                this);
    });
}

// Loads both log settings into the controls and the members together, so the two start out equal.
// Kind 0 is the raw log and 1 the data log; without an interface both show as off with an empty
// path.
void CInterfaceDlg::PopulateLogCtrls()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::PopulateLogCtrls\n", [&] {
        for (int kind = 0; kind < 2; ++kind) {
            bool on = false;
            std::string path;
            if (m_wxif)
                m_wxif->GetLogSettings(kind, on, path);
            // The limit counts bytes of the std::string, before the conversion to QString: a path
            // of 520 bytes loses its last 5.
            if (path.size() > 515)
                path.resize(515);
            const QString text = QString::fromStdString(path);
            setCheck(kind == 0 ? IdLogRaw : IdLogData, on);
            (kind == 0 ? m_rawLogFlag : m_dataLogFlag) = on;
            (kind == 0 ? m_rawLogPath : m_dataLogPath) = text;
            (kind == 0 ? m_rawPathEdit : m_dataPathEdit)->setText(text);
        }
    });
}

void CInterfaceDlg::OnBnClickedLogRaw()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedLogRaw\n", [&] {
        if (CompareSelections())
            enableCtl(IdApply, true);
    });
}

// Only OK changes the path, and then the member and the edit field together, so cancelling leaves
// both as they were.
void CInterfaceDlg::OnBnClickedSelectRawPath()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedSelectRawPath\n", [&] {
        CFolderDialog dialog(QStringLiteral("Select the destination folder for log files:"),
            m_rawLogPath, this,
            CFolderDialog::BIF_RETURNONLYFSDIRS | CFolderDialog::BIF_EDITBOX
                | CFolderDialog::BIF_NEWDIALOGSTYLE);
        dialog.SetRootFolder(nullptr);
        if (dialog.DoModal() == CFolderDialog::IDOK) {
            m_rawLogPath = dialog.GetFolderPath();
            m_folderDisplayName = dialog.GetDisplayName();
            m_rawPathEdit->setText(m_rawLogPath);
        }
    });
}
