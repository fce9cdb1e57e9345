// The COM ports of this machine and the maker's USB devices among them, found in the FTDI
// driver's device tree of the machine hive.
#include "stationif/wxinterface.h"

#include "platform/comports.h"
#include "platform/debugoutput.h"
#include "platform/registry.h"

#include "stationif/guarded_p.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

using platform::RegistryAccess;
using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryValue;

namespace {

// Shorter HardwareID texts are passed over before the comparison. The ids in HardwareKinds are 30
// characters long, so no text dropped here could have matched one.
constexpr size_t MinHardwareIdLength = 17;

struct HardwareKind
{
    const char *id;
    int flag;
};
// The ids are compared whole, ignoring case, so an id with anything appended is not recognised. A
// new kind needs its own branch in EnumerateFTDIKey, where a flag other than PortConverter and
// PortCombiner counts as a gateway.
constexpr HardwareKind HardwareKinds[] = {
    { "FTDI\\COMPORT&VID_0403&PID_7E10", CWxInterface::PortConverter },
    { "FTDI\\COMPORT&VID_0403&PID_7E18", CWxInterface::PortCombiner },
    { "FTDI\\COMPORT&VID_0403&PID_7E1A", CWxInterface::PortGateway },
};

bool containsNoCase(const std::string &text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        // The casts are needed because tolower is undefined for negative values, which bytes above
        // 127 become where char is signed.
        return std::tolower(static_cast<unsigned char>(a))
            == std::tolower(static_cast<unsigned char>(b));
    }) != text.end();
}

// The first text of a value: a text, or the first of a list of texts.
std::string firstText(const RegistryValue &value)
{
    if (auto text = value.toText())
        return *text;
    if (auto texts = value.toMultiText(); texts && !texts->empty())
        return texts->front();
    // An empty text matches no hardware id and, as a PortName, yields port 0.
    return {};
}

} // namespace

// Rebuilds m_ftdiPorts and returns the number of ports recorded. The list and the pending flags
// are cleared first, so nothing of an earlier scan remains; if the root key can't be opened, the
// list stays empty.
int CWxInterface::PortsInRegistry()
{
    return stationif_detail::guarded("CWxInterface::PortsInRegistry", 0, [&] {
        m_ftdiPortCount = 0;
        m_ftdiPorts.fill(FtdiPort {});
        m_pendingGateway = m_pendingConverter = m_pendingCombiner = false;
        RegistryKey root;
        const RegistryStatus status = RegistryKey::open(
            RegistryHive::LocalMachine, m_ftdiRootKey, RegistryAccess::Read, root);
        platform::debugOutputF("PortsInRegistry: RegOpenKeyEx = %d\n", int(status));
        if (status != RegistryStatus::Ok)
            return 0;
        platform::RegistryKeyInfo info;
        root.queryInfo(info);
        std::string name;
        for (uint32_t i = 0; i < info.subKeyCount; ++i) {
            if (root.enumSubKey(i, name) == RegistryStatus::Ok)
                EnumerateFTDIKey(root, name);
        }
        return m_ftdiPortCount;
    });
}

