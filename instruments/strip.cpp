#include "instruments/strip.h"

#include "instruments/propertytable_p.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace instruments;
using namespace instruments::detail;

namespace {

using M = StripModel;
constexpr auto S = ValueKind::Short;
constexpr auto I = ValueKind::Int;
constexpr auto D = ValueKind::Double;
constexpr auto P = ValueKind::Picture;

void trimTo(StripPen &pen, std::size_t capacity)
{
    while (pen.points.size() > capacity)
        pen.points.pop_front();
}

void putCapacity(M &m, const PropertyValue &v)
{
    const std::int32_t capacity = toInt(v);
    if (capacity < 1 || capacity > CStrip::MaximumCapacity)
        throw PropertyError("history capacity out of range: " + std::to_string(capacity));
    m.capacity = capacity;
    for (StripPen &pen : m.pens)
        trimTo(pen, static_cast<std::size_t>(capacity));
}

template <auto F> constexpr auto pen(int id)
{
    return element<&M::pens, &M::currentPen, F, D>(id);
}

const std::array<PropertyEntry<M>, 21> kProperties = { {
    field<&M::backPicture, P>(9),
    { 11, I, &putCapacity, &getField<&M::capacity, I> },
    field<&M::gridColour, I>(14),
    field<&M::span, D>(22),
    field<&M::autoScroll, S>(23),
    field<&M::position, D>(24),
    field<&M::traceColour, I>(25),
    field<&M::textColour, I>(28),
    index<&M::pens, &M::currentPen>(30),
    field<&M::fillColour, I>(31),
    pen<&StripPen::labelLower>(32),
    pen<&StripPen::labelUpper>(33),
    field<&M::frameColour, I>(34),
    field<&M::markerColour, I>(39),
    field<&M::markerLabel, S>(40),
    pen<&StripPen::rangeUpper>(64),
    pen<&StripPen::rangeLower>(65),
    field<&M::markerWidth, I>(75),
    field<&M::markerShown, I>(76),
    field<&M::markerSize, D>(78),
    field<&M::markerStyle, I>(118),
} };

QString valueText(double v)
{
    if (std::fabs(v) < 1e-9)
        v = 0.0;
    QString text = QString::number(v, 'f', 2);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text;
}

const StripPen &checkedPen(const M &m, int pen)
{
    return elementAt(m.pens, pen);
}

void expectArgs(const std::vector<PropertyValue> &args, std::size_t n, int method)
{
    if (args.size() != n)
        throw PropertyError(
            "method " + std::to_string(method) + " takes " + std::to_string(n) + " arguments");
}

// Relative luminance of a colour, 0 (black) to 1 (white), as the eye weighs the channels.
double relativeLuminance(const QColor &colour)
{
    const auto linear
        = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

// The darkest and lightest of what shows behind the plot.
struct Shade
{
    double darkest = 0.0;
    double lightest = 0.0;
};

// The least contrast ratio (1 to 21) of a colour against anything within the shade.
double leastContrast(const QColor &colour, const Shade &shade)
{
    const double l = relativeLuminance(colour);
    if (l >= shade.lightest)
        return (l + 0.05) / (shade.lightest + 0.05);
    if (l <= shade.darkest)
        return (shade.darkest + 0.05) / (l + 0.05);
    return 1.0;
}

// A colour that cannot be made out against the plot is replaced by black or white, whichever
// stands out more; one that can keeps its own.
QColor standingOut(const QColor &wanted, const Shade &shade, double minimumContrast)
{
    if (leastContrast(wanted, shade) >= minimumContrast)
        return wanted;
    const QColor black(Qt::black), white(Qt::white);
    return leastContrast(black, shade) >= leastContrast(white, shade) ? black : white;
}

// The reference marker's dot is never smaller than this radius: a smaller one cannot be told
// from the trace it stands on.
constexpr double kLeastMarkerRadius = 3.0;

// The least empty space between two times of the time axis.
constexpr double kTimeGap = 6.0;

// How far above the plot's bottom the lowest value's text ends; the times' texts start two
// pixels below it, so three empty rows part them at the least.
constexpr double kValueClearance = 1.0;

struct Layout
{
    QRectF inside; // within the back picture's frame: where texts may stand
    QRectF plot;
    QFont font;
};

QRectF insideFrame(const M &m, const QSize &size)
{
    // A frame wider than a third of the control is taken as none: the chart stays drawable.
    const double frame = std::clamp(m.frameWidth, 0, std::min(size.width(), size.height()) / 3);
    return QRectF(0, 0, size.width(), size.height()).adjusted(frame, frame, -frame, -frame);
}

Layout layoutFor(const M &m, const QSize &size)
{
    Layout l;
    l.font = QFont(m.font.family);
    l.font.setPixelSize(std::max(1, static_cast<int>(std::lround(m.font.size))));
    l.font.setBold(m.font.bold);
    const QFontMetricsF metrics(l.font);
    double labelWidth = 0.0;
    if (!m.pens.empty()) {
        const StripPen &p = m.pens.front();
        labelWidth = std::max(metrics.horizontalAdvance(valueText(p.labelLower)),
            metrics.horizontalAdvance(valueText(p.labelUpper)));
    }
    l.inside = insideFrame(m, size);
    const double left = l.inside.left() + labelWidth + 6.0;
    const double top = l.inside.top() + metrics.height() / 2.0 + 2.0;
    const double bottom = l.inside.bottom() - metrics.height() - 4.0;
    const double right = l.inside.right() - 6.0;
    l.plot = QRectF(left, top, std::max(1.0, right - left), std::max(1.0, bottom - top));
    return l;
}

// What the plot shows behind the trace: the back picture over the plot, sampled on a grid
// (the picture is drawn over the whole control), or the fill colour without a picture.
Shade plotShade(const M &m, const QRectF &plot, const QSize &size)
{
    const QImage &picture = m.backPicture;
    if (picture.isNull() || size.isEmpty()) {
        const double l = relativeLuminance(colorFromColorref(m.fillColour));
        return { l, l };
    }
    const double sx = picture.width() / static_cast<double>(size.width());
    const double sy = picture.height() / static_cast<double>(size.height());
    constexpr int kSamples = 24;
    Shade shade { 1.0, 0.0 };
    for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
            const int x = std::clamp(
                static_cast<int>((plot.left() + plot.width() * (i + 0.5) / kSamples) * sx), 0,
                picture.width() - 1);
            const int y = std::clamp(
                static_cast<int>((plot.top() + plot.height() * (j + 0.5) / kSamples) * sy), 0,
                picture.height() - 1);
            const double l = relativeLuminance(picture.pixelColor(x, y));
            shade.darkest = std::min(shade.darkest, l);
            shade.lightest = std::max(shade.lightest, l);
        }
    return shade;
}

// The time-axis texts of a chart laid out so, left to right: each under its grid line, the
// newest last. Where the lines stand closer than a text and the least gap, only every second
// (third, ...) line counted back from the newest gets its time, so the times keep an even
// rhythm. The plot stands off-centre (the values take its left), so times centred on their
// lines would overhang the frame on the right: the row of times is moved as one to stand
// centred within the frame, the same margin on both sides, each time still spanning its line.
std::vector<CStrip::TimeLabel> timeLabelsFor(const M &m, const Layout &layout)
{
    const double left = m.position - m.span;
    // A time axis that is not a finite span draws no times.
    if (!(m.span > 0.0 && std::isfinite(left) && std::isfinite(m.span)))
        return {};
    const QRectF &plot = layout.plot;
    const QRectF &inside = layout.inside;
    const QFontMetricsF metrics(layout.font);
    const int divisions = std::max(1, m.timeDivisions);
    const double spacing = plot.width() / divisions;

    struct Time
    {
        QString text;
        double line; // x of its grid line
        double width;
    };
    std::vector<Time> times;
    double widest = 0.0, narrowest = std::numeric_limits<double>::max();
    for (int i = 0; i <= divisions; ++i) {
        Time t { CStrip::timeOfDay(left + m.span * i / divisions),
            plot.left() + plot.width() * i / divisions, 0.0 };
        t.width = metrics.horizontalAdvance(t.text);
        widest = std::max(widest, t.width);
        narrowest = std::min(narrowest, t.width);
        times.push_back(std::move(t));
    }
    // Every step-th line from the newest back, the fewest left out that keeps the times apart
    // and the row within the frame.
    std::vector<const Time *> kept;
    for (int step = 1; step <= divisions + 1; ++step) {
        kept.clear();
        for (int i = divisions; i >= 0; i -= step)
            kept.push_back(&times[static_cast<std::size_t>(i)]);
        std::reverse(kept.begin(), kept.end());
        const double row = kept.back()->line + kept.back()->width / 2.0 - kept.front()->line
            + kept.front()->width / 2.0;
        if ((kept.size() == 1 || step * spacing >= widest + kTimeGap) && row <= inside.width())
            break;
    }
    const double rowLeft = kept.front()->line - kept.front()->width / 2.0;
    const double rowRight = kept.back()->line + kept.back()->width / 2.0;
    const double reach = std::max(0.0, narrowest / 2.0 - 1.0);
    const double shift
        = std::clamp(inside.center().x() - (rowLeft + rowRight) / 2.0, -reach, reach);

    // A frame too narrow for even one time still keeps its texts inside it; the newest stays
    // and any that would then touch it are left out.
    std::vector<CStrip::TimeLabel> labels;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const Time &t = **it;
        const double tx = std::clamp(t.line - t.width / 2.0 + shift, inside.left(),
            std::max(inside.left(), inside.right() - t.width));
        if (!labels.empty() && tx + t.width + kTimeGap > labels.back().box.left())
            continue;
        labels.push_back({ t.text, QRectF(tx, plot.bottom() + 2.0, t.width, metrics.height()) });
    }
    std::reverse(labels.begin(), labels.end());
    return labels;
}

} // namespace

