// Heat-index mode: whether the screen shows the heat-index gauge in the place of wind chill.
// A sensor that sends one of the two decides it while the other stays away; a sensor that sends
// both leaves it to the air temperature, so that the two never take turns.
#include "app/mainwindow/nimbreldlg.h"

namespace {

// Warm air shows the heat index, cold air the wind chill; in between the mode stays.
constexpr double kHeatIndexAbove = 27.0;
constexpr double kWindChillBelow = 10.0;

} // namespace

bool CNimbrelDlg::SwitchHeatIndexMode(bool on)
{
    if (m_groups.heatIndexMode == on)
        return false;
    m_groups.heatIndexMode = on;
    m_skinChange = true;
    return true;
}

void CNimbrelDlg::HeatIndexModeFromAir(double airTemp)
{
    if (HeatIndexArriving() != SensorWindChillArriving())
        return; // the one that arrives decides
    if (airTemp > kHeatIndexAbove && m_groups.heatIndexMode != m_groups.weather) {
        // without the weather sensors there is no heat index to show
        SwitchHeatIndexMode(m_groups.weather);
        InvalidateGaugeRect(Gauge::WindChill);
    } else if (airTemp < kWindChillBelow && SwitchHeatIndexMode(false)) {
        InvalidateGaugeRect(Gauge::HeatIndex);
    }
}

// The heat index that brings the weather group shows at once, as the screen's first sign of the
// weather sensor: a wind chill that only may still come (the start counts as its arrival) does
// not hold it back. Only a self-test without the weather sensor takes the group away again, so
// this turns the mode once per coming of the group and cannot make the two take turns.
bool CNimbrelDlg::HeatIndexModeFromHeatIndex(bool bringsWeatherGroup)
{
    return (bringsWeatherGroup || !SensorWindChillArriving()) && SwitchHeatIndexMode(true);
}

bool CNimbrelDlg::HeatIndexModeFromWindChill()
{
    return !HeatIndexArriving() && SwitchHeatIndexMode(false);
}
