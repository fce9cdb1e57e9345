// Firmware jobs against the emulator's boot-loader sensor, in process: the whole road from the
// sensor's application into its boot loader, through the file and back, with the image the
// sensor holds afterwards and the result codes the job reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "bootloadernode.h"
#include "platform/messages.h"
#include "station2000/n2kbootloaderprotocol.h"
#include "station2000/n2kwxaccesslevel.h"
#include "station2000/n2kwxaddress.h"
#include "station2000/n2kwxbootloader.h"
#include "station2000/n2kwxgateway_p.h"
#include "station2000/tests/nodegateway.h"
#include "station2000/tests/srecords.h"

// Lets a test run single steps of a job and read its inner state without going through a whole
// file. It holds a reference, so the job must outlive it.
class Cn2kWxBootLoaderTestAccess
{
public:
    explicit Cn2kWxBootLoaderTestAccess(Cn2kWxBootLoader &job)
        : j(job)
    {
    }
    // Stands in for the line count of a file, so that progress can be tested without reading one.
    void setTotal(int total) { j.m_lineTotal = total; }
    void updateProgress(int line) { j.UpdateProgress(line); }
    bool bootStateReceived() const { return j.m_bootStateReceived; }
    // Listens to the channel and runs the time base as a step does, without starting the sensor.
    bool listen() { return j.StartStepTimer() && j.StartGatewayThread() && j.SetJobNotify(true); }
    // Gives the region the sensor ended in, which may differ from the one asked for, or 0 when the
    // step failed.
    int setRegion(int region) { return j.SetRegion(region); }
    int currentRegion() const { return j.m_currentRegion; }
    int cancelProgramMode() { return j.CancelProgramMode(); }

private:
    Cn2kWxBootLoader &j;
};

namespace {

using Proto = Cn2kBootLoaderProtocol;
using Image = std::map<uint32_t, uint8_t>;
constexpr uint8_t kSensor = 40;

struct Firmware
{
    std::string text;
    Image image;
};

// Builds the file text and the flash image expected from it out of the same bytes. Each record
// holds 16 bytes, from 0x010000 upwards. The region is added to every value so that images for
// different regions differ: for region 2, record 1, byte 3 is 16 + 3 + 2 = 21 at 0x010013.
Firmware firmware(uint16_t identifier, uint8_t region, int records = 4)
{
    Firmware f;
    f.text = srec::header(identifier, region) + "\n";
    for (int r = 0; r < records; ++r) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 16; ++i)
            bytes.push_back(uint8_t(r * 16 + i + region));
        const uint32_t address = 0x010000u + uint32_t(r) * 16u;
        f.text += srec::data(address, bytes) + "\n";
        for (int i = 0; i < 16; ++i)
            f.image[address + uint32_t(i)] = bytes[size_t(i)];
    }
    f.text += srec::end() + "\n";
    return f;
}

