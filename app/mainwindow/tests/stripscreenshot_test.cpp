// Gauges switched to their strip charts, filled from a recorded day of history, on the skin of
// layout 1; the picture goes to the build folder's screenshots/ with the layouts'.
#include "app/mainwindow/screenmodel.h"
#include "app/mainwindow/utilityskin.h"
#include "instruments/instruments.h"
#include "platform/clock.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using screenlayouts::Dial;

class SkinWindow : public QWidget
{
public:
    CUtilitySkin skin;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        skin.DrawSkin(painter, 2, 1, width(), height());
    }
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

} // namespace
