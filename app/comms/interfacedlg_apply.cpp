// The communications dialog's Apply and Cancel: change detection, the connection attempts on
// each bus, applying and saving the choice, and putting back what the station interface holds.
#include "app/comms/interfacedlg.h"

#include "app/common/utility.h"
#include "app/comms/commsguard_p.h"
#include "app/comms/commslink.h"
#include "app/comms/droplistcombobox.h"
#include "app/comms/lognotwritten.h"
#include "app/comms/searchscope_p.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <cstring>

namespace {

// Compares an applied text with one of the dialog's fixed-size fields, both cut to kTextMax (39)
// characters. An applied model of 45 characters therefore equals a field that holds its first 39,
// and a name the field had to shorten does not show up as a change.
bool differs(const std::string &applied, const char *field)
{
    // strnlen stops at the terminator or after 39 characters, whichever comes first, so a field
    // filled without a terminator in that range is not read any further.
    const std::string ours(field, strnlen(field, CInterfaceDlg::kTextMax));
    return applied.substr(0, CInterfaceDlg::kTextMax) != ours;
}

// An empty text equals only an empty path; two others are compared ignoring case.
bool pathDiffers(const QString &text, const QString &path)
{
    if (text.isEmpty() || path.isEmpty())
        return text.isEmpty() != path.isEmpty();
    return text.compare(path, Qt::CaseInsensitive) != 0;
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace interfacedlg_apply {

// A role without a sensor: no address, no table index, empty texts.
T_IFN2KSENSOR noneRecord()
{
    return T_IFN2KSENSOR();
}

// One settings change running, for as long as the scope lasts.
class ChangeDepth
{
public:
    // Keeps a reference to the dialog's counter, so the counter must outlive the scope. The
    // destructor takes the step back on every way out, an exception included; a copy would take it
    // back twice, which is why copying is deleted.
    explicit ChangeDepth(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~ChangeDepth() { --m_depth; }
    ChangeDepth(const ChangeDepth &) = delete;
    ChangeDepth &operator=(const ChangeDepth &) = delete;
    // The constructor has already counted this scope, so a change running alone sees 1. A port
    // restart inside a Cancel sees 2 and leaves the notices to the Cancel.
    bool outermost() const { return m_depth == 1; }

private:
    int &m_depth;
};

} // namespace interfacedlg_apply

} // namespace

// Compares with the dialog's m_bus, not with the radio buttons. Without a station interface there
// is nothing applied to differ from, so the answer is false.
bool CInterfaceDlg::CompareBusSelection()
{
    return m_wxif && m_wxif->CommBus() != m_bus;
}

// A gateway is identified by its four texts. Channel and connected flag are left out, so the same
// device on another channel is no change.
bool CInterfaceDlg::CompareDeviceSelection()
{
    if (!m_wxif)
        return false;
    return differs(m_wxif->CommDevLocation(), m_selectedDevice.location)
        || differs(m_wxif->CommDevModelId(), m_selectedDevice.model)
        || differs(m_wxif->CommDevPartNum(), m_selectedDevice.part)
        || differs(m_wxif->CommDevSerialNum(), m_selectedDevice.serial);
}

// Model, part and serial decide. A sensor that merely took another bus address still counts as the
// same choice. A role outside 0 to 7 gives false before it can reach the interface.
bool CInterfaceDlg::CompareSensorSelection(int role, const T_IFN2KSENSOR &record)
{
    if (!m_wxif || role < 0 || role >= kRoles)
        return false;
    return differs(m_wxif->WxModelId(role), record.model)
        || differs(m_wxif->WxPartNum(role), record.part)
        || differs(m_wxif->WxSerialNum(role), record.serial);
}

bool CInterfaceDlg::CompareSensorSelections()
{
    for (int r = 0; r < kRoles; ++r)
        if (CompareSensorSelection(r, m_roles[size_t(r)]))
            return true;
    return false;
}

// The detection mode counts as well: switching from manual to automatic with the same port and
// baud rate is a change.
bool CInterfaceDlg::Compare0183Selections()
{
    return m_wxif
        && (m_wxif->CommBaud() != m_baud || m_wxif->CommDetect() != m_detectMode
            || m_wxif->CommPort() != m_port);
}

// Unlike the other comparisons this one sets the controls against the dialog's own copies of the
// log settings, which OnOK renews when it saves. It reads the path edits directly, so the controls
// must exist.
bool CInterfaceDlg::CompareLogSelections()
{
    return isChecked(IdLogRaw) != m_rawLogFlag || isChecked(IdLogData) != m_dataLogFlag
        || pathDiffers(m_rawPathEdit->text(), m_rawLogPath)
        || pathDiffers(m_dataPathEdit->text(), m_dataLogPath);
}

// Settings of the bus that is not chosen are ignored: with m_bus at 2, a different port or baud
// rate does not count. The log settings count on either bus.
bool CInterfaceDlg::CompareSelections()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::CompareSelections\n", false, [&] {
        if (!m_wxif)
            return false;
        if (CompareBusSelection())
            return true;
        if (m_bus == 2 && (CompareDeviceSelection() || CompareSensorSelections()))
            return true;
        if (m_bus == 1 && Compare0183Selections())
            return true;
        return CompareLogSelections();
    });
}