// Runs a job on the test's own call, against a node held in memory. A test first adjusts m_config,
// then makeJob builds the node and gateway if there are none yet and wires the job to them.
// UpdateFlash, VerifyFlash and QueryVersion return when the job is over, so the result, the node's
// flash, the frames sent and the collected reports can be checked straight away.
class BootLoaderJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = std::make_unique<platform::ApplicationScope>();
        // Process id and test name together give each test a directory of its own, so a log left
        // by one test cannot be mistaken for that of another.
        m_dir = std::filesystem::temp_directory_path()
            / ("nimbrel_bootloader_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        m_config.address = kSensor;
        m_config.makeKey = &Cn2kWxAccessLevel::MakeKey;
        // Entry n describes region n + 1: an identifier, which the header of a firmware file must
        // match, and two versions. The 0 and the 65534 are there for the version query, which
        // reports both as not available.
        m_config.regions[0] = { 0x1234, 0x0102, 0x0304 };
        m_config.regions[1] = { 0x2222, 0x0201, 0 };
        m_config.regions[2] = { 0x3333, 65534, 0x0305 };
    }
    void TearDown() override
    {
        // The working directory has to be left before it is removed.
        std::filesystem::current_path(m_previousDir);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Builds the node from m_config as it stands now, so changes meant for the node belong before
    // this call. The gateway holds on to the node and passes the job's frames to it. Tests call
    // this themselves when they need the node before there is a job, for instance to fill its
    // flash.
    void makeNode()
    {
        m_node = std::make_unique<n2kemu::BootLoaderNode>(m_config);
        m_gateway = std::make_unique<NodeGateway>(*m_node);
        const auto name = n2kemu::BootLoaderNode(m_config).addressClaim();
        m_sensor = {};
        m_sensor.sourceAddress = kSensor;
        m_sensor.uniqueNumber = 4242;
        m_sensor.manufacturerCode = 1211;
        m_sensor.deviceFunction = 130;
        m_sensor.deviceClass = 85;
        m_sensor.industryGroup = 4;
    }

    // Returns a job that is set up but not started. The job is given pointers to members of this
    // fixture, so it must not outlive the test. An existing node is kept, which lets a second job
    // meet the flash the first one left. The connection number decides the name of the traffic
    // log.
    std::unique_ptr<Cn2kWxBootLoader> makeJob(bool loaderAllowed = false, int connection = 1)
    {
        if (!m_node)
            makeNode();
        auto job = std::make_unique<Cn2kWxBootLoader>();
        T_BOOTLOADERSTATION station;
        station.busy = &m_busy;
        station.addressTable = &m_addresses;
        station.loaderAllowed = loaderAllowed;
        // The hook runs with m_mutex held, so it must not call reports() or errorCodes(), which
        // lock the same mutex. It may act on the node, the gateway or the job, and it does so in
        // the middle of the running job.
        station.report = [this](const T_BOOTLOADERREPORT &r) {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(r);
            if (m_onReport)
                m_onReport(r);
            return true;
        };
        T_BOOTLOADERCONNECTION connectionRecord;
        connectionRecord.sensor = &m_sensor;
        connectionRecord.link.gateway = m_gateway.get();
        connectionRecord.link.channel = NodeGateway::Channel;
        connectionRecord.link.handle = NodeGateway::Handle;
        connectionRecord.link.connection = connection;
        connectionRecord.link.transmitList = TxPgns;
        job->Setup(station, connectionRecord);
        return job;
    }

    std::string writeFile(const std::string &name, const std::string &text)
    {
        const auto path = m_dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Returns a copy made under the lock, so the caller can walk through it without holding the
    // mutex.
    std::vector<T_BOOTLOADERREPORT> reports()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Collects the non-zero results of progress reports in the order they came. Bus-error and
    // version reports are of another kind and are left out.
    std::vector<int> errorCodes()
    {
        std::vector<int> codes;
        for (const auto &r : reports())
            if (r.kind == T_BOOTLOADERREPORT::Progress && r.result != 0)
                codes.push_back(r.result);
        return codes;
    }
    // A function of 0 counts all frames of the PGN. Otherwise the third byte must match, and
    // frames too short to have one are passed over.
    int sentCount(uint32_t pgn, uint8_t function = 0) const
    {
        int n = 0;
        for (const auto &s : m_gateway->sent())
            if (s.pgn == pgn && (function == 0 || (s.data.size() > 2 && s.data[2] == function)))
                ++n;
        return n;
    }

    std::unique_ptr<platform::ApplicationScope> m_app;
    std::filesystem::path m_dir;
    std::filesystem::path m_previousDir;
    n2kemu::BootLoaderNode::Config m_config;
    std::unique_ptr<n2kemu::BootLoaderNode> m_node;
    std::unique_ptr<NodeGateway> m_gateway;
    T_ADDRESSCLAIM_DATA m_sensor;
    // Starts out false and is handed to the job by pointer. Nothing in the fixture clears it, so
    // it is still set after a finished job.
    std::atomic<bool> m_busy = false;
    Cn2kWxAddress m_addresses;
    std::mutex m_mutex;
    std::vector<T_BOOTLOADERREPORT> m_reports;
    std::function<void(const T_BOOTLOADERREPORT &)> m_onReport;
};

TEST_F(BootLoaderJobTest, ProgramsTheImageAndBringsTheSensorBackToItsApplication)
{
    m_config.bootState = n2kemu::BootLoaderNode::Application;
    const Firmware fw = firmware(0x1234, 1);
    const std::string path = writeFile("unit.qz", fw.text);
    auto job = makeJob();
    job->UpdateFlash(path.c_str());

    EXPECT_EQ(job->Result(), 0);
    EXPECT_EQ(m_node->flash(1), fw.image);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
    // One erase for the whole file: no retry started it over.
    EXPECT_EQ(m_node->erases(), 1);
    EXPECT_GE(m_node->resets(), 2); // into the boot loader, and out again
    EXPECT_TRUE(errorCodes().empty());
    const auto all = reports();
    ASSERT_FALSE(all.empty());
    EXPECT_DOUBLE_EQ(all.back().progress, 100.0);
    EXPECT_EQ(all.back().address, kSensor);
    // Header, four data records and the end record, each once.
    EXPECT_EQ(m_node->dataRecords(), 6);
    // The job leaves the flag set when it ends.
    EXPECT_TRUE(m_busy);
}

TEST_F(BootLoaderJobTest, ARegionOtherThanOneIsReachedThroughRegionOne)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    const Firmware fw = firmware(0x2222, 2);
    auto job = makeJob();
    job->UpdateFlash(writeFile("unit.qz", fw.text).c_str());

    EXPECT_EQ(job->Result(), 0);
    EXPECT_EQ(m_node->flash(2), fw.image);
    EXPECT_TRUE(m_node->flash(1).empty());
    std::vector<uint8_t> regionsAsked;
    // Picks out the region commands: six bytes, with the command in byte 4 and the region in byte
    // 5.
    for (const auto &s : m_gateway->sent())
        if (s.pgn == Proto::PgnProprietary && s.data.size() == 6 && s.data[2] == Proto::FnCommand
            && s.data[4] == Proto::CmdSetRegion)
            regionsAsked.push_back(s.data[5]);
    ASSERT_GE(regionsAsked.size(), 1u);
    EXPECT_EQ(regionsAsked.front(), 2); // from region 1 straight on
    // The first request was for region 2, so this one for region 1 came later in the job.
    EXPECT_NE(std::find(regionsAsked.begin(), regionsAsked.end(), 1), regionsAsked.end());
}

