// Gauges switched to their strip charts, filled from a recorded day of history, on the skin of
// layout 1; the picture goes to the build folder's screenshots/ with the layouts'.
#include "app/mainwindow/screenmodel.h"
#include "app/mainwindow/utilityskin.h"
#include "colourcontrast.h"
#include "instruments/instruments.h"
#include "platform/clock.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using screenlayouts::Dial;

class SkinWindow : public QWidget
{
public:
    explicit SkinWindow(int themeNumber = 2, int overlay = 1)
        : m_theme(themeNumber)
        , m_overlay(overlay)
    {
    }
    CUtilitySkin skin;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        skin.DrawSkin(painter, m_theme, m_overlay, width(), height());
    }

private:
    int m_theme;
    int m_overlay;
};

// A day of samples every ten minutes, newest first.
class DayOfHistory : public ScreenHistory
{
public:
    explicit DayOfHistory(std::uint32_t now)
        : m_now(now)
    {
    }
    double GetdHighValue(int) override { return 999999.0; }
    double GetdLowValue(int) override { return 999999.0; }
    int GetiHighValue(int) override { return 999999; }
    int GetiLowValue(int) override { return 999999; }
    int GetLogData(int item, Sample *buffer, std::uint32_t oldest, int max) override
    {
        int n = 0;
        for (std::uint32_t t = m_now; t >= oldest && n < max; t -= 600, ++n) {
            const double phase = (m_now - t) / 86400.0 * 2.0 * M_PI;
            double value = 0.0;
            if (item == 1)
                value = 16.0 + 6.0 * std::sin(phase); // Celsius
            else if (item == 2)
                value = 29.9 + 0.25 * std::cos(phase); // inHg
            else if (item == 13)
                value = 12.0 + 5.0 * std::sin(3.0 * phase); // knots
            buffer[n] = { value, t };
        }
        return n;
    }

private:
    std::uint32_t m_now;
};

int brightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 200)
                ++count;
    return count;
}

TEST(StripScreenshot, ChartsInPlaceOfTheirGauges)
{
    platform::FakeClock clock(1797249600000); // 2026-12-14 12:00 UTC
    platform::ScopedClock scoped(clock);
    SkinWindow window;
    window.resize(1024, 768);
    window.skin.SetStartDirectory(QStringLiteral(NIMBREL_BIN_DIR));
    ASSERT_TRUE(window.skin.LoadThemeSkins(1));
    CScreenModel screen(&window);
    screen.setStartDirectory(QStringLiteral(NIMBREL_BIN_DIR));
    screen.setSkin(&window.skin);
    DayOfHistory history(platform::wallSeconds());
    screen.setHistory(&history);
    screen.preferences().stationInterface = true;
    screen.ConfigureGauges(true);
    screen.ConfigureSpeedIndicators(0);
    screen.ConfigureTemperatureIndicators(false);
    screen.ConfigurePressureIndicators();
    screen.SetScreenColors();
    screen.LayoutScreen();
    for (Dial g : { Dial::AirTemp, Dial::AppWind, Dial::Barometer })
        screen.DrawStrip(screen.record(g));

    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/layout1-strips.png")));

    for (Dial g : { Dial::AirTemp, Dial::AppWind, Dial::Barometer }) {
        SCOPED_TRACE(screenlayouts::info(g).name);
        CStrip *strip = screen.record(g).strip;
        EXPECT_FALSE(screen.record(g).gauge->isVisibleTo(&window));
        ASSERT_TRUE(strip->isVisibleTo(&window));
        EXPECT_EQ(strip->pointCount(0), 145u);
        // The trace is drawn inside the plot.
        const QRect plot = strip->plotArea(strip->size()).toRect().translated(strip->pos());
        EXPECT_GT(brightPixels(shot, plot.adjusted(2, 2, -2, -2)), 100);
    }
    // A gauge that stayed a gauge keeps its place.
    EXPECT_TRUE(screen.record(Dial::TrueWind).gauge->isVisibleTo(&window));

    // Every text of a chart stands whole on its plot, none over the frame of its picture: what
    // a change of the text colour changes lies where the back picture is dark.
    for (Dial g : { Dial::AirTemp, Dial::AppWind, Dial::Barometer }) {
        SCOPED_TRACE(screenlayouts::info(g).name);
        CStrip *strip = screen.record(g).strip;
        const QSize size = strip->size();
        const QImage back
            = strip->model().backPicture.scaled(size).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(back.isNull());
        strip->putProperty(28, instruments::intValue(0xFFFFFF));
        const QImage white = strip->renderImage(size).convertToFormat(QImage::Format_RGB32);
        strip->putProperty(28, instruments::intValue(0xFF0000));
        const QImage blue = strip->renderImage(size).convertToFormat(QImage::Format_RGB32);
        int textPixels = 0, overFrame = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (white.pixel(x, y) != blue.pixel(x, y)) {
                    ++textPixels;
                    if (QColor(back.pixel(x, y)).lightness() > 110)
                        ++overFrame;
                }
        EXPECT_GT(textPixels, 100);
        EXPECT_EQ(overFrame, 0);

        // The times under the plot stand apart, a few pixels at least between two, the newest
        // last.
        const std::vector<CStrip::TimeLabel> times = strip->timeLabels(size);
        ASSERT_GE(times.size(), 2u);
        const double space = 3.0;
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i].box.left() - times[i - 1].box.right(), space)
                << times[i - 1].text.toStdString() << " touches " << times[i].text.toStdString();
        EXPECT_EQ(times.back().text, CStrip::timeOfDay(strip->model().position));
    }
}

