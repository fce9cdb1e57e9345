// Interface start-up on both buses, the messages of the start-up page, the data-store naming and
// the sending of the sentence enables, against a scripted station interface.
#include "startuptestsupport.h"

#include "app/common/statusdlg.h"
#include "app/comms/interfacedlg.h"
#include "hivehelpers.h"
#include "instruments/pushbutton.h"
#include "platform/debugoutput.h"
#include "platform/registry.h"
#include "platform/waitcancel.h"
#include "registrytestsupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace startuptest;

namespace {

// Keeps the log's own order, whatever the order of the prefixes, so a filtered log still proves
// which call came first. A prefix can take in several calls: "Get" keeps both "GetPorts" and
// "GetBauds 30".
Log only(const Log &log, std::initializer_list<const char *> prefixes)
{
    Log out;
    for (const auto &entry : log)
        for (const char *p : prefixes)
            if (entry.rfind(p, 0) == 0) {
                out.push_back(entry);
                // An entry that two prefixes match is still kept once.
                break;
            }
    return out;
}

// Compares the whole entry, arguments included, where only() goes by the beginning: "Connect"
// would not find "Connect 0".
bool contains(const Log &log, const std::string &entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Puts a scripted station into a start-up dialog and lets both write to one log, so the tests can
// compare the order of the calls. A test sets the station's fields first and then calls start(),
// since the start-up reads them while it runs.
class Interface : public testing::Test
{
protected:
    void SetUp() override
    {
        auto link = std::make_unique<ScriptedStation>(log);
        // The dialog owns the station and this plain pointer just reaches into it. It is dead as
        // soon as dlg.m_station is reset or replaced, so a test that does either must not use it
        // afterwards.
        station = link.get();
        dlg.m_station = std::move(link);
    }
    // Runs the start-up and gives the messages the set-up page showed.
    std::vector<std::string> start(int connection = 1)
    {
        // The watcher has to be in place before InitInterface, because the set-up page opens and
        // closes inside that call. An empty result means that the page had no message to show.
        PageWatcher watcher(dlg.m_setupInterface);
        dlg.InitInterface(connection);
        return watcher.messages;
    }

    // The order of these members matters: the dialog is built with the log, so the log comes
    // before it and is destroyed after it, and the hives outlive both.
    testsupport::TempHives hives;
    Log log;
    StartupDlg dlg { log };
    ScriptedStation *station = nullptr;
};

TEST_F(Interface, WithoutABusThePageAsksForTheSetupAndTheStationStartsAnyway)
{
    station->ports = { 1, 3 };
    const auto messages = start(2);
    EXPECT_EQ(messages,
        std::vector<std::string> {
            "Interface has not been setup.\nPlease complete the interface setup." });
    // The connection number reaches both preference calls, and InitWxStation comes before
    // SetCommBus, here with 0 because the test chose no bus.
    EXPECT_EQ(only(log, { "LoadComm", "LoadLog", "Get", "SetCommBus", "InitWxStation" }),
        (Log { "LoadCommPreferences 2", "LoadLogPreferences 2", "GetPorts", "GetBauds 30",
            "InitWxStation", "SetCommBus 0" }));
    ASSERT_NE(dlg.GetInterfaceDlg(), nullptr);
    EXPECT_FALSE(dlg.GetInterfaceDlg()->isVisible());
}

// The communications dialog saves what it applies under this copy's connection, and its bus
// view traces as the window does.
TEST_F(Interface, TheDialogGetsTheConnectionAndTheDebugFlag)
{
    // Both passes use the same dialog object, so the second start must bring the new connection
    // and flag through and not keep those of the first.
    for (const auto &[connection, debug] : { std::pair { 2, false }, std::pair { 3, true } }) {
        dlg.m_debug = debug;
        start(connection);
        ASSERT_NE(dlg.GetInterfaceDlg(), nullptr);
        EXPECT_EQ(dlg.GetInterfaceDlg()->Connection(), connection);
        EXPECT_EQ(dlg.GetInterfaceDlg()->Debug(), debug);
    }
}

TEST_F(Interface, WhileSimulatingOnlyTheDialogAndThePreferences)
{
    dlg.m_simulating = true;
    EXPECT_TRUE(start().empty());
    // The whole log is compared, unfiltered, so a single further station call, such as reading the
    // ports or setting the bus, would fail the test.
    EXPECT_EQ(log, (Log { "LoadCommPreferences 1", "LoadLogPreferences 1" }));
    ASSERT_NE(dlg.GetInterfaceDlg(), nullptr);
    EXPECT_FALSE(dlg.GetInterfaceDlg()->isVisible());
}

TEST_F(Interface, NothingWithoutAStationInterface)
{
    dlg.m_station.reset();
    // Drops what the log holds so far, so that the check below sees the start-up alone.
    log.clear();
    EXPECT_TRUE(start().empty());
    EXPECT_TRUE(log.empty());
}

// --- NMEA 0183 -------------------------------------------------------------------------------

struct Comms0183Case
{
    const char *name;
    // The first three are the stored settings the station reports; restart is what
    // RestartWxDataStream will return, and matters only in the cases that get as far as that call.
    int detect, port, baud, restart;
    bool result;
    const char *message;
};

// GoogleTest finds this overload through the namespace of the case type and then prints the name
// in a failure, not the raw bytes of the struct.
void PrintTo(const Comms0183Case &c, std::ostream *os)
{
    *os << c.name;
}

class Comms0183 : public Interface, public testing::WithParamInterface<Comms0183Case>
{
};

TEST_P(Comms0183, MessageByOutcome)
{
    const auto &c = GetParam();
    station->detect = c.detect;
    station->port = c.port;
    station->baud = c.baud;
    station->restartResult = c.restart;
    // The message starts out filled so that the "started" case, which expects an empty one, proves
    // that success clears it.
    std::string message = "left over";
    EXPECT_EQ(dlg.InitiateComms0183(message), c.result);
    EXPECT_EQ(message, c.message);
    // The preferences are saved on success alone, so a failed attempt leaves the stored ones as
    // they were.
    EXPECT_EQ(contains(log, "SaveCommPreferences 1 -1"), c.result);
    // The stored port and rate are tried once, and only when both are set.
    const bool knownDetection = c.detect == 1 || c.detect == 2;
    // For example, port 3 with rate 0 is refused before the restart is tried, and so is detection
    // 0 even with the usable pair 3 and 4800.
    EXPECT_EQ(contains(log, "RestartWxDataStream 0"), knownDetection && c.port > 0 && c.baud > 0);
}

// The restart outcome picks the text: -1 port not opened, -2 no data, -4 wrong rate, and -99 the
// general error. The last case calls for automatic detection without a start-up before it, so
// there are no lists to go through and it ends in the general error too. The names become part of
// the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Outcomes, Comms0183,
    testing::Values(Comms0183Case { "unknownDetection", 0, 3, 4800, 0, false,
                        "Invalid NMEA 0183 detection scheme detected for NMEA 0183 "
                        "Communications." },
        Comms0183Case { "fixedWithoutPortOrRate", 2, 0, 0, 0, false,
            "Invalid Communications Port (0) selected for NMEA 0183 Communications" },
        Comms0183Case { "fixedWithNegativeRate", 2, 0, -1, 0, false,
            "Invalid Communication Port (0) and baud rate (-1) selected for NMEA 0183 "
            "Communications." },
        Comms0183Case { "fixedWithoutRate", 2, 3, 0, 0, false,
            "Invalid baud rate (0) selected for NMEA 0183 Communications." },
        Comms0183Case { "started", 2, 3, 4800, 0, true, "" },
        Comms0183Case {
            "portNotOpened", 2, 3, 4800, -1, false, "Unable to access Communications Port 3.\n" },
        Comms0183Case { "noData", 2, 3, 4800, -2, false,
            "No Sensor Data detected on Port 3 when using baudrate 4800." },
        Comms0183Case { "wrongRate", 2, 3, 4800, -4, false,
            "Communication Port 3 appears to be set at incorrect baud (4800)." },
        Comms0183Case { "noLibrary", 2, 3, 4800, -99, false, "Unknown NMEA 0183 interface error." },
        Comms0183Case {
            "automaticWithoutLists", 1, 0, 0, 0, false, "Unknown NMEA 0183 interface error." }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Interface, AutomaticDetectionTriesEveryPortAt4800AndOtherRatesOnlyOnTheMakersPorts)
{
    // The stored pair, port 2 at 9600, is tried first and fails. Port 1 is then tried at 4800
    // alone, while port 5, being in registryPorts, gets all three rates. It answers at 38400, so
    // the search stops there and port 7 is not touched.
    station->detect = 1;
    station->port = 2;
    station->baud = 9600;
    station->ports = { 1, 5, 7 };
    station->bauds = { 4800, 9600, 38400 };
    station->registryPorts = { 5 };
    station->startResults[{ 5, 38400 }] = 0;
    // The lists come from the start-up.
    station->bus = WxBus0183;
    const auto messages = start();
    EXPECT_TRUE(messages.empty());
    // The port and rate that were found are set before the preferences are saved, so that they are
    // saved and not the old pair of 2 and 9600.
    EXPECT_EQ(only(log, { "Restart", "StartWx", "SetComm", "SaveComm", "SetSource", "InitWx" }),
        (Log { "SetSourceSensor 6", "RestartWxDataStream 0", "StartWxDataStream 1 4800 1 -1",
            "StartWxDataStream 5 4800 1 -1", "StartWxDataStream 5 9600 1 -1",
            "StartWxDataStream 5 38400 1 -1", "SetCommPort 5", "SetCommBaud 38400",
            "SaveCommPreferences 1 -1", "InitWxStation", "SetCommBus 1" }));
}

TEST_F(Interface, AutomaticDetectionThatFindsNothingReportsTheLastOutcome)
{
    station->detect = 1;
    station->port = 2;
    station->baud = 9600;
    station->ports = { 1, 7 };
    station->bauds = { 4800, 9600 };
    // Neither port is in registryPorts, so 9600 is not tried on either of them. The outcome -1 of
    // the last attempt picks the text, while the number in it is still the stored port 2, as no
    // new port was set.
    station->startResults[{ 7, 4800 }] = -1;
    station->bus = WxBus0183;
    const auto messages = start();
    EXPECT_EQ(messages, std::vector<std::string> { "Unable to access Communications Port 2.\n" });
    EXPECT_EQ(only(log, { "StartWx" }),
        (Log { "StartWxDataStream 1 4800 1 -1", "StartWxDataStream 7 4800 1 -1" }));
    EXPECT_FALSE(contains(log, "SaveCommPreferences 1 -1"));
}

struct Startup0183Case
{
    const char *name;
    int detect, port, baud;
    // These are the ports the machine offers, as against port, the one stored. An empty messages
    // list stands for a start without the page.
    std::vector<int> ports;
    int restart;
    std::vector<std::string> messages;
};

void PrintTo(const Startup0183Case &c, std::ostream *os)
{
    *os << c.name;
}

class Startup0183 : public Interface, public testing::WithParamInterface<Startup0183Case>
{
};

TEST_P(Startup0183, PageMessage)
{
    const auto &c = GetParam();
    station->bus = WxBus0183;
    station->detect = c.detect;
    station->port = c.port;
    station->baud = c.baud;
    station->ports = c.ports;
    station->restartResult = c.restart;
    EXPECT_EQ(start(), c.messages);
    // This holds for every case: the station is started and the bus is set to 1 whether or not the
    // sensor could be reached.
    EXPECT_EQ(
        only(log, { "SetCommBus", "InitWxStation" }), (Log { "InitWxStation", "SetCommBus 1" }));
}

// The start-up checks the port before it hands over to InitiateComms0183, so port 0 gives the
// page's own text here and not "Invalid Communications Port (0)". A bad rate or a silent port
// still brings the text of InitiateComms0183. With no ports on the machine, even the usable pair 3
// and 4800 ends at the page.
INSTANTIATE_TEST_SUITE_P(Messages, Startup0183,
    testing::Values(Startup0183Case { "started", 2, 3, 4800, { 3 }, 0, {} },
        Startup0183Case { "noPort", 2, 0, 4800, { 3 }, 0,
            { "No COMM PORT currently selected for NMEA 0183 Stelvane\u2122 Sensor.\nPlease "
              "complete the interface setup." } },
        // Without a port the port is what the page asks for first.
        Startup0183Case { "noPortNorRate", 2, 0, 0, { 3 }, 0,
            { "No COMM PORT currently selected for NMEA 0183 Stelvane\u2122 Sensor.\nPlease "
              "complete the interface setup." } },
        Startup0183Case { "noRate", 2, 3, 0, { 3 }, 0,
            { "Invalid baud rate (0) selected for NMEA 0183 Communications." } },
        Startup0183Case { "noPortsOnTheMachine", 2, 3, 4800, {}, 0,
            { "No NMEA 0183 Communication Ports available.\nPlease modify interface setup.\n" } },
        Startup0183Case { "noData", 2, 3, 4800, { 3 }, -2,
            { "No Sensor Data detected on Port 3 when using baudrate 4800." } }),
    [](const auto &info) { return std::string(info.param.name); });

// --- stored data logs ------------------------------------------------------------------------

struct StoredLogsCase
{
    const char *name;
    bool started; // else the page shows
    bool pageApplied;
    // The opening part of each expected message box, in the order in which they appear.
    std::vector<std::string> told;
};

void PrintTo(const StoredLogsCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoredLogs : public Interface, public testing::WithParamInterface<StoredLogsCase>
{
protected:
    // Nothing hands this prompter to the dialog: it receives the message boxes simply by existing
    // while the test runs.
    platform::ScriptedPrompter prompter;
};

// The stored logs that cannot be written are told once each; Apply on the page tells of them
// itself.
TEST_P(StoredLogs, ALogThatCannotBeWrittenIsToldOnce)
{
    const auto &c = GetParam();
    prompter.answer(platform::MessageAnswer::Ok);
    // Otherwise the station keeps no bus, which is enough to bring up the set-up page.
    if (c.started) {
        station->bus = WxBus0183;
        station->port = 3;
        station->baud = 4800;
        station->ports = { 3 };
        station->restartResult = 0;
    }
    station->logsNotWritten = { { WxLogRaw, "/media/stick/raw" }, { WxLogData, "/gone/data.log" } };
    PageWatcher watcher(dlg.m_setupInterface);
    // Has to be set before InitInterface, since the page is answered inside that call.
    watcher.apply = c.pageApplied;
    dlg.InitInterface(1);
    // Makes sure the case took the path it is named for; otherwise the box check could pass for
    // the wrong reason.
    EXPECT_EQ(watcher.messages.empty(), c.started);
    std::vector<std::string> told;
    for (const auto &box : prompter.messageBoxes()) {
        EXPECT_EQ(box.caption, "Log File Error");
        // Compares the text up to the first blank line, which names the log and its path, and
        // leaves the rest of the wording free. A text without a blank line is taken whole.
        told.push_back(box.text.substr(0, box.text.find("\n\n")));
    }
    EXPECT_EQ(told, c.told);
}

// The same order as in logsNotWritten: raw log first, then decoded.
const std::vector<std::string> kBothLogsTold {
    "Unable to write the raw data log to\n  /media/stick/raw",
    "Unable to write the decoded data log to\n  /gone/data.log"
};

INSTANTIATE_TEST_SUITE_P(AtStart, StoredLogs,
    testing::Values(StoredLogsCase { "started", true, false, kBothLogsTold },
        StoredLogsCase { "pageCancelled", false, false, kBothLogsTold },
        StoredLogsCase { "pageApplied", false, true, {} }),
    [](const auto &info) { return std::string(info.param.name); });

// A log refused when the gateway connected after a device search or a bus error is told as
// start-up tells it, once however often the refusal is notified.
TEST_F(Interface, ALogRefusedAtALaterConnectIsToldOnce)
{
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    station->logsRefusedAtConnect = { { WxLogRaw, "/media/stick/raw" } };
    // No start-up runs here: the notification alone must bring up the box, and the second call
    // must add none.
    dlg.NotifyLogNotWritten();
    dlg.NotifyLogNotWritten();
    const auto boxes = prompter.messageBoxes();
    // Stops the test if there is no box, because front() on an empty list is undefined.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().caption, "Log File Error");
    EXPECT_EQ(boxes.front().text.substr(0, boxes.front().text.find("\n\n")),
        "Unable to write the raw data log to\n  /media/stick/raw");
}

// --- NMEA 2000 -------------------------------------------------------------------------------

T_ADDRESSCLAIM_DATA claimOf(uint32_t uniqueNumber)
{
    T_ADDRESSCLAIM_DATA c;
    // The one field that differs between claims; the rest are fixed, so two nodes are told apart
    // by this number.
    c.uniqueNumber = uniqueNumber;
    c.manufacturerCode = 1211;
    c.deviceFunction = 130;
    c.deviceClass = 85;
    c.industryGroup = 4;
    return c;
}

class Startup2000 : public Interface
{
protected:
    void SetUp() override
    {
        // Has to come first, as it creates the station that the next lines fill in. They describe
        // a gateway that is found, with no role stored, so each test changes just what it is
        // about.
        Interface::SetUp();
        station->bus = WxBus2000;
        station->location = "usb-1.2";
        station->model = "NVG-2";
        station->part = "P1";
        station->serial = "G100";
        station->device = 0;
    }
    // Stores what the role should be, not that it is on the bus: a search finds it only if the
    // test also gives its serial number an entry in station->addresses.
    void storeRole(int role, const std::string &serial, uint32_t unique)
    {
        station->roles[size_t(role)]
            = RoleIdentity { claimOf(unique), "NWS-4", "33-1", serial, -1 };
    }
};

TEST_F(Startup2000, NoDeviceSelected)
{
    // An empty location is what counts as no device selected, even with model, part and serial
    // number still stored. No search is made, yet the bus is set to 2 all the same.
    station->location.clear();
    EXPECT_EQ(start(),
        std::vector<std::string> {
            "No NMEA 2000 to USB device selected.\n\nPlease modify the interface setup." });
    EXPECT_TRUE(only(log, { "FindCommDevice" }).empty());
    EXPECT_EQ(
        only(log, { "SetCommBus", "InitWxStation" }), (Log { "InitWxStation", "SetCommBus 2" }));
}

// The stored gateway is not found, or another program (a first copy of this one, say) holds its
// port: the page says which at once, and nothing is connected.
struct DeviceMissingCase
{
    const char *name;
    // What FindCommDevice returns; both values stop the start-up before it connects, and differ in
    // the message they bring.
    int found;
    const char *message;
};

const DeviceMissingCase kDeviceMissingCases[] = {
    { "NotFound", -1,
        "Unable to find NMEA 2000/USB Device\n(Model: NVG-2    P/N: P1    S/N: G100)\nPlease "
        "modify the interface setup." },
    { "HeldByAnotherProgram", N2KERR_PORT_IN_USE,
        "NMEA 2000/USB Device port usb-1.2 is in use by another program.\n(Model: NVG-2    P/N: "
        "P1    S/N: G100)\nPlease modify the interface setup." },
};

TEST_F(Startup2000, DeviceNotFoundOrHeld)
{
    for (const auto &c : kDeviceMissingCases) {
        SCOPED_TRACE(c.name);
        // The log runs on across the cases, so without this the second one would find two searches
        // in it.
        log.clear();
        station->device = c.found;
        EXPECT_EQ(start(), std::vector<std::string> { c.message });
        // No "Connect" entry may appear in the filtered log, which shows that no connection was
        // tried.
        EXPECT_EQ(only(log, { "FindCommDevice", "Connect" }),
            (Log { "FindCommDevice usb-1.2|NVG-2|P1|G100" }));
    }
}

// A gateway that never answers keeps the search waiting. Closing the status box (its close box
// or Escape) gives the search up: the wait ends, no further box opens, and the set-up page
// follows at once with what was found.
class SilentGatewayStation : public ScriptedStation
{
public:
    using ScriptedStation::ScriptedStation;
    bool gaveUp = false;
    int FindCommDevice(const char *l, const char *m, const char *p, const char *s) override
    {
        // Called for its log entry; its result is dropped, since this gateway never answers.
        ScriptedStation::FindCommDevice(l, m, p, s);
        // Events keep running during this wait, which is what lets the timer in the test close the
        // status box. The limit ends the test even if the cancel never comes.
        platform::pumpUntil([] { return platform::waitsCancelled(); }, 120000);
        // Tells a wait that was cancelled from one that ran into the limit, as both return -1 and
        // lead to the same page message.
        gaveUp = platform::waitsCancelled();
        return -1;
    }
};

TEST_F(Startup2000, ClosingTheStatusBoxGivesUpTheSearchAndThePageFollows)
{
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        auto link = std::make_unique<SilentGatewayStation>(log);
        SilentGatewayStation *silent = link.get();
        silent->bus = WxBus2000;
        // The settings are copied before the move below, because that move destroys the station
        // they are read from. On the second pass that is the silent station of the first.
        silent->location = station->location;
        silent->model = station->model;
        silent->part = station->part;
        silent->serial = station->serial;
        dlg.m_station = std::move(link);
        // Keeps the fixture's pointer on the living station, which the next pass reads again.
        station = silent;
        std::vector<CStatusDlg *> boxesLeft;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // The status box is created inside the start-up, so the test has no pointer to it and
            // looks for it among the open windows at each tick.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = dynamic_cast<CStatusDlg *>(w); box && box->isVisible()) {
                    if (escape)
                        QTest::keyClick(box, Qt::Key_Escape);
                    else
                        box->close();
                }
        });
        user.start(10);
        // Looks at the moment the page closes: a status box still visible then would mean that
        // another one opened after the user gave up.
        QObject::connect(&dlg.m_setupInterface, &QDialog::finished, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = dynamic_cast<CStatusDlg *>(w); box && box->isVisible())
                    boxesLeft.push_back(box);
        });
        EXPECT_EQ(start(),
            std::vector<std::string> { "Unable to find NMEA 2000/USB Device\n(Model: NVG-2    "
                                       "P/N: P1    S/N: G100)\nPlease modify the interface "
                                       "setup." });
        EXPECT_TRUE(silent->gaveUp);
        EXPECT_TRUE(boxesLeft.empty());
        // The search given up stays given up no longer than the start-up that ran it.
        EXPECT_FALSE(platform::waitsCancelled());
        // The dialog outlives this pass but boxesLeft does not, so a connection left in place
        // would write to a dead list on the next pass. The timer needs no such care, as it ends
        // with the pass.
        QObject::disconnect(&dlg.m_setupInterface, &QDialog::finished, nullptr, nullptr);
    }
}