TEST_F(BootLoaderJobTest, VerifyAcceptsTheSameImageAndRejectsAnother)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    const Firmware fw = firmware(0x1234, 1);
    const std::string path = writeFile("unit.qz", fw.text);
    // The node is needed before the job here, because its flash must already hold the image to be
    // verified.
    makeNode();
    m_node->setFlash(1, fw.image);
    auto job = makeJob();
    job->VerifyFlash(path.c_str());
    EXPECT_EQ(job->Result(), 0);
    EXPECT_EQ(m_node->erases(), 0);

    Image changed = fw.image;
    // Inverts the first byte of the image, 0x01 at 0x010000, into 0xFE. One wrong byte is enough
    // to fail the verification.
    changed.begin()->second ^= 0xFF;
    m_node->setFlash(1, changed);
    m_config.bootState = n2kemu::BootLoaderNode::Application;
    auto second = makeJob();
    second->VerifyFlash(path.c_str());
    EXPECT_EQ(second->Result(), BLRESULT_LAST_RECORD); // every retry failed
    EXPECT_EQ(m_node->flash(1), changed); // verifying never writes
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
}

TEST_F(BootLoaderJobTest, AnImageForAnotherSensorIsNotProgrammed)
{
    // The identifier 0x9999 belongs to none of the configured regions. The job must find that out
    // before it erases anything, and must still bring the sensor back to its application.
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    auto job = makeJob();
    job->UpdateFlash(writeFile("unit.qz", firmware(0x9999, 1).text).c_str());
    EXPECT_EQ(job->Result(), BLRESULT_IMAGE_MISMATCH);
    EXPECT_EQ(m_node->erases(), 0);
    EXPECT_EQ(m_node->dataRecords(), 0);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
    // The mismatch is the first error reported, so no other failure led to it.
    EXPECT_EQ(errorCodes().front(), BLRESULT_IMAGE_MISMATCH);
}

