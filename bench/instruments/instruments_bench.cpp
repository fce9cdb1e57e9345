// Repaint times of the instrument controls, one core, offscreen.
#include "app/mainwindow/controldesigns.h"
#include "app/mainwindow/utilityactivex.h"

#include "instruments/agauge.h"
#include "instruments/blitimage.h"
#include "instruments/strip.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace instruments;

namespace {

constexpr int kCentreGauge = 1039;

// Paints into a reused image, as the widget paints into its backing store.
template <typename Control> void paintInto(Control &control, QImage &target)
{
    target.fill(Qt::transparent);
    QPainter painter(&target);
    control.renderTo(painter, target.size());
}

void configureCentre(CAGauge &gauge, CUtilityActiveX &u)
{
    u.SetGaugeFrameOffset(&gauge, 1.09);
    u.SetGaugeColor(&gauge, 0x0000FF, 0xFF0000, 0, false, 0x000080);
}

// A new heading and new caption texts: the face stays cached.
void BM_CentreGaugeValueRepaint(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    CAGauge gauge(controldesigns::gaugeDesign(kCentreGauge));
    CUtilityActiveX u;
    configureCentre(gauge, u);
    QImage target(size, size, QImage::Format_ARGB32_Premultiplied);
    double heading = 0.0;
    for (auto _ : state) {
        heading = std::fmod(heading + 7.3, 360.0);
        u.SetGaugeNeedleValue(&gauge, 0, heading);
        gauge.putProperty(46, shortValue(0));
        gauge.putProperty(-518, textValue(QStringLiteral("%1\u00B0HDG").arg(int(heading))));
        paintInto(gauge, target);
    }
}
BENCHMARK(BM_CentreGaugeValueRepaint)->Arg(264)->Arg(648)->Unit(benchmark::kMicrosecond);

// A full redraw as the gauge thread does it: the card turns and both wind markers move, so the
// face is drawn again as well.
void BM_CentreGaugeFullRepaint(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    CAGauge gauge(controldesigns::gaugeDesign(kCentreGauge));
    CUtilityActiveX u;
    configureCentre(gauge, u);
    QImage target(size, size, QImage::Format_ARGB32_Premultiplied);
    double course = 0.0;
    for (auto _ : state) {
        course = std::fmod(course + 3.1, 360.0);
        for (int tickSet : { 0, 1 }) {
            gauge.putProperty(44, shortValue(tickSet));
            gauge.putProperty(31, doubleValue(-course));
        }
        for (int tickSet : { 2, 3 }) {
            const double direction = std::fmod(course + 90.0 * tickSet, 360.0);
            u.SetGaugeTicStartStop(&gauge, tickSet, direction, direction, direction);
            gauge.putProperty(31, doubleValue(-course));
            u.SetGaugeTicInnerOuter(&gauge, tickSet, 0.28, 2.5);
        }
        u.SetGaugeNeedleValue(&gauge, 0, 20.0);
        for (int caption : { 0, 2, 4 }) {
            gauge.putProperty(46, shortValue(caption));
            gauge.putProperty(-518, textValue(QStringLiteral("%1\u00B0").arg(int(course))));
        }
        paintInto(gauge, target);
    }
}
BENCHMARK(BM_CentreGaugeFullRepaint)->Arg(264)->Arg(648)->Unit(benchmark::kMicrosecond);

// A measuring gauge at its layout-1 size with a new value and its bands.
void BM_AirTemperatureGaugeRepaint(benchmark::State &state)
{
    CAGauge gauge(controldesigns::gaugeDesign(1038));
    CUtilityActiveX u;
    u.SetTemperatureScale(&gauge, 50, -30, 5);
    QImage target(118, 118, QImage::Format_ARGB32_Premultiplied);
    double value = -30.0;
    for (auto _ : state) {
        value = value > 50.0 ? -30.0 : value + 0.7;
        u.SetGaugeNeedleValue(&gauge, 0, value);
        u.SetGaugeAnnularRange(&gauge, 0, 1, -30, 50, value - 10, value + 10);
        paintInto(gauge, target);
    }
}
BENCHMARK(BM_AirTemperatureGaugeRepaint)->Unit(benchmark::kMicrosecond);

// A frame picture as the skins give it: larger than the gauge, so it is drawn scaled.
QImage framePicture(int side)
{
    QImage frame(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            frame.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF));
    return frame;
}

