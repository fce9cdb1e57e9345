// The main window in each layout, with and without the weather and water groups, fed by
// recorded notifications and drawn on the offscreen platform. The pictures are kept in the
// build folder's screenshots/ for people to look at; a few pixels are checked where a fault
// would show.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/pictureex.h"
#include "app/mainwindow/screenmodel.h"
#include "app/mainwindow/utilityskin.h"
#include "app/mainwindow/wxifguirelay.h"
#include "instruments/instruments.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextStream>

#include <gtest/gtest.h>

#include "hivehelpers.h"
#include "quietlink.h"
#include "registrytestsupport.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

const std::string kConnect1 = "SOFTWARE\\TOLVEK\\Nimbrel\\Connections\\Connect1";

class Window : public CNimbrelDlg
{
public:
    using CNimbrelDlg::StopClock;
};

// A window whose clock never starts. Its once-a-second ticks run on real seconds, and start-up
// handles messages while it waits (on the interface, say): on a slow run the first tick came
// before StopClock, in one window and not in another, and set the hands of one clock only. Here
// the clock moves when the test moves it and nothing else runs on it.
class StillWindow : public Window
{
protected:
    bool StartClock() override { return true; }
};

// Plays a file of recorded notifications into the window (or what stands for it): one call per
// line, its name and arguments; '#' starts a comment. afterEach runs after each call.
int replay(WxIFCallbacks &dlg, const QString &path, const std::function<void()> &afterEach = {})
{
    using Args = QStringList;
    const std::map<QString, std::function<void(const Args &)>> calls {
        { "NotifyAirTempC", [&](const Args &a) { dlg.NotifyAirTempC(a[0].toDouble()); } },
        { "NotifyBarometricPressureBars",
            [&](const Args &a) { dlg.NotifyBarometricPressureBars(a[0].toDouble()); } },
        { "NotifyWindDirAppTBow",
            [&](const Args &a) { dlg.NotifyWindDirAppTBow(a[0].toDouble()); } },
        { "NotifyWindSpeedAppKts",
            [&](const Args &a) { dlg.NotifyWindSpeedAppKts(a[0].toDouble()); } },
        { "NotifyWindDirTrueTNorth",
            [&](const Args &a) { dlg.NotifyWindDirTrueTNorth(a[0].toDouble(), a[1].toDouble()); } },
        { "NotifyWindSpeedTrueKts",
            [&](const Args &a) { dlg.NotifyWindSpeedTrueKts(a[0].toDouble()); } },
        { "NotifyGPSNumSatsInView",
            [&](const Args &a) { dlg.NotifyGPSNumSatsInView(a[0].toInt()); } },
        { "NotifyGPSNumSatsUsed", [&](const Args &a) { dlg.NotifyGPSNumSatsUsed(a[0].toInt()); } },
        { "NotifyAttPitchD", [&](const Args &a) { dlg.NotifyAttPitchD(a[0].toDouble()); } },
        { "NotifyAttRollD", [&](const Args &a) { dlg.NotifyAttRollD(a[0].toDouble()); } },
        { "NotifyHeading",
            [&](const Args &a) { dlg.NotifyHeading(a[0].toDouble(), a[1].toDouble()); } },
        { "NotifyGPSCog",
            [&](const Args &a) { dlg.NotifyGPSCog(a[0].toDouble(), a[1].toDouble()); } },
        { "NotifyHeatIndexC", [&](const Args &a) { dlg.NotifyHeatIndexC(a[0].toDouble()); } },
        { "NotifyHumidityRel", [&](const Args &a) { dlg.NotifyHumidityRel(a[0].toDouble()); } },
        { "NotifyDewpointC", [&](const Args &a) { dlg.NotifyDewpointC(a[0].toDouble()); } },
        { "NotifyWaterSpeedKts",
            [&](const Args &a) {
                dlg.NotifyWaterSpeedKts(a[0].toDouble(), static_cast<uint8_t>(a[1].toInt()));
            } },
        { "NotifyWindDirSpeedTrueTBow",
            [&](const Args &a) {
                dlg.NotifyWindDirSpeedTrueTBow(a[0].toDouble(), a[1].toDouble());
            } },
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    int played = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString name = words.takeFirst();
        const auto it = calls.find(name);
        if (it == calls.end())
            return -1;
        it->second(words);
        ++played;
        if (afterEach)
            afterEach();
    }
    return played;
}

