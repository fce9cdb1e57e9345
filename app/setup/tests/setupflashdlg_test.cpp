#include "app/setup/setupdlg.h"
#include "app/setup/setupflashdlg.h"
#include "setupsheettestsupport.h"

#include "app/common/windowmessages.h"
#include "instrumentmodel.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/tests/commalocale.h"
#include "platform/tests/windowmanagerclose.h"
#include "station0183/proprietarycommandset.h"
#include "station0183/sentencereader.h"
#include "station0183/tests/recordingcallback.h"
#include "station0183/wxstationdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace setuptest;
namespace fs = std::filesystem;

namespace {

std::string hex(const std::string &text)
{
    std::string out;
    char pair[3];
    for (unsigned char c : text) {
        std::snprintf(pair, sizeof pair, "%02X", c);
        out += pair;
    }
    return out;
}

// One S0 record: product, slot index, required boot-loader and firmware versions, the two texts.
std::string s0(int product, int index, int required, int version, const std::string &description,
    const std::string &name, bool terminated = true)
{
    char head[40];
    std::snprintf(head, sizeof head, "S0%s%04X%02X00%04X%04X", "1D000054494D45", product, index,
        required, version);
    std::string line = std::string(head) + std::string(22, '0') + hex(description);
    if (terminated)
        line += "00" + hex(name) + "00";
    return line + "AB";
}

const std::string kDescription = "Tolvek Technology Stelvane firmware";

// A folder of this test process's own, so that two runs of the tests at once stay apart.
fs::path processFolder(const std::string &prefix)
{
    const char *base = std::getenv("NIMBREL_TEST_TMP");
    const fs::path folder = fs::path(base ? base : "/tmp") / (prefix + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// The station library's reports of the page's boot-loader jobs, posted to the page as the sheet
// relays them.
class BootLoaderReports : public RecordingCallback
{
public:
    explicit BootLoaderReports(CSetupFlashDlg &page)
        : m_page(page)
    {
    }
    void NotifyBootLoaderDone(int result) override
    {
        RecordingCallback::NotifyBootLoaderDone(result);
        m_done = result;
        m_page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&m_done));
    }

private:
    CSetupFlashDlg &m_page;
    int32_t m_done = 0;
};

// The emulator's instrument behind the station library's command set, without a terminal: a
// firmware job of the page goes to the instrument as the library sends it, and the instrument's
// answers come back to the page as the library reports them.
class EmulatedBootLoader
{
public:
    explicit EmulatedBootLoader(CSetupFlashDlg &page)
        : m_reports(page)
    {
        m_reader.setProprietaryHandler(&m_set);
    }
    void run(CCommandSet::Op op, const std::string &path)
    {
        CCommandSet::Command command;
        command.op = op;
        command.n = { 38400, 1 };
        std::ifstream file(path, std::ios::binary);
        command.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        command.dataRead = bool(file);
        const CCommandSet::Result result = m_set.command(command);
        if (result.localReply)
            result.localReply(m_reports);
        for (const auto *list : { &result.sentences, &result.jobSentences })
            for (const std::string &sentence : *list)
                for (const std::string &reply : model.handleLine(sentence, 1000))
                    m_reader.feed(reply, ReaderClock { 1000, 0 });
    }

    CInstrumentModel model;

private:
    BootLoaderReports m_reports;
    CProprietaryCommandSet m_set;
    CSentenceReader m_reader { &m_reports };
};

class FlashPage : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = processFolder("flash-");
        data.wx = &wx;
    }
    void TearDown() override { fs::remove_all(folder); }
    void open()
    {
        page.SetDataPtr(&data);
        page.Create();
    }
    std::string write(const std::string &content)
    {
        const fs::path path = folder / "image.qz";
        std::ofstream(path) << content;
        return path.string();
    }
    bool check(const std::string &content)
    {
        page.SetFilePath(write(content));
        return page.VerifyFile();
    }
    QString text(int id) { return qobject_cast<QLabel *>(page.Control(id))->text(); }
    void answerBootLoader(int firmware, int boot, int product)
    {
        wx.nmea0183.onJob = [=, this] {
            T_N2KBOOTINFO info;
            info.firstVersion[0] = uint32_t(firmware);
            info.secondVersion[0] = uint32_t(boot);
            info.imageId[0] = uint32_t(product);
            info.imageId[1] = info.imageId[2] = info.imageId[3] = uint32_t(-1);
            bootInfo.result = 0;
            std::memcpy(bootInfo.info, &info, sizeof info);
            page.Handle().post(WM_PROGRAM_MSG, PrInfo, reinterpret_cast<intptr_t>(&bootInfo));
            page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&done));
        };
    }

    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    RecordingInterface wx;
    FakeWxData data;
    fs::path folder;
    ReplyBootInfo bootInfo;
    int32_t done = 0;
    CSetupFlashDlg page;
};

struct RecordCase
{
    std::string line;
    bool present;
    int product, required, version;
    const char *description;
    const char *name;
};