using colourcontrast::contrast;
using colourcontrast::relativeLuminance;

bool differs(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
               std::abs(qBlue(a) - qBlue(b)) })
        > 4;
}

QImage render(const CStrip *strip)
{
    return strip->renderImage(strip->size()).convertToFormat(QImage::Format_RGB32);
}

// The chart drawn with its texts white and then red, its own text colour put back: the pixels
// that differ are the texts'.
std::pair<QImage, QImage> inTwoTextColours(CStrip *strip)
{
    const std::int32_t textColour = instruments::toInt(strip->getProperty(28));
    strip->putProperty(28, instruments::intValue(0xFFFFFF));
    QImage white = render(strip);
    strip->putProperty(28, instruments::intValue(0xFF0000));
    QImage red = render(strip);
    strip->putProperty(28, instruments::intValue(textColour));
    return { std::move(white), std::move(red) };
}

// What a person sees of one chart, read back from its pictures.
struct ChartFigures
{
    QRgb pen = 0, plot = 0; // the trace's colour and the plot under it
    double penContrast = 0;
    int traceSeen = 0; // trace pixels at 3:1 or more against the plot under them
    int gridOutside = 0; // pixels off the background beside or above the plot, texts aside
    int gridStray = 0; // pixels off the background inside the plot, off the chart's own grid
    int gridSeen = 0; // pixels of the chart's own grid at 1.5:1 or more
    int labels = 0, labelGroups = 0; // texts drawn, and groups of text pixels 3 or more apart
    int labelGap = 1000; // the fewest empty pixels between two groups
};