// Tries the chosen settings until a connection stands or the user stops retrying, then hands them
// to the station interface and saves them. Connected and Ignore both lead to saving; Abort leaves
// through Clean and skips that block. The attempts write bus, port and baud rate into the
// interface already, so values that describe the state before Apply have to be taken at the top.
void CInterfaceDlg::OnOK()
{
    // One Apply at a time, also when a message pumped during the attempt clicks Apply again.
    static bool running = false;
    if (running)
        return;
    running = true;
    try {
        const interfacedlg_apply::ChangeDepth change(m_changeDepth);
        // The state of these two controls is remembered before Enable2000Controls(false) and put
        // back at the end, since their state is not something OnOK could work out again from m_bus
        // alone.
        bool deviceView = false;
        bool filter = false;
        GetQ710ControlStatus(deviceView, filter);
        // Worked out before the attempts: InitiateComms calls SetCommBus(m_bus), after which
        // CompareBusSelection would find no difference.
        bool changed = false;
        if (m_wxif) {
            changed = CompareBusSelection();
            if (!changed && m_bus == 2)
                changed = CompareDeviceSelection() || CompareSensorSelections();
            else if (!changed && m_bus == 1)
                changed = Compare0183Selections();
        }
        GetSelections();
        platform::debugOutput("CInterfaceDlg::OnOK\n");
        // Sent, not posted, so the host has dealt with it before the first attempt touches the
        // connection.
        notify(BcApplyingChanges, true);
        if (m_bus == 2)
            Enable2000Controls(false);
        else
            enableCtl(IdRefreshPorts, false);
        enableCtl(IdApply, false);
        enableCtl(IdCancel, false);

        bool connected = false;
        bool retry = true;
        bool ignore = false;
        bool aborted = false;
        m_attempting = true;
        while (!connected && retry) {
            {
                // The inner block ends the search scope before the message box below opens, so the
                // wait for the user's answer is not part of the search. Each retry opens a new
                // scope.
                SearchScope search(this);
                connected = InitiateComms();
            }
            if (connected)
                break;
            // Cleared before the question, so that of the three answers Retry alone runs the loop
            // again.
            retry = false;
            const char *choices
                = "\nSelect RETRY to retry\nSelect ABORT to return to setup\nSelect IGNORE to "
                  "save settings\n";
            // A port held elsewhere (a first copy of this program, say) is not a missing sensor:
            // the user has to free it, not check the sensor.
            const auto answer = m_portInUse
                ? platform::messageBox(
                    QString::asprintf(
                        "Communications Port %d is in use by another program.\n%s", m_port, choices)
                        .toStdString(),
                    "Communication port in use", platform::MessageButtons::AbortRetryIgnore,
                    platform::MessageIcon::None, this)
                : platform::messageBox(
                    std::string("No sensor detected with current\ncommunication settings.\n")
                        + choices,
                    "No Sensor Detected", platform::MessageButtons::AbortRetryIgnore,
                    platform::MessageIcon::None, this);
            if (answer == platform::MessageAnswer::Retry) {
                retry = true;
            } else if (answer == platform::MessageAnswer::Ignore) {
                ignore = true;
            } else {
                // Any answer other than Retry and Ignore is handled as Abort.
                Clean();
                aborted = true;
            }
        }
        m_attempting = false;

        // Ignore saves settings that did not connect. Without a station interface InitiateComms
        // fails, and even Ignore has nowhere to save to.
        if ((connected || ignore) && m_wxif) {
            m_wxif->SetCommBus(m_bus);
            m_wxif->SetCommBaud(m_baud);
            m_wxif->SetCommPort(m_port);
            m_wxif->SetCommDevice(m_selectedDevice);
            if (m_bus == 2) {
                for (int r = 0; r < kRoles; ++r) {
                    QComboBox *c = roleCombo(r);
                    T_IFN2KSENSOR &record = m_roles[size_t(r)];
                    // A role is cleared when its list has no selection, when the selected entry
                    // carries a negative number instead of a sensor, or when the record's address
                    // is above 251, such as 255. Clearing writes an empty record, so the sensor
                    // applied earlier does not stay in that role.
                    if (c->currentIndex() < 0 || selectedData(c) < 0
                        || record.sensor.sourceAddress > 251) {
                        m_wxif->SetSensor(r, interfacedlg_apply::noneRecord());
                        continue;
                    }
                    // A record without a table index did not come from the sensor table, so there
                    // is no entry to renew it from.
                    if (record.sensorIndex >= 0)
                        refreshClaim(record);
                    m_wxif->SetSensor(r, record);
                }
            }
            m_wxif->SetCommDetect(m_detectMode);
            platform::debugOutput("CInterfaceDlg::OnOk - Initializing WxStation\n");
            // Follows the setters above, so that what is saved includes the bus, port, device,
            // roles and detection mode just chosen.
            m_wxif->SaveCommPreferences(m_connection, -1);
            // On NMEA 0183 this runs at every Apply that gets here, on NMEA 2000 only when bus,
            // device or a role sensor differed at the start.
            if (changed || m_bus == 1)
                m_wxif->SetSourceSensor(6);
            m_wxif->InitWxStation();
            // Renewing the dialog's copies makes CompareLogSelections find no difference after
            // this Apply.
            m_rawLogFlag = isChecked(IdLogRaw);
            m_rawLogPath = m_rawPathEdit->text();
            // A log that cannot be enabled is reported but does not stop the Apply: flag and path
            // stay as chosen and are saved below. Number 0 is the raw log, 1 the data log.
            if (!m_wxif->EnableLogging(0, m_rawLogFlag, m_rawLogPath.toUtf8().constData()))
                TellLogNotWritten(WxLogRaw, m_rawLogPath, this);
            m_dataLogFlag = isChecked(IdLogData);
            m_dataLogPath = m_dataPathEdit->text();
            if (!m_wxif->EnableLogging(1, m_dataLogFlag, m_dataLogPath.toUtf8().constData()))
                TellLogNotWritten(WxLogData, m_dataLogPath, this);
            m_wxif->SaveLogPreferences(m_connection);
        }

        if (m_bus == 2) {
            enableCtl(IdRefreshDevices, true);
            // Without a gateway in the list, the device list and the sensor refresh stay disabled,
            // as there is nothing to choose or to ask for sensors.
            if (m_deviceCount > 0) {
                enableCtl(IdDevice, true);
                enableCtl(IdRefreshSensors, true);
            }
            enableCtl(IdViewDevice, deviceView);
            enableCtl(IdFilterMode, filter);
            enableCtl(IdViewBus, true);
        } else {
            enableCtl(IdRefreshPorts, true);
        }
        enableCtl(IdApply, true);
        enableCtl(IdCancel, true);
        // After an Abort nothing was applied, so the notice is left out; one message is pumped in
        // its place, as notify would have done.
        if (!aborted)
            notify(BcResetRecords);
        else
            CUtility::PumpMessage();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CInterfaceDlg::OnOK\n");
    }
    // Reached after an exception too, because the handler above falls through. If running stayed
    // set, every later Apply would return at its first test.
    m_attempting = false;
    running = false;
}