TEST_F(BootLoaderJobTest, FileErrorsEndTheJobBeforeTheSensorIsTouched)
{
    std::string damaged = firmware(0x1234, 1).text;
    // Choosing between two letters makes sure that the character really changes.
    damaged[30] = damaged[30] == 'A' ? 'B' : 'A'; // a data digit of the first S2: checksum off
    const std::string cases[]
        = { "", (m_dir / "missing.qz").string(), writeFile("damaged.qz", damaged) };
    for (const std::string &file : cases) {
        // Each case starts with no reports and no node, so makeJob builds a fresh gateway whose
        // list of sent frames is empty.
        m_reports.clear();
        m_node.reset();
        auto job = makeJob();
        job->UpdateFlash(file.c_str());
        EXPECT_EQ(job->Result(), BLRESULT_FILE) << file;
        EXPECT_TRUE(m_gateway->sent().empty()) << file;
        // One error and no more, so the failure is not reported again when the job winds up.
        EXPECT_EQ(errorCodes(), std::vector<int> { BLRESULT_FILE }) << file;
    }
}

TEST_F(BootLoaderJobTest, ALoaderImageNeedsTheSensorInItsLoader)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    auto job = makeJob(true);
    // The same text as in the first programming test, but with another file name and loader use
    // allowed. A sensor in its boot loader instead of its loader then ends the job before any
    // record is sent, and it returns to its application.
    job->UpdateFlash(writeFile("unit_b1_x.qz", firmware(0x1234, 1).text).c_str());
    EXPECT_EQ(job->Result(), BLRESULT_FILE);
    EXPECT_EQ(m_node->dataRecords(), 0);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
}

TEST_F(BootLoaderJobTest, ALoaderImageIsProgrammedFromTheLoaderAndRegionOneClearedAfter)
{
    m_config.bootState = n2kemu::BootLoaderNode::Loader;
    const Firmware fw = firmware(0x2222, 2);
    makeNode();
    // A single byte in region 1 makes it visible that the region is erased later.
    m_node->setFlash(1, { { 0x10000, 0xAB } });
    auto job = makeJob(true);
    job->UpdateFlash(writeFile("unit_b1_x.qz", fw.text).c_str());
    EXPECT_EQ(job->Result(), 0);
    EXPECT_EQ(m_node->flash(2), fw.image);
    EXPECT_TRUE(m_node->flash(1).empty()); // region 1 erased after the loader's image
    // One erase for region 2 before its image is written, and one for region 1.
    EXPECT_EQ(m_node->erases(), 2);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
}

TEST_F(BootLoaderJobTest, ALoaderThatIsNotAllowedIsLeftAlone)
{
    m_config.bootState = n2kemu::BootLoaderNode::Loader;
    auto job = makeJob(false);
    job->UpdateFlash(writeFile("unit_b1_x.qz", firmware(0x2222, 2).text).c_str());
    // The job fails at its start and leaves the sensor in its loader, where other failed jobs
    // bring it back to the application.
    EXPECT_EQ(job->Result(), BLRESULT_START);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Loader);
    EXPECT_EQ(m_node->dataRecords(), 0);
}

TEST_F(BootLoaderJobTest, AFailedFirstRecordStartsTheFileAgainFromItsHeader)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    const Firmware fw = firmware(0x1234, 1);
    makeNode();
    // The header passes; the first data record is refused five times in a row.
    m_node->failDataRecords(0);
    auto job = makeJob();
    bool armed = false;
    // The refusals can only be set up while the job runs. The hook waits for the report at which
    // the sensor is in program mode and has taken exactly one record, the header, and then acts
    // once.
    m_onReport = [&](const T_BOOTLOADERREPORT &) {
        if (!armed && m_node->mode() == n2kemu::BootLoaderNode::Program
            && m_node->dataRecords() == 1) {
            armed = true;
            m_node->failDataRecords(5);
        }
    };
    job->UpdateFlash(writeFile("unit.qz", fw.text).c_str());
    // Guards against passing without the failure ever having been set up.
    EXPECT_TRUE(armed);
    EXPECT_EQ(job->Result(), 0);
    EXPECT_EQ(m_node->flash(1), fw.image);
    EXPECT_EQ(m_node->erases(), 2); // the file started over
    // Header, the first record five times, then header, four records and the end record.
    EXPECT_EQ(m_node->dataRecords(), 1 + 5 + 6);
}