ChartFigures readChart(CStrip *strip)
{
    ChartFigures f;
    const QSize size = strip->size();
    const QRectF plotF = strip->plotArea(size);
    const QRect plot = plotF.toAlignedRect();

    // The trace: what the points add to the chart, inside the plot's frame line.
    const QImage traced = render(strip);
    strip->callMethod(CStrip::MethodClearPen, { instruments::shortValue(0) });
    const QImage bare = render(strip);
    // Each row of the plot has its background, the colour most of its pixels have.
    const QRect within = plot.adjusted(2, 2, -2, -2);
    std::map<int, QRgb> plotBackground;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = within.left(); x <= within.right(); ++x)
            ++counts[bare.pixel(x, y)];
        plotBackground[y]
            = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                  return a.second < b.second;
              })->first;
    }
    // The pen's colour shows where the trace crosses the background most strongly.
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb t = traced.pixel(x, y), b = bare.pixel(x, y);
            if (t == b)
                continue;
            const double c = contrast(t, b);
            if (c >= 3.0)
                ++f.traceSeen;
            if (b == plotBackground[y] && c > f.penContrast) {
                f.penContrast = c;
                f.pen = t;
                f.plot = b;
            }
        }

    // The texts: what a change of the text colour changes.
    const auto [white, blue] = inTwoTextColours(strip);
    const auto isText = [&](int x, int y) { return white.pixel(x, y) != blue.pixel(x, y); };

    // The back picture's panel is shaded from top to bottom only: within a row, beside the
    // texts, every pixel away from the background colour of the row is a grid's.
    const int frame = strip->model().frameWidth;
    const QRect inside = QRect(QPoint(0, 0), size).adjusted(frame, frame, -frame - 1, -frame - 1);
    const QRect plotZone = plot.adjusted(-2, -2, 2, 2);
    const auto corner = [&](int x, int y) {
        return (x < inside.left() + 5 || x > inside.right() - 5)
            && (y < inside.top() + 5 || y > inside.bottom() - 5);
    };
    const auto rowBackground = [&](int y, const auto &counted) {
        std::map<QRgb, int> counts;
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (counted(x))
                ++counts[bare.pixel(x, y)];
        QRgb best = 0;
        int most = 0;
        for (const auto &[colour, n] : counts)
            if (n > most) {
                most = n;
                best = colour;
            }
        return std::pair(best, most > 0);
    };
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto beside
            = [&](int x) { return !plotZone.contains(x, y) && !isText(x, y) && !corner(x, y); };
        const auto [background, any] = rowBackground(y, beside);
        if (!any)
            continue;
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (beside(x) && differs(bare.pixel(x, y), background))
                ++f.gridOutside;
    }

    // Inside the plot only the chart's own grid: lines at its divisions.
    const int divisions = std::max(1, strip->model().timeDivisions);
    const auto onGrid = [&](int x, int y) {
        for (int i = 1; i < divisions; ++i) {
            const double gx = plotF.left() + plotF.width() * i / divisions;
            const double gy = plotF.top() + plotF.height() * i / divisions;
            if (std::abs(x + 0.5 - gx) <= 1.5 || std::abs(y + 0.5 - gy) <= 1.5)
                return true;
        }
        return false;
    };
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const QRgb background = plotBackground[y];
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = bare.pixel(x, y);
            if (!differs(p, background))
                continue;
            if (!onGrid(x, y))
                ++f.gridStray;
            else if (contrast(p, background) >= 1.5)
                ++f.gridSeen;
        }
    }

    // Texts stand apart: their pixels fall into as many groups, 3 or more empty pixels
    // between two, as the chart draws texts (every time and the two values).
    std::vector<QPoint> ink;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (isText(x, y))
                ink.emplace_back(x, y);
    std::vector<int> group(ink.size(), -1);
    std::vector<QRect> boxes;
    for (std::size_t seed = 0; seed < ink.size(); ++seed) {
        if (group[seed] >= 0)
            continue;
        const int g = static_cast<int>(boxes.size());
        QRect box(ink[seed], ink[seed]);
        std::vector<std::size_t> todo { seed };
        group[seed] = g;
        while (!todo.empty()) {
            const QPoint p = ink[todo.back()];
            todo.pop_back();
            box |= QRect(p, p);
            for (std::size_t j = 0; j < ink.size(); ++j)
                if (group[j] < 0 && std::abs(ink[j].x() - p.x()) <= 3
                    && std::abs(ink[j].y() - p.y()) <= 3) {
                    group[j] = g;
                    todo.push_back(j);
                }
        }
        boxes.push_back(box);
    }
    f.labels = static_cast<int>(strip->timeLabels(size).size()) + 2;
    f.labelGroups = static_cast<int>(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const QRect &a = boxes[i], &b = boxes[j];
            const int dx = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
            const int dy = std::max(b.top() - a.bottom(), a.top() - b.bottom()) - 1;
            f.labelGap = std::min(f.labelGap, std::max(dx, dy));
        }
    return f;
}