// The sensor list leaves out table entries without an address, so a list position need not be
// the table index: the entry is looked up by the chosen sensor's address and NAME instead.
void CInterfaceDlg::refreshClaim(T_IFN2KSENSOR &record)
{
    const int count = m_wxif->GetNumSensors();
    for (int i = 0; i < count && i < kMaxSensors; ++i) {
        T_2000SENSOR_DEF def;
        m_wxif->GetSensor(i, &def);
        const T_ADDRESSCLAIM_DATA &c = def.sensor;
        // Address, unique number and manufacturer code must all match. An address alone is not
        // enough, since another device may have claimed it since the list was filled.
        if (c.sourceAddress != record.sensor.sourceAddress
            || c.uniqueNumber != record.sensor.uniqueNumber
            || c.manufacturerCode != record.sensor.manufacturerCode)
            continue;
        record.sensor.sourceAddress = c.sourceAddress;
        record.sensor.uniqueNumber = c.uniqueNumber;
        record.sensor.manufacturerCode = c.manufacturerCode;
        // The fields from here on took no part in the match, so these are the ones that can bring
        // in newer values. Without a matching entry the record stays as it was.
        record.sensor.deviceInstance = c.deviceInstance;
        record.sensor.deviceFunction = c.deviceFunction;
        record.sensor.deviceClass = c.deviceClass;
        record.sensor.systemInstance = c.systemInstance;
        record.sensor.industryGroup = c.industryGroup;
        return;
    }
}

