// The four threshold alarms: water depth and barometric pressure too low, apparent and true wind
// speed too high. Each is evaluated when its value arrives, shown in a box of its own, and
// answered there; the answers come back through the alarm thread.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utilityconvert.h"
#include "platform/debugoutput.h"
#include "stationif/wxregistry.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

struct AlarmInfo
{
    const char *name; // in the box's texts
    const char *key; // settings key
    const char *level; // "Low": alarm below the threshold, "High": above it
};

constexpr AlarmInfo kAlarms[CNimbrelDlg::kAlarmCount] = {
    { "Water Depth", "DepthAlarm", "Low" },
    { "Barometric Pressure", "BarometerAlarm", "Low" },
    { "Apparent Wind Speed", "WindAppSpeedAlarm", "High" },
    { "True Wind Speed", "WindTrueSpeedAlarm", "High" },
};

// Unit texts by alarm and unit code; null: no such unit.
constexpr const char *kUnitTexts[CNimbrelDlg::kAlarmCount][4] = {
    { "ft", "meters", "km", nullptr },
    { "inHg", "mbars", "mpa", nullptr },
    { "mph", "Knots", "kph", "mps" },
    { "mph", "Knots", "kph", "mps" },
};

constexpr int kAcknowledgeSeconds = 10;
// The value line of a box whose value is gone (no data, timed out), as the main window's read-outs
// show such a value.
constexpr const char *kValueGoneText = "---";
constexpr size_t kThresholdTextChars = 519;
constexpr int kUnitTextChars = 19;

// The threshold as typed, read the C library's way (leading blanks, then as much of a number as
// there is; 0 when none) but always with a decimal point, whatever the user's locale.
double thresholdNumber(const std::string &text)
{
    const char *begin = text.c_str();
    const char *end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    if (std::from_chars(begin, end, value).ec != std::errc())
        return 0.0;
    return value;
}

bool equalsIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a))
            != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

double CNimbrelDlg::AlarmWatchedValue(int index) const
{
    switch (index) {
    case 0:
        return m_records.waterDepth.value;
    case 1:
        return m_records.pressure.current;
    case 2:
        return m_records.appWind.speed.current;
    case 3:
        return m_records.trueWind.speed.current;
    default:
        return AlarmRecord::kNoValue;
    }
}

