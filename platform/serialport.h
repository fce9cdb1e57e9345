#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// A serial port opened raw, 8 data bits, no parity, one stop bit, no flow control, and held
// exclusively (a second open of the same device fails while this one is open).
// Baud rates: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600.
//
// Built on termios and poll() rather than an event-loop port so that a plain reader thread can
// block in read() without using CPU, and close() from any other thread wakes it at once.
// Unplugging the device (or the far side of a pseudo-terminal closing) makes read() and write()
// fail with a text saying so, never hang.
//
// Thread-safe: one thread may read while another writes and a third closes.
namespace platform {

class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    bool open(int comNumber, int baud); // false + errorText() on failure
    bool open(const std::string &devicePath, int baud);
    void close(); // safe from another thread; wakes a blocked read
    bool isOpen() const;

    // >0 bytes read; 0 on time-out; -1 on error/unplugged/closed (errorText() says which).
    // timeoutMs < 0 waits forever.
    int read(uint8_t *buffer, int maxBytes, int timeoutMs);
    bool write(const uint8_t *data, int count); // writes all or fails
    std::string errorText() const;
    // Whether the last open failed because another open (another program, say) holds the device.
    bool inUse() const;

    static bool isSupportedBaud(int baud);

private:
    // Marks the port busy for one read or write; false when it is not open.
    bool enter(int &fd, int &wake);
    void leave();
    void setError(std::string text);
    void setOpenError(std::string text, bool inUse);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_fd = -1;
    int m_wake[2] = { -1, -1 };
    int m_busy = 0;
    std::atomic<int> m_baud = 0;
    bool m_closing = false;
    std::string m_error;
    bool m_inUse = false;
};

} // namespace platform