// Stops the other bus first, then tries the one whose radio button is checked. True means that a
// sensor can be reached, and OnOK's loop ends on it.
bool CInterfaceDlg::InitiateComms()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::InitiateComms\n", false, [&] {
        if (!m_wxif)
            return false;
        if (isChecked(IdRadio2000)) {
            // The gateway is left connected on this path; InitiateComms2000 uses an open
            // connection again instead of making a new one.
            StopComms0183();
            m_wxif->SetCommBus(m_bus);
            if (!InitiateComms2000())
                return false;
            OnBnClickedIf2000Radio();
            return true;
        }
        StopComms2000();
        // Must come before SetCommPort: StopComms0183 asks the interface for its port, and after
        // the setters it would address the newly chosen port instead of the one that is running.
        StopComms0183();
        m_wxif->SetCommBus(m_bus);
        m_wxif->SetCommBaud(m_baud);
        m_wxif->SetCommPort(m_port);
        if (isChecked(IdRadio0183) && InitiateComms0183()) {
            OnBnClickedIf0183Radio();
            return true;
        }
        return false;
    });
}

// An open gateway is not enough for success: at least one role must hold a sensor with an address
// below 251. One role at address 35 and seven at 255 give true; all eight at 255 give false, and
// OnOK then reports that no sensor was detected.
bool CInterfaceDlg::InitiateComms2000()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::InitiateComms2000\n", false, [&] {
        if (!m_selectedDevice.connected && m_wxif)
            m_selectedDevice.connected = m_wxif->Connect(m_selectedDevice.channel) ? 1 : 0;
        bool result = false;
        if (m_selectedDevice.connected)
            for (const T_IFN2KSENSOR &record : m_roles)
                result |= record.sensor.sourceAddress < 251;
        platform::debugOutputF(
            "CInterfaceDlg::InitiateComms2000: Communications %s Initiated\n", result ? "" : "NOT");
        return result;
    });
}

// Tries the selected port and baud rate first and, when that fails in automatic mode, every listed
// port with the baud rates allowed for it. The first pair that starts ends the search.
bool CInterfaceDlg::InitiateComms0183()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::InitiateComms0183\n", false, [&] {
        // With neither radio button checked the mode falls back to 1, automatic.
        const int detect = isChecked(IdAuto) ? 1 : isChecked(IdManual) ? 2 : 1;
        // An empty selection becomes -1, which fails the test for positive values below, so the
        // direct attempt is skipped.
        const int port = m_portCombo->currentIndex() >= 0 ? selectedData(m_portCombo) : -1;
        const int baud = m_baudCombo->currentIndex() >= 0 ? selectedData(m_baudCombo) : -1;
        auto trying = [this](int p, int b) {
            m_statusBox.SetText(std::nullopt,
                QString::asprintf("Trying Communications Port %d using a Baud Rate of %d\n", p, b));
        };
        bool connected = false;
        m_portInUse = false;
        if (port > 0 && baud > 0 && m_wxif) {
            m_statusBox.CreateBox(this);
            trying(port, baud);
            const int outcome = m_wxif->StartWxDataStream(port, baud, true, -1);
            connected = outcome == 0;
            // Set by the attempt on the selected port alone. The scan below does not touch it on
            // failure, so if the selected port is held elsewhere and the scan finds nothing, OnOK
            // still reports the port in use.
            m_portInUse = outcome == N2KERR_PORT_IN_USE;
            m_statusBox.DestroyBox();
        }
        if (!connected && detect == 1 && m_wxif) {
            m_statusBox.CreateBox(this);
            for (int i = 0; i < m_portCount && i < kMaxPorts && !connected; ++i) {
                const int p = m_portList[size_t(i)];
                for (int j = 0; j < m_baudCount && j < kMaxBauds && !connected; ++j) {
                    const int b = m_baudList[size_t(j)];
                    // 4800, the standard NMEA 0183 rate, is tried on every listed port, other
                    // rates only on ports found in the registry. With ports 3 (registered) and 5
                    // (not) and the rates 4800 and 38400, the attempts are 3/4800, 3/38400 and
                    // 5/4800.
                    if (b != 4800 && !m_wxif->IsPortInRegistry(p))
                        continue;
                    trying(p, b);
                    if (m_wxif->StartWxDataStream(p, b, true, -1) == 0) {
                        connected = true;
                        // The pair found replaces the user's choice in the dialog, and OnOK saves
                        // it from these fields.
                        m_port = p;
                        m_baud = b;
                    }
                }
            }
            m_statusBox.DestroyBox();
        }
        if (connected) {
            // The scan may have succeeded on another port after the selected one was refused.
            m_portInUse = false;
            m_wxif->InitWxStation();
        }
        return connected;
    });
}

