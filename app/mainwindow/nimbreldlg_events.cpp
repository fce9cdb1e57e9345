// What the main window's gauges, strip charts and knobs do when the user clicks or turns them:
// a gauge gives way to its strip chart and comes back on a click of the chart, the barometer
// keeps a reference needle that the user can move and take back, and each knob sets one display
// preference and redraws what shows it. The push buttons are wired where the window makes them.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/mainwindow/screenmodel.h"
#include "app/mainwindow/utilityactivex.h"
#include "instruments/instruments.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <algorithm>

using instruments::doubleValue;
using instruments::intValue;
using instruments::shortValue;
using screenlayouts::Dial;
using screenlayouts::Knob;

namespace {

constexpr double kNoPosition = 888888.0;

Gauge gaugeOf(Dial dial)
{
    switch (dial) {
    case Dial::AirTemp:
        return Gauge::AirTemp;
    case Dial::AppWind:
        return Gauge::AppWind;
    case Dial::Barometer:
        return Gauge::Barometer;
    case Dial::Dewpoint:
        return Gauge::DewPoint;
    case Dial::GPS:
        return Gauge::GPS;
    case Dial::HeatIndex:
        return Gauge::HeatIndex;
    case Dial::Humidity:
        return Gauge::Humidity;
    case Dial::TrueWind:
        return Gauge::TrueWind;
    case Dial::WaterWind:
        return Gauge::WaterWind;
    case Dial::WaterSpeed:
        return Gauge::WaterSpeed;
    case Dial::WindChill:
        return Gauge::WindChill;
    default:
        return Gauge::Count;
    }
}

bool inStripView(const GaugeView &record)
{
    return record.stripViewFlag == GaugeView::Show;
}

} // namespace

void CNimbrelDlg::ConnectControlEvents()
{
    CScreenModel &s = Screen();
    using Handler = void (CNimbrelDlg::*)();
    const std::pair<Dial, Handler> gaugeClicks[] = {
        { Dial::AirTemp, &CNimbrelDlg::OnClickAirTempGauge },
        { Dial::AppWind, &CNimbrelDlg::OnClickAppWindGauge },
        { Dial::Dewpoint, &CNimbrelDlg::OnClickDewpointGauge },
        { Dial::GPS, &CNimbrelDlg::OnClickGPSGauge },
        { Dial::HeatIndex, &CNimbrelDlg::OnClickHeatIndexGauge },
        { Dial::Humidity, &CNimbrelDlg::OnClickHumidityGauge },
        { Dial::TrueWind, &CNimbrelDlg::OnClickTrueWindGauge },
        { Dial::WaterSpeed, &CNimbrelDlg::OnClickWaterSpeedGauge },
        { Dial::WaterWind, &CNimbrelDlg::OnClickWaterWindGauge },
        { Dial::WindChill, &CNimbrelDlg::OnClickWindchillGauge },
    };
    for (const auto &[dial, handler] : gaugeClicks) {
        if (CAGauge *gauge = s.record(dial).gauge)
            gauge->addEventListener([this, handler](CActiveControl &, int event) {
                if (event == CActiveControl::EventClick || event == CActiveControl::EventDblClick)
                    (this->*handler)();
            });
    }
    if (CAGauge *barometer = s.record(Dial::Barometer).gauge)
        barometer->addEventListener([this](CActiveControl &, int event) {
            switch (event) {
            case CActiveControl::EventChange:
                return OnChangeBarometerGauge();
            case CActiveControl::EventTurn:
                return OnTurnBarometerGauge();
            case CActiveControl::EventClick:
                return OnClickBarometerGauge();
            case CActiveControl::EventDblClick:
                return OnDblClickBarometerGauge();
            default:
                return;
            }
        });
    for (const auto &info : screenlayouts::gaugeInfos()) {
        CStrip *strip = s.record(info.gauge).strip;
        if (!strip)
            continue;
        const int dial = static_cast<int>(info.gauge);
        strip->addEventListener([this, dial](CActiveControl &, int event) {
            if (event == CActiveControl::EventClick || event == CActiveControl::EventDblClick)
                OnClickStripChart(dial);
        });
    }
    const std::pair<Knob, Handler> knobTurns[] = {
        { Knob::BarometerUnits, &CNimbrelDlg::OnTurnKnobBarometerUnits },
        { Knob::CenterOrient, &CNimbrelDlg::OnTurnKnobOrientation },
        { Knob::Compass, &CNimbrelDlg::OnTurnKnobCompassHeading },
        { Knob::DistanceUnits, &CNimbrelDlg::OnTurnKnobDistanceUnits },
        { Knob::HeatLamp, &CNimbrelDlg::OnTurnKnobHeater },
        { Knob::StripTime, &CNimbrelDlg::OnTurnKnobHistoricalDataLog },
        { Knob::SpeedUnits, &CNimbrelDlg::OnTurnKnobSpeedUnits },
        { Knob::TempUnits, &CNimbrelDlg::OnTurnKnobTempUnits },
        { Knob::Theme, &CNimbrelDlg::OnTurnKnobTheme },
        { Knob::TimeZone, &CNimbrelDlg::OnTurnKnobTimeZone },
        { Knob::WindChillRef, &CNimbrelDlg::OnTurnKnobWindchill },
    };
    for (const auto &[knob, handler] : knobTurns) {
        if (CKnob *control = s.knob(knob))
            control->addEventListener([this, handler](CActiveControl &, int event) {
                if (event == CActiveControl::EventChange || event == CActiveControl::EventClick)
                    (this->*handler)();
            });
    }
}

