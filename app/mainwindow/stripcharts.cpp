// A gauge switched to its strip chart, filled from the stored history.
#include "app/mainwindow/screenmodel.h"

#include "app/common/utilityconvert.h"
#include "instruments/instruments.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <ctime>
#include <vector>

using instruments::doubleValue;
using instruments::intValue;
using instruments::shortValue;
using screenlayouts::Dial;

namespace {

// TimeValue() and GetStripTimeSpan() both count in days, so that start, span and points share one
// axis.
constexpr double kSecondsPerDay = 86400.0;
// Converts the barometer's marker; stripValue() has the same factor as a literal, and the two must
// stay equal or the marker shifts against the curve.
constexpr double kInHgToMBar = 33.86388;

// A history value in the unit that the record's gauge shows.
double stripValue(int item, int units, double value)
{
    // The item tells the unit the history holds, and units the one wanted. Item 2 is in inches of
    // mercury: 30 becomes 1015.92 for any units but 0. Item 3 is in millibars: 1013.25 becomes
    // 29.92 for units 0.
    switch (item) {
    case 2:
        return units == 0 ? value : value * 33.86388;
    case 3:
        return units == 0 ? value * 0.029529971444518 : value;
    case 10:
    case 13:
    case 14:
    case 15:
        // These items are stored in knots; a units value other than 1, 2 or 3 leaves them so.
        if (units == 1)
            return CUtilityConvert::Knots_to_MPH(value);
        if (units == 2)
            return CUtilityConvert::Knots_to_KPH(value);
        if (units == 3)
            return CUtilityConvert::Knots_to_MPS(value);
        return value;
    case 1:
    case 4:
    case 7:
    case 11:
    case 12:
        return units == 1 ? CUtilityConvert::C_to_F(value) : value;
    default:
        return value;
    }
}

} // namespace

std::uint32_t CScreenModel::currentTime() const
{
    return platform::wallSeconds();
}

double CScreenModel::TimeValue(std::uint32_t time) const
{
    // Widened to signed 64 bits before the offset is added, since a negative one, such as -5 hours
    // or -18000 seconds, could otherwise wrap around.
    const std::int64_t local
        = static_cast<std::int64_t>(time) + std::int64_t(m_prefs.gmtOffset) * 3600;
    const std::time_t t = static_cast<std::time_t>(local);
    std::tm parts {};
    // The offset is already in t, so it is broken down as UTC; local time would shift it a second
    // time.
    gmtime_r(&t, &parts);
    const int year = parts.tm_year + 1900;
    // Leap years 2000, 2004, ... before the year; floor division keeps years before 2000 sane.
    const int offset = year - 1997;
    const int leapYears = offset >= 0 ? offset / 4 : -((-offset + 3) / 4);
    // 1 January 2000 is day 1. Noon on 1 January 2024 gives 1 + 365 * 24 + 6 = 8767, plus the
    // fraction 0.5.
    const double whole = (parts.tm_yday + 1) + 365.0 * (year - 2000) + leapYears;
    const double fraction
        = (parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec) / kSecondsPerDay;
    return whole + fraction;
}

double CScreenModel::GetStripTimeSpan() const
{
    // The chart time is in hours: 6 hours give a span of 0.25 days.
    return m_prefs.chartTime * 3600.0 / kSecondsPerDay;
}

void CScreenModel::LoadStripXYData(CStrip *strip)
{
    if (!strip || !strip->hasWindow())
        return;
    const std::uint32_t now = currentTime();
    const std::uint32_t start = now - static_cast<std::uint32_t>(m_prefs.chartTime * 3600);
    strip->putProperty(24, doubleValue(TimeValue(start)));
    strip->putProperty(22, doubleValue(GetStripTimeSpan()));
    // Removes the points of an earlier load, which would otherwise stay beside those that
    // DrawStrip() adds next.
    strip->callMethod(CStrip::MethodClearPen, { shortValue(0) });
    strip->callMethod(CStrip::MethodResetAxis, { shortValue(0) });
}

void CScreenModel::SetStripToCurrentTime(CStrip *strip)
{
    if (!strip || !strip->hasWindow())
        return;
    strip->putProperty(24, doubleValue(TimeValue(currentTime())));
}

