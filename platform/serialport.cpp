/*
 * Drives a terminal device with non-blocking calls and does all its waiting in poll(), next to a
 * wake pipe. open() sets the line up on a local descriptor and publishes it under m_mutex only
 * once everything has succeeded. read() and write() run between enter() and leave(), which count
 * the calls in progress in m_busy. close() refuses new calls, wakes the waiting ones through the
 * pipe and closes the descriptors when the count is back to zero, so no call is left using a
 * descriptor number that has been reused.
 */
#include "platform/serialport.h"

#include "platform/comports.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

struct BaudRate
{
    int baud;
    speed_t speed;
};

// termios takes speed constants rather than plain numbers, so a rate missing here is refused by
// isSupportedBaud() and open() alike.
constexpr std::array<BaudRate, 11> BaudRates { {
    { 1200, B1200 },
    { 2400, B2400 },
    { 4800, B4800 },
    { 9600, B9600 },
    { 19200, B19200 },
    { 38400, B38400 },
    { 57600, B57600 },
    { 115200, B115200 },
    { 230400, B230400 },
    { 460800, B460800 },
    { 921600, B921600 },
} };

constexpr const char *Unplugged = "the device was unplugged or its other side closed";
constexpr const char *Closed = "the port was closed";

std::string systemError(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Milliseconds left of a deadline; -1 for none.
int remainingMs(std::chrono::steady_clock::time_point deadline, bool forever)
{
    if (forever)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at zero because poll() takes a negative time-out as no limit, so a deadline already
    // passed would otherwise wait forever.
    return int(std::max<int64_t>(0, left.count()));
}

} // namespace

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::isSupportedBaud(int baud)
{
    for (const auto &rate : BaudRates)
        if (rate.baud == baud)
            return true;
    return false;
}

bool SerialPort::open(int comNumber, int baud)
{
    const auto path = devicePathForComPort(comNumber);
    if (!path) {
        // The port held before is given up here too, so a failed open leaves nothing open in
        // either overload.
        close();
        setOpenError("COM" + std::to_string(comNumber) + " does not exist", false);
        return false;
    }
    return open(*path, baud);
}

bool SerialPort::open(const std::string &devicePath, int baud)
{
    close();
    {
        std::lock_guard lock(m_mutex);
        // Only setOpenError() sets this flag again; failures reported through setError() below
        // therefore leave it false.
        m_inUse = false;
    }
    const BaudRate *rate = nullptr;
    for (const auto &r : BaudRates)
        if (r.baud == baud)
            rate = &r;
    if (!rate) {
        setError("unsupported baud rate " + std::to_string(baud));
        return false;
    }
    // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK keeps
    // open() from waiting for a carrier and makes later calls return EAGAIN instead of blocking
    // beyond the reach of the wake pipe.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A terminal in exclusive mode refuses other users' opens with EBUSY.
        const int error = errno;
        setOpenError(systemError(("cannot open " + devicePath).c_str(), error), error == EBUSY);
        return false;
    }
    termios tio {};
    // Doubles as the test that the path is a terminal at all; the settings read here are the base
    // for the changes below.
    if (tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        setError(systemError((devicePath + " is not a serial port").c_str(), error));
        return false;
    }
    // Held exclusively, as a serial port is: a second open fails. The terminal's own exclusive
    // mode does not bind the superuser; the file lock does.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        setOpenError(systemError((devicePath + " is in use").c_str(), error), error == EWOULDBLOCK);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines, so a device that raises no carrier still works; CREAD
    // enables the receiver.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, rate->speed);
    cfsetospeed(&tio, rate->speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        setError(systemError(("cannot set up " + devicePath).c_str(), error));
        return false;
    }
    // Drops bytes queued before the new settings took effect, which may have been received at
    // another speed.
    tcflush(fd, TCIOFLUSH);
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(fd);
        setError(systemError("cannot create a wake pipe", error));
        return false;
    }
    // The fields change together under the lock, so enter() sees either no port or a complete one.
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_wake[0] = wake[0];
    m_wake[1] = wake[1];
    m_baud = baud;
    m_error.clear();
    return true;
}

