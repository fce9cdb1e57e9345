// Settings of older releases lived in the machine hive, some under other names and number codes.
// The first copy of the program moves them into the user's hive, value by value: each is written
// there first and deleted from the machine hive only then, and a key of the machine hive goes
// only once everything below it has moved, so a value that fails stays for the next start.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "platform/registry.h"
#include "stationif/registry.h"
#include "stationif/wxregistry.h"

#include <QString>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Takes the place of a connection number in registry calls for values that belong to the program
// as a whole and not to one connection.
constexpr int kProgramKey = -1;
// Both failure codes are negative and success is 0, so results can be added up without failures
// cancelling out: a sum is 0 only when no step in it failed. Callers test for 0 alone, since a sum
// such as -2 may be one kNotDeleted or two kWriteFailed.
constexpr int kWriteFailed = -1;
constexpr int kNotDeleted = -2;
constexpr const char *kSentenceKey = "NMEA 0183";
constexpr size_t kMaxSentenceRecords = 50;
// Counts the records to be moved together with the surplus names, so with 50 records at most 150
// names are remembered for deletion.
constexpr size_t kMaxOldSentenceNames = 200;
// Applied separately to the identifiers that are moved and to the empty ones that are deleted, so
// one run handles up to 40 of both sorts.
constexpr int kMaxIdentifiers = 40;

bool sameName(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive)
        == 0;
}

// The master key type goes back to the default whichever way an operation ends.
class KeyTypeReset
{
public:
    explicit KeyTypeReset(CWxRegistry &registry)
        : m_registry(registry)
    {
    }
    // Sets the default, not the type that was selected before. After a nested operation returns,
    // its caller can't rely on its own earlier choice of hive and must select it again.
    ~KeyTypeReset() { m_registry.SetMasterKeyType(CRegistry::KeyTypeDefault); }

private:
    CWxRegistry &m_registry;
};

struct NamedValue
{
    std::string name;
    platform::RegistryValue value;
};

// What the machine hive holds.
class MachineHive
{
public:
    // Shares the registry object with the code that writes to the user's hive. That is why the
    // methods below select the machine hive anew before they touch the registry: a MovePreference
    // between two reads leaves another key type selected.
    explicit MachineHive(CWxRegistry &registry)
        : m_registry(registry)
    {
    }

    bool keyExists(std::string_view subKey, int n)
    {
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        return m_registry.KeyExists(subKey, n);
    }
    // Gives the value with its stored type, for callers that must tell text from numbers. A key
    // that can't be opened and a missing value both give nullopt.
    std::optional<platform::RegistryValue> value(
        std::string_view subKey, std::string_view name, int n)
    {
        platform::RegistryKey key;
        platform::RegistryValue value;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!m_registry.OpenMasterKey(subKey, n, key, true)
            || key.queryValue(name, value) != platform::RegistryStatus::Ok)
            return std::nullopt;
        return value;
    }
    std::optional<int32_t> number(std::string_view subKey, std::string_view name, int n)
    {
        int32_t v = 0;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!m_registry.ReadNumber(subKey, name, v, n))
            return std::nullopt;
        return v;
    }
    // The 16-bit type decides more than the read: passed on to MovePreference, it picks the
    // uint16_t overload, so the value is also written through the 16-bit WriteNumber.
    std::optional<uint16_t> number16(std::string_view subKey, std::string_view name, int n)
    {
        uint16_t v = 0;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!m_registry.ReadNumber(subKey, name, v, n))
            return std::nullopt;
        return v;
    }
    std::optional<std::string> text(
        std::string_view subKey, std::string_view name, size_t maxLength, int n)
    {
        std::string v;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!m_registry.ReadString(subKey, name, v, maxLength, n))
            return std::nullopt;
        return v;
    }
    // Every value of the key, in order; nullopt when it cannot be opened.
    std::optional<std::vector<NamedValue>> values(std::string_view subKey, int n)
    {
        platform::RegistryKey key;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!m_registry.OpenMasterKey(subKey, n, key, true))
            return std::nullopt;
        // The values are copied out before the caller acts on them. Deleting values while
        // enumerating by index would shift the later ones and skip some.
        std::vector<NamedValue> out;
        NamedValue v;
        for (uint32_t i = 0; key.enumValue(i, v.name, &v.value) == platform::RegistryStatus::Ok;
             ++i)
            out.push_back(v);
        return out;
    }
    std::optional<std::vector<std::string>> subKeys(std::string_view subKey, int n)
    {
        platform::RegistryKey key;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!m_registry.OpenMasterKey(subKey, n, key, true))
            return std::nullopt;
        // Collected up front for the same reason: MovePreferences deletes connection keys while it
        // walks this list.
        std::vector<std::string> out;
        std::string name;
        for (uint32_t i = 0; key.enumSubKey(i, name) == platform::RegistryStatus::Ok; ++i)
            out.push_back(name);
        return out;
    }
    bool deleteValue(std::string_view subKey, std::string_view name, int n)
    {
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        return m_registry.DeleteValue(subKey, name, n);
    }
    // A key that is gone counts as deleted.
    int deleteKey(std::string_view subKey, int n)
    {
        m_registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
        return m_registry.DeleteSubKey(subKey, n) || !m_registry.KeyExists(subKey, n) ? 0
                                                                                      : kNotDeleted;
    }