// Walks the tree depth first: the values of a key, then its subkeys if it had no PortName. The
// pending flags are members, not locals, so that a kind read in this key still applies to a
// PortName found further down.
void CWxInterface::EnumerateFTDIKey(const RegistryKey &parent, const std::string &name)
{
    RegistryKey key;
    const RegistryStatus status = parent.openSubKey(name, RegistryAccess::Read, key);
    if (status != RegistryStatus::Ok) {
        platform::debugOutputF("CWxInterface::EnumerateFTDIKey: Can't open subkey %s (%d)\n",
            name.c_str(), int(status));
        return;
    }
    platform::RegistryKeyInfo info;
    key.queryInfo(info);
    bool found = false;
    std::string valueName;
    RegistryValue value;
    for (uint32_t i = 0; i < info.valueCount && !found; ++i) {
        if (key.enumValue(i, valueName, &value) != RegistryStatus::Ok)
            continue;
        const std::string text = firstText(value);
        if (strcasecmp(valueName.c_str(), "FriendlyName") == 0) {
            if (containsNoCase(text, "Gateway"))
                m_pendingGateway = true;
        } else if (strcasecmp(valueName.c_str(), "HardwareID") == 0) {
            if (text.size() < MinHardwareIdLength)
                continue;
            for (const HardwareKind &kind : HardwareKinds) {
                if (strcasecmp(text.c_str(), kind.id) != 0)
                    continue;
                if (kind.flag == PortConverter) {
                    platform::debugOutput("CWxInterface::EnumerateFTDIKey: Found Converter\n");
                    m_pendingConverter = true;
                } else if (kind.flag == PortCombiner) {
                    platform::debugOutput("CWxInterface::EnumerateFTDIKey: Found Combiner\n");
                    m_pendingCombiner = true;
                } else {
                    platform::debugOutput("CWxInterface::EnumerateFTDIKey: Found Gateway\n");
                    m_pendingGateway = true;
                }
            }
        } else if (strcasecmp(valueName.c_str(), "PortName") == 0) {
            platform::debugOutputF(
                "CWxInterface::EnumerateFTDIKey: Got Port! - %s\n", text.c_str());
            found = true;
            // The number follows a prefix of three characters: "COM12" gives 12. A text of three
            // characters or fewer gives 0, which AddRegistryPort ignores.
            AddRegistryPort(text.size() > 3 ? std::atoi(text.c_str() + 3) : 0);
            // The flags belong to the port just handled; left set, they would mark the next one
            // found as well.
            m_pendingGateway = m_pendingConverter = m_pendingCombiner = false;
        }
    }
    if (found)
        return;
    std::string subName;
    for (uint32_t i = 0; i < info.subKeyCount; ++i) {
        if (key.enumSubKey(i, subName) == RegistryStatus::Ok)
            EnumerateFTDIKey(key, subName);
    }
}

// Records a port once, with a single kind from the pending flags: gateway wins over combiner,
// combiner over converter. A port of no kind is kept with flag 0, so IsPortInRegistry still finds
// it. Once the array is full, further new ports are dropped.
void CWxInterface::AddRegistryPort(int port)
{
    if (port < 1)
        return;
    const int flag = m_pendingGateway ? PortGateway
        : m_pendingCombiner           ? PortCombiner
        : m_pendingConverter          ? PortConverter
                                      : 0;
    for (int i = 0; i < m_ftdiPortCount; ++i) {
        if (m_ftdiPorts[size_t(i)].port == port) {
            // A repeated port keeps its earlier flags: seen as a converter and later as a
            // combiner, it answers true to both queries.
            m_ftdiPorts[size_t(i)].flags |= flag;
            return;
        }
    }
    if (m_ftdiPortCount < int(m_ftdiPorts.size()))
        m_ftdiPorts[size_t(m_ftdiPortCount++)] = FtdiPort { port, flag };
}

// Flag 0 matches any recorded port. The list is read on first need and then reused; while it is
// empty, each query for a port above 0 scans the registry again.
bool CWxInterface::portHasFlag(int port, int flag)
{
    if (port < 1)
        return false;
    if (m_ftdiPortCount < 1)
        PortsInRegistry();
    for (int i = 0; i < m_ftdiPortCount; ++i) {
        const FtdiPort &entry = m_ftdiPorts[size_t(i)];
        if (entry.port == port && (flag == 0 || (entry.flags & flag)))
            return true;
    }
    return false;
}

bool CWxInterface::IsPortInRegistry(int port)
{
    return portHasFlag(port, 0);
}

bool CWxInterface::IsCombinerPort(int port)
{
    return portHasFlag(port, PortCombiner);
}

bool CWxInterface::IsConverterPort(int port)
{
    return portHasFlag(port, PortConverter);
}

bool CWxInterface::IsGatewayPort(int port)
{
    return portHasFlag(port, PortGateway);
}

// Lists the present ports that are not gateways, in ascending order and at most MaxPorts of them.
// A null ports only counts; otherwise it needs room for MaxPorts entries.
int CWxInterface::GetPorts(int *ports)
{
    return stationif_detail::guarded("CWxInterface::GetPorts", 0, [&] {
        m_ftdiPortCount = 0; // the next query reads the device tree again
        int count = 0;
        for (int port : platform::presentComPorts()) {
            if (count >= MaxPorts)
                break;
            if (port > 0 && !IsGatewayPort(port)) {
                if (ports)
                    ports[count] = port;
                ++count;
            }
        }
        std::sort(ports, ports + (ports ? count : 0));
        return count;
    });
}

// Writes all six rates, so bauds needs room for six; with null only the count is returned.
int CWxInterface::GetBauds(int *bauds, int)
{
    constexpr int Bauds[] = { 4800, 9600, 19200, 38400, 57600, 115200 };
    if (bauds)
        std::copy(std::begin(Bauds), std::end(Bauds), bauds);
    return int(std::size(Bauds));
}
