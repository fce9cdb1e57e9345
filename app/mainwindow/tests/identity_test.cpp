// The source sensor's model, identity and versions, the window title, the self-test results and
// the clearing of the sensor texts.
#include "behaviourtestsupport.h"

#include "registrytestsupport.h"
#include "stationif/wxregistry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mwtest;

namespace {

// Drives the window's info notifications from a fake station. A test puts numbered items into
// station.info and calls a Notify method; the window reads the items, updates m_replies, and
// leaves its calls in the log. With a sheet open, the spy also collects the messages posted to it.
class Identity : public testing::Test
{
protected:
    void SetUp() override
    {
        registry.SetProductKeyName("Nimbrel");
        // Gives the spy the size of the record behind each message, chosen by wParam, so that
        // tests can copy the record back out of the received bytes.
        spy.sizeOf = [](uint32_t, uintptr_t wParam) -> size_t {
            switch (wParam) {
            case InVersion:
                return sizeof(ReplyVersion);
            case InModel:
                return sizeof(ReplyModel);
            case InIdentity:
                return sizeof(ReplyIdentity);
            default:
                return 0;
            }
        };
    }
    // Until this is called the window has no sheet to post to, and spy.received stays empty.
    void openSheet() { dlg.SetupWindow() = spy.target.handle(); }
    // An empty argument means the item is not reported at all, which differs from an item reported
    // as an empty string. The three items are erased first so that none survives from an earlier
    // call. They end up in text[0], text[1] and text[2], in argument order.
    void identity(const std::string &item4, const std::string &serial, const std::string &item2)
    {
        station.info.erase(2);
        station.info.erase(3);
        station.info.erase(4);
        if (!item4.empty())
            station.info[4] = item4;
        if (!serial.empty())
            station.info[3] = serial;
        if (!item2.empty())
            station.info[2] = item2;
        dlg.NotifyInfoNumber();
    }