private:
    CWxRegistry &m_registry;
};

// "Connect<n>" with n of 1 or more; 0 for any other name.
int connectionNumber(std::string_view name)
{
    constexpr std::string_view prefix = "Connect";
    // The letter case of the prefix doesn't matter. A bare "Connect" has no digits and gives 0.
    if (name.size() <= prefix.size() || !sameName(name.substr(0, prefix.size()), prefix))
        return 0;
    int n = 0;
    for (char c : name.substr(prefix.size())) {
        // The limit is tested before the next digit is added, so n can't overflow: it is at most
        // 100000 here and at most 1000009 after the step. "Connect12" goes through 1 to 12, while
        // "Connect1a" gives 0 at the letter.
        if (c < '0' || c > '9' || n > 100000)
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Builds the text form "enabled,interval,fine" in which sentence settings are stored; a nonzero
// enabled becomes 1, so (5, 2, 20) gives "1,2,20". Three ints of full length with their commas fit
// easily in the 48 characters.
std::string sentenceText(int enabled, int interval, int fine)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d,%d,%d", enabled != 0 ? 1 : 0, interval, fine);
    return text;
}

} // namespace

namespace {

// Common part of the three MovePreference overloads, which differ only in the write they pass in.
// It returns 0 once the value is written and the old one deleted, kWriteFailed when the old value
// was left alone, and kNotDeleted when it now stands in both hives. An exception is also reported
// as kWriteFailed, wherever it arose.
template <class Write>
int movePreference(CWxRegistry &reg, std::string_view newName, std::string_view oldSubKey,
    std::string_view oldName, int n, Write &&write)
{
    KeyTypeReset reset(reg);
    try {
        if (newName.empty())
            return kWriteFailed;
        // The caller has usually just read through MachineHive, so the machine hive is still
        // selected; without this line the write would go back there.
        reg.SetMasterKeyType(CRegistry::KeyTypeUser);
        if (!write())
            return kWriteFailed;
        reg.SetMasterKeyType(CRegistry::KeyTypeMachine);
        // An empty old name means the value kept its name. The old subkey has no such shorthand:
        // an empty one is the root of the program's or connection's key.
        return reg.DeleteValue(oldSubKey, oldName.empty() ? newName : oldName, n) ? 0 : kNotDeleted;
    }
    NIMBREL_CATCH_ALL("MovePreference")
    return kWriteFailed;
}

} // namespace

int CNimbrelDlg::MovePreference(std::string_view newSubKey, std::string_view newName,
    std::string_view oldSubKey, std::string_view oldName, int32_t number, int connection)
{
    return movePreference(*m_registry, newName, oldSubKey, oldName, connection,
        [&] { return m_registry->WriteNumber(newSubKey, newName, number, connection); });
}

int CNimbrelDlg::MovePreference(std::string_view newSubKey, std::string_view newName,
    std::string_view oldSubKey, std::string_view oldName, uint16_t number, int connection)
{
    return movePreference(*m_registry, newName, oldSubKey, oldName, connection,
        [&] { return m_registry->WriteNumber(newSubKey, newName, number, connection); });
}