TEST(FlashFileHeader, S0RecordsByLengthAndSlot)
{
    const std::string full = s0(0x3, 1, 1000, 1050, "Tolvek", "MAIN");
    const RecordCase cases[] = {
        { full, true, 3, 1000, 1050, "Tolvek", "MAIN" },
        { "s0" + full.substr(2), true, 3, 1000, 1050, "Tolvek", "MAIN" },
        { full.substr(0, 22), false, -1, 0, 0, "", "" },
        { full.substr(0, 23), true, 3, 0, 0, "", "" },
        { full.substr(0, 28), true, 3, 1000, 0, "", "" },
        { full.substr(0, 32), true, 3, 1000, 1050, "", "" },
        { s0(3, 0, 1000, 1050, "x", "y"), false, -1, 0, 0, "", "" },
        { s0(3, 4, 1000, 1050, "x", "y"), false, -1, 0, 0, "", "" },
        { "S1" + full.substr(2), false, -1, 0, 0, "", "" },
        // Without its terminator the description stops before the checksum: no name.
        { s0(3, 1, 1000, 1050, "AB", "", false), true, 3, 1000, 1050, "AB", "" },
    };
    for (const RecordCase &c : cases) {
        CFlashFileHeader header;
        header.Parse(c.line + "\n");
        const auto &slot = header.slot(1);
        EXPECT_EQ(slot.present, c.present) << c.line;
        EXPECT_EQ(slot.product, c.product) << c.line;
        EXPECT_EQ(slot.required, c.required) << c.line;
        EXPECT_EQ(slot.version, c.version) << c.line;
        EXPECT_EQ(slot.description, c.description) << c.line;
        EXPECT_EQ(slot.name, c.name) << c.line;
    }
    // A carriage return stays part of the line and counts toward its length.
    CFlashFileHeader withReturn;
    withReturn.Parse(full.substr(0, 22) + "\r\n");
    EXPECT_TRUE(withReturn.slot(1).present);
    // A later record of the same slot wins; slot 2 is read apart.
    CFlashFileHeader header;
    header.Parse(s0(3, 1, 1, 2, "a", "b") + "\n\n" + s0(4, 1, 5, 6, "c", "d") + "\n"
        + s0(10, 2, 7, 8, "e", "f"));
    EXPECT_EQ(header.slot(1).product, 4);
    EXPECT_EQ(header.slot(1).name, "d");
    EXPECT_EQ(header.slot(2).product, 10);
    EXPECT_FALSE(header.slot(3).present);
}

TEST(FlashFileHeader, HexadecimalTextStopsAtItsEndOrBeforeTheChecksum)
{
    std::string out;
    EXPECT_EQ(CFlashFileHeader::ConvertToString("41420043AB", out), 6);
    EXPECT_EQ(out, "AB");
    EXPECT_EQ(CFlashFileHeader::ConvertToString("4142AB", out), 4);
    EXPECT_EQ(out, "AB");
    EXPECT_EQ(CFlashFileHeader::ConvertToString("AB", out), 0);
    EXPECT_EQ(out, "");
}

TEST_F(FlashPage, InSimulationAFileForTheSimulatedSensorPasses)
{
    // Version numbers are the file's and the sensor's form, whatever the user's locale.
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    data.simulating = true;
    open();
    EXPECT_TRUE(check(s0(3, 1, 1000, 1050, kDescription, "MAIN")));
    EXPECT_EQ(text(CSetupFlashDlg::IdU1), "1.050");
    EXPECT_FALSE(page.Control(CSetupFlashDlg::IdU1)->isHidden());
    EXPECT_TRUE(prompter.messageBoxes().empty());
    EXPECT_TRUE(wx.calls().empty());
}

struct CheckCase
{
    std::string content;
    const char *caption;
    const char *message;
    const char *status;
};

TEST_F(FlashPage, FailedChecksSayWhy)
{
    data.simulating = true;
    open();
    const CheckCase cases[] = {
        { ":00000001FF\n", "INVALID FILE DATA",
            "Invalid/Insufficient data.\n\n File does not specify required BOOTLOADER version",
            "ERROR: File data invalid/incomplete" },
        { s0(4, 1, 1000, 1050, kDescription, "MAIN"), "INVALID DATA",
            "Invalid/Insufficient data.\n\n File contains Invalid Product Information",
            "ERROR: Sensor data does not match File data" },
        { s0(3, 1, 1000, 1050, "Another maker", "MAIN"), "INVALID FILE DATA",
            "Invalid/Insufficient data.\n\n  File contains Invalid Product Information",
            "ERROR: File data invalid" },
        { s0(3, 1, 1000, 1050, kDescription, "", false), "INVALID FILE DATA",
            "Invalid/Insufficient data.\n\n  File contains Invalid Product Information",
            "ERROR: File data invalid" },
        { s0(3, 1, 1200, 1050, kDescription, "MAIN"), "INVALID DATA",
            "Invalid/Insufficient data.\n\n  Current MASTER BOOTLOADER is 1.000 need 1.200",
            "ERROR: Minimum BOOTLOADER requirements not met" },
        { s0(3, 1, 1000, 1050, kDescription, "MAIN") + "\n"
                + s0(3, 2, 1500, 1050, kDescription, "SLAVE"),
            "INVALID DATA",
            "Invalid/Insufficient data.\n\n  Current SLAVE BOOTLOADER is 1.000 need 1.500\n",
            "ERROR: Minimum BOOTLOADER requirements not met" },
    };
    for (const CheckCase &c : cases) {
        prompter.answer(platform::MessageAnswer::Ok);
        EXPECT_FALSE(check(c.content)) << c.caption;
        ASSERT_FALSE(prompter.messageBoxes().empty());
        EXPECT_EQ(prompter.messageBoxes().back().caption, c.caption) << c.message;
        EXPECT_EQ(prompter.messageBoxes().back().text, c.message);
        EXPECT_FALSE(page.FileValid());
    }
}

