// The main window's preferences: display choices and program switches read at start-up (with the
// knobs set to match), the display choices written back at exit, one-value updates that write
// only what changed, and the forgetting of sensor names that nothing refers to.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utility0183.h"
#include "app/mainwindow/screenmodel.h"
#include "platform/debugoutput.h"
#include "platform/registry.h"
#include "stationif/registry.h"
#include "stationif/wxregistry.h"

#include <QString>

#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// Knob ids and the property that takes their value.
constexpr int kKnobSpeedUnits = 1014;
constexpr int kKnobTheme = 1015;
constexpr int kKnobTempUnits = 1016;
constexpr int kKnobCenterOrient = 1017;
constexpr int kKnobCompass = 1018;
constexpr int kKnobStripTime = 1019;
constexpr int kKnobTimeZone = 1020;
constexpr int kKnobBarometerUnits = 1021;
constexpr int kKnobWindChillRef = 1022;
constexpr int kKnobDistanceUnits = 1023;
constexpr int kKnobHeatLamp = 1026;
constexpr int kKnobValue = 40;
constexpr int kDialValue = 0;

constexpr const char *kProgram = "";
constexpr int32_t kMostChartHours = 24 * 366;
constexpr size_t kQZPathLength = 259;
constexpr size_t kTextReadLength = 779;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive)
        == 0;
}

// The sensor's folder or file in the start directory. Its name may be spelt in another letter
// case than the serial number given, as the registry's names are.
bool dataStoreExists(const std::string &startDirectory, const std::string &serial)
{
    namespace fs = std::filesystem;
    const fs::path directory = startDirectory.empty() ? fs::path(".") : fs::path(startDirectory);
    std::error_code error;
    if (fs::exists(directory / serial, error))
        return true;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        if (sameIgnoringCase(it->path().filename().string(), serial))
            return true;
    return false;
}

} // namespace