int CNimbrelDlg::MovePreference(std::string_view newSubKey, std::string_view newName,
    std::string_view oldSubKey, std::string_view oldName, std::string_view text, int connection)
{
    return movePreference(*m_registry, newName, oldSubKey, oldName, connection,
        [&] { return m_registry->WriteString(newSubKey, newName, text, connection); });
}

// Moves the program's own values first, then the connections, then the identifiers, and adds up
// their results. A failure doesn't stop the later groups; it only keeps the program key and the
// company key from being deleted at the end.
void CNimbrelDlg::MovePreferences()
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        int result = 0;
        // A value that isn't there adds nothing to the result, so a run after a partial move deals
        // only with what is left.
        if (auto v = machine.number("", "Debug", kProgramKey))
            result += MovePreference("", "Debug", "", "", *v, kProgramKey);
        if (auto v = machine.number16("", "Simulator", kProgramKey))
            result += MovePreference("", "Simulator", "", "", *v, kProgramKey);
        if (auto v = machine.text("", "QZ Path", 259, kProgramKey))
            result += MovePreference("", "QZ Path", "", "", std::string_view(*v), kProgramKey);
        if (auto v = machine.number("", "DataStoreIDType", kProgramKey))
            result += MovePreference("", "DataStoreIDType", "", "", *v, kProgramKey);
        // These are dropped, not moved. Whether the deletion works doesn't enter the result.
        for (const char *obsolete : { "CanAdjustMonitorAutomatically", "RunFirstTime" })
            if (machine.value("", obsolete, kProgramKey))
                machine.deleteValue("", obsolete, kProgramKey);

        // Every connection key there is, not only an unbroken run from 1: one that failed to move
        // last time may stand after a gap, and the "Connections" key goes only with the last.
        if (auto keys = machine.subKeys("Connections", kProgramKey)) {
            int connections = 0;
            for (const auto &name : *keys) {
                const int n = connectionNumber(name);
                // A subkey whose name isn't a connection's counts as a failure. Nothing here knows
                // how to move it, and the nonzero sum keeps "Connections" and the keys above it
                // from being deleted along with it.
                connections += n > 0 ? MoveInstancePreferences(n) : kWriteFailed;
            }
            if (connections == 0)
                connections = machine.deleteKey("Connections", kProgramKey);
            result += connections;
        }

        result += MoveIDPreferences();
        if (result == 0) {
            if (machine.keyExists("", kProgramKey))
                machine.deleteKey("", kProgramKey);
            reg.SetMasterKeyType(CRegistry::KeyTypeMachine);
            reg.DeleteCompanyKey();
        }
    }
    NIMBREL_CATCH_ALL("MovePreferences")
}