TEST_F(FlashPage, AMissingFileIsReported)
{
    open();
    prompter.answer(platform::MessageAnswer::Ok);
    page.SetFilePath((folder / "none.qz").string());
    EXPECT_FALSE(page.VerifyFile());
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "FILE UNAVAILABLE");
    EXPECT_EQ(text(CSetupFlashDlg::IdStatus), "ERROR: File Unavailable");
}

TEST_F(FlashPage, TheSensorsBootLoaderIsAskedForTheSlotsTheFileNeeds)
{
    open();
    answerBootLoader(1100, 1300, 10);
    EXPECT_TRUE(check(s0(10, 1, 1200, 1150, kDescription, "MAIN")));
    EXPECT_TRUE(wx.called("BootLoaderQueryVersion(1,1)"));
    EXPECT_EQ(page.Sensor(1).boot, 1300);
    EXPECT_EQ(page.Sensor(1).product, 10);

    // Product 10 offers a verify as well; product 3 offers programming only.
    prompter.answerPath(write(s0(10, 1, 1200, 1150, kDescription, "MAIN")));
    page.OnButtonFile();
    EXPECT_TRUE(page.VerifyAllowed());
    EXPECT_EQ(text(CSetupFlashDlg::IdStatus), "READY to PROGRAM/VERIFY");
    EXPECT_EQ(data.qzPath, folder.string());

    answerBootLoader(1100, 1300, 3);
    prompter.answerPath(write(s0(3, 1, 1200, 1150, kDescription, "MAIN")));
    page.OnButtonFile();
    EXPECT_TRUE(page.FileValid());
    EXPECT_FALSE(page.VerifyAllowed());
    EXPECT_TRUE(page.Control(CSetupFlashDlg::IdVerify)->isHidden());
    EXPECT_EQ(text(CSetupFlashDlg::IdStatus), "READY to PROGRAM");

    // A cancelled choice leaves no file and no PROGRAM.
    prompter.answerPath(std::nullopt);
    page.OnButtonFile();
    EXPECT_EQ(page.FilePath(), "");
    EXPECT_FALSE(page.Control(CSetupFlashDlg::IdProgram)->isEnabled());
}

// The sheet closed and opened again, after a file was chosen (and the sheet closed while a job
// ran on it): the page starts afresh, with no file, no update versions, nothing to program or
// verify and no status.
TEST_F(FlashPage, OpenedAgainTheFileAndItsResultsAreGone)
{
    open();
    answerBootLoader(1100, 1300, 10);
    prompter.answerPath(write(s0(10, 1, 1200, 1150, kDescription, "MAIN")));
    page.OnButtonFile();
    ASSERT_TRUE(page.VerifyAllowed());
    ASSERT_FALSE(page.Control(CSetupFlashDlg::IdU1)->isHidden());
    page.Destroy();
    open();
    EXPECT_EQ(
        qobject_cast<QLineEdit *>(page.Control(CSetupFlashDlg::IdPath))->text().toStdString(), "")
        << "the path of the earlier opening";
    EXPECT_EQ(page.FilePath(), "");
    for (int id : { CSetupFlashDlg::IdUpdateLabel, CSetupFlashDlg::IdU1, CSetupFlashDlg::IdU2 })
        EXPECT_TRUE(page.Control(id)->isHidden()) << id;
    EXPECT_EQ(text(CSetupFlashDlg::IdU1).toStdString(), "--");
    EXPECT_FALSE(page.Control(CSetupFlashDlg::IdProgram)->isEnabled());
    EXPECT_FALSE(page.Control(CSetupFlashDlg::IdVerify)->isEnabled());
    EXPECT_TRUE(page.Control(CSetupFlashDlg::IdVerify)->isHidden());
    EXPECT_TRUE(page.Control(CSetupFlashDlg::IdSelectFile)->isEnabled());
    EXPECT_EQ(text(CSetupFlashDlg::IdStatus).toStdString(), "");
}

// The sensor's parts are shown with their version numbers, as the hardware page shows them: the
// name the sensor gives a part, a slash and its version.
TEST_F(FlashPage, CurrentVersionsShowEachPartWithItsVersion)
{
    open();
    T_WX0183_VERSIONINFO version;
    const char *const first[] = { "APP", "BOOT", "", "" };
    const char *const second[] = { "1.04", "1.00", "", "" };
    for (int i = 0; i < 4; ++i) {
        std::strcpy(version.firmwareFirst[i], first[i]);
        std::strcpy(version.firmwareSecond[i], second[i]);
        version.firmwareValid[i] = (first[i][0] ? 1u : 0u) | (second[i][0] ? 2u : 0u);
    }
    wx.NotifyInfoVersion(&version);
    page.DisplaySourceVersion(6);
    EXPECT_EQ(text(CSetupFlashDlg::IdA1), "APP/1.04");
    EXPECT_EQ(text(CSetupFlashDlg::IdA2), "BOOT/1.00");
    // A part that reported no version keeps its name alone.
    version.firmwareValid[1] = 1;
    wx.NotifyInfoVersion(&version);
    page.DisplaySourceVersion(6);
    EXPECT_EQ(text(CSetupFlashDlg::IdA2), "BOOT");
}