std::vector<CStrip::TimeLabel> CStrip::timeLabels(const QSize &size) const
{
    std::lock_guard lock(stateMutex());
    return timeLabelsFor(m_model, layoutFor(m_model, size));
}

CStrip::CStrip(const StripModel &design, QWidget *parent)
    : CActiveControl(parent)
    , m_model(design)
{
    if (m_model.pens.empty())
        m_model.pens.emplace_back();
}

CStrip::~CStrip() = default;

QString CStrip::timeOfDay(double dayNumber)
{
    if (!std::isfinite(dayNumber))
        return QStringLiteral("--:--");
    const double fraction = dayNumber - std::floor(dayNumber);
    const int minutes = static_cast<int>(std::lround(fraction * 24.0 * 60.0)) % (24 * 60);
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

StripModel CStrip::model() const
{
    std::lock_guard lock(stateMutex());
    return m_model;
}

std::size_t CStrip::pointCount(int pen) const
{
    std::lock_guard lock(stateMutex());
    return checkedPen(m_model, pen).points.size();
}

QRectF CStrip::plotArea(const QSize &size) const
{
    std::lock_guard lock(stateMutex());
    return layoutFor(m_model, size).plot;
}

bool CStrip::doPut(int id, const PropertyValue &value)
{
    return putFromTable<M>(kProperties, m_model, id, value);
}

PropertyValue CStrip::doGet(int id) const
{
    return getFromTable<M>(kProperties, m_model, id);
}

void CStrip::addPoint(int penIndex, double x, double y)
{
    StripPen &pen = elementAt(m_model.pens, penIndex);
    if (!std::isfinite(x) || !std::isfinite(y))
        throw PropertyError("a point needs finite coordinates");
    auto &points = pen.points;
    const auto capacity = static_cast<std::size_t>(m_model.capacity);
    if (points.size() >= capacity && !points.empty() && x < points.front().x())
        return; // older than everything kept in a full history
    if (points.empty() || x >= points.back().x())
        points.emplace_back(x, y);
    else if (x < points.front().x())
        points.emplace_front(x, y);
    else
        points.insert(std::upper_bound(points.begin(), points.end(), x,
                          [](double v, const QPointF &p) { return v < p.x(); }),
            QPointF(x, y));
    trimTo(pen, capacity);
    if (m_model.autoScroll != 0 && x > m_model.position)
        m_model.position = x;
}

void CStrip::doMethod(int id, const std::vector<PropertyValue> &args)
{
    switch (id) {
    case MethodAddPoint:
        expectArgs(args, 3, id);
        addPoint(toShort(args[0]), toDouble(args[1]), toDouble(args[2]));
        return;
    case MethodClearPen:
        expectArgs(args, 1, id);
        elementAt(m_model.pens, toShort(args[0])).points.clear();
        return;
    case MethodResetAxis: {
        expectArgs(args, 1, id);
        StripPen &pen = elementAt(m_model.pens, toShort(args[0]));
        pen.labelLower = pen.rangeLower;
        pen.labelUpper = pen.rangeUpper;
        return;
    }
    case MethodClearMarker:
        m_model.markerPlaced = false;
        return;
    case MethodPlaceMarker:
        expectArgs(args, 2, id);
        m_model.markerX = toDouble(args[0]);
        m_model.markerY = toDouble(args[1]);
        m_model.markerPlaced = true;
        return;
    default:
        CActiveControl::doMethod(id, args);
    }
}

void CStrip::paintControl(QPainter &painter, const QSize &size) const
{
    const Layout layout = layoutFor(m_model, size);
    const QRectF &plot = layout.plot;
    if (!m_model.backPicture.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), size), m_model.backPicture);
    else
        painter.fillRect(QRectF(QPointF(0, 0), size), colorFromColorref(m_model.fillColour));

    const double left = m_model.position - m_model.span;
    // A time axis that is not a finite span draws neither times nor points.
    const bool timeAxis = m_model.span > 0.0 && std::isfinite(left) && std::isfinite(m_model.span);
    const double xScale = timeAxis ? plot.width() / m_model.span : 0.0;
    // Far-off points are held within a generous band: they still give the right slope into
    // the plot and never overflow the pixel arithmetic.
    constexpr double kFar = 1.0e6;
    const auto toX
        = [&](double x) { return std::clamp(plot.left() + (x - left) * xScale, -kFar, kFar); };

    // The trace and the grid are drawn in their own colours wherever those stand out from the
    // plot behind them. The trace must be made out at a glance (3:1, the least contrast for
    // lines that carry meaning); the grid is a guide behind it, kept faint when it has to take
    // another colour.
    const Shade shade = plotShade(m_model, plot, size);
    constexpr double kTraceContrast = 3.0;
    constexpr double kGridContrast = 1.5;
    constexpr double kGridOpacity = 0.3;
    const QColor gridColour = colorFromColorref(m_model.gridColour);
    QColor gridShown = standingOut(gridColour, shade, kGridContrast);
    if (gridShown != gridColour)
        gridShown.setAlphaF(kGridOpacity);
    const QColor traceColour
        = standingOut(colorFromColorref(m_model.traceColour), shade, kTraceContrast);

    // Grid, on whole pixels so that its dots stay crisp.
    QPen grid(gridShown, 0.0, Qt::DotLine);
    painter.setFont(layout.font);
    const QFontMetricsF metrics(layout.font);
    const int divisions = std::max(1, m_model.timeDivisions);
    const auto onPixel = [](double v) { return std::floor(v) + 0.5; };
    painter.setPen(grid);
    for (int i = 1; i < divisions; ++i) {
        const double x = onPixel(plot.left() + plot.width() * i / divisions);
        const double y = onPixel(plot.top() + plot.height() * i / divisions);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(colorFromColorref(m_model.textColour));
    for (const TimeLabel &label : timeLabelsFor(m_model, layout))
        painter.drawText(QPointF(label.box.left(), label.box.top() + metrics.ascent()), label.text);
    painter.setPen(QPen(colorFromColorref(m_model.frameColour), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    if (!m_model.pens.empty()) {
        const StripPen &p = m_model.pens.front();
        painter.setPen(colorFromColorref(m_model.textColour));
        const double right = plot.left() - 4.0;
        const double h = metrics.height();
        const auto drawValue = [&](double value, double top) {
            const QString text = valueText(value);
            const double x = right - metrics.horizontalAdvance(text);
            painter.drawText(QPointF(x, top + metrics.ascent()), text);
        };
        // The upper value stands level with the plot's top; the lower one sits just above the
        // plot's bottom, clear of the times beneath it.
        const double upperTop = plot.top() - h / 2.0;
        const double lowerTop = plot.bottom() - kValueClearance - h;
        drawValue(p.labelUpper, upperTop);
        // A plot too short for both keeps the upper one rather than run them together.
        if (lowerTop >= upperTop + h + 2.0)
            drawValue(p.labelLower, lowerTop);
    }

    painter.save();
    painter.setClipRect(plot);
    for (const StripPen &p : m_model.pens) {
        const double range = p.rangeUpper - p.rangeLower;
        const auto toY = [&](double v) {
            const double f = range != 0.0 ? (v - p.rangeLower) / range : 0.5;
            return std::clamp(plot.bottom() - f * plot.height(), -kFar, kFar);
        };
        const auto &pts = p.points;
        if (pts.empty() || !timeAxis || !std::isfinite(range))
            continue;
        auto first = std::lower_bound(
            pts.begin(), pts.end(), left, [](const QPointF &pt, double v) { return pt.x() < v; });
        auto last = std::upper_bound(first, pts.end(), m_model.position,
            [](double v, const QPointF &pt) { return v < pt.x(); });
        if (first != pts.begin())
            --first; // joins the trace to the edge
        if (last != pts.end())
            ++last;
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        // A one-pixel cosmetic pen takes the rasteriser's fast line path; a wider stroked
        // polyline of thousands of points is many times slower.
        QPen trace(traceColour, 1.0);
        trace.setCosmetic(true);
        painter.setPen(trace);
        if (n > 2 * static_cast<std::size_t>(plot.width())) {
            // More points than pixels: per pixel column a stroke from its lowest to its highest
            // value, joined to the neighbouring columns at their first and last values.
            std::vector<QLineF> lines;
            lines.reserve(static_cast<std::size_t>(plot.width() * 2 + 8));
            int column = std::numeric_limits<int>::min();
            double firstY = 0, minY = 0, maxY = 0, lastY = 0;
            QPointF previous;
            bool hasPrevious = false;
            const auto flush = [&] {
                if (column == std::numeric_limits<int>::min())
                    return;
                const double cx = column + 0.5;
                if (hasPrevious)
                    lines.emplace_back(previous, QPointF(cx, firstY));
                lines.emplace_back(QPointF(cx, minY), QPointF(cx, maxY));
                previous = QPointF(cx, lastY);
                hasPrevious = true;
            };
            for (auto it = first; it != last; ++it) {
                const int c = static_cast<int>(std::floor(toX(it->x())));
                const double y = toY(it->y());
                if (c != column) {
                    flush();
                    column = c;
                    firstY = minY = maxY = lastY = y;
                } else {
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                    lastY = y;
                }
            }
            flush();
            painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        } else {
            QPolygonF line;
            line.reserve(static_cast<int>(n));
            for (auto it = first; it != last; ++it)
                line << QPointF(toX(it->x()), toY(it->y()));
            if (line.size() == 1)
                painter.drawPoint(line.front());
            else
                painter.drawPolyline(line);
        }
    }

    if (m_model.markerShown != 0 && m_model.markerPlaced && !m_model.pens.empty() && timeAxis
        && std::isfinite(m_model.markerX) && std::isfinite(m_model.markerY)) {
        const StripPen &p = m_model.pens.front();
        const double range = p.rangeUpper - p.rangeLower;
        const double y = plot.bottom()
            - (range != 0.0 ? (m_model.markerY - p.rangeLower) / range : 0.5) * plot.height();
        const double x = toX(m_model.markerX);
        // The marker stands out from the plot as the trace does; its property keeps the colour
        // it was given.
        const QColor c
            = standingOut(colorFromColorref(m_model.markerColour), shade, kTraceContrast);
        const double r = std::max(kLeastMarkerRadius, m_model.markerSize * plot.height());
        const double lineWidth = std::max(1, m_model.markerWidth);
        // A level beyond the plot's range is not shown; one within it stands whole inside the
        // plot, as does its dot, also when the level was set this moment (its dot on the right
        // edge) or its time lies ahead of the axis.
        // A pixel's room between the marker and the plot's frame line keeps them apart.
        const double room = std::max(r, lineWidth / 2.0) + 2.0;
        if (y >= plot.top() && y <= plot.bottom() && plot.height() > 2.0 * room
            && plot.width() > 2.0 * room) {
            const double level = std::clamp(y, plot.top() + room, plot.bottom() - room);
            // The level holds from the moment it was set: drawn further back, it would look like
            // a history the chart does not have. A level set before the axis begins has no dot.
            const double dotX = std::min(x, plot.right() - room);
            const double lineFrom = std::max(plot.left(), dotX);
            if (m_model.markerStyle == 1) {
                painter.setPen(QPen(c, lineWidth, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(QPointF(lineFrom, level), QPointF(plot.right(), level));
            }
            if (x >= plot.left()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(c);
                const double dotCentre = std::max(dotX, plot.left() + room);
                painter.drawEllipse(QPointF(dotCentre, level), r, r);
                if (m_model.markerLabel != 0) {
                    painter.setPen(c);
                    painter.drawText(
                        QPointF(dotCentre + r + 2.0, level - 2.0), valueText(m_model.markerY));
                }
            }
        }
    }
    painter.restore();
}