// A measuring gauge as the program drives it: every value writes the scale again (fitted to the
// same record, so unchanged) with the needle. Arg 1: the scale really changes each time, so the
// framed face is drawn again; arg 0: it does not, and the face stays cached.
void BM_FramedGaugeValueRepaint(benchmark::State &state)
{
    const bool scaleChanges = state.range(0) != 0;
    CAGauge gauge(controldesigns::gaugeDesign(1038));
    CUtilityActiveX u;
    gauge.putProperty(14, pictureValue(framePicture(236)));
    QImage target(118, 118, QImage::Format_ARGB32_Premultiplied);
    double value = -30.0;
    bool flip = false;
    for (auto _ : state) {
        value = value > 50.0 ? -30.0 : value + 0.7;
        flip = !flip;
        u.SetTemperatureScale(&gauge, scaleChanges && flip ? 60 : 50, -30, 5);
        u.SetGaugeNeedleValue(&gauge, 0, value);
        paintInto(gauge, target);
    }
}
BENCHMARK(BM_FramedGaugeValueRepaint)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The centre gauge's wind markers (tick sets) move with every wind direction. Arg 0: the frame
// stays cached under the ticks; arg 1: the frame is drawn scaled again each time, as it was
// while the frame and the ticks shared one cached layer.
void BM_CentreGaugeMarkersMove(benchmark::State &state)
{
    const bool frameRedrawn = state.range(1) != 0;
    const int size = static_cast<int>(state.range(0));
    CAGauge gauge(controldesigns::gaugeDesign(kCentreGauge));
    CUtilityActiveX u;
    configureCentre(gauge, u);
    const QImage frames[2] = { framePicture(2 * size), framePicture(2 * size + 2) };
    gauge.putProperty(14, pictureValue(frames[0]));
    QImage target(size, size, QImage::Format_ARGB32_Premultiplied);
    double direction = 0.0;
    int frame = 0;
    for (auto _ : state) {
        direction = std::fmod(direction + 1.3, 360.0);
        if (frameRedrawn)
            gauge.putProperty(14, pictureValue(frames[frame ^= 1]));
        for (int tickSet : { 2, 3 }) {
            const double d = std::fmod(direction + 90.0 * tickSet, 360.0);
            u.SetGaugeTicStartStop(&gauge, tickSet, d, d, d);
            u.SetGaugeTicInnerOuter(&gauge, tickSet, 0.28, 2.5);
        }
        paintInto(gauge, target);
    }
}
BENCHMARK(BM_CentreGaugeMarkersMove)
    ->Args({ 264, 0 })
    ->Args({ 264, 1 })
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// A gauge's kept face drawn into the window's backing store during a repaint whose region is
// several rectangles (the gauge and texts that changed with it), as the widget does it: arg 0
// with QPainter::drawImage and the controls' render hints, arg 1 rectangle by rectangle.
void BM_FaceIntoRepaintRegion(benchmark::State &state)
{
    const bool byRectangle = state.range(0) != 0;
    QImage store(1024, 768, QImage::Format_ARGB32_Premultiplied);
    store.fill(Qt::darkBlue);
    const QImage face = framePicture(264).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRegion region
        = QRegion(370, 308, 264, 264) + QRegion(418, 0, 100, 90) + QRegion(391, 156, 118, 118);
    for (auto _ : state) {
        store.paintEngine()->setSystemClip(region);
        QPainter painter(&store);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
            | QPainter::SmoothPixmapTransform);
        painter.translate(370, 308);
        if (byRectangle)
            instruments::blitImage(painter, QPoint(0, 0), face);
        else
            painter.drawImage(QPoint(0, 0), face);
    }
}
BENCHMARK(BM_FaceIntoRepaintRegion)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void fillStrip(CStrip &strip, int points)
{
    strip.putProperty(11, intValue(10000));
    strip.putProperty(22, doubleValue(1.0));
    strip.putProperty(64, doubleValue(31.4));
    strip.putProperty(65, doubleValue(27.6));
    for (int i = 0; i < points; ++i) {
        const double x = 9000.0 + double(i) / points;
        strip.callMethod(125,
            { shortValue(0), doubleValue(x),
                doubleValue(29.5 + 1.5 * std::sin(i * 0.01) + 0.1 * std::sin(i * 1.7)) });
    }
    strip.putProperty(24, doubleValue(9001.0));
}

// A strip chart with a full history: 10,000 points across its span.
void BM_StripChartRepaint(benchmark::State &state)
{
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CStrip strip;
    fillStrip(strip, 10000);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintInto(strip, target);
}
BENCHMARK(BM_StripChartRepaint)
    ->Args({ 156, 130 })
    ->Args({ 280, 254 })
    ->Unit(benchmark::kMicrosecond);

// Loading a history of 10,000 points, newest first as the store delivers them.
void BM_StripChartLoad(benchmark::State &state)
{
    for (auto _ : state) {
        CStrip strip;
        strip.callMethod(130, { shortValue(0) });
        for (int i = 9999; i >= 0; --i)
            strip.callMethod(
                125, { shortValue(0), doubleValue(9000.0 + i / 10000.0), doubleValue(29.5) });
        benchmark::DoNotOptimize(strip.pointCount(0));
    }
}
BENCHMARK(BM_StripChartLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