TEST_F(Startup2000, NoRoleStoredMeansNoSensorSelected)
{
    EXPECT_EQ(start(),
        std::vector<std::string> { "No sensor selected\nPlease modify the interface setup." });
    EXPECT_TRUE(station->searches.empty());
    // The gateway is connected although there is no sensor to search for, so the missing choice is
    // reported after connecting.
    EXPECT_TRUE(contains(log, "Connect 0"));
}

TEST_F(Startup2000, AlreadyConnectedDeviceIsNotConnectedAgain)
{
    station->connected = true;
    storeRole(WxRoleWeather, "W1", 77);
    station->addresses["W1"] = 12;
    // No message means that the weather role was still searched and found at address 12 over the
    // existing connection.
    EXPECT_TRUE(start().empty());
    EXPECT_FALSE(contains(log, "Connect 0"));
}

TEST_F(Startup2000, TwoRolesOfOneNodeAreSearchedOnce)
{
    storeRole(WxRoleAttitude, "C9", 5);
    storeRole(WxRoleCompass, "C9", 5);
    storeRole(WxRoleWind, "W1", 77);
    // Marks the compass as the same node as the attitude role, so its search can be left out.
    station->repeats[WxRoleCompass] = WxRoleAttitude;
    station->addresses["C9"] = 20;
    station->addresses["W1"] = 12;
    EXPECT_TRUE(start().empty());
    EXPECT_EQ(station->searches, (std::map<std::string, int> { { "C9", 1 }, { "W1", 1 } }));
    // One search of C9 serves both roles: each is set with address 20, though the node was looked
    // for once.
    EXPECT_EQ(only(log, { "SetSensor" }),
        (Log { "SetSensor 0 20 C9 30", "SetSensor 1 20 C9 30", "SetSensor 7 12 W1 22" }));
}

