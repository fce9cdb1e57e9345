#pragma once

class QLineEdit;

// Turns an output interval typed as seconds or minutes:seconds into the rate shown beside it.
class CUtilityInterval
{
public:
    virtual ~CUtilityInterval() = default;

    // Writes 1 / interval as "%0.3f" in the locale form into `rate` (when given); 0.000 when the
    // interval is not positive or `enabled` is false. An empty interval leaves the rate alone.
    static void UpdateFrequency(const QLineEdit *interval, QLineEdit *rate, bool enabled);
};
