// The emulated instrument's terminal garbles what it sends whenever the computer's side has not set
// the instrument's rate: before the computer sets any rate as well, so that a computer that sets
// another rate never meets a moment where the two agree.
#include "instrumentemulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

TEST(InstrumentTerminal, APortNotYetSetUpReceivesOnlyNoise)
{
    CInstrumentEmulator::Options options;
    options.baud = 9600;
    options.registerComPort = false;
    CInstrumentEmulator emulator(options);
    std::string error;
    ASSERT_TRUE(emulator.start(&error)) << error;
    const int fd = ::open(emulator.devicePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string received;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < 200 && std::chrono::steady_clock::now() < end) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, size_t(n));
    }
    ::close(fd);
    ASSERT_GE(received.size(), 200u) << "the instrument sent nothing";
    EXPECT_EQ(received.find_first_of("$\n"), std::string::npos)
        << "a sentence came through a port whose rate nobody set";
}

} // namespace