TEST_F(FlashPage, OlderFirmwareIsLoadedOnlyAfterTwoYes)
{
    data.simulating = true;
    open();
    check(s0(3, 1, 1000, 1050, kDescription, "MAIN") + "\n"
        + s0(3, 2, 1000, 1050, kDescription, "SLAVE"));
    qobject_cast<QLabel *>(page.Control(CSetupFlashDlg::IdA1))->setText("1.100");
    prompter.answer(platform::MessageAnswer::Yes);
    prompter.answer(platform::MessageAnswer::No);
    EXPECT_FALSE(page.ConfirmOlderVersion());
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "VERIFY OLDER VERSION");
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "ACKNOWLEDGE CONSEQUENCE OF USING OLDER VERSION");
    prompter.answer(platform::MessageAnswer::Yes);
    prompter.answer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(page.ConfirmOlderVersion());
    // A version text without a point counts as nothing; the boot loader's 1.000 is older.
    qobject_cast<QLabel *>(page.Control(CSetupFlashDlg::IdA1))->setText("100");
    EXPECT_TRUE(page.ConfirmOlderVersion());
    EXPECT_EQ(prompter.messageBoxes().size(), 4u);
    // A slot that the sensor reports and the file lacks makes the file older.
    check(s0(3, 1, 1000, 1050, kDescription, "MAIN"));
    EXPECT_FALSE(page.ConfirmOlderVersion());
    EXPECT_EQ(prompter.messageBoxes().size(), 5u);
}

TEST_F(FlashPage, ProgrammingInSimulationShowsProgressThenResetsTheSensor)
{
    data.simulating = true;
    open();
    check(s0(3, 1, 1000, 1050, kDescription, "MAIN") + "\n"
        + s0(3, 2, 1000, 1050, kDescription, "SLAVE"));
    page.OnButtonProgram();
    EXPECT_TRUE(wx.called("ResetEE()"));
    EXPECT_FALSE(wx.called("BootLoaderProgram(" + page.FilePath() + ",38400,1)"));
    EXPECT_FALSE(wx.called("QueryOffsetInfo(0,0)"));
}

TEST_F(FlashPage, AFailedVerifyIsReportedAndNothingIsRestored)
{
    open();
    answerBootLoader(1100, 1300, 10);
    check(s0(10, 1, 1200, 1150, kDescription, "MAIN"));
    ReplyVersion version;
    wx.nmea0183.onQuery = [this, &version] {
        page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&version));
    };
    done = -88;
    wx.nmea0183.onJob
        = [this] { page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&done)); };
    prompter.answer(platform::MessageAnswer::Ok);
    page.OnButtonVerify();
    EXPECT_TRUE(wx.called("BootLoaderVerify(" + page.FilePath() + ",38400,1)"));
    ASSERT_FALSE(prompter.messageBoxes().empty());
    EXPECT_EQ(prompter.messageBoxes().back().caption, "VERIFY ERROR");
    EXPECT_EQ(prompter.messageBoxes().back().text, "Verification FAILED");
    EXPECT_EQ(page.ResultText(), "VERIFICATION INCOMPLETE - Verification failed");
    EXPECT_EQ(text(CSetupFlashDlg::IdStatus), "VERIFICATION INCOMPLETE - Verification failed");
    EXPECT_FALSE(wx.called("ResetEE()"));
}

TEST_F(FlashPage, AnAbortedProgrammingJobLeavesTheSensorsSettingsAlone)
{
    open();
    answerBootLoader(1100, 1300, 10);
    check(s0(10, 1, 1200, 1150, kDescription, "MAIN"));
    ReplyVersion version;
    wx.nmea0183.onQuery = [this, &version] {
        page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&version));
    };
    done = -299;
    wx.nmea0183.onJob = [this] {
        page.Handle().post(WM_BROADCAST_MSG, BcAbortFlash, 1);
        page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&done));
    };
    page.OnButtonProgram();
    EXPECT_TRUE(wx.called("BootLoaderStop()"));
    EXPECT_TRUE(page.Aborted());
    EXPECT_FALSE(wx.called("ResetEE()"));
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

TEST_F(FlashPage, AfterNewFirmwareTheUserSettingsAreKeptAcrossTheFactoryReset)
{
    open();
    answerBootLoader(1100, 1300, 10);
    check(s0(10, 1, 1200, 1150, kDescription, "MAIN"));
    ReplyVersion version;
    ReplyAttitudeOffsets attitude;
    attitude.offset[0] = 15;
    attitude.offset[1] = -20;
    attitude.offset[2] = 5;
    int32_t depth = 350;
    ReplyTemperatureOffsets temperature;
    temperature.flags = 0x2;
    temperature.slot[1].value = -250;
    T_N2KCOMPASSCAL compass;
    compass.gain1 = 11;
    compass.dampPitchRoll = 4;
    compass.dampRateGyro = -6;
    T_N2KOPTIONS options;
    options.validBits = 0x1F;
    options.trueWindOption = 1;
    options.gnssMode = 2;
    ReplyAltitude altitude;
    altitude.altitude = 123;
    wx.nmea0183.onQuery = [this, &version] {
        page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&version));
    };
    done = 0;
    wx.nmea0183.onJob
        = [this] { page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&done)); };
    // The sensor answers each question of the page as it comes.
    size_t seen = 0;
    const uint32_t timer = platform::startThreadTimer(5, [&](uint32_t) {
        for (; seen < wx.nmea0183.calls.size(); ++seen) {
            const std::string &call = wx.nmea0183.calls[seen];
            auto post = [&](uint32_t m, uintptr_t w, const void *p) {
                page.Handle().post(m, w, reinterpret_cast<intptr_t>(p));
            };
            if (call == "QueryOffsetInfo(0,0)")
                post(WM_OFFSET_MSG, OfAttitude, &attitude);
            else if (call == "QueryOffsetInfo(1,0)")
                post(WM_OFFSET_MSG, OfDepth, &depth);
            else if (call == "QueryOffsetInfo(2,2)")
                post(WM_OFFSET_MSG, OfTemperature, &temperature);
            else if (call == "CompassCalCommand(-1)")
                post(WM_INFO_MSG, InCompassCal, &compass);
            else if (call.rfind("QueryOption(", 0) == 0)
                post(WM_INFO_MSG, InOptions, &options);
            else if (call == "QueryFixedAltitude()")
                post(WM_INFO_MSG, InAltitude, &altitude);
        }
    });
    page.OnButtonProgram();
    platform::stopThreadTimer(timer);
    EXPECT_EQ(page.ResultText(), "PROGRAMMING COMPLETE");
    const auto &calls = wx.nmea0183.calls;
    const auto at = [&](const std::string &call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("BootLoaderProgram(" + page.FilePath() + ",38400,1)"), at("ResetEE()"));
    EXPECT_LT(at("QueryOffsetInfo(0,0)"), at("ResetEE()"));
    EXPECT_LT(at("ResetEE()"), at("SetOffsetAttitude(15,-20,5)"));
    // NMEA 0183 answers the attitude offsets only: what did not come is not written back.
    EXPECT_FALSE(wx.called("SetOffsetDepth(350)"));
    EXPECT_FALSE(wx.called("SetOffsetTemperature(1,-250)"));
    EXPECT_TRUE(wx.called("CompassCalDampPitchRoll(4)"));
    EXPECT_TRUE(wx.called("CompassCalDampRateGyro(-6)"));
    EXPECT_TRUE(wx.called("SetFixedAltitude(123,0,0)"));
    EXPECT_TRUE(wx.called("SetOption(1,1)"));
    EXPECT_TRUE(wx.called("SetOption(2,2)"));
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