struct Scenario
{
    const char *name;
    bool weather, water;
    const char *extra = nullptr; // a further recording
};

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

// The fraction of pixels in a rectangle where two pictures differ.
double differing(const QImage &a, const QImage &b, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return double(count) / (rect.width() * rect.height());
}

class Screenshots : public ::testing::TestWithParam<Scenario>
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        // The program reads its pictures from its start folder.
        QDir::setCurrent(QStringLiteral(NIMBREL_BIN_DIR));
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QString m_previous;
    platform::ScriptedPrompter m_prompter;
    // The window saves its preferences at exit; each picture starts from the defaults.
    testsupport::TempHives m_hives;
};

TEST_P(Screenshots, EachLayout)
{
    const Scenario &scenario = GetParam();
    Window dlg;
    dlg.SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
    dlg.OnInitDialog();
    // The data time-outs run on real seconds: on a slow run they would blank the replayed values
    // before the pictures are taken.
    dlg.StopClock();
    platform::pumpMessages();
    const QString data = QStringLiteral(NIMBREL_TEST_DATA_DIR "/notifications-%1.txt");
    ASSERT_GT(replay(dlg, data.arg(QStringLiteral("base"))), 0);
    if (scenario.weather) {
        ASSERT_GT(replay(dlg, data.arg(QStringLiteral("weather"))), 0);
    }
    if (scenario.water) {
        ASSERT_GT(replay(dlg, data.arg(QStringLiteral("water"))), 0);
    }
    if (scenario.extra) {
        ASSERT_GT(replay(dlg, data.arg(QLatin1String(scenario.extra))), 0);
    }
    // The centre gauge is drawn when the window gets round to the requests.
    platform::pumpMessages();
    EXPECT_EQ(dlg.Groups().weather, scenario.weather);
    EXPECT_EQ(dlg.Groups().water, scenario.water);

    CUtilitySkin skin;
    ASSERT_TRUE(skin.LoadThemeSkins(1));
    for (int layout = 1; layout <= 3; ++layout) {
        SCOPED_TRACE(layout);
        // The first picture runs the relayout that the groups asked for.
        (void)dlg.grab();
        const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(1024, 768));
        const QString file = QStringLiteral(NIMBREL_SCREENSHOT_DIR "/layout%1-%2.png")
                                 .arg(layout)
                                 .arg(QString::fromLatin1(scenario.name));
        EXPECT_TRUE(shot.save(file));

        // The same window with nothing on it but its skin.
        const bool both = scenario.weather && scenario.water;
        const bool one = scenario.weather != scenario.water;
        const int overlay = layout == 1 ? 1
            : layout == 2               ? (both ? 3 : 2)
                                        : (both       ? 6
                                                : one ? 5
                                                      : 4);
        QImage bare(1024, 768, QImage::Format_RGB32);
        bare.fill(Qt::black);
        {
            QPainter painter(&bare);
            skin.DrawSkin(painter, 2, overlay, 1024, 768);
        }
        // The skin is under everything: a corner of the window that no control covers shows it.
        EXPECT_EQ(shot.pixel(2, 766), bare.pixel(2, 766));

        // Each gauge stands where its layout puts it, and only there.
        const auto plan = screenlayouts::planLayout(layout,
            screenlayouts::Groups {
                scenario.weather, scenario.water, false, dlg.Groups().heatIndexMode });
        const auto isShown = [](const screenlayouts::GaugePlace &place) {
            return place.visibility != screenlayouts::Visibility::Hidden;
        };
        for (const auto &place : plan.gauges) {
            if (!place.gaugeRect)
                continue;
            const char *name = screenlayouts::info(place.gauge).name;
            const QRect inner = place.gaugeRect->adjusted(10, 10, -10, -10);
            const double changed = differing(shot, bare, inner);
            if (isShown(place)) {
                EXPECT_GT(changed, 0.3) << name << " missing";
                continue;
            }
            // A hidden gauge leaves its place to the skin, unless another gauge stands there.
            bool covered = false;
            for (const auto &other : plan.gauges)
                covered = covered
                    || (isShown(other) && other.gaugeRect && other.gaugeRect->intersects(inner));
            if (!covered) {
                EXPECT_LT(changed, 0.05) << name << " shown";
            }
        }
        // The needles point at the values that arrived (the window's units: Fahrenheit, knots):
        // a dark pixel part way along each.
        const auto &records = dlg.Records();
        const std::pair<const char *, double> needles[] = {
            { "AirTempGauge", records.airTemp.current * 1.8 + 32.0 },
            { "AppWindGauge", records.appWind.speed.current },
            { "TrueWindGauge", records.trueWind.speed.current },
            { "DewpointGauge", records.dewPoint.current * 1.8 + 32.0 },
        };
        for (const auto &[name, value] : needles) {
            const auto *g = dlg.findChild<CAGauge *>(QString::fromLatin1(name));
            ASSERT_NE(g, nullptr);
            if (g->isHidden())
                continue;
            const QPointF at = g->pos() + g->pointOnScale(g->size(), 0, value, 0.3);
            EXPECT_LT(QColor(shot.pixel(at.toPoint())).lightness(), 90) << name << " needle";
        }
        dlg.OnClickFpbtnNextArrow();
    }
}