// Moves one connection: first the values in its root, then the alarm, NMEA 0183 and NMEA 2000
// groups, and last deletes its key. It has no handler of its own, so an exception raised here
// directly ends the whole run in MovePreferences, and the remaining connections wait.
int CNimbrelDlg::MoveInstancePreferences(int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    MachineHive machine(reg);
    int result = 0;
    // An out-of-range value isn't clamped to the nearest limit but replaced by the fallback, which
    // for most settings is what the window holds at the moment.
    const auto inRange = [](int32_t v, int low, int high, int current) {
        return v >= low && v <= high ? v : current;
    };
    // Reads a number from the connection's root under its old name, converts it and moves it to
    // the new place. The conversion runs only when the value exists, so a missing setting isn't
    // created from a fallback.
    const auto move = [&](const char *oldName, const char *newSubKey, const char *newName,
                          auto &&convert) {
        if (auto v = machine.number("", oldName, n))
            result += MovePreference(newSubKey, newName, "", oldName, int32_t(convert(*v)), n);
    };
    const auto moveText = [&](const char *oldName, const char *newName) {
        if (auto v = machine.text("", oldName, 1299, n))
            result += MovePreference("", newName, "", oldName, std::string_view(*v), n);
    };
    const auto same = [](int32_t v) { return v; };

    // Two older number ranges are folded onto 0 to 2: 13 and 14 become 0 and 1, while 15, 16 and
    // 17 become 0, 1 and 2. Codes 0 to 2 stay as they are; 3 to 12 and anything above 17 give the
    // current unit.
    move("BarometerUnits", "", "BarometerUnits", [&](int32_t v) {
        v = v == 13 ? 0 : v == 14 ? 1 : v >= 15 ? v - 15 : v;
        return inRange(v, 0, 2, m_pressureUnits);
    });
    // Old codes 11 and 12 become 0 and 1. The course, distance, theme and wind chill settings
    // below follow the same pattern with other offsets: course 8 to 10 becomes 0 to 2, for
    // instance, and distance 19 and 20 become 0 and 1.
    move("CompassUnits", "", "CompassUnits",
        [&](int32_t v) { return inRange(v > 10 ? v - 11 : v, 0, 1, m_compassUnits); });
    move("CourseUnits", "", "CourseSetting",
        [&](int32_t v) { return inRange(v > 7 ? v - 8 : v, 0, 2, m_courseSetting); });
    move("DistanceUnits", "", "DistanceUnits",
        [&](int32_t v) { return inRange(v > 18 ? v - 19 : v, 0, 1, m_distanceUnits); });
    move("EquivTempGauge", "", "HeatIndexFlag", same);
    move("GMTOffset", "", "GMTOffset", [&](int32_t v) { return inRange(v, -12, 12, m_gmtOffset); });
    move("HeatLampSelection", "", "HeatLampSelection",
        [&](int32_t v) { return inRange(v, 0, 1, m_heatLampSelection); });
    moveText("Log Path", "Data Log Path");
    move("LogData", "", "LogDataFlag", same);
    move("LogRaw", "", "LogRawFlag", same);
    // Accepts only multiples of 6 from 6 to 72 hours; 7 or 78 gives the current span.
    move("LogTime", "", "ChartTime",
        [&](int32_t v) { return v >= 1 && v <= 72 && v % 6 == 0 ? v : m_chartHours; });
    // Needs no fallback, as any number lands on one of the three gauge counts: 7 gives 8, and 12
    // gives 10. LoadPreferences rounds with the same limits.
    move("NumberOfGauges", "", "NumberOfGauges", [](int32_t v) {
        return v <= 6 ? 6 : v <= 9 ? 8 : 10;
    });
    moveText("Raw Path", "Raw Data Log Path");
    // The layout may be stored as text or as a number, so the type is looked at first. For text
    // the first character decides: "2" gives 2, while empty text or another character gives 3. A
    // number is kept from 0 to 3. Anything else, including a value that is neither, gives 1.
    if (auto stored = machine.value("", "Screen Layout", n)) {
        int32_t layout = 1;
        if (auto text = stored->toText())
            layout = text->empty() ? 3 : (*text)[0] == '1' ? 1 : (*text)[0] == '2' ? 2 : 3;
        else if (auto number = machine.number("", "Screen Layout", n))
            layout = *number;
        result += MovePreference("", "Screen Layout", "", "", inRange(layout, 0, 3, 1), n);
    }
    // Old codes 2, 3 and 4 become 0, 1 and 2, and 18 becomes 3; 0 and 1 stay. A stored 2 or 3 is
    // therefore always taken as an old code. Values such as 5 or 19 (which becomes 4) give the
    // current unit.
    move("SpeedUnits", "", "SpeedUnits", [&](int32_t v) {
        v = v >= 2 && v <= 4 ? v - 2 : v > 17 ? v - 15 : v;
        return inRange(v, 0, 3, m_speedUnits);
    });
    move("TempUnits", "", "TempUnits",
        [&](int32_t v) { return inRange(v, 0, 1, m_temperatureUnits); });
    move("ThemeUnits", "", "Theme",
        [&](int32_t v) { return inRange(v > 4 ? v - 5 : v, 0, 2, m_theme); });
    move("WindChillType", "", "WindChillSetting",
        [&](int32_t v) { return inRange(v > 14 ? v - 15 : v, 0, 1, m_windChillSetting); });
    // This value and the detection and port settings below leave the connection's root for the
    // NMEA 0183 subkey of the user's hive. The copy there doesn't affect Move0183Preferences,
    // which looks for that subkey in the machine hive.
    move("WxBaud", kSentenceKey, "WxBaud", same);
    move("WxIFBus", "", "WxIFBus", [&](int32_t v) { return inRange(v, 0, 2, 0); });
    move("WxIFDetect", kSentenceKey, "WxIFDetect", [&](int32_t v) { return inRange(v, 1, 2, 2); });
    move("WxPort", kSentenceKey, "WxPort", same);

    result += MoveAlarmPreferences(n);
    result += Move0183Preferences(n);
    result += Move2000Preferences(n);
    // The key goes only after its own values and the three groups have moved. Otherwise the
    // negative sum is passed up and also keeps "Connections" in place.
    if (result == 0)
        result = machine.deleteKey("", n);
    return result;
}

