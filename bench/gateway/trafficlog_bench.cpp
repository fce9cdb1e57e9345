// The traffic log's cost per message on the thread that handles the message: the line is made
// and the file opened, appended to and closed for every message.
#include "gateway/n2kpelorin.h"
#include "gateway/tests/fakes.h"
#include "gateway/tests/tempfolder.h"
#include "gateway/trafficlog.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using pelorin::testing::FakeHost;
using pelorin::testing::FakeLink;

constexpr int kHandle = 5;

// The text of one line of an 8-byte message, without the file.
void TrafficLogLineText(benchmark::State &state)
{
    const std::uint8_t data[8] = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    const platform::LocalTime now = platform::localNow();
    for (auto _ : state) {
        std::string line = pelorin::trafficLogLine(
            now, pelorin::TrafficDirection::Received, 130306, n2kMakeMsgId(130306, 35, 2), 8, data);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrafficLogLineText);

// One line appended to a channel's log, as the input thread does for each received message;
// argument 1 dates the file name.
void TrafficLogLineWritten(benchmark::State &state)
{
    pelorin::testing::TempFolder folder;
    auto host = std::make_shared<FakeHost>();
    Cn2kPelorin gateway(std::make_unique<FakeLink>(*host), host);
    gateway.Channel(0).handle = kHandle;
    const std::string path = (folder.path / "STELVANE_2000.LOG").string();
    if (gateway.n2kEnableLogging(kHandle, true, state.range(0) != 0, path.c_str()) != 0) {
        state.SkipWithError("the log cannot be written");
        return;
    }
    const std::uint8_t data[8] = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    const T_N2KMSG_ID id = n2kMakeMsgId(130306, 35, 2);
    for (auto _ : state)
        gateway.LogMessage(0, pelorin::TrafficDirection::Received, id, 8, 130306, data);
    if (gateway.Channel(0).logLinesLost.load() != 0)
        state.SkipWithError("lines lost");
    state.SetItemsProcessed(state.iterations());
    gateway.n2kFree();
}
BENCHMARK(TrafficLogLineWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