// What the screen shows of the window is what drawing the whole window at once gives, but for
// the animated indicators (they turn on their own clock) and the child named `skipped`, if any.
// The two pictures are kept as <name>-shown.png and <name>-whole.png when they differ.
void expectShownAsDrawnWhole(QWidget &dlg, const QString &skipped, const QString &name)
{
    const QImage shown
        = dlg.screen()->grabWindow(dlg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), whole.size());
    QRegion compared(dlg.rect());
    for (const QWidget *child : dlg.findChildren<QWidget *>())
        if ((dynamic_cast<const CPictureEx *>(child)
                || (!skipped.isEmpty() && child->objectName() == skipped))
            && child->isVisible())
            compared -= child->geometry();
    int differing = 0;
    QRect where;
    for (const QRect &rect : compared)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (shown.pixel(x, y) != whole.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
    if (differing > 0) {
        const QString path = QStringLiteral(NIMBREL_SCREENSHOT_DIR "/%1-%2.png").arg(name);
        shown.save(path.arg(QStringLiteral("shown")));
        whole.save(path.arg(QStringLiteral("whole")));
    }
    EXPECT_EQ(differing, 0) << "within " << where.x() << "," << where.y() << " " << where.width()
                            << "x" << where.height() << "; the pictures are in "
                            << NIMBREL_SCREENSHOT_DIR;
}

// The window whose once-a-second ticks the test runs itself.
class TimedDlg : public CNimbrelDlg
{
public:
    using CNimbrelDlg::OnTimer;
};