TEST_F(Startup2000, ARoleNotOnTheBusIsSearchedThreeTimesAndNamed)
{
    storeRole(WxRoleWeather, "W1", 77);
    storeRole(WxRoleWind, "X5", 78);
    station->addresses["W1"] = 12;
    EXPECT_EQ(start(),
        std::vector<std::string> { "Wind (Model: NWS-4 P/N: 33-1 S/N: X5) not found\nPlease "
                                   "modify the interface setup." });
    // The repeats are for the missing node alone: W1 is found at the first try and not searched
    // again.
    EXPECT_EQ(station->searches, (std::map<std::string, int> { { "W1", 1 }, { "X5", 3 } }));
}

TEST_F(Startup2000, SensorOfANegativeDeviceIsNotSearched)
{
    storeRole(WxRoleWeather, "W1", 77);
    // Starts as true so that the check below proves the call itself sets it to false.
    bool searched = true;
    std::string message;
    EXPECT_FALSE(dlg.InitInterface2000Sensor(-1, WxRoleWeather, "Weather", searched, message));
    EXPECT_FALSE(searched);
    EXPECT_TRUE(station->searches.empty());
}

// --- the start-up sequence --------------------------------------------------------------------

TEST(InterfaceStartup, OnInitDialogStartsTheInterfaceOnTheStoredBus)
{
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    Log log;
    StartupDlg dlg(log);
    ScriptedStation *station = nullptr;
    // The dialog asks for its station during OnInitDialog, so the script has to be set inside the
    // factory. The pointer is taken before the link is handed over, and stays null if the factory
    // is never called.
    dlg.SetStationLinkFactory([&] {
        auto link = std::make_unique<ScriptedStation>(log);
        link->bus = WxBus0183;
        link->port = 4;
        link->baud = 4800;
        link->ports = { 4 };
        link->restartResult = 0;
        station = link.get();
        return link;
    });
    PageWatcher watcher(dlg.m_setupInterface);
    dlg.OnInitDialog();
    EXPECT_TRUE(watcher.messages.empty());
    ASSERT_NE(station, nullptr);
    // The space in "Init " keeps that prefix from matching InitWxStation and the other longer
    // names, which are listed separately.
    const Log startup = only(log,
        { "Init ", "InitApplicationInfo", "InitAddressInfo", "LoadComm", "LoadLog", "Get",
            "SetSource", "Restart", "SaveComm", "SetCommBus", "InitWxStation" });
    // Three opening calls and the nine compared below. The count is checked first because the
    // comparison starts at the fourth entry; of the first three, just the leading "Init" is held
    // to its place.
    ASSERT_EQ(startup.size(), 12u);
    EXPECT_EQ(startup[0].rfind("Init ", 0), 0u);
    EXPECT_EQ(Log(startup.begin() + 3, startup.end()),
        (Log { "LoadCommPreferences 1", "LoadLogPreferences 1", "GetPorts", "GetBauds 30",
            "SetSourceSensor 6", "RestartWxDataStream 0", "SaveCommPreferences 1 -1",
            "InitWxStation", "SetCommBus 1" }));
    EXPECT_EQ(dlg.ButtonCountdown(), 5);
    dlg.Clean();
}

