/*
 * Drives SerialPort through a pseudo-terminal, with the test playing the device on the master
 * side. The fixture opens the port at 115200 before each of its tests, which then move bytes, time
 * reads, or close one end while another thread is blocked in read(). The tests outside the fixture
 * open their own ports, because opening is what they check. Throughout, read() is expected to give
 * a byte count, 0 for a time-out and -1 for a closed or lost line, with the reason in errorText().
 */
#include "platform/comports.h"
#include "platform/serialport.h"

#include "registrytestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using platform::SerialPort;
using testsupport::PtyPair;
using namespace std::chrono_literals;

namespace {

// Reads from the controlling side until `count` bytes or the time-out.
std::string readMaster(int fd, size_t count, int timeoutMs = 2000)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.size() < count && std::chrono::steady_clock::now() < deadline) {
        // Waiting in 50 ms slices lets the loop recheck its deadline, so a silent line overruns it
        // by about one slice at most.
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
            char buffer[256];
            // This takes whatever is waiting, so the result can be longer than count; callers
            // comparing for equality thereby notice extra bytes too.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
        }
    }
    return text;
}

// Reads through the port until `count` bytes or the time-out.
std::string readPort(SerialPort &port, size_t count, int timeoutMs = 2000)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[64];
    while (text.size() < count && std::chrono::steady_clock::now() < deadline) {
        const int n = port.read(buffer, sizeof buffer, 100);
        // Only a negative result ends the loop early. A time-out gives 0, appends nothing and
        // tries again until the deadline.
        if (n < 0)
            break;
        text.append(reinterpret_cast<char *>(buffer), size_t(n));
    }
    return text;
}

class SerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so the tests can rely on an open port.
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(port.open(pty.slavePath(), 115200)) << port.errorText();
    }

    // Members are destroyed in reverse order: the port goes first, then the terminal it uses, and
    // the environment last.
    testsupport::TempHives hives;
    PtyPair pty;
    SerialPort port;
};

} // namespace

TEST_F(SerialPortTest, BytesTravelBothWaysUnchanged)
{
    // Every byte value, including the ones a cooked terminal would act on (CR, XON, ^C, DEL).
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // One thread writes and then reads, so the whole block has to fit in the terminal's buffer;
    // 256 bytes do.
    ASSERT_EQ(::write(pty.master(), all.data(), all.size()), ssize_t(all.size()));
    EXPECT_EQ(readPort(port, all.size()), all);

    ASSERT_TRUE(port.write(reinterpret_cast<const uint8_t *>(all.data()), int(all.size())))
        << port.errorText();
    // With output processing left on, the single LF would arrive as CR LF, making 257 bytes and
    // failing the comparison.
    EXPECT_EQ(readMaster(pty.master(), all.size()), all);
}

TEST_F(SerialPortTest, ReadTimesOutWithZero)
{
    uint8_t buffer[8];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, sizeof buffer, 50), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The floor sits 5 ms under the requested 50 ms, while the wide ceiling tolerates a busy
    // machine.
    EXPECT_GE(elapsed, 45ms);
    EXPECT_LT(elapsed, 1s);
    // A time-out is not an error, so the port must stay usable. The zero time-out that follows
    // must return without data as well.
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.read(buffer, sizeof buffer, 0), 0);
}

TEST_F(SerialPortTest, CloseFromAnotherThreadWakesABlockedReader)
{
    auto reader = std::async(std::launch::async, [this] {
        uint8_t buffer[8];
        return port.read(buffer, sizeof buffer, -1);
    });
    // Still waiting after 100 ms shows that the reader is inside read(). Without this check,
    // close() could run first and the test would cover only reading from a closed port.
    ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout) << "read did not block";
    port.close();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready) << "close did not wake the reader";
    EXPECT_EQ(reader.get(), -1);
    EXPECT_FALSE(port.isOpen());
    // The text has to tell a deliberate close from a lost device, which the next test expects to
    // be reported as "unplugged".
    EXPECT_NE(port.errorText().find("closed"), std::string::npos) << port.errorText();
}

