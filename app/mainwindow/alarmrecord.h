#pragma once

#include <cstdint>
#include <string>

// One threshold alarm of the main window: its settings from the setup sheet and where it stands.
struct AlarmRecord
{
    enum State : int32_t { Idle = 0, Active = 1, Acknowledged = 2, Silenced = 3, Cleared = 4 };
    enum Response : int32_t { NoResponse = -1, Clear = 0, Acknowledge = 1, Silence = 2 };
    static constexpr double kNoValue = 888888.0;

    uint8_t raised = 0; // the condition holds and has been reported
    int32_t state = Idle;
    int32_t countdown = 0; // alarm ticks until an acknowledged or silenced alarm is active again
    int32_t response = NoResponse; // the box's last answer
    // Settings: threshold in the alarm's own unit; level 1 alarms above it, 0 below it.
    uint8_t enabled = 0;
    int32_t unit = 0;
    double threshold = 0.0;
    std::string thresholdText;
    uint8_t level = 0;
    int32_t index = 0; // 0 depth, 1 pressure, 2 apparent wind speed, 3 true wind speed
    double current = kNoValue; // the watched value at the last evaluation, in its record's unit

    static AlarmRecord ForIndex(int32_t index)
    {
        AlarmRecord record;
        record.index = index;
        return record;
    }
};