// --- data store ------------------------------------------------------------------------------

struct DataStoreCase
{
    const char *name;
    int connection;
    // Signed, because -1 is the stored value that switches the history off; the registry holds it
    // as an unsigned number, so it reads back as uint32_t(-1). An empty optional means the value
    // is absent, which is not the same as 0.
    std::optional<int32_t> stored;
    const char *userName;
    int result;
    std::optional<uint32_t> storedAfter;
    Log calls;
};

void PrintTo(const DataStoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class DataStore : public Interface, public testing::WithParamInterface<DataStoreCase>
{
};

TEST_P(DataStore, NamingKind)
{
    const auto &c = GetParam();
    const std::string program = "SOFTWARE\\TOLVEK\\Nimbrel";
    if (c.stored)
        hivehelpers::store(hivehelpers::User, program, "DataStoreIDType",
            platform::RegistryValue::number(uint32_t(*c.stored)));
    dlg.SetConnection(c.connection);
    // Kinds 0 and 1 are sent with this text and kind 2 with the user name, so the calls show which
    // of the two was used.
    std::strcpy(dlg.m_replies.identity.text[1], "SN1234");
    std::strcpy(dlg.m_replies.model.userName, c.userName);
    EXPECT_EQ(dlg.SetDataStore(), c.result);
    EXPECT_EQ(only(log, { "SetWxDataStoreIdType" }), c.calls);
    const auto after = hivehelpers::stored(hivehelpers::User, program, "DataStoreIDType");
    // Tells a value that was never written from one that was, which is what separates the first
    // copy from the second when nothing is stored.
    EXPECT_EQ(after ? after->toNumber() : std::nullopt, c.storedAfter);
    EXPECT_EQ(dlg.m_dataStoreMinutes, 0);
}

// With nothing stored, both copies work as kind 1, but just the second writes the 1 back. Kind 2
// with an empty user name still returns 2 and sends nothing, leaving the naming to a later call.
INSTANTIATE_TEST_SUITE_P(Kinds, DataStore,
    testing::Values(
        // Nothing stored still keeps a history, named as a further copy's.
        DataStoreCase { "firstCopyNothingStored", 1, std::nullopt, "", 1, std::nullopt,
            { "SetWxDataStoreIdType 1 SN1234" } },
        DataStoreCase { "historySwitchedOff", 1, -1, "", -1, uint32_t(-1), {} },
        DataStoreCase { "secondCopyNothingStored", 2, std::nullopt, "", 1, 1u,
            { "SetWxDataStoreIdType 1 SN1234" } },
        DataStoreCase { "startFolder", 1, 0, "", 0, 0u, { "SetWxDataStoreIdType 0 SN1234" } },
        DataStoreCase {
            "byName", 1, 2, "Mast head", 2, 2u, { "SetWxDataStoreIdType 2 Mast head" } },
        DataStoreCase { "byNameNotKnownYet", 3, 2, "", 2, 2u, {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Interface, DataStoreNamedByTheUserNameOnceItIsKnown)
{
    hivehelpers::store(hivehelpers::User, "SOFTWARE\\TOLVEK\\Nimbrel", "DataStoreIDType",
        platform::RegistryValue::number(2));
    EXPECT_EQ(dlg.SetDataStore(), 2);
    EXPECT_TRUE(only(log, { "SetWxDataStoreIdType" }).empty());
    std::strcpy(dlg.m_replies.model.userName, "Mast head");
    EXPECT_EQ(dlg.SetDataStore(), 2);
    EXPECT_EQ(dlg.SetDataStore(), 2);
    // Of the three calls, the first had no name to send and the third had nothing new, so the
    // second alone reaches the station.
    EXPECT_EQ(only(log, { "SetWxDataStoreIdType" }), (Log { "SetWxDataStoreIdType 2 Mast head" }));
}

TEST_F(Interface, DataStoreWithoutAStationTriesAgainOnTheNextTick)
{
    dlg.m_station.reset();
    dlg.SetConnection(2);
    // Neither 0 nor 60, so the check below shows that the call set the count itself. With a
    // station the count ends at 0.
    dlg.m_dataStoreMinutes = 17;
    EXPECT_EQ(dlg.SetDataStore(), 1);
    EXPECT_EQ(dlg.m_dataStoreMinutes, 60);
}

// --- sentence enabling -----------------------------------------------------------------------

class Sentences : public Interface
{
protected:
    void SetUp() override
    {
        Interface::SetUp();
        station->bus = WxBus0183;
        // Two records that differ in their interval: GGA has a plain one of 30, MDA has 0 there
        // and a fine one of 150, so the fine interval is the one it can use.
        auto &t = dlg.m_enables0183;
        t.count = 2;
        std::strcpy(t.record[0].name, "GGA");
        t.record[0].flags = EN_SENTENCE_T::Enabled;
        t.record[0].interval = 30;
        std::strcpy(t.record[1].name, "MDA");
        t.record[1].interval = 0;
        t.record[1].fineInterval = 150;
    }
    CPushButton *button(int id)
    {
        // Finds the button by its object name, such as "control1058"; the result is null if the
        // dialog has no such button.
        return dlg.findChild<CPushButton *>(QStringLiteral("control%1").arg(id));
    }
};

TEST_F(Sentences, SentOnNMEA0183WithTransmissionPaused)
{
    dlg.SetSensorItem2Reported(true);
    dlg.EnableDataSentences();
    // The order is the point: transmission stops before everything is switched off, each sentence
    // is followed by its own wait, and transmission resumes after the last one.
    EXPECT_EQ(log,
        (Log { "EnableTransmission 0", "DisableAllWxData", "EnableSentence GGA", "WaitTransmit 500",
            "EnableSentence MDA", "WaitTransmit 500", "EnableTransmission 1" }));
    EXPECT_EQ(dlg.m_enables0183.flags & 1, 1u);
    ASSERT_EQ(station->sentencesSent.size(), 2u);
    // The sensor takes fine intervals, so a record with only a fine one uses it.
    EXPECT_TRUE(station->sentencesSent[1].flags & EN_SENTENCE_T::UseFineInterval);
    EXPECT_FALSE(dlg.SetupDlg().m_enablingBusy);
    EXPECT_EQ(dlg.ButtonCountdown(), 5);
    // The busy mark is already gone, but these buttons are still disabled when the call returns,
    // with the countdown at 5.
    for (int id : { 1058, 1030, 1057, 1055 })
        EXPECT_FALSE(button(id)->isEnabled()) << id;
}

TEST_F(Sentences, AnOpenSheetHearsWhenEnablingStartsAndEnds)
{
    mwtest::SetupSpy sheet;
    dlg.SetupWindow() = sheet.target.handle();
    dlg.EnableDataSentences();
    // The notices are delivered by the message loop, so they have to be pumped before the sheet is
    // checked.
    platform::pumpMessages();
    ASSERT_EQ(sheet.received.size(), 2u);
    EXPECT_EQ(sheet.received[0].message, uint32_t(WM_BROADCAST_MSG));
    EXPECT_EQ(sheet.received[0].wParam, uintptr_t(BcEnablingBusy));
    // The second value tells the two notices apart: 1 when enabling starts, 2 when it ends.
    EXPECT_EQ(sheet.received[0].lParam, 1);
    EXPECT_EQ(sheet.received[1].wParam, uintptr_t(BcEnablingBusy));
    EXPECT_EQ(sheet.received[1].lParam, 2);
    // Without SetSensorItem2Reported this bit stays clear, whereas the test above, which reports
    // the item, finds it set.
    EXPECT_EQ(dlg.m_enables0183.flags & 1, 0u);
    // The sheet ends with this test body, before the fixture's dialog does, so the dialog must not
    // keep its handle.
    dlg.SetupWindow() = {};
}

TEST_F(Sentences, NothingIsSentOnNMEA2000OrWhileSimulating)
{
    station->bus = WxBus2000;
    dlg.EnableDataSentences();
    EXPECT_TRUE(log.empty());
    dlg.m_simulating = true;
    // Back on the bus that does send, so that simulating is the one thing left to stop the second
    // call.
    station->bus = WxBus0183;
    dlg.EnableDataSentences();
    EXPECT_TRUE(log.empty());
    // The countdown is at 5 even though nothing was sent.
    EXPECT_EQ(dlg.ButtonCountdown(), 5);
}

} // namespace