TEST_F(SerialPortTest, FarSideClosingIsAnErrorNotAHang)
{
    auto reader = std::async(std::launch::async, [this] {
        uint8_t buffer[8];
        return port.read(buffer, sizeof buffer, -1);
    });
    ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    // Closing the only master descriptor hangs up the slave, which stands in for pulling the
    // cable.
    pty.closeMaster();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready) << "read hung after hang-up";
    EXPECT_EQ(reader.get(), -1);
    EXPECT_NE(port.errorText().find("unplugged"), std::string::npos) << port.errorText();

    const uint8_t byte = 0x55;
    EXPECT_FALSE(port.write(&byte, 1));
}

TEST_F(SerialPortTest, UseAfterCloseFailsAndReopenWorks)
{
    port.close();
    port.close(); // twice is harmless
    uint8_t buffer[4] = {};
    // A closed port must answer -1 at once, not 0, or a polling caller would take it for a quiet
    // line.
    EXPECT_EQ(port.read(buffer, sizeof buffer, 10), -1);
    EXPECT_FALSE(port.write(buffer, 1));
    // The master stayed open, so the slave path is still valid. The same object is reused, at a
    // different rate.
    ASSERT_TRUE(port.open(pty.slavePath(), 4800)) << port.errorText();
    ASSERT_EQ(::write(pty.master(), "x", 1), 1);
    EXPECT_EQ(readPort(port, 1), "x");
}

TEST_F(SerialPortTest, SecondOpenOfAnOpenPortFails)
{
    SerialPort other;
    EXPECT_FALSE(other.open(pty.slavePath(), 9600));
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(other.errorText().empty());
    // inUse() separates a busy port from other failures; FailuresSayWhy checks that those leave it
    // false.
    EXPECT_TRUE(other.inUse());
    // Once the holder lets go, the port opens and is no longer reported in use.
    port.close();
    EXPECT_TRUE(other.open(pty.slavePath(), 9600)) << other.errorText();
    EXPECT_FALSE(other.inUse());
}

TEST_F(SerialPortTest, OpensByComNumberOfARegisteredPort)
{
    // The fixture's port must let go first, since a second open of the same path is refused.
    port.close();
    const int com = platform::registerExtraPort(pty.slavePath());
    ASSERT_GE(com, 1);
    SerialPort byNumber;
    ASSERT_TRUE(byNumber.open(com, 38400)) << byNumber.errorText();
    ASSERT_EQ(::write(pty.master(), "ok", 2), 2);
    EXPECT_EQ(readPort(byNumber, 2), "ok");
}

TEST(SerialPortOpen, FailuresSayWhy)
{
    testsupport::TempHives hives;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    struct Case
    {
        std::string path;
        int baud;
        const char *mentions;
    };
    // The last two rows use a working terminal, so the baud rate is the only thing that can be
    // refused. /dev/null exists but is no terminal.
    const Case cases[] = {
        { "/nonexistent/ttyUSB9", 115200, "cannot open /nonexistent/ttyUSB9" },
        { "/dev/null", 115200, "not a serial port" },
        { pty.slavePath(), 12345, "unsupported baud rate 12345" },
        { pty.slavePath(), 0, "unsupported baud rate" },
    };
    for (const auto &c : cases) {
        // A new object for each case keeps an earlier error text from satisfying the check.
        SerialPort port;
        EXPECT_FALSE(port.open(c.path, c.baud)) << c.path;
        EXPECT_FALSE(port.isOpen());
        EXPECT_NE(port.errorText().find(c.mentions), std::string::npos) << port.errorText();
        EXPECT_FALSE(port.inUse()) << c.path;
    }
    SerialPort port;
    // Nothing was registered under 77 in these fresh hives, and the message must name the port as
    // the caller did.
    EXPECT_FALSE(port.open(77, 9600));
    EXPECT_NE(port.errorText().find("COM77"), std::string::npos) << port.errorText();
}

TEST(SerialPortOpen, EveryListedBaudRateOpens)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    for (int baud :
        { 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600 }) {
        // Declared inside the loop so that each port is released before the next open; otherwise
        // the second rate would find the terminal in use. A pseudo-terminal has no real line
        // speed, so this shows only that the rate is accepted.
        SerialPort port;
        EXPECT_TRUE(SerialPort::isSupportedBaud(baud));
        EXPECT_TRUE(port.open(pty.slavePath(), baud)) << baud << ": " << port.errorText();
    }
}
