// The main window's controls clicked and turned with the mouse: gauges give way to their strip
// charts and back, the barometer's reference needle moves and comes back, each knob sets its
// preference, each push button reaches its handler.
#include "displaytestsupport.h"

#include "app/mainwindow/screenmodel.h"
#include "platform/debugoutput.h"

#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using displaytest::Dlg;
using screenlayouts::Dial;
using screenlayouts::Knob;

namespace {

class ControlEvents : public DisplayWindow
{
protected:
    void SetUp() override
    {
        DisplayWindow::SetUp();
        // Every gauge on screen: both groups, layout 1 (the only one with knobs).
        dlg->m_groups.weather = true;
        dlg->m_groups.water = true;
        dlg->m_screenLayout = 1;
        dlg->LayoutScreenNow();
        dlg->show();
        platform::pumpMessages();
    }

    GaugeView &record(Dial dial) { return dlg->Screen().record(dial); }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Turns a knob to the given value: pressed and released at the place of that value.
    void turn(Knob knob, double value)
    {
        CKnob *control = dlg->Screen().knob(knob);
        ASSERT_NE(control, nullptr);
        const QPoint at = control->pointerPoint(control->size(), value, 0.9).toPoint();
        QTest::mousePress(control, Qt::LeftButton, {}, at);
        QTest::mouseRelease(control, Qt::LeftButton, {}, at);
    }
};

struct GaugeCase
{
    Dial dial;
};

// A click on each gauge shows its strip chart in its place; a click on the chart brings the gauge
// back.
TEST_F(ControlEvents, EachGaugeSwitchesToItsStripChartAndBack)
{
    const Dial dials[] = { Dial::AirTemp, Dial::AppWind, Dial::Dewpoint, Dial::GPS, Dial::HeatIndex,
        Dial::Humidity, Dial::TrueWind, Dial::WaterSpeed, Dial::WaterWind, Dial::WindChill,
        Dial::Barometer };
    for (Dial dial : dials) {
        const char *name = screenlayouts::info(dial).name;
        GaugeView &r = record(dial);
        ASSERT_NE(r.strip, nullptr) << name;
        r.gauge->show();
        click(r.gauge);
        EXPECT_TRUE(r.gauge->isHidden()) << name;
        EXPECT_FALSE(r.strip->isHidden()) << name;
        EXPECT_EQ(r.gaugeViewFlag, GaugeView::Hide) << name;
        EXPECT_EQ(r.stripViewFlag, GaugeView::Show) << name;
        // The chart spans the chart time and ends now.
        EXPECT_DOUBLE_EQ(instruments::toDouble(r.strip->getProperty(22)), 24.0 / 24.0) << name;

        click(r.strip);
        EXPECT_FALSE(r.gauge->isHidden()) << name;
        EXPECT_TRUE(r.strip->isHidden()) << name;
        EXPECT_EQ(r.gaugeViewFlag, GaugeView::Show) << name;
        EXPECT_EQ(r.stripViewFlag, GaugeView::Hide) << name;
    }
}

TEST_F(ControlEvents, ADoubleClickOnAGaugeAlsoOpensItsChart)
{
    GaugeView &r = record(Dial::TrueWind);
    QTest::mouseDClick(r.gauge, Qt::LeftButton, {}, r.gauge->rect().center());
    EXPECT_EQ(r.stripViewFlag, GaugeView::Show);
}

// The barometer's strip chart reads the pressure in the family of the gauge's unit and shows the
// reference needle's range.
TEST_F(ControlEvents, BarometerChartFollowsItsUnits)
{
    GaugeView &r = record(Dial::Barometer);
    for (const auto &[units, item, top] :
        { std::tuple { 0, 2, 31.4 }, std::tuple { 1, 3, 1064.0 }, std::tuple { 2, 3, 1064.0 } }) {
        dlg->m_pressureUnits = units;
        r.gauge->show();
        click(r.gauge);
        EXPECT_EQ(r.dataItem, item) << units;
        EXPECT_DOUBLE_EQ(instruments::toDouble(r.strip->getProperty(64)), top) << units;
        EXPECT_EQ(instruments::toInt(r.strip->getProperty(39)), 0x00FF00);
        click(r.strip);
    }
}

class ReferenceNeedle : public ControlEvents
{
protected:
    void SetUp() override
    {
        ControlEvents::SetUp();
        dlg->NotifyBarometricPressureBars(1013.0);
        gauge = record(Dial::Barometer).gauge;
        gauge->show();
    }

