/*
 * Builds the table of COM port numbers by joining the serial devices that sysfs lists now with the
 * numbers kept in the registry. A UART's number follows from its index, other devices get the
 * lowest free number and keep it under an instance name, and extra ports are registered by path
 * under keys of their own. comPortTable does the joining, and the three lookups at the end each
 * run it anew, so every query rescans. Functions that change the registry open a transaction, read
 * the maps inside it and commit last.
 */
#include "platform/comports.h"

#include "platform/comports_p.h"
#include "platform/debugoutput.h"
#include "platform/registry.h"
#include "platform/registry_p.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <time.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Has one subkey per instance name, whereas the extra ports have one subkey per number, such as
// COM5.
constexpr const char *UsbMapKey = "SYSTEM\\Nimbrel\\ComPorts\\Usb";
constexpr const char *ExtraPortsKey = "SYSTEM\\Nimbrel\\ComPorts\\Extra";
constexpr const char *UsbFlagsKey = "SYSTEM\\CurrentControlSet\\Control\\UsbFlags";
constexpr const char *FtdiDriver = "ftdi_sio";
constexpr uint16_t FtdiVendor = 0x0403;

struct SerialDevice
{
    std::string tty;
    std::string devicePath;
    // Stays -1 for anything but a numbered ttyS device; those devices get their number from the
    // map instead.
    int uartIndex = -1; // k of ttyS<k>
    std::optional<UsbIdentity> usb;
    int usbInterface = 0;
    std::string driver;
};

// Despite the name, this also holds devices without USB, under instance names that start with TTY_
// and with an empty identity.
struct UsbMapEntry
{
    std::string instance;
    int comNumber = 0;
    UsbIdentity identity;
    std::string driver;
    // Set when a device found in the current scan matches; USB entries left false are listed as
    // absent.
    bool seen = false;
};

struct ExtraEntry
{
    int comNumber = 0;
    std::string devicePath;
    std::string deviceStamp; // empty for links, other devices and entries from before stamps
    std::optional<UsbIdentity> usb;
    // A USB device's port that was unplugged keeps its entry, and so its number for the device's
    // return, as a USB device's own port does.
    bool unplugged = false;
};

fs::path sysfsRoot()
{
    // An environment variable can point the scan at another tree; an empty value counts as unset.
    const char *root = std::getenv("NIMBREL_SYSFS_ROOT");
    return root && *root ? fs::path(root) : fs::path("/sys");
}