TEST_F(FlashPage, OnNmea2000EachTemperatureOffsetIsKeptFromItsOwnReply)
{
    wx.SetCommBus(WxBus2000);
    wx.assign(WxRoleWeather, 20);
    wx.SetSourceSensor(WxRoleWeather);
    open();
    // The station library answers each offset's question with a reply of its own.
    std::array<ReplyTemperatureOffsets, 3> replies;
    for (int n = 0; n < 3; ++n) {
        replies[size_t(n)].flags = 1 << n;
        replies[size_t(n)].slot[n].value = -100 * (n + 1);
    }
    wx.nmea2000.onCall = [&](const std::string &call) {
        for (int n = 0; n < 3; ++n)
            if (call.rfind("QueryOffsetInfo(", 0) == 0
                && call.find(",2," + std::to_string(n) + ")") != std::string::npos)
                page.Handle().post(
                    WM_OFFSET_MSG, OfTemperature, reinterpret_cast<intptr_t>(&replies[size_t(n)]));
    };
    page.RequestUserData();
    wx.clear();
    page.RestoreUserData();
    std::vector<std::string> restored;
    for (const std::string &call : wx.calls())
        if (call.rfind("SetOffsetTemperature(", 0) == 0)
            restored.push_back(call.substr(call.find(',') + 1));
    EXPECT_EQ(restored, (std::vector<std::string> { "0,-100)", "1,-200)", "2,-300)" }))
        << ::testing::PrintToString(wx.nmea2000.calls);
}

TEST_F(FlashPage, StatusCodesHaveTheirTexts)
{
    open();
    struct Case
    {
        int status, job;
        const char *caption, *message, *reason;
    };
    const Case cases[] = {
        { -96, 2, "COMMUNICATION ERROR", "Unable to communicate with HBX-652",
            "Communication ERROR" },
        { -88, 2, "FLASH UPDATE ERROR", "Programming FAILED", "Programming failed" },
        { -85, 4, "VERIFY ERROR", "Verification failed\n\nVerify connection", "Check connection" },
        { -100, 2, "FLASH UPDATE ERROR", "Unexpected ERROR", "Unexpected error" },
        { -1, 4, "FLASH UPDATE ERROR", "Unexpected ERROR", "Unexpected error" },
        { -299, 2, "", "", "ABORTED" },
    };
    for (const Case &c : cases) {
        const auto t = page.StatusTexts(c.status, c.job);
        EXPECT_EQ(t.caption, c.caption) << c.status;
        EXPECT_EQ(t.message, c.message) << c.status;
        EXPECT_EQ(t.reason, c.reason) << c.status;
    }
    EXPECT_NE(page.StatusTexts(-399, 2).message.find("(Tolvek\u2122)"), std::string::npos);
}

// A job whose commands never reach the sensor: the port is not open (it was lost, or the page
// asked for the sensor's power to be recycled), or the sensor does not answer what was sent. The
// job fails, and says so in a box that reaches the person whatever closes; nothing that follows
// a programming (the factory reset with the settings written back) runs.
struct UnsentJobCase
{
    const char *name;
    bool verify; // otherwise PROGRAM
    bool portOpen; // open: the commands went out and no answer came
    const char *caption;
    const char *message;
    const char *result;
};

void PrintTo(const UnsentJobCase &c, std::ostream *os)
{
    *os << c.name;
}

class FlashJobUnsent : public FlashPage, public testing::WithParamInterface<UnsentJobCase>
{
};