bool CNimbrelDlg::LoadPreferences()
{
    try {
        CWxRegistry &reg = *m_registry;
        const int n = m_connection;
        if (n == 1 && !reg.ConvertedToUser())
            MovePreferences();

        // A stored value, or nothing when there is none.
        const auto read = [&](const char *name, int key) -> std::optional<int32_t> {
            int32_t v = 0;
            if (!reg.ReadNumber(kProgram, name, v, key))
                return std::nullopt;
            return v;
        };
        int32_t v = 0;

        m_debug = !reg.ReadNumber(kProgram, "Debug", v, -1) || v != 0;

        if (!reg.ReadNumberLow16(kProgram, "Simulator", v, -1))
            v = 0;
        const uint32_t simulator = uint32_t(v);
        m_simulating = (simulator & SimRun) != 0;

        if (!reg.ReadNumber(kProgram, "Screen Layout", v, n) || v < 1 || v > 3)
            v = 1;
        m_screenLayout = v;

        if (!reg.ReadNumber(kProgram, "NumberOfGauges", v, n))
            v = 8;
        m_gaugeCount = v <= 6 ? 6 : v <= 9 ? 8 : 10;

        if (!reg.ReadNumber(kProgram, "HeatIndexFlag", v, n)
            && !reg.ReadNumber(kProgram, "HeatIndexFlag", v, -1))
            v = 0;
        m_groups.heatIndexMode = v != 0;

        // Any stored value is taken, and the knob shows what the display makes of it; a value
        // outside the knob's positions is written back at exit as it was found.
        //
        // Speeds: a code outside the four units reads as knots everywhere (the texts, the
        // gauges' scales and the setup pages), where the knob already stands.
        if (auto speed = read("SpeedUnits", n)) {
            m_speedUnits = *speed;
            if (*speed >= 0 && *speed <= 3)
                SetKnobValue(kKnobSpeedUnits,
                    *speed == 1       ? 0
                        : *speed == 0 ? 1
                                      : *speed,
                    kKnobValue);
        }
        if (auto distance = read("DistanceUnits", n)) {
            m_distanceUnits = *distance;
            SetKnobValue(kKnobDistanceUnits, *distance == 1 ? 1 : 0, kKnobValue);
        }
        // Any theme number is kept: the skins show the nearest theme (the first below them, the
        // last above), and the knob stands at its last position for anything but 0 and 1.
        if (auto theme = read("Theme", n)) {
            m_theme = *theme;
            SetKnobValue(kKnobTheme, *theme == 0 ? 0 : *theme == 1 ? 1 : 2, kKnobValue);
        }
        // Fahrenheit only for 1.
        if (auto temperature = read("TempUnits", n)) {
            m_temperatureUnits = *temperature;
            SetKnobValue(kKnobTempUnits, *temperature == 1 ? 0 : 1, kKnobValue);
        }
        // North up for 0, course up for 1, bow up for anything else.
        if (auto course = read("CourseSetting", n)) {
            m_courseSetting = *course;
            SetKnobValue(kKnobCenterOrient, *course == 0 ? 0 : *course == 1 ? 1 : 2, kKnobValue);
        }
        // The knob shows TRUE at position 0 and MAG at 1, as its turning stores them; anything
        // but 0 stands at MAG. The field takes the knob's reading: the centre gauge and the
        // course text see magnetic only in 1 and the wind directions in anything but 0, so a
        // third code would show true headings beside magnetic winds.
        if (auto compass = read("CompassUnits", n)) {
            m_compassUnits = *compass != 0 ? 1 : 0;
            Screen().record(screenlayouts::Dial::Center).units = m_compassUnits;
            SetKnobValue(kKnobCompass, m_compassUnits, kKnobValue);
        }
        // The knob stands at hPa for anything but inHg (0) and mbar (1). The field takes the
        // knob's reading: the gauge, its strip chart and the read-out would show an unknown
        // code in inches of mercury beside a knob at hPa.
        if (auto barometer = read("BarometerUnits", n)) {
            m_pressureUnits = *barometer == 0 ? 0 : *barometer == 1 ? 1 : 2;
            SetKnobValue(kKnobBarometerUnits, m_pressureUnits, kKnobValue);
        }
        if (auto windChill = read("WindChillSetting", n)) {
            m_windChillSetting = *windChill;
            SetKnobValue(kKnobWindChillRef, *windChill != 0 ? 1 : 0, kKnobValue);
        }
        if (auto heatLamp = read("HeatLampSelection", n)) {
            m_heatLampSelection = *heatLamp;
            SetKnobValue(kKnobHeatLamp, *heatLamp != 0 ? 1 : 0, kKnobValue);
        }
        // A strip chart needs a span of at least an hour: none or a negative one would put its
        // start at or after now. Beyond a year the span's seconds (counted back from now in 32
        // bits) near their limits, and no history reaches that far.
        if (auto hours = read("ChartTime", n); hours && *hours >= 1 && *hours <= kMostChartHours) {
            m_chartHours = *hours;
            SetKnobValue(kKnobStripTime, *hours, kDialValue);
        }
        // An offset of a day or more names no time zone; it would move the clock and the strip
        // charts' time axis to another date.
        if (auto offset = read("GMTOffset", n); offset && *offset > -24 && *offset < 24) {
            m_gmtOffset = *offset;
            SetKnobValue(kKnobTimeZone, *offset, kDialValue);
        }

        m_enables0183 = T_WX0183_ENABLES {};
        CUtility0183().ReadPreferences(n, &m_enables0183);

        m_qzPath.clear();
        std::string qzPath;
        if (!reg.ReadString(kProgram, "QZ Path", qzPath, kQZPathLength, -1))
            qzPath = m_startDirectory.substr(0, 256) + "/QZ";
        SetQZPath(qzPath.c_str());

        m_softwareMode = 1;
        if (reg.ReadNumberLow16(kProgram, "SoftwareMode", v, n))
            m_softwareMode = uint32_t(v) & 0xF;

        ResetAlarms(false);
        LoadAlarmPreferences();

        if (m_simulating)
            ApplySimulatorOptions(simulator);
        return true;
    }
    NIMBREL_CATCH_ALL("LoadPreferences")
    return false;
}

bool CNimbrelDlg::SavePreferences()
{
    try {
        const int n = m_connection;
        m_registry->SetMasterKeyType(CRegistry::KeyTypeUser);
        UpdatePreference(kProgram, "Screen Layout", int32_t(m_screenLayout), n);
        UpdatePreference(kProgram, "NumberOfGauges", int32_t(m_gaugeCount), n);
        UpdatePreference(kProgram, "HeatIndexFlag", int32_t(m_groups.heatIndexMode ? 1 : 0), n);
        if (m_station)
            m_station->SaveCommPreferences(n, -1);
        UpdatePreference(kProgram, "BarometerUnits", int32_t(m_pressureUnits), n);
        UpdatePreference(kProgram, "ChartTime", int32_t(m_chartHours), n);
        UpdatePreference(kProgram, "CompassUnits", int32_t(m_compassUnits), n);
        UpdatePreference(kProgram, "CourseSetting", int32_t(m_courseSetting), n);
        UpdatePreference(kProgram, "DistanceUnits", int32_t(m_distanceUnits), n);
        UpdatePreference(kProgram, "GMTOffset", int32_t(m_gmtOffset), n);
        UpdatePreference(kProgram, "HeatLampSelection", int32_t(m_heatLampSelection), n);
        UpdatePreference(kProgram, "SpeedUnits", int32_t(m_speedUnits), n);
        UpdatePreference(kProgram, "TempUnits", int32_t(m_temperatureUnits), n);
        UpdatePreference(kProgram, "Theme", int32_t(m_theme), n);
        UpdatePreference(kProgram, "WindChillSetting", int32_t(m_windChillSetting), n);
        UpdatePreference(kProgram, "QZ Path", std::string_view(m_qzPath), -1);
        return true;
    }
    NIMBREL_CATCH_ALL("SavePreferences")
    return false;
}