    // Drags the reference needle (scale 1, inHg) from where it stands to a new value.
    void drag(double to)
    {
        const double from = dlg->Screen().referenceNeedle().current;
        const QSize size = gauge->size();
        const QPoint start = gauge->pointOnScale(size, 1, from, 0.3).toPoint();
        const QPoint end = gauge->pointOnScale(size, 1, to, 0.3).toPoint();
        QTest::mousePress(gauge, Qt::LeftButton, {}, start);
        QTest::mouseMove(gauge, end);
        QTest::mouseRelease(gauge, Qt::LeftButton, {}, end);
    }

    CAGauge *gauge = nullptr;
};

TEST_F(ReferenceNeedle, AMoveIsRememberedAndItsClickOpensNoChart)
{
    const double first = dlg->Screen().referenceNeedle().current;
    EXPECT_NEAR(first, 1013.0 * 0.029529971444518, 1e-9);
    platform::DebugOutputCapture capture;
    drag(30.5);
    const auto &n = dlg->Screen().referenceNeedle();
    EXPECT_NEAR(n.current, 30.5, 0.1);
    EXPECT_DOUBLE_EQ(n.previous, first);
    EXPECT_FALSE(n.clickSuppressed);
    EXPECT_EQ(record(Dial::Barometer).stripViewFlag, GaugeView::Hide);
    EXPECT_TRUE(capture.contains("Changing user movable Barometer needle\n"));
}

TEST_F(ReferenceNeedle, DoubleClickTakesBackTheLastMoveOnce)
{
    drag(30.5);
    const double afterFirst = dlg->Screen().referenceNeedle().current;
    drag(28.5);
    auto &n = dlg->Screen().referenceNeedle();
    EXPECT_NEAR(n.current, 28.5, 0.1);
    const QPoint hub = gauge->rect().center();
    QTest::mouseDClick(gauge, Qt::LeftButton, {}, hub);
    EXPECT_DOUBLE_EQ(n.current, afterFirst);
    EXPECT_EQ(n.previous, 888888.0);
    EXPECT_EQ(n.older, 888888.0);
    // The double click opens the chart, which marks the needle's place.
    EXPECT_EQ(record(Dial::Barometer).stripViewFlag, GaugeView::Show);
    click(record(Dial::Barometer).strip);
    QTest::mouseDClick(gauge, Qt::LeftButton, {}, hub);
    EXPECT_DOUBLE_EQ(n.current, afterFirst);
}

TEST_F(ReferenceNeedle, ATurnWhileTheBarometerHasNoDataIsPutBack)
{
    dlg->NotifyBarometricPressureBars(999999.0);
    record(Dial::Barometer).enabled = false;
    QWheelEvent wheel(QPointF(gauge->rect().center()), gauge->mapToGlobal(gauge->rect().center()),
        QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(gauge, &wheel);
    EXPECT_TRUE(dlg->Screen().referenceNeedle().restorePending);
}

struct KnobCase
{
    const char *name;
    Knob knob;
    double position;
    int Dlg::*field;
    int expected;
};

void PrintTo(const KnobCase &c, std::ostream *os)
{
    *os << c.name;
}

class Knobs : public ControlEvents, public ::testing::WithParamInterface<KnobCase>
{
};

TEST_P(Knobs, TurningSetsThePreference)
{
    const KnobCase &c = GetParam();
    (*dlg).*c.field = -99;
    turn(c.knob, c.position);
    EXPECT_EQ((*dlg).*c.field, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Preferences, Knobs,
    ::testing::Values(KnobCase { "speedMph", Knob::SpeedUnits, 0, &Dlg::m_speedUnits, 1 },
        KnobCase { "speedKnots", Knob::SpeedUnits, 1, &Dlg::m_speedUnits, 0 },
        KnobCase { "speedKph", Knob::SpeedUnits, 2, &Dlg::m_speedUnits, 2 },
        KnobCase { "speedMps", Knob::SpeedUnits, 3, &Dlg::m_speedUnits, 3 },
        KnobCase { "fahrenheit", Knob::TempUnits, 0, &Dlg::m_temperatureUnits, 1 },
        KnobCase { "celsius", Knob::TempUnits, 1, &Dlg::m_temperatureUnits, 0 },
        KnobCase { "northUp", Knob::CenterOrient, 0, &Dlg::m_courseSetting, 0 },
        KnobCase { "cogUp", Knob::CenterOrient, 1, &Dlg::m_courseSetting, 1 },
        KnobCase { "bowUp", Knob::CenterOrient, 2, &Dlg::m_courseSetting, 2 },
        KnobCase { "compassTrue", Knob::Compass, 0, &Dlg::m_compassUnits, 0 },
        KnobCase { "compassMagnetic", Knob::Compass, 1, &Dlg::m_compassUnits, 1 },
        KnobCase { "inHg", Knob::BarometerUnits, 0, &Dlg::m_pressureUnits, 0 },
        KnobCase { "mbar", Knob::BarometerUnits, 1, &Dlg::m_pressureUnits, 1 },
        KnobCase { "hPa", Knob::BarometerUnits, 2, &Dlg::m_pressureUnits, 2 },
        KnobCase { "chillApparent", Knob::WindChillRef, 0, &Dlg::m_windChillSetting, 0 },
        KnobCase { "chillTrue", Knob::WindChillRef, 1, &Dlg::m_windChillSetting, 1 },
        KnobCase { "feet", Knob::DistanceUnits, 0, &Dlg::m_distanceUnits, 0 },
        KnobCase { "metres", Knob::DistanceUnits, 1, &Dlg::m_distanceUnits, 1 },
        KnobCase { "heatLampAuto", Knob::HeatLamp, 0, &Dlg::m_heatLampSelection, 0 },
        KnobCase { "heatLampOff", Knob::HeatLamp, 1, &Dlg::m_heatLampSelection, 1 },
        KnobCase { "theme1", Knob::Theme, 0, &Dlg::m_theme, 0 },
        KnobCase { "theme3", Knob::Theme, 2, &Dlg::m_theme, 2 },
        KnobCase { "chartLongest", Knob::StripTime, 75, &Dlg::m_chartHours, 75 },
        KnobCase { "chartShortest", Knob::StripTime, 3, &Dlg::m_chartHours, 3 },
        KnobCase { "zoneWest", Knob::TimeZone, -13, &Dlg::m_gmtOffset, -13 },
        KnobCase { "zoneEast", Knob::TimeZone, 13, &Dlg::m_gmtOffset, 13 }),
    [](const auto &info) { return std::string(info.param.name); });

// The unit knobs redraw what shows the unit at once.
TEST_F(ControlEvents, UnitKnobsRedrawTheirGauges)
{
    dlg->NotifyWindSpeedTrueKts(10.0);
    dlg->NotifyAirTempC(20.0);
    turn(Knob::SpeedUnits, 2);
    EXPECT_EQ(record(Dial::TrueWind).units, 2);
    CAGauge *trueWind = record(Dial::TrueWind).gauge;
    trueWind->putProperty(66, instruments::shortValue(0));
    EXPECT_NEAR(instruments::toDouble(trueWind->getProperty(0)), 18.52, 0.01);
    turn(Knob::TempUnits, 1);
    EXPECT_EQ(record(Dial::AirTemp).units, 0);
    CAGauge *air = record(Dial::AirTemp).gauge;
    air->putProperty(66, instruments::shortValue(0));
    EXPECT_NEAR(instruments::toDouble(air->getProperty(0)), 20.0, 1e-9);
}

// A new chart time reloads every chart that is open, heat index too (it kept its 24 hours under
// a 3-hour axis on the charts beside it).
TEST_F(ControlEvents, ChartTimeReloadsOpenCharts)
{
    click(record(Dial::AirTemp).gauge);
    click(record(Dial::HeatIndex).gauge);
    turn(Knob::StripTime, 48);
    const double span = dlg->m_chartHours / 24.0;
    for (Dial dial : { Dial::AirTemp, Dial::HeatIndex })
        EXPECT_DOUBLE_EQ(instruments::toDouble(record(dial).strip->getProperty(22)), span)
            << "chart " << static_cast<int>(dial);
}

// The heat index and the wind chill share one place. A chart of the one the layout hides is
// reloaded by the knobs but stays hidden: shown, it stood behind the other's gauge.
TEST_F(ControlEvents, KnobsKeepAChartTheLayoutHidesHidden)
{
    dlg->m_groups.heatIndexMode = true;
    dlg->LayoutScreenNow();
    click(record(Dial::HeatIndex).gauge);
    ASSERT_FALSE(record(Dial::HeatIndex).strip->isHidden());
    dlg->m_groups.heatIndexMode = false;
    dlg->LayoutScreenNow();
    ASSERT_TRUE(record(Dial::HeatIndex).strip->isHidden());
    const struct
    {
        const char *name;
        Knob knob;
        double value;
    } turns[] = { { "temperature units", Knob::TempUnits, 1 },
        { "chart hours", Knob::StripTime, 48 }, { "time zone", Knob::TimeZone, 3 } };
    for (const auto &t : turns) {
        turn(t.knob, t.value);
        EXPECT_TRUE(record(Dial::HeatIndex).strip->isHidden()) << t.name;
        EXPECT_FALSE(record(Dial::WindChill).gauge->isHidden()) << t.name;
    }
    // Back in heat-index mode the chart shows as it was left.
    dlg->m_groups.heatIndexMode = true;
    dlg->LayoutScreenNow();
    EXPECT_FALSE(record(Dial::HeatIndex).strip->isHidden());
    EXPECT_DOUBLE_EQ(instruments::toDouble(record(Dial::HeatIndex).strip->getProperty(22)),
        dlg->m_chartHours / 24.0);
}

TEST_F(ControlEvents, WindChillKnobPicksTheStoredRecord)
{
    turn(Knob::WindChillRef, 1);
    EXPECT_EQ(record(Dial::WindChill).dataItem, 12);
    turn(Knob::WindChillRef, 0);
    EXPECT_EQ(record(Dial::WindChill).dataItem, 11);
}

TEST_F(ControlEvents, ThemeKnobRedrawsTheWholeWindowInTheNewTheme)
{
    turn(Knob::Theme, 2);
    EXPECT_EQ(dlg->Screen().preferences().theme, 2);
    const QImage shot = dlg->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/theme3-layout1.png")));
}

// The push buttons reach the window's handlers.
TEST_F(ControlEvents, ButtonsReachTheirHandlers)
{
    click(child<QWidget>("control1036"));
    EXPECT_EQ(dlg->ScreenLayout(), 2);
    click(child<QWidget>("control1049"));
    click(child<QWidget>("control1049"));
    EXPECT_EQ(dlg->ScreenLayout(), 3);
    click(child<QWidget>("control1057"));
    EXPECT_EQ(dlg->ScreenLayout(), 3);

    // The frame buttons wait for start-up to settle.
    for (int tick = 0; tick < 5; ++tick)
        dlg->OnTimer(CNimbrelDlg::IDT_CLOCK);
    prompter.answer(platform::MessageAnswer::No);
    click(child<QWidget>("control1055"));
    ASSERT_FALSE(prompter.messageBoxes().empty());
    EXPECT_EQ(
        prompter.messageBoxes().back().text, "Are you sure you want to exit the TOLVEK Nimbrel?");
    EXPECT_TRUE(dlg->isVisible());

    // The sheet pumps messages while it sets itself up, before it shows: wait for it to show.
    bool sheetOpened = false;
    std::function<void()> closeWhenShown = [&] {
        if (!dlg->SetupDlg().isVisible())
            return QTimer::singleShot(10, dlg.get(), closeWhenShown);
        sheetOpened = true;
        dlg->SetupDlg().reject();
    };
    QTimer::singleShot(0, dlg.get(), closeWhenShown);
    click(child<QWidget>("control1058"));
    EXPECT_TRUE(sheetOpened);

    click(child<QWidget>("control1056"));
    EXPECT_TRUE(dlg->windowState() & Qt::WindowMinimized);
}

} // namespace