TEST_F(BootLoaderJobTest, AModeLeftOpenIsCancelledBeforeTheJobGoesOn)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    // The sensor starts with program mode still open, as if an earlier job had broken off there.
    m_config.mode = n2kemu::BootLoaderNode::Program;
    const Firmware fw = firmware(0x1234, 1);
    auto job = makeJob();
    job->UpdateFlash(writeFile("unit.qz", fw.text).c_str());
    EXPECT_EQ(job->Result(), 0);
    EXPECT_EQ(m_node->flash(1), fw.image);
    // Both searches must run over the same list, since their positions are compared afterwards.
    const auto sent = m_gateway->sent();
    const auto isCommand = [](const NodeGateway::Sent &s, uint8_t command) {
        return s.pgn == Proto::PgnProprietary && s.data.size() == 6 && s.data[2] == Proto::FnCommand
            && s.data[4] == command;
    };
    const auto cancel = std::find_if(
        sent.begin(), sent.end(), [&](const auto &s) { return isCommand(s, Proto::CmdCancel); });
    const auto unlock = std::find_if(
        sent.begin(), sent.end(), [&](const auto &s) { return isCommand(s, Proto::CmdUnlock); });
    ASSERT_NE(cancel, sent.end());
    // The first cancel lies before the first unlock, so the open mode was closed before the sensor
    // was unlocked.
    EXPECT_LT(cancel, unlock);
}

TEST_F(BootLoaderJobTest, SettingARegionGivesTheRegionTheSensorEndedIn)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    // With two regions the sensor refuses region 3, while the job itself still accepts the number
    // as a request.
    m_config.regionCount = 2;
    auto job = makeJob();
    Cn2kWxBootLoaderTestAccess access(*job);
    // The steps below wait for answers from the sensor, which reach the job only once it listens
    // to the channel.
    ASSERT_TRUE(access.listen());
    EXPECT_EQ(access.setRegion(2), 2);
    EXPECT_EQ(access.currentRegion(), 2);
    // region 3 is refused: the sensor stays in region 1, where it passed through
    EXPECT_EQ(access.setRegion(3), 1);
    EXPECT_EQ(access.currentRegion(), 1);
    EXPECT_EQ(m_node->region(), 1);
    // This request yields no region at all, which the step reports as 0.
    EXPECT_EQ(access.setRegion(5), 0);
}

TEST_F(BootLoaderJobTest, ACancelTheSensorDoesNotAnswerKeepsItsOwnCode)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    m_config.mode = n2kemu::BootLoaderNode::Program;
    auto job = makeJob();
    Cn2kWxBootLoaderTestAccess access(*job);
    ASSERT_TRUE(access.listen());
    // From here on the sensor's answers stay out. Once it is heard again, the same cancel succeeds
    // and closes the mode.
    m_gateway->setDeaf(true);
    EXPECT_EQ(access.cancelProgramMode(), -995); // no reply; the bus is fine
    m_gateway->setDeaf(false);
    EXPECT_EQ(access.cancelProgramMode(), 0);
    EXPECT_EQ(m_node->mode(), n2kemu::BootLoaderNode::Idle);
}

TEST_F(BootLoaderJobTest, ABusFailureEndsTheJobWithItsOwnCode)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    makeNode();
    auto job = makeJob();
    bool raised = false;
    int recordsAtFailure = 0;
    // Raises the failure from within a report once two records have arrived. The file has twelve,
    // so the job is still in the middle of it.
    m_onReport = [&](const T_BOOTLOADERREPORT &) {
        if (!raised && m_node->dataRecords() >= 2) {
            raised = true;
            recordsAtFailure = m_node->dataRecords();
            m_gateway->raiseStatus(1);
        }
    };
    job->UpdateFlash(writeFile("unit.qz", firmware(0x1234, 1, 10).text).c_str());
    ASSERT_TRUE(raised);
    EXPECT_EQ(job->Result(), BLRESULT_BUS);
    EXPECT_NE(job->BusErrorFlags() & 1u, 0u);
    // One further record is allowed for, as it may already have been on its way when the failure
    // was raised.
    EXPECT_LE(m_node->dataRecords(), recordsAtFailure + 1);
    const auto all = reports();
    // The failure also has to arrive as a report of its own kind, carrying the same bit.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const T_BOOTLOADERREPORT &r) {
        return r.kind == T_BOOTLOADERREPORT::BusError && r.busErrorBits == 1u;
    }));
}