void CNimbrelDlg::UpdatePreference(
    std::string_view subKey, std::string_view name, int32_t number, int connection)
{
    try {
        if (name.empty())
            return;
        m_registry->SetMasterKeyType(CRegistry::KeyTypeUser);
        int32_t stored = 0;
        if (!m_registry->ReadNumber(subKey, name, stored, connection)
            || (stored != number && !m_simulating))
            m_registry->WriteNumber(subKey, name, number, connection);
    }
    NIMBREL_CATCH_ALL("UpdatePreference")
}

void CNimbrelDlg::UpdatePreference(
    std::string_view subKey, std::string_view name, uint16_t number, int connection)
{
    try {
        if (name.empty())
            return;
        m_registry->SetMasterKeyType(CRegistry::KeyTypeUser);
        uint16_t stored = 0;
        if (!m_registry->ReadNumber(subKey, name, stored, connection)
            || (stored != number && !m_simulating))
            m_registry->WriteNumber(subKey, name, number, connection);
    }
    NIMBREL_CATCH_ALL("UpdatePreference")
}

void CNimbrelDlg::UpdatePreference(
    std::string_view subKey, std::string_view name, std::string_view text, int connection)
{
    try {
        if (name.empty())
            return;
        m_registry->SetMasterKeyType(CRegistry::KeyTypeUser);
        std::string stored;
        if (!m_registry->ReadString(subKey, name, stored, kTextReadLength, connection)
            || !sameIgnoringCase(stored, text))
            m_registry->WriteString(subKey, name, text, connection);
    }
    NIMBREL_CATCH_ALL("UpdatePreference")
}

void CNimbrelDlg::RemoveSerialNumber()
{
    RemoveSerialNumber(m_sensorSerial);
}

void CNimbrelDlg::RemoveSerialNumber(const std::string &serial)
{
    // The search switches hives; later writes go to the user's settings again.
    struct DefaultKeyType
    {
        CWxRegistry &reg;
        ~DefaultKeyType() { reg.SetMasterKeyType(CRegistry::KeyTypeDefault); }
    } restore { *m_registry };
    try {
        CWxRegistry &reg = *m_registry;
        platform::RegistryKey key;
        reg.SetMasterKeyType(CRegistry::KeyTypeMachine);
        if (!reg.OpenMasterKey("Identifiers", -1, key, true)) {
            reg.SetMasterKeyType(CRegistry::KeyTypeDefault);
            if (!reg.OpenMasterKey("Identifiers", -1, key, true))
                return;
        }
        std::string name;
        platform::RegistryValue value;
        for (uint32_t i = 0; key.enumValue(i, name, &value) == platform::RegistryStatus::Ok; ++i) {
            if (name.empty())
                continue;
            platform::debugOutputF(
                "CNimbrelDlg::RemoveSerialNumber: %s\\%s: \n", key.path().c_str(), name.c_str());
            if (!sameIgnoringCase(name, serial))
                continue;
            const std::string userName = value.toText().value_or(std::string()).substr(0, 260);
            if (userName.empty()) {
                if (!dataStoreExists(m_startDirectory, serial)) {
                    platform::debugOutputF(
                        "CNimbrelDlg::RemoveSerialNumber: Deleting %s from registry\n",
                        serial.c_str());
                    reg.DeleteValue("Identifiers", name, -1);
                } else {
                    platform::debugOutputF(
                        "CNimbrelDlg::RemoveSerialNumber: Data associated with %s not deleting\n",
                        serial.c_str());
                }
            }
            break;
        }
        key.close();
    }
    NIMBREL_CATCH_ALL("RemoveSerialNumber")
}
