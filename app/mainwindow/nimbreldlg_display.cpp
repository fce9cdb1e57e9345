// The display of the main window: gauges, read-outs, text areas and animations over the skin.
// The gauges, strip charts, knobs, labels and skins are the screen model's; it lives in a child
// object of the window and reads the window's records, groups and display choices.
#include "app/mainwindow/nimbreldlg.h"

#include "app/mainwindow/screenmodel.h"
#include "app/mainwindow/utilityskin.h"
#include "app/mainwindow/wxinterfacehistory.h"
#include "instruments/instruments.h"

#include "platform/debugoutput.h"

#include <QPainter>

#include <utility>

namespace {

class ScreenHolder : public QObject
{
public:
    explicit ScreenHolder(QWidget *window)
        : QObject(window)
        , screen(window)
    {
        setObjectName(QStringLiteral("NimbrelScreen"));
        screen.setSkin(&skin);
        for (const auto &b : screenlayouts::buttonInfos())
            if (auto *own = window->findChild<CPushButton *>(
                    QStringLiteral("control%1").arg(b.id), Qt::FindDirectChildrenOnly))
                screen.useButton(b.id, own);
    }

    CScreenModel screen;
    CUtilitySkin skin;
    CWxInterfaceHistory history;
    bool eventsConnected = false;
};

// `kept` is the window's own pointer to it: a child of the window, it lives as long as the window.
ScreenHolder &holderOf(QWidget *window, QObject *&kept)
{
    if (!kept)
        kept = new ScreenHolder(window);
    return *static_cast<ScreenHolder *>(kept);
}

using screenlayouts::Dial;

Dial dialOf(Gauge gauge)
{
    switch (gauge) {
    case Gauge::AirTemp:
        return Dial::AirTemp;
    case Gauge::AppWind:
        return Dial::AppWind;
    case Gauge::Barometer:
        return Dial::Barometer;
    case Gauge::Center:
        return Dial::Center;
    case Gauge::DewPoint:
        return Dial::Dewpoint;
    case Gauge::GPS:
        return Dial::GPS;
    case Gauge::HeatIndex:
        return Dial::HeatIndex;
    case Gauge::Humidity:
        return Dial::Humidity;
    case Gauge::TrueWind:
        return Dial::TrueWind;
    case Gauge::WaterWind:
        return Dial::WaterWind;
    case Gauge::WaterSpeed:
        return Dial::WaterSpeed;
    case Gauge::WindChill:
        return Dial::WindChill;
    default:
        return Dial::PitchRoll;
    }
}

} // namespace

// The screen with the window's current state: records, groups and display choices.
#define SCREEN()                                                                                   \
    ([this]() -> CScreenModel & {                                                                  \
        ScreenHolder &h = holderOf(this, m_screenHolder);                                          \
        CScreenModel &s = h.screen;                                                                \
        s.setRecords(&m_records);                                                                  \
        if (!m_startDirectory.empty()) {                                                           \
            s.setStartDirectory(QString::fromStdString(m_startDirectory));                         \
            h.skin.SetStartDirectory(QString::fromStdString(m_startDirectory));                    \
        }                                                                                          \
        auto &p = s.preferences();                                                                 \
        p.screenLayout = m_screenLayout;                                                           \
        p.speedUnits = m_speedUnits;                                                               \
        p.tempUnits = m_temperatureUnits;                                                          \
        p.barometerUnits = m_pressureUnits;                                                        \
        p.chartTime = m_chartHours;                                                                \
        p.gmtOffset = m_gmtOffset;                                                                 \
        p.courseSetting = m_courseSetting;                                                         \
        p.simulating = m_simulating;                                                               \
        p.stationInterface = m_station != nullptr;                                                 \
        p.theme = m_theme;                                                                         \
        p.compassUnits = m_compassUnits;                                                           \
        p.windChillSetting = m_windChillSetting;                                                   \
        h.history.SetInterface(m_station ? m_station->Interface() : nullptr);                      \
        s.setHistory(h.history.Interface() ? &h.history : nullptr);                                \
        if (!h.eventsConnected) {                                                                  \
            h.eventsConnected = true;                                                              \
            ConnectControlEvents();                                                                \
        }                                                                                          \
        auto &g = s.groups();                                                                      \
        g.weather = m_groups.weather;                                                              \
        g.water = m_groups.water;                                                                  \
        g.heatIndexMode = m_groups.heatIndexMode;                                                  \
        g.heater = m_records.heater.on;                                                            \
        return s;                                                                                  \
    }())

void CNimbrelDlg::SetScreenColors()
{
    SCREEN().SetScreenColors();
}