// Works on the port the interface holds, not on the one chosen in the dialog.
void CInterfaceDlg::StopComms0183()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::StopComms0183\n", [&] {
        if (!m_wxif)
            return;
        const int port = m_wxif->CommPort();
        // The commands go out only to a port that is open and started. Each is followed by a wait
        // for the transmission, the last one before the stream stops. The stop itself is called in
        // either case.
        if (m_wxif->IsPortOpen(port) && m_wxif->IsPortStarted(port)) {
            m_wxif->LoadEnables(2);
            m_wxif->WaitTransmit(2000);
            m_wxif->EnableTransmission(true);
            m_wxif->WaitTransmit(2000);
        }
        m_wxif->StopWxDataStream();
    });
}

void CInterfaceDlg::StopComms2000()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::StopComms2000\n", [&] {
        if (m_wxif && m_wxif->IsConnected(-1))
            m_wxif->Disconnect(-1);
    });
}

// Overwrites the dialog's choice with the interface's values, so comparisons must be made before
// it. It needs a station interface and leaves the role sensors to readAppliedRoles.
void CInterfaceDlg::readAppliedSettings()
{
    m_bus = m_wxif->CommBus();
    readAppliedDevice();
    m_baud = m_wxif->CommBaud();
    m_detectMode = m_wxif->CommDetect();
    m_port = m_wxif->CommPort();
}

// Drops the connection made for the rejected choice, reads the applied settings back, rebuilds the
// controls and starts the applied connection again. The order matters because m_bus, m_port and
// m_baud change their meaning halfway, from chosen to applied.
void CInterfaceDlg::OnCancel()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnCancel\n", [&] {
        platform::debugOutput("CInterfaceDlg::OnCancel\n");
        // All comparisons and the list index are taken here, while the fields still hold the
        // user's choice. After readAppliedSettings the bus and port comparisons would find nothing
        // changed.
        const bool changed = CompareSelections();
        const bool busChanged = CompareBusSelection();
        const bool deviceChanged = CompareDeviceSelection();
        const bool portChanged
            = m_wxif && (m_wxif->CommBaud() != m_baud || m_wxif->CommPort() != m_port);
        const int index = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        if (!m_wxif) {
            ClearSelections();
            PopulateLogCtrls();
            if (changed)
                DisplayControls();
        } else {
            const interfacedlg_apply::ChangeDepth change(m_changeDepth);
            notify(BcApplyingChanges, true);
            if (m_bus == 2) {
                enableCtl(IdRefreshDevices, false);
                enableCtl(IdRefreshSensors, false);
            } else {
                enableCtl(IdRefreshPorts, false);
            }
            enableCtl(IdApply, false);
            enableCtl(IdCancel, false);
            // m_bus is still the chosen bus here. A connection is dropped only if bus, device,
            // port or baud rate differ from what is applied; a change of role sensors or log paths
            // leaves it open.
            if (m_bus == 2 && index >= 0 && (busChanged || deviceChanged)
                && m_wxif->IsConnected(index))
                m_wxif->Disconnect(index);
            else if (m_bus == 1 && m_port > 0 && (busChanged || portChanged))
                m_wxif->StopWxDataStream();
            readAppliedSettings();
            readAppliedRoles();
            // The controls are rebuilt before the applied connection starts again: their
            // gateway search disconnects every gateway and their port list restarts the port,
            // and the host asks the sensor again at the end as the connection then stays.
            PopulateLogCtrls();
            if (changed)
                DisplayControls();
            // From here m_bus is the applied bus. The gateway's channel is looked up by its texts,
            // because the search during the rebuild may have numbered the gateways differently; a
            // negative result means it was not found, and nothing is connected.
            if (m_bus == 2) {
                const int channel = m_wxif->FindCommDevice(m_selectedDevice.location,
                    m_selectedDevice.model, m_selectedDevice.part, m_selectedDevice.serial);
                if (channel >= 0 && !m_wxif->IsConnected(channel))
                    m_wxif->Connect(channel);
            } else if (m_bus == 1 && m_port > 0 && m_port < 256 && m_baud > 0) {
                m_wxif->StartWxDataStream(m_port, m_baud, true, 0);
            }
            notify(BcResetRecords);
        }
        Clean();
        enableCtl(IdCancel, true);
        notify(BcChangesCancelled);
    });
}