void CScreenModel::DrawStrip(GaugeView &r)
{
    try {
        // The chart takes the place of its gauge, or of itself when reloaded; a place the layout
        // hides (the heat index while the wind chill stands there) stays hidden, and the next
        // layout shows the chart by its flags.
        const bool placeShown
            = (r.gauge && !r.gauge->isHidden()) || (r.strip && !r.strip->isHidden());
        // Hidden only after placeShown has been read, because that looks at whether the gauge was
        // visible.
        if (r.gauge)
            r.gauge->hide();
        if (r.strip)
            r.strip->setVisible(placeShown);
        // The flags are set before the return below, so the choice of the chart is kept even when
        // it has no window yet.
        r.gaugeViewFlag = GaugeView::Hide;
        r.stripViewFlag = GaugeView::Show;
        if (!r.strip || !r.strip->hasWindow())
            return;
        // This branch leaves out LoadStripXYData(), whose clearing of the pen would discard the
        // simulator's points.
        if (m_prefs.simulating) {
            // The simulator gives the charts their points itself as it starts: a chart shows
            // what it was given over its span, ending now.
            r.strip->putProperty(22, doubleValue(GetStripTimeSpan()));
            r.strip->callMethod(CStrip::MethodResetAxis, { shortValue(0) });
            SetStripToCurrentTime(r.strip);
            return;
        }
        LoadStripXYData(r.strip);
        if (m_history && m_prefs.stationInterface && r.dataItem >= 1 && r.dataItem <= 15) {
            const std::uint32_t now = currentTime();
            const std::uint32_t oldest = now - static_cast<std::uint32_t>(m_prefs.chartTime * 3600);
            std::vector<ScreenHistory::Sample> samples(ScreenHistory::MaxSamples);
            // The clamp turns a negative result into no points and keeps the loop within the
            // buffer.
            const int count = std::clamp(m_history->GetLogData(r.dataItem, samples.data(), oldest,
                                             ScreenHistory::MaxSamples),
                0, ScreenHistory::MaxSamples);
            for (int i = 0; i < count; ++i)
                r.strip->callMethod(CStrip::MethodAddPoint,
                    { shortValue(0), doubleValue(TimeValue(samples[i].time)),
                        doubleValue(stripValue(r.dataItem, r.units, samples[i].value)) });
        }
        // Replaces the start time that LoadStripXYData() put into the same property, so the chart
        // ends at the present.
        SetStripToCurrentTime(r.strip);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::DrawStrip\n");
    }
}

void CScreenModel::DrawBarometerStrip(bool millibars)
{
    GaugeView &r = record(Dial::Barometer);
    // Set before DrawStrip(), which picks the history by it. The record's units are not set here
    // and must already agree: 0 for inches, another value for millibars, or the points miss the
    // scale below.
    r.dataItem = millibars ? 3 : 2;
    DrawStrip(r);
    CStrip *strip = r.strip;
    if (!strip || !strip->hasWindow())
        return;
    strip->putProperty(76, intValue(1));
    strip->putProperty(39, intValue(0x00FF00));
    strip->putProperty(75, intValue(2));
    strip->putProperty(118, intValue(1));
    strip->putProperty(40, shortValue(0));
    strip->putProperty(78, doubleValue(0.01));
    // Both scales cover nearly the same pressures: 31.4 and 27.6 inches are about 1063 and 935
    // millibars.
    if (millibars)
        m_activeX.SetStripScale(strip, 1064.0, 934.0);
    else
        m_activeX.SetStripScale(strip, 31.4, 27.6);
    strip->callMethod(CStrip::MethodClearMarker);
    // A time of 0 means that no reference is set, and the old marker is then just removed. The
    // reference is held in inches, so 30.00 is marked at 1015.92 on the millibar chart.
    if (m_reference.currentTime != 0) {
        strip->putProperty(76, intValue(1));
        strip->callMethod(CStrip::MethodPlaceMarker,
            { doubleValue(TimeValue(m_reference.currentTime)),
                doubleValue(millibars ? m_reference.current * kInHgToMBar : m_reference.current) });
    }
}