// A repaint draws only what it was asked for and leaves the rest as it was: after many values,
// each painted as it came, the screen shows what drawing the whole window at once gives. In each
// layout, with both groups, over a turn between heat index and wind chill and values that time
// out (read-outs show dashes) and come back. The clock moves only when the test moves it, so
// every run times out at the same steps.
TEST_F(Screenshots, WhatTheScreenShowsIsTheWindowDrawnWhole)
{
    platform::FakeClock clock(1797249600000); // 2026-12-14 12:00 UTC
    platform::ScopedClock scoped(clock);
    TimedDlg dlg;
    dlg.SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
    dlg.OnInitDialog();
    dlg.show();
    const auto settle = [] {
        platform::pumpMessages();
        QCoreApplication::processEvents();
    };
    settle();
    const QString data = QStringLiteral(NIMBREL_TEST_DATA_DIR "/notifications-%1.txt");
    for (const char *recording : { "base", "weather", "water" })
        ASSERT_GT(replay(dlg, data.arg(QLatin1String(recording))), 0);
    settle();
    for (int layout = 1; layout <= 3; ++layout) {
        SCOPED_TRACE(layout);
        for (int step = 0; step < 40; ++step) {
            const double wobble = std::sin(step * 0.9);
            dlg.NotifyHeading(210.0 + 20.0 * wobble, 208.5 + 20.0 * wobble);
            dlg.NotifyWindDirAppTBow(35.0 + 30.0 * wobble);
            dlg.NotifyWindDirTrueTNorth(255.0 + 25.0 * wobble, 256.5 + 25.0 * wobble);
            // Layout 3 writes the wind directions again with the speeds.
            dlg.NotifyWindSpeedAppKts(12.0 + 8.0 * wobble);
            dlg.NotifyWindSpeedTrueKts(9.0 + 6.0 * wobble);
            dlg.NotifyRateOfTurnD(0.4 + 3.0 * wobble);
            dlg.NotifyGPSPosition(47.6211 + step * 0.01, -3.4628 - step * 0.01, 1);
            dlg.NotifyAttRollD(-7.0 + 9.0 * wobble);
            if (step % 5 == 0) {
                dlg.NotifyGPSSogKts(6.5 + 2.0 * wobble);
                dlg.NotifyGPSCog(206.5 + 15.0 * wobble, 208.0 + 15.0 * wobble);
                dlg.NotifyAirTempC(18.4 + 2.0 * wobble);
                dlg.NotifyBarometricPressureBars(1011.2 + 4.0 * wobble);
                dlg.NotifyHumidityRel(71.6 + 10.0 * wobble);
                dlg.NotifyDewpointC(11.8 + 2.0 * wobble);
            }
            if (step % 10 == 3)
                dlg.NotifyHeatIndexC(19.0 + wobble);
            if (step % 10 == 8)
                dlg.NotifyWindChillAppC(17.5 + wobble);
            settle();
            // Three seconds go by at each step, and the window's once-a-second ticks are run
            // here: what comes every fifth or tenth step times out three steps later and comes
            // back with its next value.
            clock.advance(3'000);
            dlg.OnTimer(CNimbrelDlg::IDT_CLOCK);
            dlg.OnTimer(CNimbrelDlg::IDT_DATATIMEOUT);
            // Half way, the window is repainted whole, as when it is uncovered.
            if (step == 20)
                dlg.update();
            settle();
        }
        // Repaints that take in part of a line of text only, as those under a gauge's edge or
        // an animated indicator do.
        for (int y = 0; y < 768; y += 9) {
            dlg.update(QRect(0, y, 1024, 3));
            settle();
        }
        expectShownAsDrawnWhole(dlg, {}, QStringLiteral("repaints-layout%1").arg(layout));
        dlg.OnClickFpbtnNextArrow();
        settle();
    }
    dlg.Clean();
}

// A window started on a layout that an earlier run kept: the first values of the weather and
// water groups change the skin under the gauges (the titles, the places of the boxes), also
// where nothing else was asked to repaint. The screen then shows what drawing the whole window
// at once gives.
TEST_F(Screenshots, StartedOnAKeptLayoutTheFirstGroupValuesRedrawTheWholeSkin)
{
    platform::FakeClock clock(1797249600000); // 2026-12-14 12:00 UTC
    platform::ScopedClock scoped(clock);
    const auto settle = [] {
        platform::pumpMessages();
        QCoreApplication::processEvents();
    };
    const QString data = QStringLiteral(NIMBREL_TEST_DATA_DIR "/notifications-%1.txt");
    for (int layout = 1; layout <= 3; ++layout) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        hivehelpers::store(hivehelpers::User, kConnect1, "Screen Layout",
            platform::RegistryValue::number(uint32_t(layout)));
        Window dlg;
        dlg.SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
        dlg.OnInitDialog();
        // Nothing but the values changes the screen between the two pictures.
        dlg.StopClock();
        dlg.show();
        settle();
        for (const char *recording : { "base", "weather", "water" }) {
            ASSERT_GT(replay(dlg, data.arg(QLatin1String(recording)), settle), 0);
        }
        settle();
        ASSERT_TRUE(dlg.Groups().weather && dlg.Groups().water);
        // The centre gauge draws its captions itself, over the skin: on layout 3 their edges
        // come out a shade apart when the gauge's text measures are new to the process; that is
        // no matter of the skin.
        expectShownAsDrawnWhole(dlg, layout == 3 ? QStringLiteral("CenterGauge") : QString(),
            QStringLiteral("kept-layout%1").arg(layout));
        dlg.Clean();
    }
}