TEST_P(FlashJobUnsent, FailsAndSaysSo)
{
    const UnsentJobCase &c = GetParam();
    // The watchdog's minute passes twenty times faster.
    platform::FakeClock clock;
    platform::ScopedClock useIt(clock);
    const uint32_t ticks = platform::startThreadTimer(5, [&](uint32_t) { clock.advance(100); });
    open();
    answerBootLoader(1100, 1300, 10);
    ASSERT_TRUE(check(s0(10, 1, 1200, 1150, kDescription, "MAIN")));
    ReplyVersion version;
    wx.nmea0183.onQuery = [this, &version] {
        page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&version));
    };
    // An earlier job's failure was told: its box does not stand for this job's.
    done = -88;
    wx.nmea0183.onJob
        = [this] { page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&done)); };
    page.OnButtonVerify();
    ASSERT_EQ(page.ResultText(), "VERIFICATION INCOMPLETE - Verification failed");
    const size_t before = prompter.messageBoxes().size();

    CWxStationData station; // its port never opened
    BootLoaderReports reports(page);
    ASSERT_TRUE(station.Init(nullptr, &reports, folder.c_str(), true));
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    wx.nmea0183.commStatus = c.portOpen;
    wx.nmea0183.onJob = [&] {
        if (c.portOpen)
            return;
        if (c.verify)
            station.BootLoaderVerify(page.FilePath().c_str(), 38400, 1);
        else
            station.BootLoaderProgram(page.FilePath().c_str(), 38400, 1);
    };
    if (c.verify)
        page.OnButtonVerify();
    else
        page.OnButtonProgram();
    platform::stopThreadTimer(ticks);
    station.CleanUp();

    EXPECT_EQ(page.ResultText(), c.result);
    EXPECT_EQ(
        text(CSetupFlashDlg::IdStatus).toStdString().substr(0, std::strlen(c.result)), c.result);
    const auto boxes = prompter.messageBoxes();
    std::string told;
    bool mustReach = false;
    for (size_t i = before; i < boxes.size(); ++i) {
        told += "[" + boxes[i].caption + ": " + boxes[i].text + "] ";
        if (boxes[i].caption == c.caption && boxes[i].text == c.message)
            mustReach = boxes[i].weight == platform::MessageWeight::MustReach;
    }
    EXPECT_NE(told.find(std::string("[") + c.caption + ": " + c.message + "]"), std::string::npos)
        << "told: " << told;
    EXPECT_TRUE(mustReach) << "a box that a closing sheet may leave out: " << told;
    EXPECT_EQ(told.find("COMPLETE"), std::string::npos) << told;
    EXPECT_FALSE(wx.called("ResetEE()")) << "the sensor was reset after a job that failed";
    // Nothing went out through a closed port: no power cycle of the sensor is asked for.
    if (!c.portOpen) {
        EXPECT_EQ(told.find("RECYCLE POWER"), std::string::npos) << told;
    }
}

// A file chosen while the port is gone: the page asks the sensor's boot loader for its versions,
// which cannot go out. The page says the port is not found; it asks for no power cycle of a
// sensor that was sent nothing.
TEST_F(FlashPage, AFileChosenWithThePortGoneAsksNoPowerCycle)
{
    open();
    CWxStationData station; // its port never opened
    BootLoaderReports reports(page);
    ASSERT_TRUE(station.Init(nullptr, &reports, folder.c_str(), true));
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    wx.nmea0183.commStatus = false;
    wx.nmea0183.onJob = [&] { station.BootLoaderQueryVersion(1, 1); };
    check(s0(10, 1, 1200, 1150, kDescription, "MAIN"));
    station.CleanUp();
    std::string told;
    for (const auto &box : prompter.messageBoxes())
        told += "[" + box.caption + ": " + box.text + "] ";
    EXPECT_NE(told.find("Port not found"), std::string::npos) << told;
    EXPECT_EQ(told.find("RECYCLE POWER"), std::string::npos) << told;
}

const UnsentJobCase kUnsentJobCases[] = {
    { "ProgramThroughAClosedPort", false, false, "COMMUNICATION ERROR",
        "        Port not found\n\n       Verify connection\n\nIf using USB for "
        "communications,\nverify power ON",
        "PROGRAMMING INCOMPLETE - Invalid Port" },
    { "VerifyThroughAClosedPort", true, false, "COMMUNICATION ERROR",
        "        Port not found\n\n       Verify connection\n\nIf using USB for "
        "communications,\nverify power ON",
        "VERIFICATION INCOMPLETE - Invalid Port" },
    { "ProgramUnanswered", false, true, "PROGRAMMING ERROR",
        "PROGRAMMING ERROR - Possible Connection Loss",
        "PROGRAMMING INCOMPLETE - Possible Connection Loss" },
    { "VerifyUnanswered", true, true, "VERIFICATION ERROR",
        "VERIFICATION ERROR - Possible Connection Loss",
        "VERIFICATION INCOMPLETE - Possible Connection Loss" },
};

INSTANTIATE_TEST_SUITE_P(Jobs, FlashJobUnsent, testing::ValuesIn(kUnsentJobCases),
    [](const testing::TestParamInfo<UnsentJobCase> &info) { return std::string(info.param.name); });