void CNimbrelDlg::ConfigureGauges(bool initial)
{
    SCREEN().ConfigureGauges(initial);
    if (initial)
        return;
    // The geometry pass zeroes some needles and bands even without a reset (apparent wind, dew
    // point, satellites); after a skin change the gauges with data show it again at once rather
    // than zero until their next value.
    for (Gauge g : { Gauge::AirTemp, Gauge::AppWind, Gauge::Barometer, Gauge::DewPoint, Gauge::GPS,
             Gauge::HeatIndex, Gauge::Humidity, Gauge::TrueWind, Gauge::WaterWind,
             Gauge::WaterSpeed, Gauge::WindChill })
        if (IsGaugeEnabled(g))
            DrawGauge(g);
}

void CNimbrelDlg::ConfigureIndicators()
{
    CScreenModel &s = SCREEN();
    // The strip chart reads the stored pressure in the gauge's unit family.
    GaugeView &barometer = s.record(Dial::Barometer);
    barometer.units = m_pressureUnits;
    barometer.dataItem = m_pressureUnits == 1 || m_pressureUnits == 2 ? 3 : 2;
    s.ConfigureSpeedIndicators(m_speedUnits);
    s.ConfigureTemperatureIndicators(m_temperatureUnits == 1);
    // The pressure pass picks the barometer's face by the layout in force, and only the pressure
    // knob runs it again, which stands in the first layout alone: the arrows keep the face. Run
    // in a layout an earlier run kept, it drew a face that no way into that layout gives, and the
    // face stayed until the knob was turned. At start it runs as the first layout runs it.
    const int kept = std::exchange(s.preferences().screenLayout, 1);
    s.ConfigurePressureIndicators();
    s.preferences().screenLayout = kept;
}

void CNimbrelDlg::LayoutScreen()
{
    SCREEN().LayoutScreen();
}

void CNimbrelDlg::InitCenterGauge()
{
    SCREEN().InitCenterGauge();
}

void CNimbrelDlg::DisableAllGauges()
{
    for (Gauge g : { Gauge::Barometer, Gauge::AirTemp, Gauge::HeatIndex, Gauge::Humidity,
             Gauge::DewPoint, Gauge::WindChill, Gauge::TrueWind, Gauge::AppWind, Gauge::WaterSpeed,
             Gauge::WaterWind, Gauge::GPS })
        m_gaugeEnabled[static_cast<int>(g)] = false;
    SCREEN().DisableAllGauges();
    RequestCenterGauge(4);
}

void CNimbrelDlg::ShowGaugeEnabled(Gauge gauge, bool enabled)
{
    CScreenModel &s = SCREEN();
    switch (gauge) {
    case Gauge::AirTemp:
        return s.EnableAirTempGauge(enabled);
    case Gauge::AppWind:
        return s.EnableAppWindGauge(enabled);
    case Gauge::Barometer:
        return s.EnableBarometerGauge(enabled);
    case Gauge::DewPoint:
        return s.EnableDewpointGauge(enabled);
    case Gauge::GPS:
        return s.EnableGPSGauge(enabled);
    case Gauge::HeatIndex:
        return s.EnableHeatIndexGauge(enabled);
    case Gauge::Humidity:
        return s.EnableHumidityGauge(enabled);
    case Gauge::TrueWind:
        return s.EnableTrueWindGauge(enabled);
    case Gauge::WaterWind:
        return s.EnableWaterWindGauge(enabled);
    case Gauge::WaterSpeed:
        return s.EnableWaterSpeedGauge(enabled);
    case Gauge::WindChill:
        return s.EnableWindChillGauge(enabled);
    case Gauge::Pitch:
        return s.EnablePitchGauge(enabled);
    case Gauge::Roll:
        return s.EnableRollGauge(enabled);
    case Gauge::Center:
        return EnableCenterGauge(enabled);
    default:
        return;
    }
}

void CNimbrelDlg::DrawGauge(Gauge gauge)
{
    CScreenModel &s = SCREEN();
    switch (gauge) {
    case Gauge::AirTemp:
        return s.DrawGaugeAirTemp();
    case Gauge::AppWind:
        return s.DrawGaugeAppWind();
    case Gauge::Barometer:
        return s.DrawGaugeBarometer();
    case Gauge::DewPoint:
        return s.DrawGaugeDewpoint();
    case Gauge::GPS:
        return s.DrawGaugeGPS();
    case Gauge::HeatIndex:
        return s.DrawGaugeHeatIndex();
    case Gauge::Humidity:
        return s.DrawGaugeHumidity();
    case Gauge::TrueWind:
        return s.DrawGaugeTrueWind();
    case Gauge::WaterWind:
        return s.DrawGaugeWaterWind();
    case Gauge::WaterSpeed:
        return s.DrawGaugeWaterSpeed();
    case Gauge::WindChill:
        return s.DrawGaugeWindChill();
    case Gauge::Pitch:
        return s.DrawGaugePitch();
    case Gauge::Roll:
        return s.DrawGaugeRoll();
    default:
        return;
    }
}