// Handles the one level listed for each alarm. The level's subkey is moved and deleted first, then
// the alarm's key; a failure in one alarm doesn't hold back the others.
int CNimbrelDlg::MoveAlarmPreferences(int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        static constexpr std::array<std::pair<const char *, const char *>, 4> alarms { {
            { "DepthAlarm", "Low" },
            { "BarometerAlarm", "Low" },
            { "WindAppSpeedAlarm", "High" },
            { "WindTrueSpeedAlarm", "High" },
        } };
        int result = 0;
        for (const auto &[key, level] : alarms) {
            if (!machine.keyExists(key, n))
                continue;
            int moved = MoveAlarmPreference(key, level, n);
            if (moved == 0)
                moved = machine.deleteKey(key, n);
            result += moved;
        }
        return result;
    }
    NIMBREL_CATCH_ALL("MoveAlarmPreferences")
    return kWriteFailed;
}

// Moves the values of one level, such as "Low" below "DepthAlarm", without renaming them. If the
// subkey doesn't exist, the reads find nothing and deleteKey reports 0, so the alarm's key can
// still be deleted.
int CNimbrelDlg::MoveAlarmPreference(std::string_view key, std::string_view level, int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        const std::string subKey = CRegistry::KeyName(key, level);
        int result = 0;
        if (auto v = machine.text(subKey, "Value", 519, n))
            result += MovePreference(subKey, "Value", subKey, "Value", std::string_view(*v), n);
        for (const char *name : { "Enabled", "Unit" })
            if (auto v = machine.number(subKey, name, n))
                result += MovePreference(subKey, name, subKey, name, *v, n);
        if (result == 0)
            result = machine.deleteKey(subKey, n);
        return result;
    }
    NIMBREL_CATCH_ALL("MoveAlarmPreference")
    return kWriteFailed;
}