// VERIFY against the emulated instrument, which holds an image programmed before: the file it
// holds is verified; a valid file that differs from it fails the verify as such, not as a lost
// connection (whose box asks to check the connection and to recycle the sensor's power).
TEST_F(FlashPage, VerifyTellsWhetherTheSensorHoldsTheFile)
{
    open();
    answerBootLoader(1100, 1300, 10);
    const std::string file = s0(10, 1, 1200, 1150, kDescription, "MAIN");
    ASSERT_TRUE(check(file));
    ReplyVersion version;
    wx.nmea0183.onQuery = [this, &version] {
        page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&version));
    };
    EmulatedBootLoader instrument(page);
    wx.nmea0183.onJob = [&] {
        if (wx.nmea0183.calls.back().rfind("BootLoaderVerify(", 0) == 0)
            instrument.run(CCommandSet::Op::BootLoaderVerify, page.FilePath());
    };
    struct Case
    {
        const char *held;
        std::vector<std::string> told;
        const char *result;
    };
    const Case cases[] = {
        { "the file", {}, "VERIFICATION COMPLETE" },
        { "another image", { "VERIFY ERROR: Verification FAILED" },
            "VERIFICATION INCOMPLETE - Verification failed" },
    };
    for (const Case &c : cases) {
        const std::string held = c.told.empty() ? file : file + "\nS9030000FC";
        const std::string heldPath = (folder / "held.qz").string();
        std::ofstream(heldPath) << held;
        instrument.run(CCommandSet::Op::BootLoaderProgram, heldPath);
        ASSERT_EQ(instrument.model.firmwareImage(), held);
        const size_t before = prompter.messageBoxes().size();
        page.OnButtonVerify();
        std::vector<std::string> told;
        const auto boxes = prompter.messageBoxes();
        for (size_t i = before; i < boxes.size(); ++i)
            told.push_back(boxes[i].caption + ": " + boxes[i].text);
        EXPECT_EQ(told, c.told) << "the sensor holds " << c.held;
        EXPECT_EQ(page.ResultText(), c.result) << "the sensor holds " << c.held;
        EXPECT_EQ(text(CSetupFlashDlg::IdStatus).toStdString(), c.result);
    }
}

TEST(FlashVersions, NewEepromFormatVersions)
{
    const std::pair<int, bool> cases[] = { { 0, false }, { 201, false }, { 202, true },
        { 999, true }, { 1000, false }, { 1004, false }, { 1005, true } };
    for (auto [version, isNew] : cases)
        EXPECT_EQ(CSetupFlashDlg::IsNewEEFormatVersion(version), isNew) << version;
}

// The setup sheet shown over a recording station interface, its firmware page's jobs answered by
// the test; the jobs' seconds pass twenty times faster.
class FlashSheet : public testing::Test
{
protected:
    void openSheet(const char *folderPrefix, int bus)
    {
        folder = processFolder(folderPrefix);
        data.wx = &wx;
        if (bus == WxBus2000) {
            wx.SetCommBus(WxBus2000);
            wx.assign(WxRoleWeather, 20);
            wx.SetSourceSensor(WxRoleWeather);
        }
        sheet.SetDataPtr(&data);
        sheet.SetSetupWindowSlot(&slot);
        sheet.SetMainWindowHandle(main.target.handle());
        sheet.show();
        platform::pumpMessages();
        ticks = platform::startThreadTimer(5, [&](uint32_t) { clock.advance(100); });
    }
    void TearDown() override
    {
        stopTheClock();
        fs::remove_all(folder);
    }
    void stopTheClock()
    {
        if (ticks)
            platform::stopThreadTimer(ticks);
        ticks = 0;
    }
    // The image the person chooses: its path, for the page's file dialog.
    std::string writeImage()
    {
        const std::string path = (folder / "image.qz").string();
        std::ofstream(path) << s0(10, 1, 1200, 1150, kDescription, "MAIN");
        return path;
    }
    // The boot loader's answer to the check of the chosen image: it fits, and the check ends.
    void answerTheCheck()
    {
        T_N2KBOOTINFO info;
        info.firstVersion[0] = 1100;
        info.secondVersion[0] = 1300;
        info.imageId[0] = 10;
        info.imageId[1] = info.imageId[2] = info.imageId[3] = uint32_t(-1);
        bootInfo.result = 0;
        std::memcpy(bootInfo.info, &info, sizeof info);
        CSetupFlashDlg &page = sheet.FlashPage();
        page.Handle().post(WM_PROGRAM_MSG, PrInfo, reinterpret_cast<intptr_t>(&bootInfo));
        page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&succeeded));
    }
    // Runs the sheet's loop until it has gone or `seconds` have passed; whether it has gone.
    bool sheetGoesWithin(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (sheet.isVisible() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(
                QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        return !sheet.isVisible();
    }

    testsupport::TempHives hives;
    platform::FakeClock clock;
    platform::ScopedClock useIt { clock };
    uint32_t ticks = 0;
    RecordingInterface wx;
    FakeWxData data;
    MainWindowStandIn main;
    platform::MessageHandle slot;
    fs::path folder;
    ReplyBootInfo bootInfo;
    int32_t succeeded = 0;
    CSetupDlg sheet;
};

// The person presses Escape on the sheet while the page checks the chosen file with the sensor's
// boot loader, or while a job runs: the sheet closes once the page's handler has run to its end.
struct FlashEscapeCase
{
    const char *name;
    bool duringTheCheck; // otherwise during the verify job
};

class FlashJobInTheSheet : public FlashSheet, public testing::WithParamInterface<FlashEscapeCase>
{
protected:
    void SetUp() override { openSheet("flash-sheet-", WxBus0183); }
    void escape()
    {
        QCoreApplication::postEvent(
            &sheet, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }

    int32_t failed = -88;
};

TEST_P(FlashJobInTheSheet, EscapeClosesTheSheetOnceTheHandlerHasEnded)
{
    CSetupFlashDlg &page = sheet.FlashPage();
    ModalBoxes boxes(sheet);
    boxes.path = writeImage();
    wx.nmea0183.onJob = [&] {
        if (GetParam().duringTheCheck)
            escape();
        answerTheCheck();
    };
    page.OnButtonFile();
    bool openAfterTheHandlers = sheet.isVisible();
    if (!GetParam().duringTheCheck) {
        ASSERT_TRUE(page.VerifyAllowed());
        // The verify job fails.
        wx.nmea0183.onJob = [&] {
            escape();
            page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&failed));
        };
        page.OnButtonVerify();
        openAfterTheHandlers = openAfterTheHandlers && sheet.isVisible();
        // The failure is told on the page and in its box, though the sheet is closing: what a
        // job did to the sensor always reaches the person.
        EXPECT_EQ(page.ResultText(), "VERIFICATION INCOMPLETE - Verification failed");
        EXPECT_EQ(boxes.shown, (std::vector<std::string> { "Verification FAILED" }));
    }
    stopTheClock();
    EXPECT_TRUE(openAfterTheHandlers) << "the sheet closed under the page's handler";
    EXPECT_TRUE(boxes.sheetOpenBeneath) << "the sheet closed under the page's box";

    EXPECT_TRUE(sheetGoesWithin(5)) << "the Escape was not carried out";
    EXPECT_FALSE(slot);
}