QString rgb(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// The themes and layouts with charts: the "Theme" preference, the layout, and both groups of
// gauges shown (layout 2's other skin).
struct ChartScreen
{
    int theme;
    int layout;
    bool bothGroups;

    QString name() const
    {
        static const char *const names[] = { "day", "dusk", "night" };
        return QStringLiteral("%1 layout %2%3")
            .arg(QLatin1String(names[theme]))
            .arg(layout)
            .arg(QLatin1String(bothGroups ? "a" : ""));
    }
};

const ChartScreen kChartScreens[] = {
    { 0, 1, false },
    { 1, 1, false },
    { 2, 1, false },
    { 0, 2, false },
    { 1, 2, false },
    { 2, 2, false },
    { 0, 2, true },
    { 1, 2, true },
    { 2, 2, true },
};

// The main window's skin and screen model in one theme and layout, its gauges configured and
// laid out as the program does it, a day of history behind the charts. The wall clock is the
// caller's.
class ThemedScreen
{
public:
    explicit ThemedScreen(const ChartScreen &c)
        : window(c.theme + 1,
            c.layout == 1      ? 1
                : c.bothGroups ? 3
                               : 2)
        , screen(&window)
        , history(platform::wallSeconds())
    {
        window.resize(1024, 768);
        window.skin.SetStartDirectory(QStringLiteral(NIMBREL_BIN_DIR));
        loaded = window.skin.LoadThemeSkins(c.theme);
        screen.setStartDirectory(QStringLiteral(NIMBREL_BIN_DIR));
        screen.setSkin(&window.skin);
        screen.setHistory(&history);
        screen.preferences().stationInterface = true;
        screen.preferences().theme = c.theme;
        screen.preferences().screenLayout = c.layout;
        screen.groups().weather = screen.groups().water = c.bothGroups;
        screen.ConfigureGauges(true);
        screen.ConfigureSpeedIndicators(0);
        screen.ConfigureTemperatureIndicators(true);
        screen.ConfigurePressureIndicators();
        screen.SetScreenColors();
        screen.LayoutScreen();
    }

    SkinWindow window;
    CScreenModel screen;
    DayOfHistory history;
    bool loaded = false;
};

// Every theme and layout with charts: the trace stands out from the plot (in the colour the
// program gave it wherever that can be seen), one grid, the chart's own, lies inside the plot
// and nothing of a grid beside or above it, and the texts stand apart.
TEST(StripScreenshot, EveryThemeShowsTheTraceOneGridInsideThePlotAndTextsApart)
{
    const char *themeNames[] = { "day", "dusk", "night" };
    platform::FakeClock clock(1797249600000); // 2026-12-14 12:00 UTC
    platform::ScopedClock scoped(clock);
    for (const ChartScreen &c : kChartScreens) {
        ThemedScreen themed(c);
        ASSERT_TRUE(themed.loaded);
        SkinWindow &window = themed.window;
        CScreenModel &screen = themed.screen;
        int charts = 0;
        for (Dial g : { Dial::AirTemp, Dial::AppWind, Dial::Barometer }) {
            if (screen.record(g).gauge->isHidden())
                continue;
            screen.DrawStrip(screen.record(g));
            CStrip *strip = screen.record(g).strip;
            ASSERT_TRUE(strip->isVisibleTo(&window));
            ++charts;
            const QString name = QStringLiteral("%1 layout %2%3 %4")
                                     .arg(QLatin1String(themeNames[c.theme]))
                                     .arg(c.layout)
                                     .arg(QLatin1String(c.bothGroups ? "a" : ""))
                                     .arg(QLatin1String(screenlayouts::info(g).name));
            SCOPED_TRACE(name.toStdString());
            if (g == Dial::AirTemp)
                window.grab().toImage().save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/strips-")
                    + QLatin1String(themeNames[c.theme])
                    + QStringLiteral("-layout%1%2.png")
                          .arg(c.layout)
                          .arg(QLatin1String(c.bothGroups ? "a" : "")));
            const ChartFigures f = readChart(strip);
            std::printf("%-40s pen %-15s on plot %-15s %5.2f:1 (%4d px at 3:1); grid pixels "
                        "outside %d, stray inside %d, own seen %d; texts %d in %d groups, "
                        "fewest %d px apart\n",
                qPrintable(name), qPrintable(rgb(f.pen)), qPrintable(rgb(f.plot)), f.penContrast,
                f.traceSeen, f.gridOutside, f.gridStray, f.gridSeen, f.labels, f.labelGroups,
                f.labelGap);
            EXPECT_GE(f.penContrast, 3.0)
                << "pen " << qPrintable(rgb(f.pen)) << " on plot " << qPrintable(rgb(f.plot));
            EXPECT_GT(f.traceSeen, 50);
            // Where white stands out, the trace keeps the white the program gave it (lines
            // between pixels never cover one whole).
            if (c.theme != 0) {
                EXPECT_GE(std::min({ qRed(f.pen), qGreen(f.pen), qBlue(f.pen) }), 200)
                    << qPrintable(rgb(f.pen));
            }
            EXPECT_EQ(f.gridOutside, 0);
            EXPECT_EQ(f.gridStray, 0);
            EXPECT_GT(f.gridSeen, 20);
            EXPECT_EQ(f.labelGroups, f.labels);
            EXPECT_GE(f.labelGap, 3);
        }
        EXPECT_GT(charts, 0);
    }
}

