// The station's firmware-job operations: one job at a time, and the done report that ends every
// job, also one that could not run.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/recordingcallback.h"
#include "station2000/tests/stationtestaccess.h"

namespace {

struct Front
{
    const char *name;
    std::function<void(Cn2kWxStationData &, T_ADDRESSCLAIM_DATA *)> run;
};

// Each test runs its checks over this table, so program, verify and version query are held to the
// same rules about busy state and reports. An operation added here is covered by those tests at
// once.
const Front kFronts[] = {
    { "program",
        [](Cn2kWxStationData &s, T_ADDRESSCLAIM_DATA *n) {
            s.BootLoaderProgram("fw.qz", n, 1, false);
        } },
    { "verify",
        [](Cn2kWxStationData &s, T_ADDRESSCLAIM_DATA *n) { s.BootLoaderVerify("fw.qz", n, 1); } },
    { "versions",
        [](Cn2kWxStationData &s, T_ADDRESSCLAIM_DATA *n) {
            s.BootLoaderQueryVersion(1, n, 1, false);
        } },
};

T_ADDRESSCLAIM_DATA sensorAt(uint8_t address)
{
    T_ADDRESSCLAIM_DATA s;
    s.sourceAddress = address;
    s.manufacturerCode = 1211;
    s.industryGroup = 4;
    return s;
}

TEST(StationBootLoader, AJobWhileAnotherRunsStartsNothingAndReportsNothing)
{
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    T_ADDRESSCLAIM_DATA sensor = sensorAt(40);
    // Setting the flag by hand puts the station in the busy state without a gateway or a real job.
    access.priv().bootLoaderBusy = true;
    for (const Front &f : kFronts) {
        f.run(station, &sensor);
        EXPECT_TRUE(access.takeSignals().none()) << f.name;
        // The refused call must not clear the flag, since it belongs to the job that is still
        // running.
        EXPECT_TRUE(access.priv().bootLoaderBusy) << f.name;
    }
}

TEST(StationBootLoader, AJobThatCannotRunEndsWithTheDoneReportOnly)
{
    Cn2kWxStationData station; // no gateway connected: the job is not ready
    Cn2kWxStationDataTestAccess access(station);
    T_ADDRESSCLAIM_DATA sensor = sensorAt(40);
    for (const Front &f : kFronts) {
        // Drops events left from the previous round, so that the set read after the run belongs to
        // this operation alone.
        access.takeSignals();
        f.run(station, &sensor);
        const auto signals = access.takeSignals();
        EXPECT_TRUE(signals.test(EvBootLoaderDone)) << f.name;
        EXPECT_FALSE(signals.test(EvBootLoaderProgram)) << f.name;
        EXPECT_FALSE(signals.test(EvBootLoaderInfo)) << f.name;
        // The flag has to be free again at the end, or the next operation in the table would be
        // refused as in the test above.
        EXPECT_FALSE(access.priv().bootLoaderBusy) << f.name;
        RecordingCallback cb;
        access.serve(EvBootLoaderDone, cb);
        // The report names the sensor by its address, the 40 given to sensorAt().
        EXPECT_EQ(cb.calls(), std::vector<std::string> { "BootLoaderDone 40 0" }) << f.name;
    }
}

TEST(StationBootLoader, AStopWithoutAJobChangesNothing)
{
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    // The first stop meets an idle station, the second a busy flag with no job behind it. Neither
    // may signal.
    station.BootLoaderStop();
    access.priv().bootLoaderBusy = true; // busy, but no job object yet
    station.BootLoaderStop();
    EXPECT_TRUE(access.takeSignals().none());
}

} // namespace