TEST_F(BootLoaderJobTest, QueryVersionReadsTheChosenRegions)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    auto job = makeJob();
    // Bit n of the mask chooses region n + 1, so 0x6 asks for regions 2 and 3. The results are
    // stored under region minus one.
    job->QueryVersion(0x6);
    EXPECT_EQ(job->Result(), 0);
    const auto all = reports();
    const auto info = std::find_if(all.begin(), all.end(),
        [](const T_BOOTLOADERREPORT &r) { return r.kind == T_BOOTLOADERREPORT::Info; });
    ASSERT_NE(info, all.end());
    EXPECT_EQ(info->info.imageId[0], 0u); // region 1 not read
    EXPECT_EQ(info->info.imageId[1], 0x2222u);
    EXPECT_EQ(info->info.firstVersion[1], 0x0201u);
    EXPECT_EQ(info->info.secondVersion[1], 0xFFFFFFFFu); // 0: not available
    EXPECT_EQ(info->info.imageId[2], 0x3333u);
    EXPECT_EQ(info->info.firstVersion[2], 0xFFFFFFFFu); // 65534: not available
    EXPECT_EQ(info->info.secondVersion[2], 0x0305u);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
}

TEST_F(BootLoaderJobTest, VersionAnswersForAnotherRegionAreNotTaken)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    // The sensor answers, but its answers name a region other than the one being asked about, so
    // the job must treat them as no answer.
    m_config.versionNamesOtherRegion = true;
    auto job = makeJob();
    job->QueryVersion(0x1);
    EXPECT_EQ(job->Result(), BLRESULT_VERSION_REGION1);
    const auto all = reports();
    EXPECT_TRUE(std::none_of(all.begin(), all.end(),
        [](const T_BOOTLOADERREPORT &r) { return r.kind == T_BOOTLOADERREPORT::Info; }));
    int versionRequests = 0;
    for (const auto &s : m_gateway->sent())
        versionRequests += s.pgn == Proto::PgnGroupFunction && s.data == Proto::VersionRequest();
    // The same request goes out four times before the job gives up on the region.
    EXPECT_EQ(versionRequests, 4);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
}

TEST_F(BootLoaderJobTest, AStopRequestEndsTheFileAndTheSensorIsStillBroughtBack)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    auto job = makeJob();
    Cn2kWxBootLoader *running = job.get();
    // Asks for the stop from within the first report that shows progress, while the file is being
    // sent.
    m_onReport = [&](const T_BOOTLOADERREPORT &r) {
        if (r.progress > 0)
            running->RequestStop();
    };
    job->UpdateFlash(writeFile("unit.qz", firmware(0x1234, 1, 20).text).c_str());
    EXPECT_EQ(job->Result(), BLRESULT_STOPPED);
    // The whole file would be 20 data records plus header and end record, 22 in all.
    EXPECT_LT(m_node->dataRecords(), 22);
    EXPECT_EQ(m_node->bootState(), n2kemu::BootLoaderNode::Application);
    EXPECT_EQ(errorCodes().back(), BLRESULT_STOPPED);
}

TEST_F(BootLoaderJobTest, AChannelClosedUnderTheJobEndsItAsABusFailureNotAsAStop)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    auto job = makeJob();
    Cn2kWxBootLoader *running = job.get();
    // Tells the running job that the gateway it is bound to has lost its channel. Unlike a stop
    // request this must end in the bus result, with the flag for a closed channel and no other
    // bit.
    m_onReport = [&](const T_BOOTLOADERREPORT &r) {
        if (r.progress > 0)
            running->ChannelLost(running->Link().Bound().gateway);
    };
    job->UpdateFlash(writeFile("unit.qz", firmware(0x1234, 1, 20).text).c_str());
    EXPECT_EQ(job->Result(), BLRESULT_BUS);
    EXPECT_EQ(job->BusErrorFlags(), Cn2kWxBootLoader::JobChannelClosed);
    EXPECT_LT(m_node->dataRecords(), 22);
    EXPECT_EQ(errorCodes().back(), BLRESULT_BUS);
}

