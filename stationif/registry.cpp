/*
 * Reads, writes and deletes values and keys in a registry that has a user hive and a machine hive.
 * Reads and value changes go through OpenMasterKey, which picks the hive from the key type set by
 * SetMasterKeyType; the public number methods are thin conversions around readNumber and
 * writeNumber. Whole keys go through DeleteSubKey, which picks the hive, and DeleteNode, which
 * works inside one. Readers that fill an argument do so only on success, so a caller can put its
 * default there beforehand.
 */
#include "stationif/registry.h"

#include "platform/debugoutput.h"

#include <cstdio>

using platform::RegistryAccess;
using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryValue;
using platform::RegistryValueType;

namespace {

// The store has no status for a number value whose data is longer than a number.
constexpr const char *MoreDataText = "More data is available.";

// KeyName gives an empty string for a name that is too long, so refusing empty paths stops those
// as well. A path of exactly MaxKeyPathLength still passes.
bool validPath(std::string_view path)
{
    return !path.empty() && path.size() <= CRegistry::MaxKeyPathLength;
}

// Gives hexadecimal and signed decimal: 255 becomes "FF (255)" and 0xFFFFFFFF becomes "FFFFFFFF
// (-1)". The longest result, "80000000 (-2147483648)", has 22 characters and fits the buffer.
std::string numberText(uint32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%X (%d)", value, int32_t(value));
    return text;
}

std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string line;
    for (std::string_view part : parts)
        line.append(part);
    return line;
}

// The parts are views, so temporaries such as the result of numberText must live until the call
// ends, which they do when written inside the argument list.
void report(std::initializer_list<std::string_view> parts)
{
    platform::debugOutput(concat(parts));
}

} // namespace

void CRegistry::SetMasterKeyType(int type)
{
    // The conditional binds more loosely than ||, so both comparisons form its test. An unknown
    // type becomes KeyTypeDefault instead of being refused.
    m_masterKeyType = type == KeyTypeUser || type == KeyTypeMachine ? type : KeyTypeDefault;
}

std::string CRegistry::SoftwareKeyName(std::string_view product)
{
    if (product.empty())
        return std::string(MakerKeyName);
    return KeyName(MakerKeyName, product);
}

// Puts a backslash only between two non-empty parts: "A" and "B" give "A\B", while an empty part
// leaves the other one alone.
std::string CRegistry::KeyName(std::string_view first, std::string_view second)
{
    std::string name;
    if (!first.empty() && !second.empty())
        name = concat({ first, "\\", second });
    else
        name = first.empty() ? second : first;
    // An overlong name is emptied, not cut, because a cut path could name a different key. Opening
    // the empty path then fails.
    if (name.size() > MaxKeyPathLength)
        name.clear();
    return name;
}

bool CRegistry::openForReading(std::string_view path, RegistryKey &key) const
{
    return OpenMasterKey(path, key, true, false);
}

// Unless the type is KeyTypeMachine, reading tries the user's hive and then the machine's. The
// choice is made per key, not per value: once the user's key opens, a value missing from it is not
// looked up in the machine's key.
bool CRegistry::OpenMasterKey(
    std::string_view path, RegistryKey &key, bool readOnly, bool create) const
{
    RegistryStatus status = RegistryStatus::InvalidArgument;
    const bool machineOnly = m_masterKeyType == KeyTypeMachine;
    if (validPath(path)) {
        if (readOnly) {
            // For the machine type, NotFound stands in for the user's hive, so the next step goes
            // straight to the machine hive.
            status = machineOnly
                ? RegistryStatus::NotFound
                : RegistryKey::open(RegistryHive::CurrentUser, path, RegistryAccess::Read, key);
            if (status != RegistryStatus::Ok)
                status = RegistryKey::open(
                    RegistryHive::LocalMachine, path, RegistryAccess::Read, key);
        } else {
            status = RegistryKey::open(
                machineOnly ? RegistryHive::LocalMachine : RegistryHive::CurrentUser, path,
                RegistryAccess::Write, key);
            // Only the user's hive gets new keys. With KeyTypeMachine the key must already exist,
            // even when create is set.
            if (status != RegistryStatus::Ok && create && !machineOnly) {
                bool created = false;
                status = RegistryKey::create(RegistryHive::CurrentUser, path, key, &created);
                if (status == RegistryStatus::Ok && m_debug)
                    report({ "OpenMasterKey: ", path, created ? " Created\n" : " Opened\n" });
            }
        }
    }
    if (status == RegistryStatus::Ok)
        return true;
    if (m_debug) {
        const char *text = platform::registryStatusText(status);
        if (!readOnly && create)
            report({ "OpenMasterKey: RegCreateKeyEx() - ", path, " ", text, "\n" });
        else
            report({ "OpenMasterKey: ", path, " RegOpenKeyEx() - ", text, "\n" });
    }
    return false;
}