// What the barometer's reference marker adds to its chart, read back from its pictures.
struct MarkerFigures
{
    int pixels = 0; // pixels the marker changes
    // Against the plot's own background (not over the trace or the grid):
    int seen = 0; // marker pixels at 3:1 or more
    double contrast = 0; // the most a marker pixel has
    QRgb colour = 0; // that pixel's colour
    int dotColumns = 0; // columns where the marker stands taller than its level line
    int dotFromRight = 0; // empty columns between the dot and the plot's frame line on the right
};

MarkerFigures readMarker(CStrip *strip)
{
    MarkerFigures f;
    const QImage shown = render(strip);
    strip->putProperty(76, instruments::intValue(0));
    const QImage hidden = render(strip);
    strip->putProperty(76, instruments::intValue(1));
    const QRect plot = strip->plotArea(strip->size()).toAlignedRect();
    std::map<int, std::pair<int, int>> columns; // x: the marker's top and bottom rows
    for (int y = 0; y < shown.height(); ++y) {
        // The plot's background in this row: the colour most of the row's plot pixels have.
        std::map<QRgb, int> counts;
        for (int x = plot.left() + 2; x <= plot.right() - 2; ++x)
            ++counts[hidden.pixel(x, y)];
        const QRgb background = counts.empty()
            ? 0
            : std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                  return a.second < b.second;
              })->first;
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = hidden.pixel(x, y);
            if (!differs(a, b))
                continue;
            ++f.pixels;
            if (b == background) {
                const double c = contrast(a, b);
                if (c >= 3.0)
                    ++f.seen;
                if (c > f.contrast) {
                    f.contrast = c;
                    f.colour = a;
                }
            }
            auto [it, fresh] = columns.try_emplace(x, y, y);
            it->second.first = std::min(it->second.first, y);
            it->second.second = std::max(it->second.second, y);
        }
    }
    // The level line is 2 px; with its anti-aliased edges it covers at most 3 rows.
    int rightmostDot = -1;
    for (const auto &[x, rows] : columns)
        if (rows.second - rows.first + 1 > 3) {
            ++f.dotColumns;
            rightmostDot = x;
        }
    f.dotFromRight = rightmostDot < 0 ? -1 : plot.right() - 1 - rightmostDot;
    return f;
}

// The barometer's chart shows the reference needle's level as the program sets it, when the
// needle was set with the first pressure (its dot at the right edge of the chart) and hours
// before: the marker stands whole inside the plot (its dot whole, clear of the plot's frame) and
// stands out from the plot by the trace's rule, 3:1 at the least, in the green the program gives it
// wherever that can be seen; the property keeps the colour given.
TEST(StripScreenshot, ReferenceMarkerStandsWholeInsideThePlotAndOutAsTheTraceDoes)
{
    const std::int64_t now = 1797249600000; // 2026-12-14 12:00 UTC
    double least = 1000.0;
    for (const ChartScreen &c : kChartScreens)
        for (int hoursAgo : { 0, 6 }) {
            platform::FakeClock clock(now - hoursAgo * 3600000LL);
            platform::ScopedClock scoped(clock);
            ThemedScreen t(c);
            ASSERT_TRUE(t.loaded);
            t.screen.DrawGaugeBarometerUserNeedle(30.1);
            clock.setWallMs(now);
            t.screen.DrawBarometerStrip(false);
            CStrip *strip = t.screen.record(Dial::Barometer).strip;
            ASSERT_TRUE(strip->isVisibleTo(&t.window));
            const QString name
                = QStringLiteral("%1, needle set %2 h ago").arg(c.name()).arg(hoursAgo);
            SCOPED_TRACE(name.toStdString());
            if (hoursAgo == 0)
                render(strip).save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/marker-%1.png")
                                       .arg(c.name().replace(QLatin1Char(' '), QLatin1Char('-'))));
            const MarkerFigures f = readMarker(strip);
            std::printf("%-40s marker %-15s %5.2f:1 (%3d of %3d px at 3:1); dot %d columns, %d px "
                        "from the right edge\n",
                qPrintable(name), qPrintable(rgb(f.colour)), f.contrast, f.seen, f.pixels,
                f.dotColumns, f.dotFromRight);
            least = std::min(least, f.contrast);
            EXPECT_EQ(instruments::toInt(strip->getProperty(39)), 0x00FF00);
            EXPECT_GE(f.contrast, 3.0) << qPrintable(rgb(f.colour));
            EXPECT_GE(f.seen, 12);
            EXPECT_GE(f.dotColumns, 3);
            EXPECT_GE(f.dotFromRight, 1);
            // On the dark plots the green stands out as it is.
            if (c.theme != 0) {
                EXPECT_EQ(f.colour, qRgb(0, 255, 0)) << qPrintable(rgb(f.colour));
            }
        }
    std::printf("least marker contrast %.2f:1\n", least);
}