TEST_F(BootLoaderJobTest, ASensorThatDoesNotAnswerFailsTheStartAndTheJobLetsTheChannelGo)
{
    makeNode();
    // The sensor is silent from the beginning, so the job cannot get past its first question.
    m_gateway->setDeaf(true);
    auto job = makeJob();
    job->UpdateFlash(writeFile("unit.qz", firmware(0x1234, 1).text).c_str());
    EXPECT_EQ(job->Result(), BLRESULT_START);
    EXPECT_EQ(errorCodes(), std::vector<int> { BLRESULT_START });
    // The boot-state query went out again while no answer came.
    EXPECT_GT(sentCount(Proto::PgnBootStateQuery), 1);
    // The job has taken its event off the channel again, although it failed at the start.
    EXPECT_EQ(m_gateway->notifyEvent(), nullptr);
}

TEST_F(BootLoaderJobTest, TheJobsAccessLevelAnswersTheSensorsSeedWithTheStationsKey)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    auto job = makeJob();
    job->QueryVersion(0x1);
    EXPECT_EQ(job->Result(), 0);
    // Byte 0 is the function code, 0 for a request and 1 for a command. Bytes 1 to 3 are the PGN
    // concerned, low byte first: 07 FF 00 is 0x00FF07, or 65287.
    const auto accessLevelFrame = [](const NodeGateway::Sent &s, uint8_t function) {
        return s.pgn == Proto::PgnGroupFunction && s.data.size() >= 4 && s.data[0] == function
            && s.data[1] == 0x07 && s.data[2] == 0xFF && s.data[3] == 0x00;
    };
    const auto all = m_gateway->sent();
    const auto seedRequest = std::find_if(
        all.begin(), all.end(), [&](const auto &s) { return accessLevelFrame(s, 0); });
    const auto levelCommand = std::find_if(
        all.begin(), all.end(), [&](const auto &s) { return accessLevelFrame(s, 1); });
    ASSERT_NE(seedRequest, all.end());
    ASSERT_NE(levelCommand, all.end());
    EXPECT_EQ(seedRequest->destination, kSensor);
    // After the PGN come six bytes of FF, then the number of field pairs, 2. Field 1 is BB 04, low
    // byte first, which is 0x04BB or 1211, the manufacturer code of the sensor. Field 3 is its
    // industry group, 4.
    EXPECT_EQ(seedRequest->data,
        (std::vector<uint8_t> { 0x00, 0x07, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02,
            0x01, 0xBB, 0x04, 0x03, 0x04 }));
    // The sensor's first seed, answered with the key the station's own access level derives.
    const uint32_t key = Cn2kWxAccessLevel::MakeKey(m_config.firstSeed);
    EXPECT_EQ(levelCommand->destination, kSensor);
    // Five pairs follow the count here. The first two repeat manufacturer and industry group, and
    // the last, field 7, carries the four bytes of the key, low byte first.
    EXPECT_EQ(levelCommand->data,
        (std::vector<uint8_t> { 0x01, 0x07, 0xFF, 0x00, 0xF8, 0x05, 0x01, 0xBB, 0x04, 0x03, 0x04,
            0x04, 0x01, 0x05, 0x05, 0x07, uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16),
            uint8_t(key >> 24) }));
}