// Sentence settings come in two layouts. If the NMEA 0183 key exists, its values are moved and the
// function returns without looking further. Only when that key is absent does it search the
// connection's root for the fixed list of older names.
int CNimbrelDlg::Move0183Preferences(int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        int result = 0;
        if (machine.keyExists(kSentenceKey, n)) {
            // A key that exists but can't be opened is a failure, not an empty key; treating it as
            // empty would lead to its deletion with the settings still in it.
            const auto values = machine.values(kSentenceKey, n);
            if (!values)
                return kWriteFailed;
            if (values->empty())
                return machine.deleteKey(kSentenceKey, n);
            struct Record
            {
                // The old name is kept beside the new one because the write needs the sentence's
                // name and the deletion the name as stored.
                std::string oldName;
                std::string sentence;
                int enabled, interval, fine;
            };
            std::vector<Record> records;
            std::vector<std::string> beyond;
            // A value of another type keeps the numbers of the one before it.
            int enabled = 0, interval = 0, fine = 0;
            for (const auto &[name, value] : *values) {
                if (sameName(name, "Version"))
                    continue;
                // Once 50 records are gathered, further names are only noted, to be deleted below
                // without being copied. "Version" is skipped before this test and doesn't count.
                if (records.size() >= kMaxSentenceRecords) {
                    if (records.size() + beyond.size() < kMaxOldSentenceNames)
                        beyond.push_back(name);
                    continue;
                }
                // The sentence's name is what stands before "Setting", in whatever letter case:
                // "GGASetting" gives "GGA". A name without that word is used whole.
                const qsizetype cut = QString::fromStdString(name).indexOf(
                    QStringLiteral("Setting"), 0, Qt::CaseInsensitive);
                const std::string sentence
                    = cut < 0 ? name : QString::fromStdString(name).left(cut).toStdString();
                if (auto text = value.toText()) {
                    std::sscanf(text->c_str(), "%d,%d,%d", &enabled, &interval, &fine);
                    char again[48];
                    // Writing the three numbers out again shows whether the text held exactly all
                    // three. "1,5,7" comes back unchanged and keeps 7. "1,5" leaves fine at the
                    // previous record's number, comes back longer than it was, and so gets fine =
                    // 5 * 10 = 50.
                    std::snprintf(again, sizeof again, "%d,%d,%d", enabled, interval, fine);
                    if (*text != again)
                        fine = interval * 10;
                } else if (auto number = value.toNumber()) {
                    // In the packed form the low byte is the interval, read as signed, and bit 8
                    // is the enabled flag. 261 (0x0105) gives enabled 1, interval 5 and fine 50; a
                    // low byte of 0xFF gives interval -1.
                    interval = int8_t(*number & 0xFF);
                    enabled = (*number >> 8) & 1;
                    fine = interval * 10;
                }
                records.push_back({ name, sentence, enabled, interval, fine });
            }
            // When the key holds nothing but "Version", there is no record to move and no version
            // is written; the code goes straight on to deleting the key.
            if (!records.empty()) {
                int moved = 0;
                for (const auto &r : records)
                    moved += MovePreference(kSentenceKey, r.sentence, kSentenceKey, r.oldName,
                        std::string_view(sentenceText(r.enabled, r.interval, r.fine)), n);
                // The old version number is deleted only after the records have moved, so it stays
                // beside those that failed.
                if (moved == 0 && machine.value(kSentenceKey, "Version", n)
                    && !machine.deleteValue(kSentenceKey, "Version", n))
                    moved += kNotDeleted;
                // The calls above may have left the machine hive selected. The version is written
                // even when some records failed, since those that did move are already in the new
                // text form.
                reg.SetMasterKeyType(CRegistry::KeyTypeUser);
                if (!reg.WriteNumber(kSentenceKey, "Version", int32_t(1), n))
                    moved += kWriteFailed;
                result += moved;
            }
            for (const auto &name : beyond)
                if (!machine.deleteValue(kSentenceKey, name, n))
                    result += kNotDeleted;
            if (result == 0)
                result = machine.deleteKey(kSentenceKey, n);
            return result;
        }

        // A root that can't be opened is treated like an empty one: there is nothing to convert
        // and no failure is reported.
        if (machine.values("", n).value_or(std::vector<NamedValue> {}).empty())
            return 0;
        static constexpr std::array<const char *, 19> oldNames { "GGASetting", "GLLSetting",
            "GSASetting", "GSVSetting", "HDGSetting", "MDASetting", "MWDSetting", "MWVRSetting",
            "MWVTSetting", "RMCSetting", "ROTSetting", "VTGSetting", "VWRSetting", "VWTSetting",
            "XDRSetting", "XDRASetting", "XDRBSetting", "ZDASetting", "PFATTSetting" };
        for (const char *oldName : oldNames) {
            // Only numbers are converted here. A missing value or one of another type is passed
            // over without counting as a failure.
            const auto value = machine.value("", oldName, n);
            const auto number = value ? value->toNumber() : std::nullopt;
            if (!number)
                continue;
            // Here the interval is the unsigned low byte, 0 to 255, with the enabled flag in bit 8
            // again. 266 (0x010A) is stored as "1,10,100".
            const int interval = int(*number & 0xFF);
            // Cuts off the last seven characters unchecked, so a name added to the list must end
            // in "Setting".
            const std::string sentence(oldName, std::strlen(oldName) - std::strlen("Setting"));
            result += MovePreference(kSentenceKey, sentence, "", oldName,
                std::string_view(sentenceText((*number >> 8) & 1, interval, interval * 10)), n);
        }
        return result;
    }
    NIMBREL_CATCH_ALL("Move0183Preferences")
    return kWriteFailed;
}

// Moves the device and then the eight sensors, trying them all even if one fails. Absent ones
// return 0, so the parent key can go once those present have moved.
int CNimbrelDlg::Move2000Preferences(int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        if (!machine.keyExists("NMEA 2000", n))
            return 0;
        int result = MoveDevicePreferences(n);
        for (const char *sensor :
            { "NMEA 2000\\AttitudeSensor", "NMEA 2000\\CompassSensor", "NMEA 2000\\GPSSensor",
                "NMEA 2000\\WaterDepthSensor", "NMEA 2000\\WaterSpeedSensor",
                "NMEA 2000\\WaterTempSensor", "NMEA 2000\\WindSensor", "NMEA 2000\\WeatherSensor" })
            result += MoveSensorPreferences(sensor, n);
        if (result == 0)
            result = machine.deleteKey("NMEA 2000", n);
        return result;
    }
    NIMBREL_CATCH_ALL("Move2000Preferences")
    return kWriteFailed;
}