// A close of the sheet pressed while PROGRAM runs waits for the job, which may take minutes: the
// page says that the sheet closes when the job ends, and before it goes a box tells how the job
// ended, as the page does not stay to show it.
struct CloseWaitsCase
{
    const char *name;
    int bus;
    bool escape; // otherwise the window manager's close of the sheet (its close box, Alt+F4)
};

void PrintTo(const CloseWaitsCase &c, std::ostream *os)
{
    *os << c.name;
}

class FlashCloseWaitsForTheJob : public FlashSheet,
                                 public testing::WithParamInterface<CloseWaitsCase>
{
protected:
    void SetUp() override { openSheet("flash-close-", GetParam().bus); }
    void pressClose()
    {
        if (GetParam().escape)
            QCoreApplication::postEvent(
                &sheet, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        else
            testsupport::postWindowManagersClose(sheet);
    }

    ReplyVersion version;
};

TEST_P(FlashCloseWaitsForTheJob, ThePageSaysSoAndTellsTheOutcomeBeforeTheSheetGoes)
{
    CSetupFlashDlg &page = sheet.FlashPage();
    ModalBoxes boxes(sheet);
    boxes.path = writeImage();

    const auto status = [&] {
        return qobject_cast<QLabel *>(page.Control(CSetupFlashDlg::IdStatus))->text().toStdString();
    };
    // The job runs on, reporting its progress, until the page has said why the sheet stays (or
    // long past the time that takes), then ends well.
    bool saidWhileRunning = false;
    QTimer jobRuns;
    QElapsedTimer running;
    ReplyProgress progress;
    QObject::connect(&jobRuns, &QTimer::timeout, [&] {
        saidWhileRunning = status().find("SETUP CLOSES WHEN THIS JOB ENDS") != std::string::npos;
        if (!saidWhileRunning && running.elapsed() < 20000) {
            progress.percent = std::min(progress.percent + 1.0, 99.0);
            page.Handle().post(WM_PROGRAM_MSG, PrProgress, reinterpret_cast<intptr_t>(&progress));
            return;
        }
        jobRuns.stop();
        page.Handle().post(WM_PROGRAM_MSG, PrDone, reinterpret_cast<intptr_t>(&succeeded));
    });
    const auto onFirmwareCall = [&](const std::string &call) {
        if (call.rfind("BootLoaderQueryVersion(", 0) == 0) {
            answerTheCheck();
        } else if (call.rfind("BootLoaderProgram(", 0) == 0) {
            pressClose();
            running.start();
            jobRuns.start(10);
        } else if (call.rfind("QueryVersionInfo", 0) == 0) {
            page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&version));
        }
    };
    wx.nmea0183.onJob = [&] { onFirmwareCall(wx.nmea0183.calls.back()); };
    wx.nmea0183.onQuery = [&] { onFirmwareCall("QueryVersionInfo"); };
    wx.nmea2000.onCall = onFirmwareCall;

    page.OnButtonFile();
    ASSERT_TRUE(page.FileValid());
    page.OnButtonProgram();
    stopTheClock();
    EXPECT_EQ(page.ResultText(), "PROGRAMMING COMPLETE");
    EXPECT_TRUE(saidWhileRunning) << "while the job ran the status line said: " << status();
    ASSERT_FALSE(boxes.shown.empty()) << "no box told how the job ended";
    EXPECT_EQ(boxes.shown.back(), "PROGRAMMING COMPLETE");
    EXPECT_TRUE(boxes.sheetOpenBeneath) << "the sheet went before its box";

    EXPECT_TRUE(sheetGoesWithin(10)) << "the close was not carried out after the job";
}

const CloseWaitsCase kCloseWaitsCases[] = {
    { "EscapeOnNmea0183", WxBus0183, true },
    { "CloseOnNmea0183", WxBus0183, false },
    { "EscapeOnNmea2000", WxBus2000, true },
    { "CloseOnNmea2000", WxBus2000, false },
};

INSTANTIATE_TEST_SUITE_P(Doors, FlashCloseWaitsForTheJob, testing::ValuesIn(kCloseWaitsCases),
    [](const testing::TestParamInfo<CloseWaitsCase> &info) {
        return std::string(info.param.name);
    });

const FlashEscapeCase kFlashEscapeCases[] = {
    { "WhileTheFileIsChecked", true },
    { "WhileTheVerifyJobRuns", false },
};

INSTANTIATE_TEST_SUITE_P(Doors, FlashJobInTheSheet, testing::ValuesIn(kFlashEscapeCases),
    [](const testing::TestParamInfo<FlashEscapeCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