bool CRegistry::KeyExists(std::string_view path) const
{
    RegistryKey key;
    return openForReading(path, key);
}

// Returns the number of values, so a key without values gives 0 just like one that can't be
// opened. In the second case longestValueName is left untouched.
int CRegistry::KeyExists(std::string_view path, uint32_t *longestValueName) const
{
    RegistryKey key;
    platform::RegistryKeyInfo info;
    if (!openForReading(path, key) || key.queryInfo(info) != RegistryStatus::Ok)
        return 0;
    if (longestValueName)
        *longestValueName = info.longestValueName;
    return int(info.valueCount);
}

bool CRegistry::readNumber(
    std::string_view path, std::string_view name, uint32_t &value, const char *function) const
{
    RegistryKey key;
    if (name.empty() || !openForReading(path, key))
        return false;
    RegistryValue stored;
    const RegistryStatus status = key.queryValue(name, stored);
    // Shorter data is accepted, longer data is refused rather than cut.
    if (status != RegistryStatus::Ok || stored.data.size() > 4) {
        if (m_debug)
            report({ function, ": ", path, " ", name, " RegQueryValueEx() - ",
                status != RegistryStatus::Ok ? platform::registryStatusText(status) : MoreDataText,
                "\n" });
        return false;
    }
    uint32_t number = 0;
    // Builds the number from the lowest byte up: the bytes 34 12 in hexadecimal give 0x1234.
    // Missing high bytes count as zero, so empty data reads as 0.
    for (size_t i = 0; i < stored.data.size(); ++i)
        number |= uint32_t(stored.data[i]) << (8 * i);
    report({ function, ": loaded ", path, "\\", name, " ", numberText(number), "\n" });
    value = number;
    return true;
}

bool CRegistry::ReadNumber(std::string_view path, std::string_view name, int32_t &value) const
{
    uint32_t number = 0;
    if (!readNumber(path, name, number, "CRegistry::ReadNumber"))
        return false;
    // Keeps the bit pattern, so a stored 0xFFFFFFFF comes back as -1.
    value = int32_t(number);
    return true;
}

bool CRegistry::ReadNumber(std::string_view path, std::string_view name, uint32_t &value) const
{
    return readNumber(path, name, value, "CRegistry::ReadNumber");
}

bool CRegistry::ReadNumber(std::string_view path, std::string_view name, uint16_t &value) const
{
    uint32_t number = 0;
    if (!readNumber(path, name, number, "CRegistry::ReadNumber"))
        return false;
    // Keeps the low 16 bits without an error: 0x12345 is read as 0x2345.
    value = uint16_t(number);
    return true;
}

bool CRegistry::ReadNumberLow16(std::string_view path, std::string_view name, int32_t &value) const
{
    uint32_t number = 0;
    if (!readNumber(path, name, number, "CRegistry::ReadNumber"))
        return false;
    // The result is between 0 and 65535 and never negative: 0xFFFFFFFF gives 65535 here, where the
    // int32_t overload of ReadNumber gives -1.
    value = int32_t(number & 0xFFFFu);
    return true;
}

bool CRegistry::ReadString(
    std::string_view path, std::string_view name, std::string &value, size_t maxLength) const
{
    RegistryKey key;
    if (name.empty() || !openForReading(path, key))
        return false;
    RegistryValue stored;
    const RegistryStatus status = key.queryValue(name, stored);
    if (status != RegistryStatus::Ok) {
        if (m_debug)
            report({ "CRegistry::ReadString: ", path, " ", name, " RegQueryValueEx() - ",
                platform::registryStatusText(status), "\n" });
        return false;
    }
    std::optional<std::string> text = stored.toText();
    if (!text)
        return false;
    // Text that is too long is cut to maxLength bytes and still counts as success. The reported
    // text is the cut one.
    if (text->size() > maxLength)
        text->resize(maxLength);
    report({ "CRegistry::ReadString: loaded ", path, "\\", name, " ", *text, "\n" });
    value = std::move(*text);
    return true;
}

std::vector<CRegistry::StringValue> CRegistry::ReadStrings(
    std::string_view path, size_t maxLength, int maxCount) const
{
    std::vector<StringValue> values;
    RegistryKey key;
    if (maxCount < 1 || !openForReading(path, key))
        return values;
    std::string name;
    RegistryValue stored;
    // The index counts stored values and the size counts accepted ones. With maxCount 2, if the
    // value at index 1 has no text form, the values at 0 and 2 fill the list.
    for (uint32_t index = 0; int(values.size()) < maxCount; ++index) {
        if (key.enumValue(index, name, &stored) != RegistryStatus::Ok || name.empty())
            break;
        std::optional<std::string> text = stored.toText();
        if (!text)
            continue;
        report({ "CRegistry::ReadStrings: loaded ", path, "\\", name, " ", *text, "\n" });
        StringValue &entry = values.emplace_back(StringValue { name, std::move(*text) });
        // Name and value are cut separately, after the full text was reported. Two long names with
        // the same beginning can end up equal in the list.
        if (entry.name.size() > maxLength)
            entry.name.resize(maxLength);
        if (entry.value.size() > maxLength)
            entry.value.resize(maxLength);
    }
    return values;
}