void SerialPort::close()
{
    std::unique_lock lock(m_mutex);
    // A second closer waits for the first to finish, then finds m_fd negative and returns.
    m_idle.wait(lock, [this] { return !m_closing; });
    if (m_fd < 0)
        return;
    m_closing = true;
    const char byte = 1;
    // Nobody reads this byte: it stays in the pipe, so one write wakes a reader and a writer both,
    // even one that reaches poll() only later.
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
    // The wait releases the mutex, which leave() needs to count down.
    m_idle.wait(lock, [this] { return m_busy == 0; });
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_fd = m_wake[0] = m_wake[1] = -1;
    m_closing = false;
    m_idle.notify_all();
}

bool SerialPort::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && !m_closing;
}

std::string SerialPort::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool SerialPort::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

void SerialPort::setError(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_error = std::move(text);
}

void SerialPort::setOpenError(std::string text, bool inUse)
{
    std::lock_guard lock(m_mutex);
    m_error = std::move(text);
    m_inUse = inUse;
}

bool SerialPort::enter(int &fd, int &wake)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || m_closing) {
        // Assigned directly, as setError() would lock the mutex already held here.
        m_error = Closed;
        return false;
    }
    ++m_busy;
    fd = m_fd;
    wake = m_wake[0];
    return true;
}

// Must follow every successful enter(), on error paths too, or close() waits forever.
void SerialPort::leave()
{
    std::lock_guard lock(m_mutex);
    --m_busy;
    m_idle.notify_all();
}

int SerialPort::read(uint8_t *buffer, int maxBytes, int timeoutMs)
{
    if (!buffer || maxBytes <= 0) {
        setError("invalid read buffer");
        return -1;
    }
    int fd = -1;
    int wake = -1;
    if (!enter(fd, wake))
        return -1;
    const bool forever = timeoutMs < 0;
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    int result = 0;
    while (true) {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wake, POLLIN, 0 } };
        // Worked out afresh on each pass, so interruptions don't stretch the total time-out.
        const int ready = ::poll(fds, 2, remainingMs(deadline, forever));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            setError(systemError("waiting for data failed", errno));
            result = -1;
            break;
        }
        if (ready == 0) {
            result = 0;
            break;
        }
        // Looked at before the data, so close() wins even while bytes keep arriving.
        if (fds[1].revents) {
            setError(Closed);
            result = -1;
            break;
        }
        // Tested before the hang-up flags, so bytes received before an unplugging are still
        // delivered.
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, buffer, size_t(maxBytes));
            if (n > 0) {
                result = int(n);
                break;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // A hung-up terminal reads as end of file or EIO.
            setError(n == 0 || errno == EIO || errno == ENXIO || errno == ENODEV
                    ? std::string(Unplugged)
                    : systemError("reading failed", errno));
            result = -1;
            break;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            setError(Unplugged);
            result = -1;
            break;
        }
    }
    leave();
    return result;
}

bool SerialPort::write(const uint8_t *data, int count)
{
    if (count < 0 || (count > 0 && !data)) {
        setError("invalid write buffer");
        return false;
    }
    int fd = -1;
    int wake = -1;
    if (!enter(fd, wake))
        return false;
    // Output drains at the line rate; a far side that stops taking data must not hang us.
    const int baud = m_baud.load();
    // A byte takes ten bits on the line, with its start and stop bits, plus two seconds of slack:
    // 960 bytes at 9600 baud get 1000 + 2000 = 3000 ms. The 64-bit product keeps large counts from
    // overflowing.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(2000 + int64_t(count) * 10 * 1000 / std::max(baud, 1));
    bool ok = true;
    int done = 0;
    while (done < count) {
        // Written first and polled only when the device takes no more; a partial write just moves
        // done forward. After a failure the caller isn't told how many bytes went out.
        const ssize_t n = ::write(fd, data + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            setError(errno == EIO || errno == ENXIO || errno == ENODEV || errno == EPIPE
                    ? std::string(Unplugged)
                    : systemError("writing failed", errno));
            ok = false;
            break;
        }
        pollfd fds[2] = { { fd, POLLOUT, 0 }, { wake, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, remainingMs(deadline, false));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            setError(
                ready == 0 ? "writing timed out" : systemError("waiting to write failed", errno));
            ok = false;
            break;
        }
        if (fds[1].revents) {
            setError(Closed);
            ok = false;
            break;
        }
        // When POLLOUT is set as well, the next write() is left to report the exact error.
        if (!(fds[0].revents & POLLOUT) && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            setError(Unplugged);
            ok = false;
            break;
        }
    }
    leave();
    return ok;
}

} // namespace platform