// The times under every chart: one under each grid line wherever the lines stand far enough
// apart for a time and 6 px, each time spanning its line, the row as far from the frame on the
// right as on the left. Read back from what a change of the text colour changes below the plot,
// at times of day whose texts differ in width.
TEST(StripScreenshot, EveryTimeThatFitsStandsUnderItsLineWithTheSameMarginOnBothSides)
{
    const std::int64_t noon = 1797249600000; // 2026-12-14 12:00 UTC
    int leastGap = 1000, mostMarginDifference = 0;
    for (const ChartScreen &c : kChartScreens)
        for (std::int64_t minutes : { 0, 377, 1111 }) {
            platform::FakeClock clock(noon + minutes * 60000);
            platform::ScopedClock scoped(clock);
            ThemedScreen t(c);
            ASSERT_TRUE(t.loaded);
            for (Dial g : { Dial::AirTemp, Dial::AppWind, Dial::Barometer }) {
                if (t.screen.record(g).gauge->isHidden())
                    continue;
                t.screen.DrawStrip(t.screen.record(g));
                CStrip *strip = t.screen.record(g).strip;
                ASSERT_TRUE(strip->isVisibleTo(&t.window));
                const QString name = QStringLiteral("%1 %2 at +%3 min")
                                         .arg(c.name())
                                         .arg(QLatin1String(screenlayouts::info(g).name))
                                         .arg(minutes);
                SCOPED_TRACE(name.toStdString());
                const QSize size = strip->size();
                const QRectF plot = strip->plotArea(size);
                const auto [white, blue] = inTwoTextColours(strip);
                if (c.layout == 1 && g == Dial::AirTemp && minutes == 377)
                    render(strip).save(
                        QStringLiteral(NIMBREL_SCREENSHOT_DIR "/times-%1.png")
                            .arg(c.name().replace(QLatin1Char(' '), QLatin1Char('-'))));
                // Columns with ink of the times, grouped where 3 or more empty columns part them.
                std::vector<bool> ink(static_cast<std::size_t>(size.width()), false);
                for (int y = static_cast<int>(std::ceil(plot.bottom())) + 1; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        if (white.pixel(x, y) != blue.pixel(x, y))
                            ink[static_cast<std::size_t>(x)] = true;
                std::vector<std::pair<int, int>> times;
                for (int x = 0; x < size.width(); ++x) {
                    if (!ink[static_cast<std::size_t>(x)])
                        continue;
                    if (!times.empty() && x - times.back().second <= 3)
                        times.back().second = x;
                    else
                        times.emplace_back(x, x);
                }
                const int frame = strip->model().frameWidth;
                ASSERT_FALSE(times.empty());
                const int left = times.front().first - frame;
                const int right = size.width() - frame - 1 - times.back().second;
                int gap = 1000, widest = 0;
                for (std::size_t i = 0; i < times.size(); ++i) {
                    widest = std::max(widest, times[i].second - times[i].first + 1);
                    if (i > 0)
                        gap = std::min(gap, times[i].first - times[i - 1].second - 1);
                }
                std::printf("%-52s %zu times, fewest %d px apart, margins %d and %d px\n",
                    qPrintable(name), times.size(), gap, left, right);
                leastGap = std::min(leastGap, gap);
                mostMarginDifference = std::max(mostMarginDifference, std::abs(left - right));

                const int divisions = strip->model().timeDivisions;
                const double spacing = plot.width() / divisions;
                ASSERT_GE(spacing, widest + 6.0) << "the lines stand too close for every time";
                EXPECT_EQ(times.size(), static_cast<std::size_t>(divisions + 1));
                for (std::size_t i = 0; i < times.size() && times.size() == divisions + 1u; ++i) {
                    const double line = plot.left() + spacing * static_cast<double>(i);
                    EXPECT_LE(times[i].first, line) << "time " << i;
                    EXPECT_GE(times[i].second + 1, line) << "time " << i;
                }
                EXPECT_GE(gap, 6);
                EXPECT_GE(std::min(left, right), 2);
                EXPECT_LE(std::abs(left - right), 2);
            }
        }
    std::printf("fewest px between two times %d; margins differ by %d px at the most\n", leastGap,
        mostMarginDifference);
}

} // namespace