bool CRegistry::writeNumber(std::string_view path, std::string_view name, uint32_t value)
{
    RegistryKey key;
    // The name is tested first, so that an empty one does not leave a newly created key behind.
    if (name.empty() || !OpenMasterKey(path, key, false, true))
        return false;
    const RegistryStatus status = key.setValue(name, RegistryValue::number(value));
    if (m_debug) {
        if (status == RegistryStatus::Ok)
            report({ "CRegistry:WriteNumber: ", name, " set to ", numberText(value), "\n" });
        else
            report({ "CRegistry:WriteNumber: ", path, " ", name, " RegSetValueEx() - ",
                platform::registryStatusText(status), "\n" });
    }
    return status == RegistryStatus::Ok;
}

bool CRegistry::WriteNumber(std::string_view path, std::string_view name, int32_t value)
{
    // Negative numbers are stored as their 32-bit pattern, -1 as 0xFFFFFFFF, which the int32_t
    // overload of ReadNumber turns back.
    return writeNumber(path, name, uint32_t(value));
}

bool CRegistry::WriteNumber(std::string_view path, std::string_view name, uint32_t value)
{
    return writeNumber(path, name, value);
}

bool CRegistry::WriteNumber(std::string_view path, std::string_view name, uint16_t value)
{
    return writeNumber(path, name, uint32_t(value));
}

bool CRegistry::WriteString(std::string_view path, std::string_view name, std::string_view text)
{
    RegistryKey key;
    // Like writeNumber, this creates a missing key in the user's hive before setting the value.
    if (name.empty() || !OpenMasterKey(path, key, false, true))
        return false;
    const RegistryStatus status = key.setValue(name, RegistryValue::text(text));
    if (m_debug) {
        if (status == RegistryStatus::Ok)
            report({ "CRegistry:WriteString: ", name, " set to ", text, "\n" });
        else
            report({ "CRegistry:WriteString: ", path, " ", name, " RegSetValueEx() - ",
                platform::registryStatusText(status), "\n" });
    }
    return status == RegistryStatus::Ok;
}

bool CRegistry::DeleteValue(std::string_view path, std::string_view name)
{
    RegistryKey key;
    // Opens without create, since deleting a value should not make the key that would hold it.
    if (name.empty() || !OpenMasterKey(path, key, false, false))
        return false;
    return key.deleteValue(name) == RegistryStatus::Ok;
}

bool CRegistry::DeleteSubKey(std::string_view path, bool recurse)
{
    switch (m_masterKeyType) {
    case KeyTypeMachine:
        return DeleteNode(RegistryHive::LocalMachine, path, recurse);
    case KeyTypeUser:
        return DeleteNode(RegistryHive::CurrentUser, path, recurse);
    default: {
        // Reads fall back to the machine hive, so its key goes first; the user's hive is tried
        // when that fails or has no such key (a recursive delete of a missing key succeeds, and
        // would otherwise never reach a key of the user's alone).
        RegistryKey machineKey;
        // Any result but NotFound counts as present, so a key that exists but can't be read is
        // still tried for deletion.
        const bool inMachine = RegistryKey::open(RegistryHive::LocalMachine, path,
                                   RegistryAccess::Read, machineKey)
            != RegistryStatus::NotFound;
        machineKey.close();
        // One call deletes from one hive at most: when the machine's key goes, the user's key of
        // the same path stays, and a second call would reach it.
        return (inMachine && DeleteNode(RegistryHive::LocalMachine, path, recurse))
            || DeleteNode(RegistryHive::CurrentUser, path, recurse);
    }
    }
}

bool CRegistry::DeleteNode(RegistryHive hive, std::string_view path, bool recurse)
{
    if (!validPath(path))
        return false;
    // Tries the plain delete first, which is also the only attempt when recurse is false.
    if (RegistryKey::remove(hive, path, false) == RegistryStatus::Ok)
        return true;
    if (!recurse)
        return false;
    RegistryKey key;
    const RegistryStatus status = RegistryKey::open(hive, path, RegistryAccess::Read, key);
    // With recurse set, a key that is already gone counts as deleted. DeleteSubKey has to look for
    // the machine's key itself because of this.
    if (status == RegistryStatus::NotFound) {
        platform::debugOutput("CRegistry::DeleteNodeRecurse: Key not found.\n");
        return true;
    }
    if (status != RegistryStatus::Ok) {
        platform::debugOutput("CRegistry::DeleteNodeRecurse: Error opening key.\n");
        return false;
    }
    key.close();
    // The store deletes a whole tree in one transaction, so no depth of path is too deep and a
    // failure leaves the tree as it was.
    return RegistryKey::remove(hive, path, true) == RegistryStatus::Ok;
}