TEST_F(BootLoaderJobTest, AJobThatIsNotReadyReportsNothing)
{
    // Created without Setup, so the job has no sensor, no gateway and no report function. It must
    // return quietly, with its result still 0.
    auto job = std::make_unique<Cn2kWxBootLoader>();
    job->UpdateFlash("unit.qz");
    EXPECT_EQ(job->Result(), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(BootLoaderJobTest, OnlyTheSensorsMessagesReachTheDecoders)
{
    auto job = makeJob();
    Cn2kWxBootLoaderTestAccess access(*job);
    // The first two bytes, low byte first, are 0x9CBB. The lower eleven bits give the manufacturer
    // code 0x4BB, or 1211, and the top three bits the industry group 4.
    const std::vector<uint8_t> state = { 0xBB, 0x9C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    // The frame differs from the accepted one below only in its source address, 99 instead of 40.
    // It must be neither decoded nor written to the log.
    job->ParsePgn(n2kMakeMsgId(Proto::PgnBootState, 99, 6), 8, state.data());
    EXPECT_FALSE(access.bootStateReceived());
    EXPECT_FALSE(std::filesystem::exists("BootLoader_2000.log"));
    job->ParsePgn(n2kMakeMsgId(Proto::PgnBootState, kSensor, 6), 8, state.data());
    EXPECT_TRUE(access.bootStateReceived());
    std::ifstream log("BootLoader_2000.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    // "HH:MM:SS.mmm: <- 065285 <id> BB9C01FFFFFFFFFF"
    EXPECT_NE(line.find(": <- 065285 "), std::string::npos) << line;
    char id[16];
    std::snprintf(id, sizeof id, "%08X", n2kMakeMsgId(Proto::PgnBootState, kSensor, 6));
    EXPECT_NE(line.find(id), std::string::npos) << line;
    // Eight data bytes make sixteen hexadecimal digits, which close the line.
    EXPECT_EQ(line.substr(line.size() - 16), "BB9C01FFFFFFFFFF");
    EXPECT_EQ(line[2], ':');
    EXPECT_EQ(line[8], '.');
}

TEST_F(BootLoaderJobTest, ProgressOfFourLinesIsReportedOncePerQuarter)
{
    auto job = makeJob();
    Cn2kWxBootLoaderTestAccess access(*job);
    access.setTotal(4);
    for (int line : { 1, 1, 2, 3, 3, 4, 5 })
        access.updateProgress(line);
    std::vector<double> seen;
    for (const auto &r : reports())
        seen.push_back(r.progress);
    EXPECT_EQ(seen, (std::vector<double> { 25, 50, 75, 100 }));
}

TEST_F(BootLoaderJobTest, TheTrafficLogOfAStepStartsAfreshAndNamesItsConnection)
{
    m_config.bootState = n2kemu::BootLoaderNode::BootLoader;
    {
        // Leaves a log behind under the name this job will use. The stream is closed before the
        // job starts, so the old line is really in the file.
        std::ofstream("BootLoader_2000_02.log") << "an earlier job\n";
    }
    // Connection 3 writes to the log ending in _02, while connection 1 uses the name without a
    // number.
    auto job = makeJob(false, 3);
    job->QueryVersion(0x1);
    std::ifstream log("BootLoader_2000_02.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    // The step's first exchange opens the file (a sent frame is written once the gateway has
    // confirmed it, so its answer may come first), and the access level's lines join the file
    // rather than starting it again.
    const std::string opening = lines[0] + lines[1];
    // The identifier 0000FF06 contains the PGN, as 0xFF06 is 65286.
    EXPECT_NE(opening.find(": -> 065286 0000FF06 BB9CFFFFFFFFFFFF"), std::string::npos) << opening;
    EXPECT_NE(opening.find(": <- 065285 "), std::string::npos) << opening;
    int sent = 0, received = 0, seedRequests = 0;
    for (const std::string &line : lines) {
        // The old content must be gone from the whole file, not just from its beginning.
        EXPECT_EQ(line.find("an earlier job"), std::string::npos);
        sent += line.find(": -> ") != std::string::npos;
        received += line.find(": <- ") != std::string::npos;
        // Counts the access level's requests to the sensor: 0x1ED00 is 126208, and the data starts
        // with function 0 and PGN 65287. Finding them here shows that they share the log of the
        // job.
        seedRequests += line.find(": -> 126208 0001ED00 0007FF00") != std::string::npos;
    }
    EXPECT_GT(sent, 0);
    EXPECT_GT(received, 0);
    EXPECT_GT(seedRequests, 0);
    // Nothing of this job may end up in the log of connection 1.
    EXPECT_FALSE(std::filesystem::exists("BootLoader_2000.log"));
}

} // namespace