void CNimbrelDlg::InvalidateGaugeRect(Gauge gauge)
{
    CScreenModel &s = SCREEN();
    s.InvalidateControlArea(s.record(dialOf(gauge)).gauge);
}

void CNimbrelDlg::RedrawCenterGauge()
{
    SCREEN().DrawGaugeCenter();
}

void CNimbrelDlg::AssignCenterGaugeFonts()
{
    SCREEN().AssignCenterGaugeFonts();
}

void CNimbrelDlg::EnableCenterGauge(bool enable)
{
    m_gaugeEnabled[static_cast<int>(Gauge::Center)] = enable;
    CScreenModel &s = SCREEN();
    if (enable) {
        // A blank asked for earlier and not yet served would hide what enables the gauge now.
        m_centerGaugeRequest.fetch_and(~4u);
        s.record(Dial::Center).enabled = true;
        RequestCenterGauge(1);
    } else {
        s.BlankCenterGauge();
    }
}

void CNimbrelDlg::DrawHeaterArea()
{
    SCREEN().ShowHeater(m_records.heater.on);
    InvalidateHeater();
}

void CNimbrelDlg::PaintScreen(QPainter &painter)
{
    ScreenHolder &h = holderOf(this, m_screenHolder);
    AlignSatellite(painter);
    const int theme = std::clamp(h.screen.preferences().theme + 1, 1, 3);
    // Black shows only where the skin leaves room.
    if (!QRect(0, 0, kWidth, kHeight).contains(rect())
        || !h.skin.CoversOpaquely(theme, SkinVariant(), kWidth, kHeight))
        painter.fillRect(rect(), Qt::black);
    h.skin.DrawSkin(painter, theme, SkinVariant(), kWidth, kHeight);
    // What the window draws itself goes over the skin: heater marker, read-outs, boxes.
    if (m_records.heater.on)
        DrawDigitalHeater(painter);
    if (m_screenLayout == 3)
        DrawDigitalReadouts(painter);
    // Each box is laid out only when the repaint reaches it (a gauge's repaint below reaches none).
    DrawBlackBoxes(painter);
}

bool CNimbrelDlg::LoadAllSkins()
{
    SCREEN();
    return holderOf(this, m_screenHolder).skin.LoadAllSkins();
}

void CNimbrelDlg::SetKnobValue(int knobId, double value, int property)
{
    CScreenModel &s = SCREEN();
    for (const auto &k : screenlayouts::knobInfos()) {
        if (k.id != knobId)
            continue;
        if (CKnob *knob = s.knob(k.knob)) {
            try {
                knob->putProperty(property, value);
            } catch (const instruments::PropertyError &) {
                platform::debugOutputF(
                    "CNimbrelDlg::SetKnobValue: knob %d refused property %d\n", knobId, property);
            }
        }
        return;
    }
}

CScreenModel &CNimbrelDlg::Screen()
{
    return SCREEN();
}

bool CNimbrelDlg::LoadThemeSkins(int index)
{
    SCREEN();
    return holderOf(this, m_screenHolder).skin.LoadThemeSkins(index);
}

// Heartbeats, data time-outs and timers: the clock gauge.
void CNimbrelDlg::DrawClock(double hour, int minute, int second, const QString &caption)
{
    CAGauge *clock = SCREEN().record(Dial::Clock).gauge;
    if (!clock || !clock->hasWindow())
        return;
    CUtilityActiveX activeX;
    activeX.SetGaugeNeedleValue(clock, 0, hour);
    activeX.SetGaugeNeedleValue(clock, 1, minute);
    activeX.SetGaugeNeedleValue(clock, 2, second);
    clock->putProperty(-518, instruments::textValue(caption));
}

// Simulator: the strip charts' time and the points it adds.
double CNimbrelDlg::TimeValue(uint32_t time)
{
    return SCREEN().TimeValue(time);
}

void CNimbrelDlg::AddStripPoint(Gauge gauge, double x, double y)
{
    CStrip *strip = SCREEN().record(dialOf(gauge)).strip;
    if (!strip || !strip->hasWindow())
        return;
    strip->callMethod(CStrip::MethodAddPoint,
        { instruments::shortValue(0), instruments::doubleValue(x), instruments::doubleValue(y) });
}

#undef SCREEN