// A restart on its own (a bus or the ports chosen again, the controls rebuilt) is a change the
// host hears begin and end: it clears what it shows of the sensor first and asks the sensor again
// afterwards. Inside an Apply or a Cancel the host hears of theirs instead.
int CInterfaceDlg::RestoreCommPort()
{
    // Declared outside the guarded call, so the closing notice still follows the opening one if
    // the restart throws in between.
    bool told = false;
    const int outcome
        = guarded("EXCEPTION THROWN: CInterfaceDlg::RestoreCommPort\n", kNotRestarted, [&] {
              // The applied bus decides, not the chosen one: with NMEA 2000 applied there is no
              // port to open again.
              if (!m_wxif || m_wxif->CommBus() != 1)
                  return kNotRestarted;
              const interfacedlg_apply::ChangeDepth change(m_changeDepth);
              if (change.outermost()) {
                  notify(BcApplyingChanges, true);
                  told = true;
              }
              const int port = m_wxif->CommPort();
              const int baud = m_wxif->CommBaud();
              auto listed = [](const QComboBox *c, int value) { return c->findData(value) >= 0; };
              int restarted = kNotRestarted;
              // A port or baud rate that is no longer in its list, such as that of an unplugged
              // adapter, is not opened, and the outcome stays kNotRestarted.
              if (port > 0 && baud > 0 && listed(m_portCombo, port) && listed(m_baudCombo, baud)) {
                  restarted = m_wxif->StartWxDataStream(m_port, m_baud, false, -1);
                  if (restarted == 0)
                      m_wxif->EnableTransmission(true);
              }
              // Nested in another change no notice goes out, so one message is pumped here
              // instead.
              if (!told)
                  CUtility::PumpMessage();
              return restarted;
          });
    // The change scope has ended by now, so a settings change the host starts in response counts
    // as an outermost one again.
    if (told)
        guarded("EXCEPTION THROWN: CInterfaceDlg::RestoreCommPort\n",
            [&] { notify(BcConnectionRestored); });
    return outcome;
}

// Takes m_bus from the radio buttons again and closes a gateway opened for a bus that is not the
// interface's. With bus 1 in the interface, NMEA 2000 checked and device 3 selected, device 3 is
// disconnected; with bus 2 in the interface it stays connected.
void CInterfaceDlg::Clean()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::Clean\n", [&] {
        m_bus = isChecked(IdRadio2000) ? 2 : 1;
        int index = -1;
        if (m_deviceCombo->count() > 0)
            index = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        if (m_wxif && m_wxif->CommBus() != m_bus && m_bus == 2 && index >= 0)
            m_wxif->Disconnect(index);
    });
}

// Without changes it returns true and touches nothing. With ask clear the changes are dropped
// without a question.
bool CInterfaceDlg::RestoreIFSettings(bool ask)
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::RestoreIFSettings\n", true, [&] {
        if (!CompareSelections())
            return true;
        if (ask) {
            const auto answer = platform::messageBox(
                "Communication settings have been modified.\n\nWould you like to save them?\n\n",
                "Communication settings modified", platform::MessageButtons::YesNo,
                platform::MessageIcon::None, this);
            if (answer == platform::MessageAnswer::Yes) {
                // OnOK returns after its attempts and questions are over. The result is false
                // however they ended, so the caller also stays open after an Abort.
                OnOK();
                return false;
            }
        }
        OnCancel();
        return true;
    });
}