// The window takes the station's reports a display frame at a time, several at once; what the
// screen shows then is what it shows when the window takes each report as it comes and repaints
// after each. Two windows get the same reports, in each theme and layout: one directly, one
// through the relay, four reports of different quantities to a frame. The clock moves only when the
// test moves it; the frame timer's ticks are run here. The pictures are kept in screenshots/
// (frames-*.png).
TEST_F(Screenshots, ReportsTakenAFrameAtATimeShowWhatReportsTakenOneByOneShow)
{
    platform::FakeClock clock(1797249600000); // 2026-12-14 12:00 UTC
    platform::ScopedClock scoped(clock);
    const auto settle = [] {
        platform::pumpMessages();
        QCoreApplication::processEvents();
    };
    StillWindow oneByOne, framed;
    for (Window *dlg : { &oneByOne, &framed }) {
        dlg->SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
        dlg->OnInitDialog();
        dlg->show();
    }
    settle();
    CWxIFGuiRelay relay(framed);
    const auto report = [&](const std::function<void(WxIFCallbacks &)> &call) {
        call(oneByOne);
        settle();
        call(relay);
        clock.advance(CWxIFGuiRelay::kFrameMs / 4);
        relay.EndFrame();
        settle();
    };
    const auto shown = [](Window &dlg) {
        return dlg.screen()
            ->grabWindow(dlg.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QString data = QStringLiteral(NIMBREL_TEST_DATA_DIR "/notifications-%1.txt");
    for (const char *recording : { "base", "weather", "water" }) {
        ASSERT_GT(replay(oneByOne, data.arg(QLatin1String(recording)), settle), 0);
        // The recordings repeat quantities: a frame apart, so each value counts in the highs and
        // lows as it does one by one.
        ASSERT_GT(replay(relay, data.arg(QLatin1String(recording)),
                      [&] {
                          clock.advance(CWxIFGuiRelay::kFrameMs);
                          relay.EndFrame();
                          settle();
                      }),
            0);
    }
    for (int theme = 0; theme < 3; ++theme) {
        // The theme knob stands in the first layout.
        for (Window *dlg : { &oneByOne, &framed }) {
            CKnob *knob = dlg->Screen().knob(screenlayouts::Knob::Theme);
            ASSERT_NE(knob, nullptr);
            const QPoint at = knob->pointerPoint(knob->size(), theme, 0.9).toPoint();
            for (const QEvent::Type type :
                { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
                QMouseEvent click(type, at, knob->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
                QCoreApplication::sendEvent(knob, &click);
            }
        }
        settle();
        for (int layout = 1; layout <= 3; ++layout) {
            SCOPED_TRACE(testing::Message() << "theme " << theme + 1 << ", layout " << layout);
            for (int step = 0; step < 12; ++step) {
                const double wobble = std::sin(step * 0.9);
                report([&](WxIFCallbacks &to) { to.NotifyHeading(210 + 20 * wobble, 208.5); });
                report([&](WxIFCallbacks &to) { to.NotifyWindDirAppTBow(35 + 30 * wobble); });
                report([&](WxIFCallbacks &to) { to.NotifyWindSpeedAppKts(12 + 8 * wobble); });
                report([&](WxIFCallbacks &to) {
                    to.NotifyWindDirTrueTNorth(255 + 25 * wobble, 256.5 + 25 * wobble);
                });
                report([&](WxIFCallbacks &to) { to.NotifyWindSpeedTrueKts(9 + 6 * wobble); });
                report([&](WxIFCallbacks &to) { to.NotifyRateOfTurnD(0.4 + 3 * wobble); });
                report([&](WxIFCallbacks &to) { to.NotifyAttRollD(-7 + 9 * wobble); });
                report([&](WxIFCallbacks &to) { to.NotifyAirTempC(18.4 + 2 * wobble); });
                report([&](WxIFCallbacks &to) { to.NotifyHumidityRel(71.6 + 10 * wobble); });
                report([&](WxIFCallbacks &to) {
                    to.NotifyGPSPosition(47.6211 + step * 0.01, -3.4628, 1);
                });
            }
            clock.advance(CWxIFGuiRelay::kFrameMs);
            relay.EndFrame();
            settle();
            const QImage expected = shown(oneByOne);
            const QImage actual = shown(framed);
            ASSERT_EQ(actual.size(), expected.size());
            // The animated indicators turn on their own clock.
            QRegion compared(framed.rect());
            for (const QWidget *child : framed.findChildren<QWidget *>())
                if (dynamic_cast<const CPictureEx *>(child) && child->isVisible())
                    compared -= child->geometry();
            int differing = 0;
            for (const QRect &rect : compared)
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x)
                        differing += actual.pixel(x, y) != expected.pixel(x, y);
            // Kept without the animated indicators, so that two runs or two builds compare.
            const QString name
                = QStringLiteral(NIMBREL_SCREENSHOT_DIR "/frames-theme%1-layout%2%3.png");
            const auto still = [&compared](QImage picture) {
                QPainter painter(&picture);
                painter.setClipRegion(QRegion(picture.rect()) - compared);
                painter.fillRect(picture.rect(), Qt::black);
                painter.end();
                return picture;
            };
            EXPECT_TRUE(still(actual).save(name.arg(theme + 1).arg(layout).arg(QString())));
            if (differing > 0)
                still(expected).save(
                    name.arg(theme + 1).arg(layout).arg(QStringLiteral("-onebyone")));
            EXPECT_EQ(differing, 0) << "the pictures are in " << NIMBREL_SCREENSHOT_DIR;
            for (Window *dlg : { &oneByOne, &framed })
                dlg->OnClickFpbtnNextArrow();
            settle();
        }
    }
    relay.Close();
    oneByOne.Clean();
    framed.Clean();
}

// A window started on the layout an earlier run kept draws the barometer as a window started
// afresh draws it once the arrows have brought it to that layout, there and in the layouts after
// it: a kept layout is no other way into the same screen. Per pressure unit, since the face is
// set up per unit system.
TEST_F(Screenshots, TheBarometerOfAKeptLayoutIsTheOneTheArrowsBringUp)
{
    struct KeptCase
    {
        int layout;
        uint32_t units; // 0 inHg, 1 mbar, 2 hPa
    };
    // What tells two faces apart: how many values carry a label, and the font of the first set.
    const auto faceOf = [](const CAGauge &gauge) {
        const auto model = gauge.model();
        int labelled = 0;
        for (const auto &t : model.tickSets)
            if (t.labelsShown && t.step > 0.0)
                labelled += int(std::lround((t.stop - t.start) / t.step)) + 1;
        return testing::PrintToString(labelled) + " labelled values, the large ones in font "
            + testing::PrintToString(model.tickSets.at(0).labelFont);
    };
    for (const KeptCase c : { KeptCase { 2, 0 }, KeptCase { 3, 0 }, KeptCase { 2, 2 } }) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", units " << c.units);
        using hivehelpers::store;
        store(hivehelpers::User, kConnect1, "BarometerUnits",
            platform::RegistryValue::number(c.units));
        store(hivehelpers::User, kConnect1, "Screen Layout",
            platform::RegistryValue::number(uint32_t(c.layout)));
        Window kept;
        kept.SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
        kept.OnInitDialog();
        kept.StopClock();
        store(hivehelpers::User, kConnect1, "Screen Layout", platform::RegistryValue::number(1));
        Window afresh;
        afresh.SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
        afresh.OnInitDialog();
        afresh.StopClock();
        platform::pumpMessages();
        ASSERT_EQ(kept.ScreenLayout(), c.layout);
        ASSERT_EQ(afresh.ScreenLayout(), 1);
        while (afresh.ScreenLayout() != c.layout)
            afresh.OnClickFpbtnNextArrow();
        // Round the three layouts; layout 3 has no barometer.
        for (int step = 0; step < 3; ++step) {
            const int layout = kept.ScreenLayout();
            ASSERT_EQ(afresh.ScreenLayout(), layout);
            const auto *shown = kept.findChild<CAGauge *>(QStringLiteral("BarometerGauge"));
            const auto *wanted = afresh.findChild<CAGauge *>(QStringLiteral("BarometerGauge"));
            ASSERT_TRUE(shown && wanted);
            if (layout != 3) {
                const QImage a = shown->renderImage();
                const QImage b = wanted->renderImage();
                ASSERT_EQ(a.size(), b.size()) << "in layout " << layout;
                const double changed = differing(a, b, a.rect());
                if (changed > 0.0) {
                    const QString path = QStringLiteral(
                        NIMBREL_SCREENSHOT_DIR "/kept-barometer-%1-%2-in-layout%3-%4.png")
                                             .arg(c.layout)
                                             .arg(c.units)
                                             .arg(layout);
                    a.save(path.arg(QStringLiteral("kept")));
                    b.save(path.arg(QStringLiteral("afresh")));
                }
                EXPECT_EQ(changed, 0.0)
                    << "in layout " << layout << " the kept window's barometer has "
                    << faceOf(*shown) << ", the fresh one's " << faceOf(*wanted)
                    << "; the pictures are in " << NIMBREL_SCREENSHOT_DIR;
            }
            kept.OnClickFpbtnNextArrow();
            afresh.OnClickFpbtnNextArrow();
        }
        kept.Clean();
        afresh.Clean();
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, Screenshots,
    ::testing::Values(Scenario { "none", false, false }, Scenario { "weather", true, false },
        Scenario { "water", false, true }, Scenario { "both", true, true },
        Scenario { "hot", true, false, "hot" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
