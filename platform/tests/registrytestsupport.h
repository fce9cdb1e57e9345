/*
 * Gives each test throwaway files and terminals in place of the machine's own. TempHives makes a
 * folder and publishes paths inside it through environment variables, so it has to exist before
 * the code under test looks them up. FakeSysfs fills a device tree, normally the one at
 * TempHives::sysfs(), with small text files and symlinks. PtyPair is independent of both and
 * yields a path that opens like a serial device. The environment belongs to the whole process, so
 * only one TempHives should be alive at a time: the first one destroyed unsets the variables for
 * both.
 */
#pragma once

// Test helpers: private registry hives and device tree per test, fake USB serial devices, and
// pseudo-terminals standing in for serial lines.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder holding this test's hives and device tree; the environment points at them for
// the object's lifetime.
class TempHives
{
public:
    TempHives()
    {
        const char *base = std::getenv("NIMBREL_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        // mkdtemp creates only the last path component, so the root has to exist first.
        fs::create_directories(root);
        std::string pattern = (root / "hives-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX inside pattern, which therefore must be writable and
        // afterwards holds the real folder name.
        dir = mkdtemp(pattern.data()) ? fs::path(pattern) : root / "hives-fallback";
        fs::create_directories(dir / "sys" / "class" / "tty");
        // Only the paths are set here; neither hive file is created. setenv copies its arguments,
        // so the temporary strings may go.
        setenv("NIMBREL_USER_HIVE", userHive().c_str(), 1);
        setenv("NIMBREL_MACHINE_HIVE", machineHive().c_str(), 1);
        setenv("NIMBREL_SYSFS_ROOT", sysfs().c_str(), 1);
    }
    ~TempHives()
    {
        unsetenv("NIMBREL_USER_HIVE");
        unsetenv("NIMBREL_MACHINE_HIVE");
        unsetenv("NIMBREL_SYSFS_ROOT");
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    TempHives(const TempHives &) = delete;
    TempHives &operator=(const TempHives &) = delete;

    std::string userHive() const { return (dir / "user.db").string(); }
    std::string machineHive() const { return (dir / "machine.db").string(); }
    fs::path sysfs() const { return dir / "sys"; }

    fs::path dir;
};

inline void writeFile(const fs::path &path, const std::string &text)
{
    // Missing parent folders are made here, so callers can write attributes in any order. An
    // existing file is replaced.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Builds the parts of a Linux device tree that the COM port scan reads.
class FakeSysfs
{
public:
    explicit FakeSysfs(fs::path root)
        : m_root(std::move(root))
    {
    }

    // ttyS<k>; type 0 is how the kernel shows a UART that is not there.
    void addUart(int index, int type = 4)
    {
        const std::string name = "ttyS" + std::to_string(index);
        const fs::path device = m_root / "devices" / "platform" / "serial8250";
        fs::create_directories(device);
        const fs::path cls = m_root / "class" / "tty" / name;
        fs::create_directories(cls);
        writeFile(cls / "type", std::to_string(type) + "\n");
        fs::create_directory_symlink(device, cls / "device");
    }

    void addUsbSerial(const std::string &tty, uint16_t vendor, uint16_t product,
        const std::string &serial, const std::string &productString, const std::string &busPort,
        int usbInterface = 0, const std::string &driver = "ftdi_sio")
    {
        // The longest four-digit text, such as "0403\n" for 0x0403, takes six bytes with its
        // terminator.
        char hex[8];
        const fs::path usb = m_root / "devices" / "pci0000:00" / "usb1" / busPort;
        std::snprintf(hex, sizeof hex, "%04x\n", vendor);
        writeFile(usb / "idVendor", hex);
        std::snprintf(hex, sizeof hex, "%04x\n", product);
        writeFile(usb / "idProduct", hex);
        if (!serial.empty())
            writeFile(usb / "serial", serial + "\n");
        writeFile(usb / "product", productString + "\n");
        // With busPort "1-2" and interface 1 the folder is 1-2/1-2:1.1. Calls that share a busPort
        // but differ in usbInterface describe one adapter with several ports.
        const fs::path iface = usb / (busPort + ":1." + std::to_string(usbInterface));
        std::snprintf(hex, sizeof hex, "%02x\n", usbInterface);
        writeFile(iface / "bInterfaceNumber", hex);
        const fs::path port = iface / tty;
        fs::create_directories(port);
        const fs::path drivers = m_root / "bus" / "usb-serial" / "drivers" / driver;
        fs::create_directories(drivers);
        // unplug() leaves this folder in place, so plugging the same tty in again finds the link
        // already there, and creating it twice would throw.
        if (!fs::exists(port / "driver"))
            fs::create_directory_symlink(drivers, port / "driver");
        const fs::path cls = m_root / "class" / "tty" / tty;
        fs::create_directories(cls);
        // This link is made unconditionally, so a tty must be unplugged before it is added again.
        fs::create_directory_symlink(port, cls / "device");
    }

    // A terminal without a device behind it, as consoles are.
    void addVirtualTerminal(const std::string &tty)
    {
        fs::create_directories(m_root / "class" / "tty" / tty);
    }

    // remove_all deletes the "device" symlink without following it, so the folders under devices/
    // survive.
    void unplug(const std::string &tty) { fs::remove_all(m_root / "class" / "tty" / tty); }

    void setModuleVersion(const std::string &driver, const std::string &version)
    {
        writeFile(m_root / "module" / driver / "version", version + "\n");
    }

private:
    fs::path m_root;
};

// The controlling side of a pseudo-terminal; the serial port under test opens slavePath().
class PtyPair
{
public:
    PtyPair()
    {
        // O_CLOEXEC keeps child processes from inheriting the master; a stray copy would hold the
        // line up after closeMaster().
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can be opened only after grantpt and unlockpt. If a step fails, m_slave stays
        // empty and ok() is false.
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = ptsname(m_master);
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return m_master >= 0 && !m_slave.empty(); }
    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slave; }
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        // The reset makes a second call, including the one from the destructor, do nothing.
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

} // namespace testsupport
