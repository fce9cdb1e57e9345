// The large single read-outs of layout 3 show their value and unit whole, with room to the frame,
// for every value a person can meet: temperatures from -40 to 140 in both units, the humidity,
// in every theme. Read from the pixels of the window as it paints them.
#include "app/mainwindow/readouttexts.h"
#include "displaytestsupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

namespace readoutfit_test {

using readouttexts::Piece;
using screenlayouts::Knob;

// What the pixels of one read-out show.
struct Shown
{
    int leftGap = 0, rightGap = 0, topGap = 0, bottomGap = 0; // empty pixels to the frame
    std::vector<std::pair<int, int>> glyphs; // ink columns apart from each other, left to right
    int lastHeight = 0; // rows the right-most glyph's ink spans
};

Shown readShown(const QImage &shot, const QRect &rect)
{
    const auto ink = [&](int x, int y) { return QColor(shot.pixel(x, y)).lightness() > 60; };
    Shown s;
    int left = rect.right() + 1, right = rect.left() - 1, top = rect.bottom() + 1,
        bottom = rect.top() - 1;
    std::vector<bool> inked(rect.width(), false);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                inked[x - rect.left()] = true;
            }
    s.leftGap = left - rect.left();
    s.rightGap = rect.right() - right;
    s.topGap = top - rect.top();
    s.bottomGap = rect.bottom() - bottom;
    for (int x = 0; x < rect.width(); ++x) {
        if (!inked[x])
            continue;
        if (x > 0 && inked[x - 1])
            s.glyphs.back().second = x;
        else
            s.glyphs.push_back({ x, x });
    }
    if (!s.glyphs.empty()) {
        int first = rect.bottom() + 1, last = rect.top() - 1;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = s.glyphs.back().first; x <= s.glyphs.back().second; ++x)
                if (ink(rect.left() + x, y)) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
        s.lastHeight = last - first + 1;
    }
    return s;
}

struct ReadoutCase
{
    const char *name;
    int kind; // of the read-out's rectangle
    bool heatIndexMode;
    int from, to; // shown values
    // Sets the value that shows as `shown` in the given unit, and tells what the read-out writes.
    std::function<Piece(displaytest::Dlg &, int shown, bool fahrenheit)> set;
};

double celsiusFor(int shown, bool fahrenheit)
{
    // Half a degree inside the shown whole number, so that truncation keeps it.
    const double value = shown + (shown < 0 ? -0.5 : 0.5);
    return fahrenheit ? (value - 32.0) * 5.0 / 9.0 : value;
}

Piece temperature(double &field, int shown, bool fahrenheit)
{
    field = celsiusFor(shown, fahrenheit);
    return readouttexts::Temperature(field, fahrenheit);
}

const ReadoutCase kCases[] = {
    { "air temperature", CNimbrelDlg::DgAirTemp, false, -40, 140,
        [](displaytest::Dlg &d, int v, bool f) {
            return temperature(d.m_records.airTemp.current, v, f);
        } },
    { "dew point", CNimbrelDlg::DgDewPoint, false, -40, 140,
        [](displaytest::Dlg &d, int v, bool f) {
            return temperature(d.m_records.dewPoint.current, v, f);
        } },
    { "wind chill", CNimbrelDlg::DgWindChill, false, -40, 140,
        [](displaytest::Dlg &d, int v, bool f) {
            temperature(d.m_records.windChill.trueWind.current, v, f);
            return temperature(d.m_records.windChill.apparent.current, v, f);
        } },
    { "heat index", CNimbrelDlg::DgHeatIndex, true, -40, 140,
        [](displaytest::Dlg &d, int v, bool f) {
            return temperature(d.m_records.heatIndex.current, v, f);
        } },
    { "humidity", CNimbrelDlg::DgHumidity, false, 0, 100,
        [](displaytest::Dlg &d, int v, bool) {
            d.m_records.humidity.current = v + 0.5;
            return readouttexts::Humidity(d.m_records.humidity.current);
        } },
};

class ReadoutFit : public DisplayWindow
{
};

TEST_F(ReadoutFit, ValueAndUnitShowWholeInsideTheirFrame)
{
    // Room left between the figures and the frame at the least: the large figures are drawn
    // nearly as high as the read-out, by design; beside them there is room to spare.
    constexpr int kRoomBeside = 2, kRoomAbove = 1;
    dlg->m_groups.weather = true;
    dlg->m_groups.water = true;
    for (int theme : { 0, 1, 2 }) {
        dlg->m_screenLayout = 1;
        dlg->LayoutScreenNow();
        dlg->Screen().knob(Knob::Theme)->putProperty(40, instruments::doubleValue(theme));
        dlg->OnTurnKnobTheme();
        dlg->m_screenLayout = 3;
        for (const ReadoutCase &c : kCases) {
            dlg->m_groups.heatIndexMode = c.heatIndexMode;
            dlg->LayoutScreenNow();
            (void)dlg->grab();
            const QRect rect = dlg->DigitalRectOf(c.kind);
            int fewestBeside = 1000, fewestAbove = 1000, unitMissing = 0, cut = 0;
            for (bool fahrenheit : { true, false }) {
                dlg->m_temperatureUnits = fahrenheit ? 1 : 0;
                for (int v = c.from; v <= c.to; ++v) {
                    const Piece piece = c.set(*dlg, v, fahrenheit);
                    const QImage shot
                        = dlg->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
                    const Shown s = readShown(shot, shot.rect());
                    const int beside = std::min(s.leftGap, s.rightGap);
                    const int above = std::min(s.topGap, s.bottomGap);
                    fewestBeside = std::min(fewestBeside, beside);
                    fewestAbove = std::min(fewestAbove, above);
                    // Every figure and the unit stand apart, the unit last and lower than the
                    // figures.
                    const int expected = int(piece.value.size()) + 1;
                    const bool whole = beside >= kRoomBeside && above >= kRoomAbove
                        && int(s.glyphs.size()) == expected;
                    const bool unit = s.lastHeight > 0 && s.lastHeight < rect.height() / 3;
                    cut += !whole;
                    unitMissing += !unit;
                    if ((!whole || !unit) && cut + unitMissing <= 3) {
                        ADD_FAILURE()
                            << c.name << " in theme " << theme + 1 << ": \""
                            << piece.value.toStdString() << piece.unit.toStdString() << "\" shows "
                            << s.glyphs.size() << " of " << expected << " pieces, " << s.leftGap
                            << " px free at the left, " << s.rightGap << " at the right, "
                            << s.topGap << " at the top, " << s.bottomGap
                            << " at the bottom; its last piece " << s.lastHeight << " px high";
                        shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/readoutfit-%1.png")
                                      .arg(QString::fromUtf8(c.name).replace(' ', '-')));
                    }
                }
            }
            EXPECT_EQ(cut, 0) << c.name << " in theme " << theme + 1;
            EXPECT_EQ(unitMissing, 0) << c.name << " in theme " << theme + 1;
            std::cout << "[ figures  ] " << c.name << ", theme " << theme + 1
                      << ": fewest pixels to the frame beside " << fewestBeside
                      << ", above or below " << fewestAbove << ", " << cut << " values cut, "
                      << unitMissing << " without their unit\n";
        }
    }
    const QImage shot = dlg->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/readoutfit-layout3.png")));
}

} // namespace readoutfit_test