#define NIMBREL_GAUGE_CLICK(handler, dial)                                                         \
    void CNimbrelDlg::handler()                                                                    \
    {                                                                                              \
        try {                                                                                      \
            CScreenModel &s = Screen();                                                            \
            s.DrawStrip(s.record(dial));                                                           \
        }                                                                                          \
        NIMBREL_CATCH_ALL(#handler)                                                                \
    }

NIMBREL_GAUGE_CLICK(OnClickAirTempGauge, Dial::AirTemp)
NIMBREL_GAUGE_CLICK(OnClickAppWindGauge, Dial::AppWind)
NIMBREL_GAUGE_CLICK(OnClickDewpointGauge, Dial::Dewpoint)
NIMBREL_GAUGE_CLICK(OnClickGPSGauge, Dial::GPS)
NIMBREL_GAUGE_CLICK(OnClickHeatIndexGauge, Dial::HeatIndex)
NIMBREL_GAUGE_CLICK(OnClickHumidityGauge, Dial::Humidity)
NIMBREL_GAUGE_CLICK(OnClickTrueWindGauge, Dial::TrueWind)
NIMBREL_GAUGE_CLICK(OnClickWaterSpeedGauge, Dial::WaterSpeed)
NIMBREL_GAUGE_CLICK(OnClickWaterWindGauge, Dial::WaterWind)
NIMBREL_GAUGE_CLICK(OnClickWindchillGauge, Dial::WindChill)

#undef NIMBREL_GAUGE_CLICK

void CNimbrelDlg::OnClickStripChart(int dialIndex)
{
    try {
        if (dialIndex < 0 || dialIndex >= screenlayouts::GaugeCount)
            return;
        const auto dial = static_cast<Dial>(dialIndex);
        GaugeView &r = Screen().record(dial);
        if (r.gauge)
            r.gauge->show();
        if (r.strip)
            r.strip->hide();
        r.gaugeViewFlag = GaugeView::Show;
        r.stripViewFlag = GaugeView::Hide;
        const Gauge gauge = gaugeOf(dial);
        if (gauge != Gauge::Count)
            DrawGauge(gauge);
    }
    NIMBREL_CATCH_ALL("OnClickStripChart")
}

void CNimbrelDlg::OnClickBarometerGauge()
{
    try {
        CScreenModel &s = Screen();
        auto &needle = s.referenceNeedle();
        if (!needle.clickSuppressed)
            s.DrawBarometerStrip(m_pressureUnits == 1 || m_pressureUnits == 2);
    }
    NIMBREL_CATCH_ALL("OnClickBarometerGauge")
    // A click that ended a move of the needle is spent either way.
    Screen().referenceNeedle().clickSuppressed = false;
}

namespace {

// The reference needle of the barometer, selected; its length tells whether it may move.
double selectReferenceNeedle(CAGauge *gauge)
{
    gauge->putProperty(66, shortValue(1));
    return instruments::toDouble(gauge->getProperty(73));
}

} // namespace

void CNimbrelDlg::OnChangeBarometerGauge()
{
    try {
        Screen().referenceNeedle().clickSuppressed = true;
        OnTurnBarometerGauge();
    }
    NIMBREL_CATCH_ALL("OnChangeBarometerGauge")
}

void CNimbrelDlg::OnTurnBarometerGauge()
{
    try {
        CScreenModel &s = Screen();
        GaugeView &r = s.record(Dial::Barometer);
        if (!r.gauge)
            return;
        auto &n = s.referenceNeedle();
        if (selectReferenceNeedle(r.gauge) > 0.1 && r.enabled) {
            platform::debugOutput("Changing user movable Barometer needle\n");
            n.older = n.previous;
            n.olderTime = n.previousTime;
            n.previous = n.current;
            n.previousTime = n.currentTime;
            n.current = instruments::toDouble(r.gauge->getProperty(0));
            n.currentTime = platform::wallSeconds();
        } else {
            n.restorePending = true;
        }
    }
    NIMBREL_CATCH_ALL("OnTurnBarometerGauge")
}

void CNimbrelDlg::OnDblClickBarometerGauge()
{
    try {
        CScreenModel &s = Screen();
        GaugeView &r = s.record(Dial::Barometer);
        auto &n = s.referenceNeedle();
        if (r.gauge && selectReferenceNeedle(r.gauge) > 0.1 && r.enabled) {
            CUtilityActiveX activeX;
            const auto setNeedle = [&](double value) {
                r.gauge->putProperty(20, shortValue(1));
                activeX.SetGaugeNeedleValue(r.gauge, 1, value);
            };
            if (n.previous != kNoPosition) {
                setNeedle(n.previous);
                n.current = n.previous;
                n.currentTime = n.previousTime;
                n.previous = n.older = kNoPosition;
                n.olderTime = n.currentTime;
                platform::debugOutput("OnDblClickBarometerGauge resetting values \n");
            } else if (n.current != kNoPosition) {
                setNeedle(n.current);
                n.previous = n.older = kNoPosition;
                n.previousTime = n.olderTime = n.currentTime;
            }
        }
        n.clickSuppressed = false;
        OnClickBarometerGauge();
    }
    NIMBREL_CATCH_ALL("OnDblClickBarometerGauge")
}

int CNimbrelDlg::KnobValue(int knob) const
{
    auto *self = const_cast<CNimbrelDlg *>(this);
    CKnob *control = self->Screen().knob(static_cast<Knob>(knob));
    return control ? static_cast<int>(instruments::toDouble(control->getProperty(40))) : 0;
}

void CNimbrelDlg::RedrawOrReload(int dialIndex)
{
    const auto dial = static_cast<Dial>(dialIndex);
    CScreenModel &s = Screen();
    if (inStripView(s.record(dial)))
        s.DrawStrip(s.record(dial));
    else if (gaugeOf(dial) != Gauge::Count)
        DrawGauge(gaugeOf(dial));
}

void CNimbrelDlg::OnTurnKnobBarometerUnits()
{
    try {
        const int v = KnobValue(static_cast<int>(Knob::BarometerUnits));
        m_pressureUnits = v == 0 ? 0 : v == 1 ? 1 : 2;
        CScreenModel &s = Screen();
        s.record(Dial::Barometer).units = m_pressureUnits;
        s.ConfigurePressureIndicators();
        if (inStripView(s.record(Dial::Barometer)))
            OnClickBarometerGauge();
        else
            DrawGauge(Gauge::Barometer);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobBarometerUnits")
}

void CNimbrelDlg::OnTurnKnobCompassHeading()
{
    try {
        m_compassUnits = KnobValue(static_cast<int>(Knob::Compass)) != 0 ? 1 : 0;
        Screen().record(Dial::Center).units = m_compassUnits;
        RequestCenterGauge(1);
        InvalidateText(TxCourse, true);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobCompassHeading")
}

void CNimbrelDlg::OnTurnKnobDistanceUnits()
{
    try {
        m_distanceUnits = KnobValue(static_cast<int>(Knob::DistanceUnits)) != 0 ? 1 : 0;
        InvalidateText(TxDepth, true);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobDistanceUnits")
}

void CNimbrelDlg::OnTurnKnobHeater()
{
    try {
        const int v = KnobValue(static_cast<int>(Knob::HeatLamp));
        m_heatLampSelection = v != 0 ? 1 : 0;
        if (CWxInterface *wx = m_station ? m_station->Interface() : nullptr)
            wx->EnableAutoHeatLamp(v == 0);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobHeater")
}

void CNimbrelDlg::OnTurnKnobHistoricalDataLog()
{
    try {
        m_chartHours = KnobValue(static_cast<int>(Knob::StripTime));
        CScreenModel &s = Screen();
        if (inStripView(s.record(Dial::Barometer)))
            OnClickBarometerGauge();
        const std::pair<Dial, void (CNimbrelDlg::*)()> reloads[] = {
            { Dial::Humidity, &CNimbrelDlg::OnClickHumidityGauge },
            { Dial::Dewpoint, &CNimbrelDlg::OnClickDewpointGauge },
            { Dial::WindChill, &CNimbrelDlg::OnClickWindchillGauge },
            { Dial::TrueWind, &CNimbrelDlg::OnClickTrueWindGauge },
            { Dial::AppWind, &CNimbrelDlg::OnClickAppWindGauge },
            { Dial::WaterSpeed, &CNimbrelDlg::OnClickWaterSpeedGauge },
            { Dial::WaterWind, &CNimbrelDlg::OnClickWaterWindGauge },
            { Dial::AirTemp, &CNimbrelDlg::OnClickAirTempGauge },
            { Dial::HeatIndex, &CNimbrelDlg::OnClickHeatIndexGauge },
            { Dial::GPS, &CNimbrelDlg::OnClickGPSGauge },
        };
        for (const auto &[dial, handler] : reloads)
            if (inStripView(s.record(dial)))
                (this->*handler)();
    }
    NIMBREL_CATCH_ALL("OnTurnKnobHistoricalDataLog")
}

void CNimbrelDlg::OnTurnKnobOrientation()
{
    try {
        const int v = KnobValue(static_cast<int>(Knob::CenterOrient));
        m_courseSetting = v == 0 ? 0 : v == 1 ? 1 : 2;
        RequestCenterGauge(1);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobOrientation")
}

void CNimbrelDlg::OnTurnKnobSpeedUnits()
{
    try {
        static constexpr int kUnits[] = { 1, 0, 2 };
        const int v = KnobValue(static_cast<int>(Knob::SpeedUnits));
        m_speedUnits = v >= 0 && v <= 2 ? kUnits[v] : 3;
        Screen().ConfigureSpeedIndicators(m_speedUnits);
        for (Dial dial : { Dial::TrueWind, Dial::AppWind, Dial::WaterSpeed, Dial::WaterWind })
            RedrawOrReload(static_cast<int>(dial));
        RequestCenterGauge(1);
        InvalidateText(TxSog, true);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobSpeedUnits")
}

void CNimbrelDlg::OnTurnKnobTempUnits()
{
    try {
        m_temperatureUnits = KnobValue(static_cast<int>(Knob::TempUnits)) == 0 ? 1 : 0;
        Screen().ConfigureTemperatureIndicators(m_temperatureUnits == 1);
        for (Dial dial : { Dial::AirTemp, Dial::Dewpoint, Dial::HeatIndex, Dial::WindChill })
            RedrawOrReload(static_cast<int>(dial));
        InvalidateText(TxWaterTemp, true);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobTempUnits")
}

void CNimbrelDlg::OnTurnKnobTheme()
{
    try {
        const int v = KnobValue(static_cast<int>(Knob::Theme));
        m_theme = v == 0 ? 0 : v == 1 ? 1 : 2;
        const int themeNumber = std::clamp(v + 1, 1, 3);
        LoadThemeSkins(themeNumber - 1);
        SetScreenColors();
        LayoutScreen();
        m_fullRedraw = true;
        update();
    }
    NIMBREL_CATCH_ALL("OnTurnKnobTheme")
}

void CNimbrelDlg::OnTurnKnobTimeZone()
{
    try {
        m_gmtOffset = KnobValue(static_cast<int>(Knob::TimeZone));
        CScreenModel &s = Screen();
        if (inStripView(s.record(Dial::Barometer)))
            OnClickBarometerGauge();
        for (Dial dial :
            { Dial::Humidity, Dial::Dewpoint, Dial::WindChill, Dial::HeatIndex, Dial::TrueWind })
            if (inStripView(s.record(dial)))
                s.DrawStrip(s.record(dial));
        for (Dial dial : { Dial::AppWind, Dial::WaterSpeed, Dial::WaterWind })
            RedrawOrReload(static_cast<int>(dial));
        if (inStripView(s.record(Dial::AirTemp)))
            s.DrawStrip(s.record(Dial::AirTemp));
        s.LoadStripXYData(s.record(Dial::GPS).strip);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobTimeZone")
}

void CNimbrelDlg::OnTurnKnobWindchill()
{
    try {
        m_windChillSetting = KnobValue(static_cast<int>(Knob::WindChillRef)) != 0 ? 1 : 0;
        CScreenModel &s = Screen();
        GaugeView &r = s.record(Dial::WindChill);
        r.dataItem = m_windChillSetting ? 12 : 11;
        if (inStripView(r))
            s.DrawStrip(r);
        else
            DrawGauge(Gauge::WindChill);
    }
    NIMBREL_CATCH_ALL("OnTurnKnobWindchill")
}
