// Every caption, value and figure of every gauge stands out from the face under it, in every
// layout and theme: the window as the program sets it up (skins, colours, fonts, values), each
// text found by drawing its gauge with and without it, and its colour measured against the bare
// face (the back picture inside the dial's rim line) at each of its pixels.
#include "colourcontrast.h"
#include "displaytestsupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

namespace gaugefaces_test {

using screenlayouts::Dial;
using screenlayouts::Knob;

using colourcontrast::contrast;
using colourcontrast::relativeLuminance;

QRgb fromColorRef(std::uint32_t c)
{
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QImage render(const instruments::GaugeModel &model, const QSize &size)
{
    CAGauge gauge(model);
    gauge.resize(size);
    return gauge.renderImage(size).convertToFormat(QImage::Format_RGB32);
}

// The frame and face alone: no text, tick, band, needle or hub.
instruments::GaugeModel bare(instruments::GaugeModel m)
{
    for (auto &c : m.captions)
        c.text.clear();
    for (auto &t : m.tickSets) {
        t.labelsShown = false;
        t.innerRadius = t.outerRadius;
    }
    for (auto &n : m.needles)
        n.length = 0.0;
    for (auto &b : m.bands)
        b.stop = b.start;
    for (auto &h : m.hubs)
        h.radius = 0.0;
    return m;
}

struct Lowest
{
    double ratio = 1000.0;
    std::string what;
    QRgb text = 0, face = 0;
    int onRim = 0; // text pixels that touch the dial's rim line, which is no part of the face
};

// The dial's face inside its rim line, in the control's pixels.
struct DialFace
{
    QPointF centre;
    double radius = 0;
};

DialFace dialOf(const instruments::GaugeModel &m, const QSize &size)
{
    const double spanX = m.frameRight - m.frameLeft, spanY = m.frameTop - m.frameBottom;
    const double unit = std::min(size.width() / spanX, size.height() / spanY);
    const QPointF centre((size.width() - unit * spanX) / 2.0 - m.frameLeft * unit,
        (size.height() - unit * spanY) / 2.0 + m.frameTop * unit);
    return { centre, unit - std::max(1.0, 0.03 * unit) / 2.0 - 1.0 };
}

// The lowest contrast of one text against the face under each of its pixels.
void measure(const QImage &whole, const QImage &without, const QImage &face, const DialFace &dial,
    std::uint32_t colour, const std::string &what, Lowest &lowest)
{
    const QRgb text = fromColorRef(colour);
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            if (whole.pixel(x, y) == without.pixel(x, y))
                continue;
            if (std::hypot(x + 0.5 - dial.centre.x(), y + 0.5 - dial.centre.y()) > dial.radius) {
                ++lowest.onRim;
                continue;
            }
            const double ratio = contrast(text, face.pixel(x, y));
            if (ratio < lowest.ratio)
                lowest = { ratio, what, text, face.pixel(x, y), lowest.onRim };
        }
}

Lowest lowestOf(const CAGauge &gauge, const char *name)
{
    const QSize size = gauge.size();
    const instruments::GaugeModel model = gauge.model();
    const QImage whole = render(model, size);
    const QImage face = render(bare(model), size);
    const DialFace dial = dialOf(model, size);
    Lowest lowest;
    for (std::size_t i = 0; i < model.captions.size(); ++i) {
        if (model.captions[i].text.isEmpty())
            continue;
        instruments::GaugeModel without = model;
        without.captions[i].text.clear();
        measure(whole, render(without, size), face, dial, model.captions[i].colour,
            std::string(name) + " caption " + std::to_string(i) + " \""
                + model.captions[i].text.toStdString() + "\"",
            lowest);
    }
    for (std::size_t i = 0; i < model.tickSets.size(); ++i) {
        if (!model.tickSets[i].labelsShown)
            continue;
        instruments::GaugeModel without = model;
        without.tickSets[i].labelsShown = false;
        measure(whole, render(without, size), face, dial, model.tickSets[i].colour,
            std::string(name) + " figures of tick set " + std::to_string(i), lowest);
    }
    return lowest;
}

std::string rgb(QRgb c)
{
    std::ostringstream out;
    out << '(' << qRed(c) << ',' << qGreen(c) << ',' << qBlue(c) << ')';
    return out.str();
}

struct FaceCase
{
    int layout;
    bool water; // layout 2 with both groups has pictures of its own
};

class GaugeFaces : public DisplayWindow
{
protected:
    void feed()
    {
        dlg->NotifyHeading(184.6, 184.6);
        dlg->NotifyGPSCog(123.0, 110.0);
        dlg->NotifyGPSSogKts(6.5);
        dlg->NotifyWindDirAppTBow(300.0);
        dlg->NotifyWindSpeedAppKts(12.0);
        dlg->NotifyWindDirTrueTNorth(10.0, 12.0);
        dlg->NotifyWindSpeedTrueKts(14.0);
        dlg->NotifyWindDirSpeedTrueTBow(40.0, 9.0);
        dlg->NotifyAirTempC(-29.0);
        dlg->NotifyDewpointC(-30.0);
        dlg->NotifyWindChillAppC(-11.0);
        dlg->NotifyWindChillTrueC(-11.0);
        dlg->NotifyHumidityRel(60.0);
        dlg->NotifyBarometricPressureBars(1013.0);
        dlg->NotifyWaterSpeedKts(6.0, 1);
        dlg->NotifyAttPitchD(2.0);
        dlg->NotifyAttRollD(-4.0);
        platform::pumpMessages();
        dlg->ServiceCenterGauge();
    }
};

// 3:1 is the least contrast that large text (and these bold captions and figures are large for
// their size on a dial) needs to be read.
TEST_F(GaugeFaces, EveryTextReadsAgainstItsFaceInEveryLayoutAndTheme)
{
    constexpr double kLeast = 3.0;
    const FaceCase cases[] = { { 1, true }, { 2, false }, { 2, true }, { 3, true } };
    dlg->m_groups.weather = true;
    for (int theme : { 0, 1, 2 })
        for (const FaceCase &c : cases) {
            dlg->m_groups.water = c.water;
            dlg->m_screenLayout = 1;
            dlg->LayoutScreenNow();
            dlg->Screen().knob(Knob::Theme)->putProperty(40, instruments::doubleValue(theme));
            dlg->OnTurnKnobTheme();
            dlg->m_screenLayout = c.layout;
            dlg->LayoutScreenNow();
            feed();
            const QImage shot = dlg->grab().toImage();
            shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/gaugefaces-layout%1%2-theme%3.png")
                          .arg(c.layout)
                          .arg(c.water ? "" : "-weather")
                          .arg(theme + 1));
            Lowest worst, centre;
            int gauges = 0, onRim = 0;
            for (const screenlayouts::GaugeInfo &gi : screenlayouts::gaugeInfos()) {
                const CAGauge *gauge = dlg->Screen().record(gi.gauge).gauge;
                if (!gauge || !gauge->isVisibleTo(dlg.get()))
                    continue;
                ++gauges;
                const Lowest lowest = lowestOf(*gauge, gi.name);
                onRim += lowest.onRim;
                EXPECT_GE(lowest.ratio, kLeast)
                    << "layout " << c.layout << (c.water ? "" : " (weather only)") << ", theme "
                    << theme + 1 << ": " << lowest.what << " " << rgb(lowest.text) << " on "
                    << rgb(lowest.face);
                if (lowest.ratio < worst.ratio)
                    worst = lowest;
                if (gi.gauge == Dial::Center)
                    centre = lowest;
            }
            EXPECT_GE(gauges, c.layout == 3 ? 1 : 12);
            std::cout << "[ contrast ] layout " << c.layout << (c.water ? "" : " (weather only)")
                      << ", theme " << theme + 1 << ", " << gauges << " gauges: centre "
                      << centre.ratio << ":1 (" << centre.what << "), all " << worst.ratio << ":1 ("
                      << worst.what << " " << rgb(worst.text) << " on " << rgb(worst.face) << "); "
                      << onRim << " text pixels on the rims\n";
        }
}

} // namespace gaugefaces_test