// Moves the four text values under unchanged names, reading up to 259 characters, and deletes the
// device's key when none of them failed.
int CNimbrelDlg::MoveDevicePreferences(int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        constexpr const char *device = "NMEA 2000\\Device";
        if (!machine.keyExists(device, n))
            return 0;
        int result = 0;
        for (const char *name : { "Location", "Model", "Part", "SerialNum" })
            if (auto v = machine.text(device, name, 259, n))
                result += MovePreference(device, name, device, name, std::string_view(*v), n);
        if (result == 0)
            result = machine.deleteKey(device, n);
        return result;
    }
    NIMBREL_CATCH_ALL("MoveDevicePreferences")
    return kWriteFailed;
}

int CNimbrelDlg::MoveSensorPreferences(std::string_view subKey, int n)
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        if (!machine.keyExists(subKey, n))
            return 0;
        int result = 0;
        // Read as 16 bits so that the matching overload writes it as 16 bits too; number() would
        // send it through the 32-bit one.
        if (auto v = machine.number16(subKey, "BusAddress", n))
            result += MovePreference(subKey, "BusAddress", subKey, "BusAddress", *v, n);
        // The two halves of the sensor's NAME are whole 32-bit words; the station interface
        // reads them so.
        if (auto v = machine.number(subKey, "IdPart1", n))
            result += MovePreference(subKey, "BusNamePart1", subKey, "IdPart1", *v, n);
        if (auto v = machine.number(subKey, "IdPart2", n))
            result += MovePreference(subKey, "BusNamePart2", subKey, "IdPart2", *v, n);
        // Model, part and serial number are optional: a sensor that lacks one still counts as
        // moved, and its key is deleted below.
        for (const char *name : { "Model", "Part", "SerialNum" })
            if (auto v = machine.text(subKey, name, 259, n))
                result += MovePreference(subKey, name, subKey, name, std::string_view(*v), n);
        if (result == 0)
            result = machine.deleteKey(subKey, n);
        return result;
    }
    NIMBREL_CATCH_ALL("MoveSensorPreferences")
    return kWriteFailed;
}

// Moves the program-wide identifiers. Those with text are copied to the user's hive, and those
// with empty text are deleted without a copy. A failure keeps the key for a later run but doesn't
// stop the loop.
int CNimbrelDlg::MoveIDPreferences()
{
    CWxRegistry &reg = *m_registry;
    KeyTypeReset reset(reg);
    try {
        MachineHive machine(reg);
        constexpr const char *identifiers = "Identifiers";
        if (!machine.keyExists(identifiers, kProgramKey))
            return 0;
        const auto values = machine.values(identifiers, kProgramKey);
        if (!values)
            return kWriteFailed;
        if (values->empty())
            return machine.deleteKey(identifiers, kProgramKey);
        int result = 0;
        int moved = 0;
        int deleted = 0;
        for (const auto &[name, value] : *values) {
            // A value without a name can't be moved, as MovePreference refuses an empty name.
            // Skipping it avoids a failure that would return at each start.
            if (name.empty())
                continue;
            const auto text = value.toText();
            // A value that isn't text counts as failed, so the key stays and the value isn't lost
            // with it.
            if (!text) {
                result += kWriteFailed;
            } else if (!text->empty()) {
                // The counter rises before the test and counts attempts, not successes. The 41st
                // identifier with text is reported as failed without being touched; the 40 that
                // moved are gone by the next run, which can then take it.
                result += ++moved > kMaxIdentifiers
                    ? kWriteFailed
                    : MovePreference(identifiers, name, identifiers, name,
                        std::string_view(text->substr(0, 259)), kProgramKey);
            } else if (++deleted > kMaxIdentifiers) {
                // The surplus of empty identifiers is also reported as a failure, though nothing
                // was to be written, so that the key is kept until a later run has deleted them.
                result += kWriteFailed;
            } else if (!machine.deleteValue(identifiers, name, kProgramKey)) {
                result += kNotDeleted;
            }
        }
        if (result == 0)
            result = machine.deleteKey(identifiers, kProgramKey);
        return result;
    }
    NIMBREL_CATCH_ALL("MoveIDPreferences")
    return kWriteFailed;
}