    // The order matters, as members are built from top to bottom: the window takes the log, and
    // the station reference comes from the window.
    testsupport::TempHives hives;
    CWxRegistry registry;
    Log log;
    BehaviourDlg dlg { log };
    FakeStation &station = dlg.UseStation();
    SetupSpy spy;
};

TEST_F(Identity, StartsWithClearedTexts)
{
    // The valid bytes are already 1 although no sensor has reported, so they do not prove that
    // real data arrived.
    const auto &r = dlg.m_replies;
    EXPECT_STREQ(r.identity.text[0], "----");
    EXPECT_STREQ(r.identity.text[1], "");
    EXPECT_STREQ(r.identity.text[2], "----");
    EXPECT_EQ(int(r.identity.valid), 1);
    EXPECT_STREQ(r.model.model, "----");
    EXPECT_EQ(int(r.model.valid), 1);
    EXPECT_EQ(int(r.version.clearedFlag), 1);
    for (const auto &pair : r.version.pairs) {
        EXPECT_STREQ(pair[0], "----");
        EXPECT_STREQ(pair[1], "----");
    }
}

TEST_F(Identity, ModelIsTakenWhenFoundAndNotEmpty)
{
    dlg.NotifyInfoModel(); // not reported: only the valid byte
    EXPECT_EQ(int(dlg.m_replies.model.valid), 0);
    EXPECT_STREQ(dlg.m_replies.model.model, "----");
    EXPECT_TRUE(log.empty());

    // Reported but empty sets the valid byte again, yet neither the text nor the log changes.
    station.info[1] = "";
    dlg.NotifyInfoModel(); // reported empty: nothing more
    EXPECT_EQ(int(dlg.m_replies.model.valid), 1);
    EXPECT_TRUE(log.empty());

    openSheet();
    station.info[1] = std::string(60, 'M'); // cut to the record's 39 characters
    dlg.NotifyInfoModel();
    EXPECT_EQ(std::string(dlg.m_replies.model.model), std::string(39, 'M'));
    EXPECT_EQ(log, (Log { "Text 1 1" }));
    ASSERT_EQ(spy.received.size(), 1u);
    EXPECT_EQ(spy.received[0].message, WM_INFO_MSG);
    EXPECT_EQ(spy.received[0].wParam, InModel);
}

TEST_F(Identity, NothingWithoutAStationOrWithoutASourceRole)
{
    station.info[1] = "NWS-4";
    // The model is there to be read, but without a source role none of the three notifications
    // touches the records.
    station.source = WxRoleNone;
    dlg.NotifyInfoModel();
    dlg.NotifyInfoNumber();
    dlg.NotifyInfoVersion();
    EXPECT_STREQ(dlg.m_replies.model.model, "----");
    EXPECT_TRUE(log.empty());
}

// A null name and an empty one lead to the same title, which falls back to the serial number.
struct TitleCase
{
    const char *name;
    const char *serial;
    const char *storedName; // null: nothing stored
    const char *title;
};

const TitleCase kTitleCases[] = {
    { "UserName", "SN-0042", "Foredeck", "TOLVEK SENSOR Foredeck" },
    { "SerialWithoutName", "SN-0007", nullptr, "TOLVEK SENSOR SN-0007" },
    { "SerialWithEmptyName", "SN-0008", "", "TOLVEK SENSOR SN-0008" },
};

TEST_F(Identity, TitleNamesTheSensor)
{
    // All rows use the same window, so the second also shows that the name Foredeck from the first
    // is dropped when a sensor has none.
    for (const auto &c : kTitleCases) {
        if (c.storedName) {
            // The name must be stored before the notification, which is when the window looks it
            // up by serial number.
            ASSERT_TRUE(registry.WriteString("Identifiers", c.serial, c.storedName, -1));
        }
        identity("", c.serial, "");
        EXPECT_EQ(dlg.windowTitle().toStdString(), c.title) << c.name;
        EXPECT_STREQ(dlg.m_replies.model.userName, c.storedName ? c.storedName : "") << c.name;
    }
}

TEST_F(Identity, ReplacedSensorForgetsTheOldNumberOnly)
{
    identity("B", "SN-1", "A");
    EXPECT_FALSE(has(log, "RemoveSerialNumber SN-1"));
    log.clear();
    identity("B", "SN-1", "A"); // the same sensor again
    EXPECT_FALSE(has(log, "RemoveSerialNumber SN-1"));
    // Only a different serial number removes the old one; the first sensor had no predecessor, and
    // a repeat is no change.
    identity("B", "SN-2", "A");
    EXPECT_TRUE(has(log, "RemoveSerialNumber SN-1"));
    EXPECT_EQ(dlg.m_sensorSerial, "SN-2");
    EXPECT_STREQ(dlg.m_replies.identity.text[1], "SN-2");
    EXPECT_TRUE(dlg.m_sensorIdentityValid);
}

TEST_F(Identity, WithoutASheetTheNewSensorGetsItsSentencesAndHeaterQuery)
{
    identity("item4", "SN-3", "item2");
    // The log is compared whole, so the order of these calls is fixed too.
    EXPECT_EQ(log, (Log { "SetDataStore", "EnableDataSentences", "QueryHeater 0", "Text 2 1" }));
    // One bit for each of the three items; the serial number alone gives 2 further down.
    EXPECT_EQ(int(dlg.m_replies.identity.flags), 7);
    EXPECT_STREQ(dlg.m_replies.identity.text[0], "item4");
    EXPECT_STREQ(dlg.m_replies.identity.text[2], "item2");
    EXPECT_TRUE(spy.received.empty());

    log.clear();
    openSheet();
    // Now the sheet is open and the serial number is already known: the sentences are not enabled
    // and the heater is not queried again.
    identity("", "SN-3", "");
    EXPECT_EQ(log, (Log { "SetDataStore", "Text 2 1" }));
    ASSERT_EQ(spy.received.size(), 1u);
    EXPECT_EQ(spy.received[0].wParam, InIdentity);
    ReplyIdentity sent;
    std::memcpy(&sent, spy.received[0].bytes.data(), sizeof sent);
    // The flags tell what this notification reported, while the texts may still hold older items.
    EXPECT_EQ(int(sent.flags), 2);
    EXPECT_STREQ(sent.text[1], "SN-3");
    EXPECT_STREQ(sent.text[2], "item2"); // not reported again: kept
}

TEST_F(Identity, ItemTwoMarksTheSentenceEnableTable)
{
    // The 0x10 is an unrelated bit that must survive. Only the lowest bit follows item 2: set when
    // it is reported, cleared when it is missing, even for the same sensor.
    dlg.m_enables0183.flags = 0x10;
    identity("", "SN-4", "present");
    EXPECT_EQ(dlg.m_enables0183.flags, 0x11u);
    identity("", "SN-4", "");
    EXPECT_EQ(dlg.m_enables0183.flags, 0x10u);
}

TEST_F(Identity, NoIdentityItemChangesNothing)
{
    // A title set by hand shows that the notification leaves it alone when items 2, 3 and 4 are
    // all missing.
    dlg.setWindowTitle(QStringLiteral("TOLVEK Nimbrel"));
    identity("", "", "");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Nimbrel"));
    EXPECT_FALSE(dlg.m_sensorIdentityValid);
}

// Items 5..7, 0 and the firmware pairs 13/8 .. 16/11.
void versionItems(FakeStation &s, const std::string &tag)
{
    s.info[5] = "five" + tag;
    s.info[6] = "six" + tag;
    s.info[7] = "seven" + tag;
    s.info[0] = "42";
    for (uint32_t i = 0; i < 4; ++i) {
        s.info[13 + i] = "first" + std::to_string(i) + tag;
        // Item 10 is left out so that pair 2 has only its first half.
        if (i != 2)
            s.info[8 + i] = "second" + std::to_string(i) + tag;
    }
}

TEST_F(Identity, VersionsAreStoredWhenChangedAndAlwaysReachAnOpenSheet)
{
    platform::DebugOutputCapture capture;
    versionItems(station, "a");
    dlg.NotifyInfoVersion();
    const auto &v = dlg.m_replies.version;
    EXPECT_EQ(log, (Log { "Text 3 1" }));
    EXPECT_STREQ(v.text[0], "fivea");
    EXPECT_STREQ(v.text[1], "sixa");
    EXPECT_STREQ(v.text[2], "sevena");
    EXPECT_EQ(int(v.item0), 42);
    EXPECT_EQ(int(v.clearedFlag), 0);
    EXPECT_STREQ(v.pairs[3][0], "first3a");
    EXPECT_STREQ(v.pairs[3][1], "second3a");
    // Bit 1 stands for the first half of a pair and bit 2 for the second, so 3 is a full pair and
    // 1 is pair 2 without item 10. Its missing half becomes empty rather than keeping the dashes
    // from the start.
    EXPECT_EQ(int(v.pairValid[0]), 3);
    EXPECT_EQ(int(v.pairValid[2]), 1);
    EXPECT_STREQ(v.pairs[2][1], "");
    EXPECT_TRUE(capture.contains("CNimbrelDlg::NotifyInfoVersion: received notification\n"));

    log.clear();
    openSheet();
    // The same items again: nothing is logged, but the open sheet still gets the record.
    dlg.NotifyInfoVersion(); // nothing changed
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(spy.received.size(), 1u);
    EXPECT_EQ(spy.received[0].wParam, InVersion);
    EXPECT_TRUE(capture.contains("CNimbrelDlg::NotifyInfoVersion: posting message\n"));

    // Item 15 is 13 + 2, the first half of pair 2. One changed item is enough for the text to be
    // updated again.
    station.info[15] = "first2b";
    dlg.NotifyInfoVersion();
    EXPECT_EQ(log, (Log { "Text 3 1" }));
    ReplyVersion sent;
    // The last message is the one to look at, as the unchanged notification before it was posted
    // too.
    std::memcpy(&sent, spy.received.back().bytes.data(), sizeof sent);
    EXPECT_STREQ(sent.pairs[2][0], "first2b");
}

TEST_F(Identity, VersionWithoutAnyReportedItemIsIgnored)
{
    openSheet();
    station.info[5] = "five only"; // item 5 carries no flag
    dlg.NotifyInfoVersion();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(spy.received.empty());
    // Still 1, whereas an accepted version record sets it to 0.
    EXPECT_EQ(int(dlg.m_replies.version.clearedFlag), 1);
}

struct PostCase
{
    uint8_t byte11;
    bool weatherBefore;
    bool weather;
    bool relayout;
};

// 0xFF takes the weather group away, and the other values tried, 0x00 and 0x12, bring it or keep
// it. A new layout is due only when the group really changes.
const PostCase kPostCases[] = {
    { 0xFF, true, false, true },
    { 0xFF, false, false, false },
    { 0x00, false, true, true },
    { 0x12, true, true, false },
};

TEST_F(Identity, SelfTestByteElevenDecidesTheWeatherGroup)
{
    for (const auto &c : kPostCases) {
        dlg.m_groups.weather = c.weatherBefore;
        // Reset for each row, otherwise a request from the row before would count for this one.
        dlg.m_relayout = false;
        log.clear();
        T_N2KPOSTRESULT results;
        results.result[11] = c.byte11;
        results.result[0] = 0x5A;
        dlg.NotifyPOSTResult(&results);
        EXPECT_EQ(dlg.m_groups.weather, c.weather) << int(c.byte11);
        EXPECT_EQ(dlg.m_relayout, c.relayout) << int(c.byte11);
        // The humidity gauge is redrawn exactly when the layout changes.
        EXPECT_EQ(has(log, "InvalidateGauge " + std::to_string(int(Gauge::Humidity))), c.relayout);
        // Byte 0 plays no part in the decision; it shows that the results are kept in the replies.
        EXPECT_EQ(int(dlg.m_replies.post.result[0]), 0x5A);
    }
}

TEST_F(Identity, ClearingEmptiesTheSensorTexts)
{
    // Every record is filled first, since the cleared texts equal those at the start and the
    // checks would otherwise pass without any clearing.
    versionItems(station, "x");
    station.info[1] = "NWS-4";
    dlg.NotifyInfoVersion();
    dlg.NotifyInfoModel();
    identity("four", "SN-9", "two");
    dlg.NotifyHeater(1, 2, true);
    // This broadcast does the clearing, and it also marks the communication changes as under way.
    dlg.OnBroadCastMsg(BcApplyingChanges, 0);
    const auto &r = dlg.m_replies;
    EXPECT_TRUE(dlg.m_commChanges);
    EXPECT_STREQ(r.identity.text[0], "----");
    EXPECT_STREQ(r.identity.text[1], "");
    EXPECT_STREQ(r.model.model, "----");
    EXPECT_STREQ(r.model.userName, "");
    EXPECT_STREQ(r.version.pairs[0][0], "----");
    // The version texts are cleared to nothing, while the pairs go back to dashes.
    EXPECT_STREQ(r.version.text[0], "");
    EXPECT_EQ(int(r.version.clearedFlag), 1);
    EXPECT_EQ(dlg.m_sensorSerial, "");
    // The heater values return to the no-data mark instead of 0, which could be taken for a
    // reading.
    EXPECT_EQ(dlg.Records().heater.first, 888888);
    EXPECT_EQ(dlg.Records().heater.second, 888888);
    EXPECT_FALSE(dlg.Records().heater.on);
}

} // namespace