// A no-data or timed-out mark is no value in any unit: converted, it could pass a threshold.
double CNimbrelDlg::AlarmUnits(int index, const AlarmRecord *settings, double value, int)
{
    try {
        if (!settings || !IsValidValue(value))
            return AlarmRecord::kNoValue;
        const int unit = settings->unit;
        switch (index) {
        case 0:
            switch (unit) {
            case 0:
                return value;
            case 1:
                return CUtilityConvert::Feet_to_Meters(value);
            case 2:
                return CUtilityConvert::Feet_to_Km(value);
            default:
                return AlarmRecord::kNoValue;
            }
        case 1:
            switch (unit) {
            case 0:
                return CUtilityConvert::MBar_to_InHg(value);
            case 1:
            case 2:
                return value;
            default:
                return AlarmRecord::kNoValue;
            }
        case 2:
        case 3:
            switch (unit) {
            case 0:
                return CUtilityConvert::Knots_to_MPH(value);
            case 1:
                return value;
            case 2:
                return CUtilityConvert::Knots_to_KPH(value);
            case 3:
                return CUtilityConvert::Knots_to_MPS(value);
            default:
                return AlarmRecord::kNoValue;
            }
        default:
            return AlarmRecord::kNoValue;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::AlarmUnits\n");
        return AlarmRecord::kNoValue;
    }
}

void CNimbrelDlg::AlarmUnitText(int index, const AlarmRecord *settings, char *buffer, int length)
{
    if (index < 0 || index >= kAlarmCount || !settings || !buffer || length <= 0)
        return;
    if (settings->unit < 0 || settings->unit > 3)
        return;
    const char *text = kUnitTexts[index][settings->unit];
    if (text)
        std::snprintf(buffer, static_cast<size_t>(length) + 1, "%.*s", length, text);
}

// --- Evaluation and display ----------------------------------------------------------------------

int CNimbrelDlg::CheckAlarm(AlarmRecord &record)
{
    try {
        if (!m_alarmsActive)
            return record.state;
        record.current = AlarmWatchedValue(record.index);
        const double v = AlarmUnits(record.index, &record, record.current, 0);
        const bool holds = record.enabled && v < AlarmRecord::kNoValue
            && (record.level ? v > record.threshold : v < record.threshold);
        if (holds) {
            if (record.raised) {
                DisplayAlarm(record, false);
            } else {
                record.raised = 1;
                record.state = AlarmRecord::Active;
                record.countdown = 0;
                DisplayAlarm(record, true);
            }
        } else {
            switch (record.state) {
            case AlarmRecord::Acknowledged:
                record.state = AlarmRecord::Idle;
                record.raised = 0;
                record.countdown = 0;
                DeactivateAlarmDisplay(record.index);
                break;
            case AlarmRecord::Active:
            case AlarmRecord::Silenced:
                record.state = AlarmRecord::Cleared;
                record.raised = 0;
                record.countdown = 0;
                DisplayAlarm(record, true);
                break;
            default:
                break;
            }
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::CheckAlarm\n");
    }
    return record.state;
}

void CNimbrelDlg::EvaluateAlarm(int alarm)
{
    if (alarm >= 0 && alarm < kAlarmCount)
        CheckAlarm(m_alarms[alarm]);
}

void CNimbrelDlg::CheckAllAlarms()
{
    for (auto &record : m_alarms)
        CheckAlarm(record);
}

void CNimbrelDlg::DisplayAlarm(AlarmRecord &record, bool activate)
{
    try {
        const int index = record.index;
        if (index < 0 || index >= kAlarmCount || !m_alarmsActive)
            return;
        if (record.state == AlarmRecord::Idle) {
            DeactivateAlarmDisplay(index);
            return;
        }
        std::string title, header, value, threshold;
        const char *direction = "";
        const bool valueGone = !IsValidValue(record.current);
        if (record.enabled) {
            const double v = AlarmUnits(index, &record, record.current, 0);
            if (valueGone) {
                value = kValueGoneText;
            } else if (v < AlarmRecord::kNoValue) {
                direction = v > record.threshold ? "Over" : v < record.threshold ? "Below" : "";
                char unit[kUnitTextChars + 1] = "";
                AlarmUnitText(index, &record, unit, kUnitTextChars);
                threshold = record.thresholdText + " " + unit;
                value = QString::asprintf("%.2f %s", v, unit).toStdString();
            }
        }
        if (*direction) {
            title = std::string(kAlarms[index].name) + " Alarm";
            header = std::string(kAlarms[index].name) + " " + direction + " Threshold";
        }
        auto &box = m_alarmBoxes[index];
        const bool isNew = !box;
        if (isNew) {
            box = std::make_unique<CAlarmDlg>();
            box->Initialize(m_alarmResponseEvent.get(), &record);
        }
        if (record.state != AlarmRecord::Cleared) {
            box->SetDisplayText(title.c_str(), header.c_str(), value.c_str(), threshold.c_str());
            box->ShowControls(true, false, true);
        } else {
            // The texts tell of the alarm that ended; only a value gone is told as it is now.
            if (valueGone)
                box->SetDisplayText(nullptr, nullptr, kValueGoneText, nullptr);
            box->ShowControls(false, true, false);
        }
        if (isNew || activate || record.state == AlarmRecord::Cleared)
            box->Deactivate(true);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::DisplayAlarm\n");
    }
}

void CNimbrelDlg::DeactivateAlarmDisplay(int index)
{
    try {
        if (index < 0 || index >= kAlarmCount || !m_alarmBoxes[index])
            return;
        m_alarmBoxes[index]->Deactivate(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::DeactivateAlarmDisplay\n");
    }
}

void CNimbrelDlg::DeleteAlarmDisplay(int index)
{
    try {
        if (index >= 0 && index < kAlarmCount)
            m_alarmBoxes[index].reset();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::DeleteAlarmDisplay\n");
    }
}

void CNimbrelDlg::DeleteAlarmDisplays()
{
    for (int i = 0; i < kAlarmCount; ++i)
        DeleteAlarmDisplay(i);
}

void CNimbrelDlg::ActivateAlarms(bool on)
{
    try {
        if (on) {
            for (int i = 0; i < kAlarmCount; ++i) {
                if (!m_alarmBoxes[i])
                    m_alarmBoxes[i] = std::make_unique<CAlarmDlg>();
                m_alarmBoxes[i]->Initialize(m_alarmResponseEvent.get(), &m_alarms[i]);
            }
        }
        m_alarmsActive = on;
        if (!on)
            DeleteAlarmDisplays();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::ActivateAlarms\n");
    }
}

void CNimbrelDlg::ResetAlarms(bool full)
{
    if (full)
        ActivateAlarms(false);
    for (int i = 0; i < kAlarmCount; ++i) {
        AlarmRecord &r = m_alarms[i];
        if (full) {
            r.current = AlarmRecord::kNoValue;
            r.raised = 0;
            r.countdown = 0;
            r.response = AlarmRecord::NoResponse;
            r.state = AlarmRecord::Idle;
            r.index = i;
        }
        r.enabled = 0;
        r.unit = 0;
        r.threshold = 0.0;
        r.thresholdText.clear();
    }
}

// --- Answers and the tick ------------------------------------------------------------------------

// Each answer is applied once: a box's earlier answer must not dismiss its alarm again when
// another box answers.
void CNimbrelDlg::CheckAlarmResponse(int index)
{
    try {
        if (index < 0 || index >= kAlarmCount)
            return;
        CAlarmDlg *box = m_alarmBoxes[index].get();
        if (!box || box->GetResponse() < 0)
            return;
        AlarmRecord &record = m_alarms[index];
        record.response = box->GetResponse();
        box->TakeResponse();
        switch (record.response) {
        case AlarmRecord::Clear:
            record.state = AlarmRecord::Idle;
            record.countdown = 0;
            DeactivateAlarmDisplay(index);
            break;
        case AlarmRecord::Acknowledge:
            if (record.state != AlarmRecord::Idle) {
                record.state = AlarmRecord::Acknowledged;
                record.countdown = kAcknowledgeSeconds;
            } else {
                record.countdown = 0;
                DeactivateAlarmDisplay(index);
            }
            box->HideDisplay();
            break;
        case AlarmRecord::Silence:
            record.state = AlarmRecord::Silenced;
            box->HideDisplay();
            break;
        default:
            break;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::CheckAlarmResponse\n");
    }
}

void CNimbrelDlg::CheckAlarmResponses()
{
    for (int i = 0; i < kAlarmCount; ++i)
        CheckAlarmResponse(i);
}

void CNimbrelDlg::AlarmTick()
{
    if (!m_alarmsActive)
        return;
    for (auto &record : m_alarms) {
        if (record.countdown > 0) {
            if (record.countdown-- == 1) {
                record.state = AlarmRecord::Active;
                DisplayAlarm(record, true);
            }
        } else if (record.state != AlarmRecord::Idle && m_alarmBoxes[record.index]) {
            m_alarmBoxes[record.index]->Flash();
        }
    }
}

// --- Preferences ---------------------------------------------------------------------------------

void CNimbrelDlg::LoadAlarmPreference(AlarmRecord &settings, const char *key, const char *levelText)
{
    try {
        settings.level = 0;
        if (!key || !*key || !levelText || !*levelText)
            return;
        const std::string subKey = std::string(key) + "\\" + levelText;
        std::string text;
        if (m_registry->ReadString(subKey, "Value", text, kThresholdTextChars, m_connection)
            && !text.empty()) {
            settings.thresholdText = text;
            settings.threshold = thresholdNumber(text);
            settings.enabled = 0;
            settings.unit = 0;
            int32_t number = 0;
            if (m_registry->ReadNumber(subKey, "Enabled", number, m_connection) && number != 0)
                settings.enabled = 1;
            if (m_registry->ReadNumber(subKey, "Unit", number, m_connection))
                settings.unit = number;
        }
        settings.level = equalsIgnoringCase(levelText, "High") ? 1 : 0;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::LoadAlarmPreference\n");
    }
}

void CNimbrelDlg::LoadAlarmPreferences()
{
    try {
        for (int i = 0; i < kAlarmCount; ++i)
            LoadAlarmPreference(m_alarms[i], kAlarms[i].key, kAlarms[i].level);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::LoadAlarmPreferences\n");
    }
}

// After the setup sheet: the settings again, and every alarm against the current values. A
// running alarm keeps its state.
void CNimbrelDlg::ReloadAlarms()
{
    ResetAlarms(false);
    LoadAlarmPreferences();
    CheckAllAlarms();
}

// --- The alarm thread ----------------------------------------------------------------------------

void CNimbrelDlg::AlarmThread(platform::Event &stop)
{
    platform::Event *events[] = { m_alarmExitEvent.get(), &stop, m_alarmResponseEvent.get() };
    for (;;) {
        const int which = platform::waitForAny(events, platform::kInfinite);
        if (which == 2) {
            m_alarmTarget.post(0);
            continue;
        }
        break;
    }
    m_alarmExitEvent->reset();
    platform::debugOutput("CNimbrelDlg::AlarmThread: Exiting\n");
}

void CNimbrelDlg::StartAlarmThread()
{
    if (!m_alarmExitEvent)
        m_alarmExitEvent = std::make_unique<platform::Event>();
    if (!m_alarmResponseEvent)
        m_alarmResponseEvent = std::make_unique<platform::Event>();
    if (m_alarmThread && m_alarmThread->isRunning())
        return;
    m_alarmThread = std::make_unique<platform::Thread>();
    m_alarmThread->start([this](platform::Event &stop) { AlarmThread(stop); },
        platform::ThreadPriority::Normal, "AlarmThread");
}

// The boxes go first: they hold the response event that is closed here.
void CNimbrelDlg::StopAlarmThread()
{
    DeleteAlarmDisplays();
    m_alarmsActive = false;
    if (m_alarmThread) {
        if (m_alarmExitEvent)
            m_alarmExitEvent->set();
        // The thread waits on the events freed below: wait on rather than free them under it.
        if (!m_alarmThread->join(3000)) {
            platform::debugOutput("CNimbrelDlg::StopAlarmThread: alarm thread still busy\n");
            m_alarmThread->join(platform::kInfinite);
        }
        m_alarmThread.reset();
    }
    m_alarmExitEvent.reset();
    m_alarmResponseEvent.reset();
}
