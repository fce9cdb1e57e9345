// Interface start-up: finding the sensor on the stored bus (a port and baud rate on NMEA 0183,
// the gateway device and each role's node on NMEA 2000), the set-up page when that fails, the
// naming of the data store and the sending of the sentence enables. All of it runs on the window
// thread and blocks it, with a status box telling the user what is being tried.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utility.h"
#include "app/common/utility0183.h"
#include "app/comms/interfacedlg.h"
#include "app/comms/lognotwritten.h"
#include "instruments/pushbutton.h"
#include "platform/prompter.h"
#include "platform/waitcancel.h"
#include "stationif/wxinterface.h"
#include "stationif/wxregistry.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char *pattern, ...)
{
    char text[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace nimbreldlg_interface {

// The sensor texts are kept in fields of 40 bytes.
void copyText(char (&field)[40], const std::string &text)
{
    const size_t n = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace nimbreldlg_interface

std::string bounded(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

constexpr const char *kTrademark = "\u2122";
constexpr int kAutomaticDetection = 1;
constexpr int kFixedDetection = 2;
constexpr int kPortOpenFailed = -1;
constexpr int kNoSensorData = -2;
constexpr int kWrongBaud = -4;
constexpr const char *kModifySetup = "\nPlease modify the interface setup.";

} // namespace

void CNimbrelDlg::InitInterface(int connection)
{
    try {
        if (!m_station)
            return;
        std::string message;
        if (!m_interfaceDlg)
            m_interfaceDlg = std::make_unique<CInterfaceDlg>(this);
        m_interfaceDlg->setVisible(false);
        m_interfaceDlg->SetDebug(m_debug);
        m_station->LoadCommPreferences(connection);
        // The dialog saves what it applies under this copy's connection.
        m_interfaceDlg->SetConnection(connection);
        m_station->LoadLogPreferences(connection);
        if (m_simulating)
            return;

        // Closing the status box gives up the search: the rest of it runs out at once and the
        // set-up page follows.
        std::optional<platform::CancellableWaits> search(std::in_place);
        m_status.CreateBox(this);
        m_status.SetText(
            std::nullopt, QStringLiteral("Checking hardware availablity.\n\nPlease wait..."));
        m_portCount = std::clamp(m_station->GetPorts(m_ports.data()), 0, int(m_ports.size()));
        m_baudCount = std::clamp(
            m_station->GetBauds(m_bauds.data(), int(m_bauds.size())), 0, int(m_bauds.size()));
        m_setupInterface.InitializeIFSettings(m_station->Interface(), m_interfaceDlg.get());
        m_status.DestroyBox();

        bool started = false;
        switch (m_station->CommBus()) {
        case WxBus2000:
            started = InitInterface2000(message);
            break;
        case WxBus0183: {
            m_station->SetSourceSensor(WxRoleWeather);
            const bool automatic = m_station->CommDetect() == kAutomaticDetection;
            bool baudProblem = false;
            if (m_station->CommBaud() < 1 && !automatic) {
                message = format("No COMM BAUD currently selected for NMEA 0183 Stelvane%s "
                                 "Sensor.\nPlease complete the interface setup.",
                    kTrademark);
                baudProblem = true;
            }
            if (m_station->CommPort() <= 0 && !automatic)
                message = format("No COMM PORT currently selected for NMEA 0183 Stelvane%s "
                                 "Sensor.\nPlease complete the interface setup.",
                    kTrademark);
            else if (m_portCount < 1)
                message = "No NMEA 0183 Communication Ports available.\nPlease modify interface "
                          "setup.\n";
            else
                started = InitiateComms0183(message) && !baudProblem;
            break;
        }
        default:
            message = "Interface has not been setup.\nPlease complete the interface setup.";
            break;
        }

        m_status.DestroyBox();
        search.reset();
        // Apply on the page has switched the logs as chosen and told of any it could not open.
        bool logsTold = false;
        if (!started) {
            m_setupInterface.SetMessage(QString::fromStdString(message));
            logsTold = m_setupInterface.exec() == QDialog::Accepted;
            m_interfaceDlg->setVisible(false);
        }
        // After the page the gateway may still have to be connected (its search was given up,
        // or the page chose another): on a slow gateway that takes as long as the search, so a
        // box tells of it as of the search, and closing the box gives it up the same way.
        std::optional<platform::CancellableWaits> connecting;
        if (!started && m_station->CommBus() == WxBus2000) {
            connecting.emplace();
            m_status.CreateBox(this);
            m_status.SetText(std::nullopt,
                QString::fromStdString(format("Connecting to NMEA2000/USB device\n  Model: %s  "
                                              "Part Number: %s  Serial Number: %s",
                    m_station->CommDevModelId().c_str(), m_station->CommDevPartNum().c_str(),
                    m_station->CommDevSerialNum().c_str())));
        }
        m_station->InitWxStation();
        m_status.DestroyBox();
        const bool connectGivenUp = connecting && platform::waitsCancelled();
        connecting.reset();
        // A connection given up may have stopped before the gateway was found or set up: SETUP
        // and Close do it again.
        if (connectGivenUp && (!m_station->IsConnected(-1) || m_station->GatewaySetUpGivenUp()))
            TellGatewayNotSetUp();
        // The stored logs are switched on again once the bus is up, as Apply does: only a
        // connected gateway's driver can tell whether its traffic log can be written. A stored
        // log folder may be gone (a memory stick not plugged in): the choice stays stored, and
        // the person is told that nothing is logged.
        const std::vector<WxLogNotWritten> notWritten = m_station->SetCommBus(m_station->CommBus());
        if (!logsTold)
            for (const WxLogNotWritten &log : notWritten)
                TellLogNotWritten(log.kind, QString::fromStdString(log.path), this);
    }
    NIMBREL_CATCH_ALL("InitInterface")
    m_status.DestroyBox();
}

void CNimbrelDlg::NotifyLogNotWritten()
{
    // A gateway connected after a device search or a bus error: the person is told as start-up
    // and Apply tell, once for each refusal (the interface gives it once).
    try {
        if (!m_station)
            return;
        for (const WxLogNotWritten &log : m_station->TakeLogsNotWritten())
            TellLogNotWritten(log.kind, QString::fromStdString(log.path), this);
    }
    NIMBREL_CATCH_ALL("NotifyLogNotWritten")
}

bool CNimbrelDlg::InitiateComms0183(std::string &message)
{
    try {
        message.clear();
        if (!m_station)
            return false;
        int outcome = -6;
        const int mode = m_station->CommDetect();
        if (mode != kAutomaticDetection && mode != kFixedDetection) {
            message = "Invalid NMEA 0183 detection scheme detected for NMEA 0183 Communications.";
            return false;
        }
        const bool automatic = mode == kAutomaticDetection;
        int port = m_station->CommPort();
        int baud = m_station->CommBaud();
        if (!(port > 0 && baud > 0) && !automatic) {
            if (port <= 0 && baud < 0)
                message = format("Invalid Communication Port (%d) and baud rate (%d) selected for "
                                 "NMEA 0183 Communications.",
                    port, baud);
            else if (port > 0)
                message
                    = format("Invalid baud rate (%d) selected for NMEA 0183 Communications.", baud);
            else
                message = format(
                    "Invalid Communications Port (%d) selected for NMEA 0183 Communications", port);
            return false;
        }

        const auto trying = [](int p, int b) {
            return QString::fromStdString(
                format("Trying Communications Port %d using a Baud Rate of %d\n", p, b));
        };
        if (port > 0 && baud > 0) {
            m_status.CreateBox(this);
            m_status.SetText(std::nullopt, trying(port, baud));
            outcome = m_station->RestartWxDataStream(0);
            m_status.DestroyBox();
        }
        if (outcome != 0 && automatic && m_portCount > 0 && m_baudCount > 0) {
            m_status.CreateBox(this);
            for (int i = 0; i < m_portCount && outcome != 0; ++i) {
                const int p = m_ports[size_t(i)];
                for (int j = 0; j < m_baudCount && outcome != 0; ++j) {
                    const int b = m_bauds[size_t(j)];
                    // Rates other than the instruments' own are tried only on the maker's ports.
                    if (b != 4800 && !m_station->IsPortInRegistry(p))
                        continue;
                    m_status.SetText(std::nullopt, trying(p, b));
                    outcome = m_station->StartWxDataStream(p, b, true, -1);
                    if (outcome == 0) {
                        m_station->SetCommPort(p);
                        m_station->SetCommBaud(b);
                    }
                }
            }
            m_status.DestroyBox();
        }
        if (outcome == 0) {
            message.clear();
            m_station->SaveCommPreferences(m_connection, -1);
            return true;
        }
        port = m_station->CommPort();
        baud = m_station->CommBaud();
        switch (outcome) {
        case kPortOpenFailed:
            message = format("Unable to access Communications Port %d.\n", port);
            break;
        case N2KERR_PORT_IN_USE:
            message = format("Communications Port %d is in use by another program.\n", port);
            break;
        case kNoSensorData:
            message
                = format("No Sensor Data detected on Port %d when using baudrate %d.", port, baud);
            break;
        case kWrongBaud:
            message = format(
                "Communication Port %d appears to be set at incorrect baud (%d).", port, baud);
            break;
        default:
            message = "Unknown NMEA 0183 interface error.";
            break;
        }
        return false;
    }
    NIMBREL_CATCH_ALL("InitiateComms0183")
    m_status.DestroyBox();
    return false;
}

bool CNimbrelDlg::InitInterface2000(std::string &message)
{
    try {
        if (!m_station)
            return false;
        const std::string location = m_station->CommDevLocation().substr(0, 259);
        if (location.empty()) {
            message = std::string("No NMEA 2000 to USB device selected.\n") + kModifySetup;
            return false;
        }
        const std::string model = m_station->CommDevModelId();
        const std::string part = m_station->CommDevPartNum();
        const std::string serial = m_station->CommDevSerialNum();
        m_status.CreateBox(this);
        m_status.SetText(std::nullopt,
            QString::fromStdString(format("Searching for NMEA2000/USB device\n  Model: %s  Part "
                                          "Number: %s  Serial Number: %s",
                model.c_str(), part.c_str(), serial.c_str())));
        const int device = m_station->FindCommDevice(
            location.c_str(), model.c_str(), part.c_str(), serial.c_str());

        bool allFound = false;
        bool lastSearchFound = true;
        bool nothingSearched = true;
        if (device == N2KERR_PORT_IN_USE) {
            // Held by another program (a first copy of this one, say): the user has to free it,
            // not look for the device.
            message = format("NMEA 2000/USB Device port %s is in use by another program.\n(Model: "
                             "%s    P/N: %s    S/N: %s)",
                location.c_str(), model.c_str(), part.c_str(), serial.c_str());
        } else if (device < 0) {
            message
                = format("Unable to find NMEA 2000/USB Device\n(Model: %s    P/N: %s    S/N: %s)",
                    model.c_str(), part.c_str(), serial.c_str());
        } else {
            if (!m_station->IsConnected(device))
                m_station->Connect(device);
            std::array<bool, WxRoleCount> found {};
            for (int pass = 0; pass < 3 && !allFound; ++pass) {
                message.clear();
                for (int role = 0; role < WxRoleCount; ++role) {
                    const int earlier = role >= 1 ? m_station->RepeatSensor(role) : -1;
                    if (role >= 1 && earlier >= 0 && earlier < role) {
                        // The same node serves an earlier role: its result stands for this one.
                        found[size_t(role)] = found[size_t(earlier)];
                        if (found[size_t(role)]) {
                            T_IFN2KSENSOR sensor;
                            m_station->WxSensorId(uint32_t(earlier), sensor.sensor);
                            nimbreldlg_interface::copyText(
                                sensor.model, m_station->WxModelId(uint32_t(earlier)));
                            nimbreldlg_interface::copyText(
                                sensor.part, m_station->WxPartNum(uint32_t(earlier)));
                            nimbreldlg_interface::copyText(
                                sensor.serial, m_station->WxSerialNum(uint32_t(earlier)));
                            sensor.sensorIndex = m_station->WxSensorNum(uint32_t(earlier));
                            m_station->SetSensor(uint32_t(role), sensor);
                        }
                    } else if (!found[size_t(role)]) {
                        bool searched = false;
                        found[size_t(role)] = InitInterface2000Sensor(
                            device, role, kRoleNames[size_t(role)], searched, message);
                        if (searched) {
                            lastSearchFound = found[size_t(role)];
                            nothingSearched = false;
                        } else {
                            found[size_t(role)] = true;
                        }
                    }
                }
                allFound = std::all_of(found.begin(), found.end(), [](bool f) { return f; });
            }
            if (allFound && nothingSearched) {
                if (message.empty())
                    message = "No sensor selected";
                allFound = false;
            }
        }
        m_status.DestroyBox();
        if (!allFound || !lastSearchFound || nothingSearched)
            message += kModifySetup;
        return allFound;
    }
    NIMBREL_CATCH_ALL("InitInterface2000")
    m_status.DestroyBox();
    return false;
}

bool CNimbrelDlg::InitInterface2000Sensor(
    int device, int role, const char *roleName, bool &searched, std::string &message)
{
    searched = false;
    try {
        if (device < 0 || !m_station || role < 0 || role >= WxRoleCount)
            return false;
        T_ADDRESSCLAIM_DATA claim;
        m_station->WxSensorId(uint32_t(role), claim);
        const std::string model = m_station->WxModelId(uint32_t(role)).substr(0, 259);
        const std::string part = m_station->WxPartNum(uint32_t(role)).substr(0, 259);
        const std::string serial = m_station->WxSerialNum(uint32_t(role)).substr(0, 259);
        if (model.empty() && part.empty() && serial.empty() && claim.uniqueNumber == 0
            && claim.manufacturerCode == 0 && claim.deviceFunction == 0 && claim.deviceClass == 0
            && claim.industryGroup == 0)
            return false; // nothing stored for the role
        searched = true;
        m_status.SetText(std::nullopt,
            QString::fromStdString(format("Searching bus for\n  Model: %s  Part Number: %s  "
                                          "Serial Number: %s",
                model.c_str(), part.c_str(), serial.c_str())));
        const int address = m_station->FindSensorAddress(
            device, claim, model.c_str(), part.c_str(), serial.c_str());
        if (address >= 0 && address < 252) {
            claim.sourceAddress = uint8_t(address);
            T_IFN2KSENSOR sensor;
            sensor.sensor = claim;
            sensor.sensorIndex = m_station->FindSensorNum(
                device, claim, model.c_str(), part.c_str(), serial.c_str());
            nimbreldlg_interface::copyText(sensor.model, model);
            nimbreldlg_interface::copyText(sensor.part, part);
            nimbreldlg_interface::copyText(sensor.serial, serial);
            m_station->SetSensor(uint32_t(role), sensor);
            return true;
        }
        if (!message.empty())
            message += "\n";
        message += format("%s (Model: %s P/N: %s S/N: %s) not found", roleName ? roleName : "",
            model.c_str(), part.c_str(), serial.c_str());
        return false;
    }
    NIMBREL_CATCH_ALL("InitInterface2000Sensor")
    return false;
}

int CNimbrelDlg::SetDataStore()
{
    try {
        // Without a stored choice the records are named by the sensor's serial code, as a further
        // copy's are: a program that kept no history would draw every strip chart empty.
        int32_t kind = 1;
        if (!m_registry->ReadNumber("", "DataStoreIDType", kind, -1))
            kind = 1;
        // A further copy of the program keeps its records apart from the first copy's.
        if (m_dataStoreKind != 2 && kind != 2 && m_connection > 1) {
            kind = 1;
            m_registry->WriteNumber("", "DataStoreIDType", int32_t(1), -1);
        }
        if (!m_station) {
            m_dataStoreMinutes = 60;
            return kind;
        }
        if (kind != m_dataStoreKind) {
            if (kind == 2) {
                const std::string name
                    = bounded(m_replies.model.userName, sizeof m_replies.model.userName);
                // Until the sensor's name is known the naming stays open, so that the next check
                // (or the sensor's identity reply) sets it.
                if (!name.empty()) {
                    m_dataStoreKind = kind;
                    m_station->SetWxDataStoreIdType(2, name.c_str());
                }
            } else {
                m_dataStoreKind = kind;
                const std::string serial
                    = bounded(m_replies.identity.text[1], sizeof m_replies.identity.text[1]);
                m_station->SetWxDataStoreIdType(kind, serial.c_str());
            }
        }
        m_dataStoreMinutes = 0;
        CUtility::WaitSeconds(1);
        return kind;
    }
    NIMBREL_CATCH_ALL("SetDataStore")
    return 0;
}

void CNimbrelDlg::EnableDataSentences()
{
    // Its waits handle the window's messages: a request that comes meanwhile (the sensor's
    // identity again, say) is carried out once this one has finished, never inside it.
    if (m_enablingSentences) {
        m_enableSentencesAgain = true;
        return;
    }
    m_enablingSentences = true;
    bool sent = false;
    do {
        m_enableSentencesAgain = false;
        sent = SendSentenceEnables() || sent;
    } while (m_enableSentencesAgain);
    m_enablingSentences = false;
    // The sheet waits while the flag is set: it is cleared once the last round has finished.
    m_setupDlg.m_enablingBusy = false;
    if (sent && m_setupWindow)
        m_setupWindow.send(WM_BROADCAST_MSG, BcEnablingBusy, 2);
}

bool CNimbrelDlg::SendSentenceEnables()
{
    try {
        m_buttonCountdown = 0;
        for (int id : { IdSetup, IdExit, IdSecond, IdExit2 }) {
            if (auto *button = Button(id))
                button->setEnabled(false);
            CUtility::PumpMessage();
        }
        m_buttonCountdown = 5;
        if (m_simulating)
            return false;

        bool posted = false;
        if (m_setupWindow) {
            m_setupWindow.post(WM_BROADCAST_MSG, BcEnablingBusy, 1);
            CUtility::PumpMessage();
            posted = true;
        }
        m_setupDlg.m_enablingBusy = true;
        // Every step waits and so handles messages: the station is looked up again after each.
        if (m_station && m_station->CommBus() == WxBus0183) {
            m_station->EnableTransmission(false);
            DelayTenthSeconds(1);
            if (m_station)
                m_station->DisableAllWxData();
            DelayTenthSeconds(1);
            if (!posted && m_setupWindow)
                m_setupWindow.post(WM_BROADCAST_MSG, BcEnablingBusy, 1);
            m_enables0183.flags = (m_enables0183.flags & ~1u) | (m_sensorItem2Reported ? 1u : 0u);
            CUtility0183::TransmitEnables(
                [this] { return m_station.get(); }, [this] { return &m_enables0183; });
            if (m_station)
                m_station->EnableTransmission(true);
        }
        return true;
    }
    NIMBREL_CATCH_ALL("EnableDataSentences")
    return false;
}

void CNimbrelDlg::InitWxStation()
{
    try {
        if (m_station)
            m_station->InitWxStation();
    }
    NIMBREL_CATCH_ALL("InitWxStation")
}

void CNimbrelDlg::TellGatewayNotSetUp()
{
    platform::messageBox("The NMEA 2000 gateway was not set up: no values come until it is.\n\n"
                         "Press SETUP and Close to set it up.",
        "NMEA 2000", platform::MessageButtons::Ok, platform::MessageIcon::Warning, this);
}

void CNimbrelDlg::DefineMode(int mode)
{
    try {
        if (m_station)
            m_station->DefineMode(mode);
    }
    NIMBREL_CATCH_ALL("DefineMode")
}
