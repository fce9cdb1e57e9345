#pragma once

#include "station2000/n2krecords.h"

#include <cstdint>

class QWidget;

// One PGN transmission setting of one NMEA 2000 sensor, as the PGN dialog's lists hold it; a
// list ends at the first PGN 0.
struct T_PGN_SETTING
{
    static constexpr uint8_t NoSubId = 255;

    uint32_t pgn = 0;
    uint8_t subId = NoSubId;
    // Low 4 bits the current priority (1 highest .. 7), high 4 bits the sensor's default.
    uint8_t priority = 0;
    int32_t interval = 0; // milliseconds; 0: not transmitted
    int32_t defaultInterval = 0; // milliseconds
    // Bits 0-1 the priority access, bits 4-5 the interval access; the rest carried unchanged.
    uint8_t access = 0;
    // Set by the dialog when the interval or the priority differ from what it was given.
    uint8_t modified = 0;

    int currentPriority() const { return priority & 0x0F; }
    int defaultPriority() const { return priority >> 4; }
    int priorityAccess() const { return access & 0x03; }
    int intervalAccess() const { return (access >> 4) & 0x03; }

    // The setting as the station library reports it.
    static T_PGN_SETTING FromEnable(const T_N2KPGNENABLE &entry)
    {
        T_PGN_SETTING s;
        s.pgn = entry.pgn;
        s.subId = static_cast<uint8_t>(entry.settingA);
        s.priority = entry.settingB;
        s.interval = static_cast<int32_t>(entry.settingC);
        s.defaultInterval = static_cast<int32_t>(entry.settingD);
        s.access = static_cast<uint8_t>(entry.settingE);
        return s;
    }
};

// One row's change, from a PGN list to its tab and from the tab to the dialog.
struct T_PGN_CHANGE
{
    const QWidget *page = nullptr; // the tab, as a key only
    int row = 0;
    uint32_t pgn = 0;
    uint8_t subId = T_PGN_SETTING::NoSubId;
    int interval = 0; // milliseconds
    uint8_t priority = 0;
};

// The broadcast codes inside the PGN dialog.
inline constexpr int kPgnPriorityChanged = 50;
inline constexpr int kPgnIntervalChanged = 51;
inline constexpr int kPgnDefaults = 52;
