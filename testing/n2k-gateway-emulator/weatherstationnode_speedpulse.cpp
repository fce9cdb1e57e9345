// The paddle wheel behind the weather station's water speed: the pulses it turns out at the speed
// sent, as the station's calibration table has it, reported in the maker's PGN 65409.
#include "weatherstationnode.h"

#include <cmath>

namespace n2kemu {

namespace {

// The frequency (Hz) at which the table gives the speed (m/s): interpolated between the points
// around it, or extended along the nearest segment beyond the table's ends.
double paddleFrequency(const std::vector<std::pair<uint16_t, uint16_t>> &table, double speed)
{
    if (table.empty() || !(speed > 0))
        return 0.0;
    const auto hz = [&](size_t i) { return table[i].first / 10.0; };
    const auto ms = [&](size_t i) { return table[i].second / 100.0; };
    if (table.size() == 1)
        return ms(0) > 0 ? speed * hz(0) / ms(0) : 0.0;
    size_t segment = table.size() - 2;
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        if (speed <= ms(i + 1)) {
            segment = i;
            break;
        }
    }
    const double rise = ms(segment + 1) - ms(segment);
    // A flat segment gives no frequency of its own: the speed's slope through the origin does.
    if (!(std::fabs(rise) > 1e-9))
        return ms(segment + 1) > 0 ? speed * hz(segment + 1) / ms(segment + 1) : 0.0;
    const double f = hz(segment) + (speed - ms(segment)) * (hz(segment + 1) - hz(segment)) / rise;
    return f > 0 ? f : 0.0;
}

} // namespace

N2kMessage WeatherStationNode::speedPulseMessage() const
{
    // The pulses of one interval at the last speed sent; the sequence id ties them to it.
    const double hz = paddleFrequency(m_settings.speedCalibration, m_lastWaterSpeed);
    const uint32_t durationMs = m_pulsePeriodMs > 0 ? m_pulsePeriodMs : 1000;
    const auto pulses = uint32_t(std::lround(hz * durationMs / 1000.0));
    return message(kSpeedPulsePgn, 7, speedPulse65409(m_lastSpeedSid, durationMs, pulses));
}

} // namespace n2kemu