// A missing or unreadable file gives an empty string, which parseNumber turns into nullopt, so
// callers can probe for attributes without checking first.
std::string readAttribute(const fs::path &file)
{
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<unsigned long> parseNumber(const std::string &text, int base)
{
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    // The whole text must be a number: "12" passes, "12a" does not.
    if (*end)
        return std::nullopt;
    return value;
}

// Texts from devices become key names: no separators, no control characters, bounded length.
std::string keyNameSafe(std::string_view text)
{
    std::string safe;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken for
    // control characters. Each replaced byte becomes one underscore, so the length stays the same.
    for (char c : text.substr(0, 64))
        safe += (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '_' : c;
    return safe;
}

// Compares path text only, so both paths must be canonical already. The root itself gives "." and
// counts as inside; its parent gives ".." and ends the walk in scanSerialDevices.
bool insideRoot(const fs::path &path, const fs::path &root)
{
    const auto rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

std::vector<SerialDevice> scanSerialDevices()
{
    std::vector<SerialDevice> devices;
    const fs::path root = sysfsRoot();
    std::error_code ec;
    // Device links resolve to real paths, so the root has to be resolved too before insideRoot can
    // compare them.
    const fs::path canonicalRoot = fs::canonical(root, ec);
    if (ec)
        return devices;
    for (const auto &entry : fs::directory_iterator(root / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        const fs::path deviceLink = entry.path() / "device";
        std::error_code linkError;
        // Terminals without a device behind them (consoles, pseudo-terminals) are no ports.
        if (!fs::exists(deviceLink, linkError))
            continue;
        SerialDevice device;
        device.tty = name;
        device.devicePath = "/dev/" + name;
        // Tests the prefix only. A name like ttySAC0 passes here but has no plain number after
        // ttyS, so it keeps index -1 and is mapped by name.
        if (name.rfind("ttyS", 0) == 0) {
            const auto index = parseNumber(name.substr(4), 10);
            if (index) {
                // The kernel keeps ttyS entries for absent UARTs, with type 0.
                const auto type = parseNumber(readAttribute(entry.path() / "type"), 10);
                if (!type || *type == 0)
                    continue;
                device.uartIndex = int(*index);
            }
        }
        const fs::path driverLink = deviceLink / "driver";
        // The driver's name is the last component of the directory the link resolves to.
        if (fs::exists(driverLink, linkError))
            device.driver = fs::canonical(driverLink, linkError).filename().string();

        fs::path path = fs::canonical(deviceLink, linkError);
        // Walks from the device up towards the sysfs root. The interface number lies in a
        // directory below the one holding the vendor and product ids, so it is picked up on the
        // way. Stopping at the first directory with both ids keeps a hub further up from being
        // taken for the device. A device without USB runs out of the root with no identity set.
        for (; !linkError && insideRoot(path, canonicalRoot); path = path.parent_path()) {
            if (const auto iface = parseNumber(readAttribute(path / "bInterfaceNumber"), 16))
                device.usbInterface = int(*iface);
            const auto vendor = parseNumber(readAttribute(path / "idVendor"), 16);
            const auto product = parseNumber(readAttribute(path / "idProduct"), 16);
            if (vendor && product) {
                device.usb = UsbIdentity { uint16_t(*vendor), uint16_t(*product),
                    readAttribute(path / "serial"), readAttribute(path / "product") };
                break;
            }
        }
        devices.push_back(std::move(device));
    }
    std::sort(devices.begin(), devices.end(), [](const SerialDevice &a, const SerialDevice &b) {
        // Shorter names come first, so ttyUSB2 precedes ttyUSB10. Directory order is unspecified,
        // and new numbers as well as the suffixes for identical units are handed out in this
        // order, so it has to be fixed.
        return std::pair(a.tty.size(), a.tty) < std::pair(b.tty.size(), b.tty);
    });
    return devices;
}

// Reads the vendor and product pairs whose serial numbers must not be used. A value named
// IgnoreHWSerNum04036001 with a nonzero byte yields the pair 0x0403, 0x6001.
std::set<std::pair<uint16_t, uint16_t>> serialNumbersIgnored()
{
    std::set<std::pair<uint16_t, uint16_t>> ignored;
    RegistryKey key;
    if (RegistryKey::open(RegistryHive::LocalMachine, UsbFlagsKey, RegistryAccess::Read, key)
        != RegistryStatus::Ok)
        return ignored;
    static constexpr std::string_view Prefix = "IgnoreHWSerNum";
    std::string name;
    RegistryValue value;
    for (uint32_t i = 0; key.enumValue(i, name, &value) == RegistryStatus::Ok; ++i) {
        // The length test comes first, so the substrings taken here and below always lie within
        // the name.
        if (name.size() != Prefix.size() + 8 || !namesEqual(name.substr(0, Prefix.size()), Prefix))
            continue;
        const auto vendor = parseNumber(name.substr(Prefix.size(), 4), 16);
        const auto product = parseNumber(name.substr(Prefix.size() + 4, 4), 16);
        // One nonzero byte switches the entry on, whatever the value's type; empty data counts as
        // off.
        const bool on
            = std::any_of(value.data.begin(), value.data.end(), [](uint8_t b) { return b; });
        if (vendor && product && on)
            ignored.emplace(uint16_t(*vendor), uint16_t(*product));
    }
    return ignored;
}

// Builds the key name a device is remembered by. Ids 0x0403 and 0x6001 with serial AB12 on
// interface 1 give VID_0403+PID_6001+AB12B; with the serial missing or ignored, the same device
// gives VID_0403+PID_6001&MI_01. Interface 0 without a serial has no suffix. A change to this
// format would make stored entries unfindable, and their devices would get new numbers.
std::string instanceName(const UsbIdentity &usb, int usbInterface, bool ignoreSerial)
{
    char ids[32];
    std::snprintf(ids, sizeof ids, "VID_%04X+PID_%04X", usb.vendorId, usb.productId);
    std::string name = ids;
    if (!ignoreSerial && !usb.serialNumber.empty()) {
        // Ports of a multi-port chip are told apart by a letter after the serial number.
        name += "+" + keyNameSafe(usb.serialNumber) + char('A' + std::clamp(usbInterface, 0, 25));
    } else if (usbInterface > 0) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "&MI_%02d", usbInterface & 0xff);
        name += suffix;
    }
    return name;
}

std::string textValue(const RegistryKey &key, std::string_view name)
{
    RegistryValue value;
    return key.queryValue(name, value) == RegistryStatus::Ok ? value.toText().value_or("") : "";
}

// A missing value and one that is no number both give 0, which the map readers below reject as a
// port number.
uint32_t numberValue(const RegistryKey &key, std::string_view name)
{
    RegistryValue value;
    return key.queryValue(name, value) == RegistryStatus::Ok ? value.toNumber().value_or(0) : 0;
}

std::optional<UsbIdentity> identityFrom(const RegistryKey &key)
{
    RegistryValue vendor;
    // The presence of VendorId alone decides whether a key has a USB identity; the other values
    // fall back to 0 or empty.
    if (key.queryValue("VendorId", vendor) != RegistryStatus::Ok)
        return std::nullopt;
    return UsbIdentity { uint16_t(vendor.toNumber().value_or(0)),
        uint16_t(numberValue(key, "ProductId")), textValue(key, "SerialNumber"),
        textValue(key, "ProductString") };
}

void writeIdentity(RegistryKey &key, const UsbIdentity &usb)
{
    key.setValue("VendorId", RegistryValue::number(usb.vendorId));
    key.setValue("ProductId", RegistryValue::number(usb.productId));
    key.setValue("SerialNumber", RegistryValue::text(usb.serialNumber));
    key.setValue("ProductString", RegistryValue::text(usb.productString));
}

std::vector<UsbMapEntry> readUsbMap()
{
    std::vector<UsbMapEntry> map;
    RegistryKey root;
    if (RegistryKey::open(RegistryHive::LocalMachine, UsbMapKey, RegistryAccess::Read, root)
        != RegistryStatus::Ok)
        return map;
    std::string name;
    for (uint32_t i = 0; root.enumSubKey(i, name) == RegistryStatus::Ok; ++i) {
        RegistryKey key;
        if (root.openSubKey(name, RegistryAccess::Read, key) != RegistryStatus::Ok)
            continue;
        UsbMapEntry entry;
        entry.instance = name;
        entry.comNumber = int(numberValue(key, "PortNumber"));
        entry.identity = identityFrom(key).value_or(UsbIdentity {});
        entry.driver = textValue(key, "Driver");
        // An entry without a usable number is dropped, so its device is treated as new and gets a
        // number again.
        if (entry.comNumber > 0)
            map.push_back(std::move(entry));
    }
    return map;
}

std::vector<ExtraEntry> readExtras()
{
    std::vector<ExtraEntry> extras;
    RegistryKey root;
    if (RegistryKey::open(RegistryHive::LocalMachine, ExtraPortsKey, RegistryAccess::Read, root)
        != RegistryStatus::Ok)
        return extras;
    std::string name;
    for (uint32_t i = 0; root.enumSubKey(i, name) == RegistryStatus::Ok; ++i) {
        RegistryKey key;
        if (root.openSubKey(name, RegistryAccess::Read, key) != RegistryStatus::Ok)
            continue;
        ExtraEntry entry;
        entry.comNumber = int(numberValue(key, "PortNumber"));
        entry.devicePath = textValue(key, "DevicePath");
        entry.deviceStamp = textValue(key, "DeviceStamp");
        entry.usb = identityFrom(key);
        entry.unplugged = numberValue(key, "Unplugged") != 0;
        // Both the number and the path are required, since an extra port is found by its path.
        if (entry.comNumber > 0 && !entry.devicePath.empty())
            extras.push_back(std::move(entry));
    }
    return extras;
}

// A pseudo-terminal's path names the next terminal that gets its number once it closes, and so
// do its inode and device numbers; the node's change time is set when the terminal is made and
// tells the instances apart.
std::string stampOf(const struct stat &node)
{
    char stamp[64];
    // Nanoseconds are padded to nine digits: 5 s and 42 ns read 5.000000042, followed by a space
    // and the device number.
    std::snprintf(stamp, sizeof stamp, "%lld.%09ld %llu",
        static_cast<long long>(node.st_ctim.tv_sec), static_cast<long>(node.st_ctim.tv_nsec),
        static_cast<unsigned long long>(node.st_rdev));
    return stamp;
}

// Unix 98 pseudo-terminal slaves (/dev/pts/N) have majors 136 to 143.
bool isPseudoTerminal(const struct stat &node)
{
    return S_ISCHR(node.st_mode) && major(node.st_rdev) >= 136 && major(node.st_rdev) <= 143;
}

// Empty when the path names nothing.
std::string deviceStamp(const std::string &devicePath)
{
    struct stat node = {};
    return ::stat(devicePath.c_str(), &node) == 0 ? stampOf(node) : std::string();
}

// Node times come from the kernel's coarse clock, so a terminal made within the same tick after
// this one closed would carry the same stamp. Letting that tick pass before the registration is
// kept makes the stamp unique. Bounded, so that a clock set back cannot hold the caller.
void letTickPass(const timespec &changed)
{
    // Equal times count as not after, because a node made in that same tick would still get the
    // same time.
    const auto notAfter = [&](const timespec &now) {
        return now.tv_sec < changed.tv_sec
            || (now.tv_sec == changed.tv_sec && now.tv_nsec <= changed.tv_nsec);
    };
    timespec now = {};
    // Waits at most 100 pauses of 1 ms each, and stops early if the clock cannot be read.
    for (int i = 0; i < 100 && clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && notAfter(now);
         ++i) {
        const timespec pause = { 0, 1'000'000 };
        nanosleep(&pause, nullptr);
    }
}

// A stamped registration counts while its path names the terminal that was registered.
bool stillThere(const ExtraEntry &extra)
{
    // Checked before the path, because the node may still exist after the port was marked as
    // unplugged.
    if (extra.unplugged)
        return false;
    // A new terminal under the old path has another stamp and a vanished one has an empty stamp,
    // so neither matches.
    if (!extra.deviceStamp.empty())
        return deviceStamp(extra.devicePath) == extra.deviceStamp;
    std::error_code ec;
    // Follows links, so a link whose target has gone counts as not there.
    return fs::exists(extra.devicePath, ec);
}

std::string extraKeyName(int comNumber)
{
    return std::string(ExtraPortsKey) + "\\COM" + std::to_string(comNumber);
}

std::string canonicalDevicePath(const std::string &path)
{
    std::error_code ec;
    // Resolves the part of the path that exists and keeps the rest, so a link equals its target
    // and a path that has vanished can still be compared. On failure the text is used unchanged.
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

// Numbers start at 1 and gaps are filled first: with 1, 2 and 4 in use the result is 3.
int lowestFree(const std::set<int> &used)
{
    int n = 1;
    while (used.count(n))
        ++n;
    return n;
}

// Counts absent devices and unplugged extra ports as well; leaving them out would hand their
// reserved numbers to someone else. A UART contributes its index plus one, so ttyS0 holds 1.
std::set<int> numbersInUse(const std::vector<SerialDevice> &devices,
    const std::vector<UsbMapEntry> &usbMap, const std::vector<ExtraEntry> &extras)
{
    std::set<int> used;
    for (const auto &d : devices)
        if (d.uartIndex >= 0)
            used.insert(d.uartIndex + 1);
    for (const auto &e : usbMap)
        used.insert(e.comNumber);
    for (const auto &e : extras)
        used.insert(e.comNumber);
    return used;
}

} // namespace

// Prefers the version published by the driver's module and falls back to the kernel release, for
// example when the module states none.
std::string driverVersion(const std::string &driver)
{
    if (!driver.empty()) {
        const std::string version = readAttribute(sysfsRoot() / "module" / driver / "version");
        if (!version.empty())
            return version;
    }
    utsname name {};
    return uname(&name) == 0 ? std::string(name.release) : std::string();
}

// Fills the table in three passes: devices present now, remembered USB devices that are away, then
// extra ports. A call may write to the registry, since a device seen for the first time is given
// its number here.
std::vector<ComPortEntry> comPortTable()
{
    const auto devices = scanSerialDevices();
    RegistryTransaction transaction(RegistryHive::LocalMachine);
    if (!transaction.isActive())
        debugOutput("ComPorts: the machine hive cannot be changed now; new USB ports get no "
                    "lasting number\n");
    const auto ignored = serialNumbersIgnored();
    auto usbMap = readUsbMap();
    const auto extras = readExtras();
    std::set<int> used = numbersInUse(devices, usbMap, extras);

    std::vector<ComPortEntry> table;
    std::set<std::string> claimed;
    for (const auto &device : devices) {
        ComPortEntry entry;
        entry.devicePath = device.devicePath;
        entry.present = true;
        entry.driver = device.driver;
        // A UART's number is fixed by its index, so nothing is looked up or stored for it.
        if (device.uartIndex >= 0) {
            entry.comNumber = device.uartIndex + 1;
            table.push_back(std::move(entry));
            continue;
        }
        std::string instance = device.usb
            ? instanceName(*device.usb, device.usbInterface,
                ignored.count({ device.usb->vendorId, device.usb->productId }) > 0)
            : "TTY_" + keyNameSafe(device.tty);
        // Two units of one product plugged in at once while their serial numbers are ignored:
        // the second one needs a number of its own.
        const std::string base = instance;
        // The first unit keeps the plain name and later ones get &2, &3 and so on. These names
        // follow the sorted tty order, so they belong to the position and not to a particular
        // unit.
        for (int n = 2; claimed.count(instance); ++n)
            instance = base + "&" + std::to_string(n);
        claimed.insert(instance);

        auto known = std::find_if(usbMap.begin(), usbMap.end(),
            [&](const UsbMapEntry &e) { return namesEqual(e.instance, instance); });
        const UsbIdentity identity = device.usb.value_or(UsbIdentity {});
        // Limits writing to new or altered devices, so repeated queries leave the registry alone.
        // Vendor and product need no comparison, as they are part of the instance name.
        const bool changed = known == usbMap.end()
            || known->identity.productString != identity.productString
            || known->identity.serialNumber != identity.serialNumber
            || known->driver != device.driver;
        if (known == usbMap.end()) {
            UsbMapEntry added;
            added.instance = instance;
            // Marking the number as used straight away keeps the next new device in this loop from
            // getting the same one.
            added.comNumber = lowestFree(used);
            used.insert(added.comNumber);
            usbMap.push_back(std::move(added));
            // Appending may move the vector's storage, so the iterator is taken again.
            known = usbMap.end() - 1;
        }
        known->identity = identity;
        known->driver = device.driver;
        known->seen = true;
        // Without an active transaction the number chosen above holds for this table only.
        if (changed && transaction.isActive()) {
            RegistryKey key;
            if (RegistryKey::create(
                    RegistryHive::LocalMachine, std::string(UsbMapKey) + "\\" + instance, key)
                == RegistryStatus::Ok) {
                key.setValue("PortNumber", RegistryValue::number(uint32_t(known->comNumber)));
                writeIdentity(key, identity);
                key.setValue("Driver", RegistryValue::text(device.driver));
            }
        }
        entry.comNumber = known->comNumber;
        entry.usb = device.usb;
        if (device.usb)
            entry.instanceName = instance;
        table.push_back(std::move(entry));
    }
    for (const auto &known : usbMap) {
        // Absent devices without USB, whose names start with TTY_, are not listed, yet their
        // numbers stay reserved through numbersInUse.
        if (known.seen || known.instance.rfind("VID_", 0) != 0)
            continue;
        ComPortEntry entry;
        entry.comNumber = known.comNumber;
        entry.present = false;
        entry.usb = known.identity;
        entry.instanceName = known.instance;
        entry.driver = known.driver;
        table.push_back(std::move(entry));
    }
    for (const auto &extra : extras) {
        // A USB device's port that is away only keeps its number for the device's return.
        if (extra.usb && !stillThere(extra))
            continue;
        ComPortEntry entry;
        entry.comNumber = extra.comNumber;
        entry.devicePath = extra.devicePath;
        // An extra port without a USB identity is listed even when it has gone, with present
        // false, until the next registerExtraPort drops it.
        entry.present = stillThere(extra);
        entry.usb = extra.usb;
        if (extra.usb) {
            // No interface is stored for extra ports, so 0 is used, as in registerExtraPort, and
            // the names agree.
            entry.instanceName = instanceName(
                *extra.usb, 0, ignored.count({ extra.usb->vendorId, extra.usb->productId }) > 0);
            // Derived from the vendor id alone; other vendors leave the driver empty.
            entry.driver = extra.usb->vendorId == FtdiVendor ? FtdiDriver : "";
        }
        table.push_back(std::move(entry));
    }
    if (transaction.isActive())
        transaction.commit();
    // Entries with equal numbers keep the order of the passes, so a scanned device comes before an
    // extra port. The lookups below rely on this order.
    std::stable_sort(table.begin(), table.end(),
        [](const ComPortEntry &a, const ComPortEntry &b) { return a.comNumber < b.comNumber; });
    return table;
}

// Gives a device path a lasting number and returns it, or -1 if the path names nothing or the
// registry cannot be changed. Registering the same path again while its port is still there
// returns the same number.
int registerExtraPort(const std::string &devicePath, const std::optional<UsbIdentity> &usb)
{
    // One call follows links and the other does not: node describes the device itself, while name
    // shows whether the path is a link.
    struct stat node = {}, name = {};
    if (devicePath.empty() || ::stat(devicePath.c_str(), &node) != 0
        || ::lstat(devicePath.c_str(), &name) != 0) {
        debugOutputF("ComPorts: cannot register %s: no such device\n", devicePath.c_str());
        return -1;
    }
    // Only a terminal named by its own number is stamped. A link is its owner's name for the
    // device: pointed at a new terminal when the device comes back, removed when it goes.
    std::string stamp;
    if (!S_ISLNK(name.st_mode) && isPseudoTerminal(node)) {
        stamp = stampOf(node);
        letTickPass(node.st_ctim);
    }
    const auto devices = scanSerialDevices();
    RegistryTransaction transaction(RegistryHive::LocalMachine);
    if (!transaction.isActive())
        return -1;
    auto extras = readExtras();
    // Clears registrations without USB whose device has gone, in the registry and in the list
    // alike, so that their numbers are free for lowestFree below. USB entries stay, because their
    // number waits for the device.
    std::erase_if(extras, [](const ExtraEntry &e) {
        if (e.usb || stillThere(e))
            return false;
        RegistryKey::remove(RegistryHive::LocalMachine, extraKeyName(e.comNumber), true);
        return true;
    });
    const std::string wanted = canonicalDevicePath(devicePath);
    // Paths are compared in canonical form, so registering a link and later its target finds one
    // and the same entry.
    auto same = std::find_if(extras.begin(), extras.end(),
        [&](const ExtraEntry &e) { return canonicalDevicePath(e.devicePath) == wanted; });
    if (usb) {
        // A USB device plugged in again takes the number it had, wherever its port appears; a
        // unit of the same identity that is still plugged in keeps its own.
        const auto ignored = serialNumbersIgnored();
        const auto nameOf = [&](const UsbIdentity &identity) {
            return instanceName(
                identity, 0, ignored.count({ identity.vendorId, identity.productId }) > 0);
        };
        const std::string instance = nameOf(*usb);
        // Only entries whose port is away qualify. Such a match takes precedence over one found by
        // path.
        const auto before = std::find_if(extras.begin(), extras.end(), [&](const ExtraEntry &e) {
            return e.usb && !stillThere(e) && namesEqual(nameOf(*e.usb), instance);
        });
        if (before != extras.end())
            same = before;
    }
    int comNumber = 0;
    if (same != extras.end()) {
        comNumber = same->comNumber;
        // The old identity goes entirely; the new one (if any) is written below.
        RegistryKey::remove(RegistryHive::LocalMachine, extraKeyName(comNumber), true);
    } else {
        // The map is read here, inside the transaction, so numbers of remembered USB devices are
        // avoided as well.
        comNumber = lowestFree(numbersInUse(devices, readUsbMap(), extras));
    }
    // The key starts empty, so an Unplugged mark or a stamp from an earlier registration does not
    // carry over.
    RegistryKey key;
    if (RegistryKey::create(RegistryHive::LocalMachine, extraKeyName(comNumber), key)
            != RegistryStatus::Ok
        || key.setValue("PortNumber", RegistryValue::number(uint32_t(comNumber)))
            != RegistryStatus::Ok
        || key.setValue("DevicePath", RegistryValue::text(devicePath)) != RegistryStatus::Ok
        || (!stamp.empty()
            && key.setValue("DeviceStamp", RegistryValue::text(stamp)) != RegistryStatus::Ok))
        return -1;
    // Writing the identity is what makes readExtras treat this as a USB port from now on.
    if (usb)
        writeIdentity(key, *usb);
    // The number is reported only once the commit has succeeded.
    return transaction.commit() == RegistryStatus::Ok ? comNumber : -1;
}

// Ends the registration of a path. A USB port is only marked as unplugged and keeps its number,
// while any other port loses its key and so frees the number.
bool removeExtraPort(const std::string &devicePath)
{
    RegistryTransaction transaction(RegistryHive::LocalMachine);
    if (!transaction.isActive())
        return false;
    const std::string wanted = canonicalDevicePath(devicePath);
    bool removed = false;
    // The loop runs over a list read beforehand, so removing keys does not disturb the
    // enumeration.
    for (const auto &extra : readExtras()) {
        if (extra.devicePath != devicePath && canonicalDevicePath(extra.devicePath) != wanted)
            continue;
        if (extra.usb) {
            RegistryKey key;
            // A port already marked does not count as removed, so a second call for it returns
            // false.
            if (extra.unplugged
                || RegistryKey::open(RegistryHive::LocalMachine, extraKeyName(extra.comNumber),
                       RegistryAccess::Write, key)
                    != RegistryStatus::Ok)
                continue;
            removed |= key.setValue("Unplugged", RegistryValue::number(1)) == RegistryStatus::Ok;
        } else {
            removed |= RegistryKey::remove(
                           RegistryHive::LocalMachine, extraKeyName(extra.comNumber), true)
                == RegistryStatus::Ok;
        }
    }
    // If nothing matched there is nothing to commit, and the result is false.
    return removed && transaction.commit() == RegistryStatus::Ok;
}

std::optional<std::string> devicePathForComPort(int comNumber)
{
    if (comNumber < 1)
        return std::nullopt;
    // Several entries can carry the same number; the first one present wins, in the order the
    // table was sorted.
    for (const auto &entry : comPortTable())
        if (entry.present && entry.comNumber == comNumber)
            return entry.devicePath;
    return std::nullopt;
}

std::optional<int> comPortForDevicePath(const std::string &devicePath)
{
    // Canonical form lets a caller pass a link and still find the port listed under its real path,
    // or the reverse.
    const std::string wanted = canonicalDevicePath(devicePath);
    for (const auto &entry : comPortTable())
        if (entry.present && canonicalDevicePath(entry.devicePath) == wanted)
            return entry.comNumber;
    return std::nullopt;
}

std::vector<int> presentComPorts()
{
    std::vector<int> numbers;
    // Comparing with the last number is enough to skip duplicates, because the table is sorted by
    // number.
    for (const auto &entry : comPortTable())
        if (entry.present && (numbers.empty() || numbers.back() != entry.comNumber))
            numbers.push_back(entry.comNumber);
    return numbers;
}

} // namespace platform
