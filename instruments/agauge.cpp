#include "instruments/agauge.h"

#include "instruments/blitimage.h"
#include "instruments/propertytable_p.h"
#include "instruments/textcache.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace instruments;
using namespace instruments::detail;

namespace {

using M = GaugeModel;
constexpr auto S = ValueKind::Short;
constexpr auto I = ValueKind::Int;
constexpr auto D = ValueKind::Double;
constexpr auto P = ValueKind::Picture;
constexpr auto T = ValueKind::Text;

template <auto F, ValueKind K> constexpr auto scale(int id)
{
    return element<&M::scales, &M::currentScale, F, K>(id);
}
template <auto F, ValueKind K> constexpr auto tick(int id)
{
    return element<&M::tickSets, &M::currentTickSet, F, K>(id);
}
template <auto F, ValueKind K> constexpr auto caption(int id)
{
    return element<&M::captions, &M::currentCaption, F, K>(id);
}
template <auto F, ValueKind K> constexpr auto band(int id)
{
    return element<&M::bands, &M::currentBand, F, K>(id);
}
template <auto F, ValueKind K> constexpr auto hub(int id)
{
    return element<&M::hubs, &M::currentHub, F, K>(id);
}
template <auto F, ValueKind K> constexpr auto needle(int id)
{
    return element<&M::needles, &M::currentNeedle, F, K>(id);
}

const std::array<PropertyEntry<M>, 52> kProperties = { {
    needle<&GaugeNeedle::value, D>(0),
    field<&M::backPicture, P>(10),
    field<&M::frameRight, D>(11),
    field<&M::frameLeft, D>(13),
    field<&M::framePicture, P>(14),
    field<&M::frameTop, D>(15),
    field<&M::frameBottom, D>(18),
    index<&M::scales, &M::currentScale>(20),
    scale<&GaugeScale::maximum, D>(22),
    scale<&GaugeScale::minimum, D>(23),
    scale<&GaugeScale::x, D>(24),
    scale<&GaugeScale::y, D>(25),
    scale<&GaugeScale::startAngle, D>(26),
    scale<&GaugeScale::stopAngle, D>(27),
    tick<&GaugeTickSet::colour, I>(30),
    tick<&GaugeTickSet::rotation, D>(31),
    tick<&GaugeTickSet::labelFont, S>(32),
    tick<&GaugeTickSet::innerRadius, D>(33),
    tick<&GaugeTickSet::labelsShown, S>(34),
    tick<&GaugeTickSet::labelRadius, D>(35),
    tick<&GaugeTickSet::outerRadius, D>(37),
    tick<&GaugeTickSet::start, D>(39),
    tick<&GaugeTickSet::stop, D>(40),
    tick<&GaugeTickSet::width, D>(42),
    count<&M::tickSets>(43),
    index<&M::tickSets, &M::currentTickSet>(44),
    count<&M::captions>(45),
    index<&M::captions, &M::currentCaption>(46),
    caption<&GaugeCaption::colour, I>(47),
    caption<&GaugeCaption::font, S>(48),
    caption<&GaugeCaption::x, D>(49),
    caption<&GaugeCaption::y, D>(50),
    caption<&GaugeCaption::text, T>(-518),
    count<&M::bands>(51),
    index<&M::bands, &M::currentBand>(52),
    band<&GaugeBand::colour, I>(53),
    band<&GaugeBand::innerRadius, D>(55),
    band<&GaugeBand::outerRadius, D>(56),
    band<&GaugeBand::start, D>(58),
    band<&GaugeBand::stop, D>(59),
    count<&M::hubs>(60),
    index<&M::hubs, &M::currentHub>(61),
    hub<&GaugeHub::colour, I>(62),
    count<&M::needles>(65),
    index<&M::needles, &M::currentNeedle>(66),
    needle<&GaugeNeedle::colour, I>(67),
    needle<&GaugeNeedle::shown, S>(68),
    needle<&GaugeNeedle::colour2, I>(69),
    needle<&GaugeNeedle::length, D>(73),
    needle<&GaugeNeedle::value, D>(77),
    needle<&GaugeNeedle::width, D>(78),
    tick<&GaugeTickSet::step, D>(88),
} };

// Writes that change only what is drawn over the cached face (needles, captions, bands, hub
// caps) or select an element.
constexpr std::array kDynamicIds = { 0, 20, 44, 46, 47, 48, 49, 50, -518, 52, 53, 55, 56, 58, 59,
    61, 62, 66, 67, 68, 69, 73, 77, 78 };

// The current scale, tick set, caption, band, hub and needle.
constexpr std::array kSelectorIds = { 20, 44, 46, 52, 61, 66 };
// Writes that change the frame or the face under the ticks: pictures and the frame's extent.
constexpr std::array kBaseIds = { 10, 11, 13, 14, 15, 18 };
// Writes that change the current tick set alone.
constexpr std::array kTickSetIds = { 30, 31, 32, 33, 34, 35, 37, 39, 40, 42, 88 };
// Writes that change one needle, caption, band or hub cap: the current one.
constexpr std::array kNeedleIds = { 0, 67, 68, 69, 73, 77, 78 };
constexpr std::array kCaptionIds = { 47, 48, 49, 50, -518 };
constexpr std::array kBandIds = { 53, 55, 56, 58, 59 };
constexpr std::array kHubIds = { 62 };

template <typename Ids> bool among(const Ids &ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Antialiased edges and outlines reach a little past a shape's points.
constexpr double kEdge = 2.0;

double sweepOf(const GaugeScale &s)
{
    double d = s.counterClockwise ? s.startAngle - s.stopAngle : s.stopAngle - s.startAngle;
    d = std::fmod(d, 360.0);
    if (d <= 0.0)
        d += 360.0;
    return d;
}

// Fraction of the scale's span covered by a value (not clamped).
double fractionOf(const GaugeScale &s, double value)
{
    const double span = s.maximum - s.minimum;
    if (span == 0.0 || !std::isfinite(span))
        return 0.0;
    return (value - s.minimum) / span;
}

double angleOfFraction(const GaugeScale &s, double f)
{
    return s.counterClockwise ? s.startAngle - f * sweepOf(s) : s.startAngle + f * sweepOf(s);
}

QColor colour(std::uint32_t c)
{
    return colorFromColorref(c);
}

QString labelText(double v)
{
    if (std::fabs(v) < 1e-9)
        v = 0.0;
    QString text = QString::number(v, 'f', 2);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text;
}

constexpr int kMaxTicks = 2000;
// Tick sets up to this many ticks (the centre gauge's markers) repaint only where they stand.
constexpr int kTicksMeasured = 8;

// The ticks a set draws: one when its step or range gives no count.
int tickCount(const GaugeTickSet &t)
{
    if (t.step > 0.0 && std::isfinite(t.step) && t.stop > t.start)
        return static_cast<int>(
            std::min<double>(kMaxTicks, std::floor((t.stop - t.start) / t.step + 1e-9) + 1));
    return 1;
}

// A font index that falls outside the gauge's fonts takes the nearest one.
const FontSpec &fontAt(const GaugeModel &m, int index)
{
    return m.fonts[static_cast<std::size_t>(
        std::clamp<int>(index, 0, static_cast<int>(m.fonts.size()) - 1))];
}

// Where a filled shape draws, with room for antialiasing; empty for no shape.
QRectF shapeArea(const QPolygonF &shape)
{
    return shape.isEmpty() ? QRectF() : shape.boundingRect().adjusted(-kEdge, -kEdge, kEdge, kEdge);
}

bool everyPixelOpaque(const QImage &image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return !image.hasAlphaChannel();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return false;
    }
    return true;
}

bool finite(const QRectF &r)
{
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right())
        && std::isfinite(r.bottom());
}

// A caption's advance and line height in its font; the same few texts come back with every
// value, and laying them out is dear.
QSizeF textSize(const QFont &font, const QString &text)
{
    return cachedForText<QSizeF>(font, text, 256, [&] {
        const QFontMetricsF metrics(font);
        return QSizeF(metrics.horizontalAdvance(text), metrics.height());
    });
}

} // namespace

struct CAGauge::Geometry
{
    double unit = 1.0; // pixels per dial radius
    double ox = 0.0; // pixel position of the dial's centre
    double oy = 0.0;
    QSize size;

    QPointF toPixel(double x, double y) const { return { ox + x * unit, oy - y * unit }; }
    // Point at the angle (degrees, clockwise from twelve) and radius around a centre.
    QPointF polar(double cx, double cy, double angle, double radius) const
    {
        const double a = angle * std::numbers::pi / 180.0;
        return toPixel(cx + radius * std::sin(a), cy + radius * std::cos(a));
    }
    QFont font(const FontSpec &spec) const
    {
        QFont f(spec.family);
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.size * unit))));
        f.setBold(spec.bold);
        return f;
    }
};

CAGauge::CAGauge(const GaugeModel &design, QWidget *parent)
    : CActiveControl(parent)
    , m_model(design)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CAGauge::~CAGauge() = default;

GaugeModel CAGauge::model() const
{
    std::lock_guard lock(stateMutex());
    return m_model;
}

bool CAGauge::doPut(int id, const PropertyValue &value)
{
    // A needle, caption, band, hub cap or tick set that changed asks for the repaint of where it
    // stood and where it stands now, so the window under the control and the rest of the face
    // are not painted again (a marker of the centre gauge moves with almost every value). Away
    // from the control's thread its size is not read: the whole of it.
    const bool oneElement = QThread::currentThread() == thread()
        && (among(kNeedleIds, id) || among(kCaptionIds, id) || among(kBandIds, id)
            || among(kHubIds, id) || among(kTickSetIds, id));
    // Where the element stood is worked out only when the write moved it: the program writes
    // most properties again, unchanged, with every value.
    const Element previous = oneElement ? currentElement(id) : Element();
    // The program writes scales, ticks and bands again with every value; only a real change
    // redraws the cached layers.
    const bool changed = putFromTable<M>(kProperties, m_model, id, value);
    m_changedArea = QRect();
    if (changed && oneElement) {
        const Geometry g = geometryFor(size());
        const QRectF before = elementArea(g, previous);
        const QRectF after = elementArea(g, currentElement(id));
        // Drawn nowhere before or after: nothing to repaint.
        if (before.isEmpty() && after.isEmpty())
            return false;
        m_changedArea = before.united(after).toAlignedRect() & rect();
        if (m_changedArea.isEmpty())
            return false;
    }
    if (changed && !among(kDynamicIds, id)) {
        m_staticDirty = true;
        m_firstChangedTickSet
            = among(kTickSetIds, id) ? std::min(m_firstChangedTickSet, m_model.currentTickSet) : 0;
    }
    if (changed && among(kBaseIds, id))
        m_baseDirty = true;
    // Choosing the element that later writes address draws nothing.
    return changed && !among(kSelectorIds, id);
}

QRect CAGauge::changedArea() const
{
    return m_changedArea;
}

// What is drawn over the base layer leaves it as opaque as it is.
bool CAGauge::coversOpaquely() const
{
    return !m_baseDirty && m_baseOpaque && m_baseLayer.size() == size();
}

PropertyValue CAGauge::doGet(int id) const
{
    return getFromTable<M>(kProperties, m_model, id);
}

void CAGauge::doMethod(int id, const std::vector<PropertyValue> &args)
{
    // Redrawing repaints; the face stays cached, since every change to it came through doPut.
    if (id != MethodRedraw)
        CActiveControl::doMethod(id, args);
}

CAGauge::Geometry CAGauge::geometryFor(const QSize &size) const
{
    Geometry g;
    g.size = size;
    const double spanX = m_model.frameRight - m_model.frameLeft;
    const double spanY = m_model.frameTop - m_model.frameBottom;
    if (spanX > 0.0 && spanY > 0.0 && std::isfinite(spanX) && std::isfinite(spanY))
        g.unit = std::min(size.width() / spanX, size.height() / spanY);
    else
        g.unit = std::min(size.width(), size.height()) / 2.0;
    g.ox = (size.width() - g.unit * spanX) / 2.0 - m_model.frameLeft * g.unit;
    g.oy = (size.height() - g.unit * spanY) / 2.0 + m_model.frameTop * g.unit;
    if (!(spanX > 0.0 && spanY > 0.0)) {
        g.ox = size.width() / 2.0;
        g.oy = size.height() / 2.0;
    }
    return g;
}

QPointF CAGauge::pointOnScale(const QSize &size, int scaleIndex, double value, double radius) const
{
    std::lock_guard lock(stateMutex());
    const Geometry g = geometryFor(size);
    const GaugeScale &s = elementAt(m_model.scales, scaleIndex);
    const double f = std::clamp(fractionOf(s, value), 0.0, 1.0);
    return g.polar(s.x, s.y, angleOfFraction(s, f), radius);
}

void CAGauge::paintControl(QPainter &painter, const QSize &size) const
{
    const Geometry g = geometryFor(size);
    const bool newBase = m_baseDirty || m_baseLayer.size() != size;
    if (newBase) {
        m_baseLayer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_baseLayer.fill(Qt::transparent);
        QPainter layer(&m_baseLayer);
        layer.setRenderHints(painter.renderHints());
        paintBase(layer, g);
        layer.end();
        m_baseDirty = false;
        m_baseOpaque = everyPixelOpaque(m_baseLayer);
        // The rim changes with the dial's size only, like the face; stroking its ellipse anew
        // with every move of a marker would cost more than the rest of the marker's repaint.
        const QRectF dial(g.toPixel(-1.0, 1.0), g.toPixel(1.0, -1.0));
        // Cut to the control in floating point: odd settings can put the dial far past what an
        // int holds, or nowhere at all.
        const double reach = std::ceil(rimWidth(g)) + 2.0;
        const QRectF around = dial.adjusted(-reach, -reach, reach, reach);
        m_rimArea = finite(around) ? (around & QRectF(QPointF(0, 0), QSizeF(size))).toAlignedRect()
                                   : QRect();
        m_rimLayer = QImage();
        if (!m_rimArea.isEmpty()) {
            m_rimLayer = QImage(m_rimArea.size(), QImage::Format_ARGB32_Premultiplied);
            m_rimLayer.fill(Qt::transparent);
            QPainter rim(&m_rimLayer);
            rim.setRenderHints(painter.renderHints());
            rim.translate(-m_rimArea.topLeft());
            paintRim(rim, g);
        }
    }
    if (newBase || m_staticDirty) {
        const int sets = static_cast<int>(m_model.tickSets.size());
        const int settled = newBase ? 0 : std::clamp(m_firstChangedTickSet, 0, sets);
        // The kept layer holds the sets before the first that changed, drawn in their order:
        // drawing the rest over it gives the same pixels as drawing every set in one go. It
        // starts again from the face when it holds a set that changed.
        if (newBase || m_settledTickSets < 0 || m_settledTickSets > settled) {
            m_settledLayer = m_baseLayer;
            m_settledTickSets = 0;
        }
        if (m_settledTickSets < settled) {
            QPainter layer(&m_settledLayer);
            layer.setRenderHints(painter.renderHints());
            paintTicks(layer, g, m_settledTickSets, settled);
            m_settledTickSets = settled;
        }
        m_staticLayer = m_settledLayer;
        QPainter layer(&m_staticLayer);
        layer.setRenderHints(painter.renderHints());
        paintTicks(layer, g, m_settledTickSets, sets);
        if (!m_rimLayer.isNull())
            blitImage(layer, m_rimArea.topLeft(), m_rimLayer);
        m_staticDirty = false;
        m_firstChangedTickSet = sets;
    }
    blitImage(painter, QPoint(0, 0), m_staticLayer);
    paintDynamic(painter, g);
}

namespace {

QPainterPath faceOf(const QRectF &dial)
{
    QPainterPath face;
    face.addEllipse(dial);
    return face;
}

} // namespace

// The frame and the dial's face: scaling their pictures is the dearest part of the drawing, and
// they change only with the frame's size and pictures.
void CAGauge::paintBase(QPainter &painter, const Geometry &g) const
{
    if (!m_model.framePicture.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), g.size), m_model.framePicture);

    const QRectF dial(g.toPixel(-1.0, 1.0), g.toPixel(1.0, -1.0));
    const QPainterPath face = faceOf(dial);
    painter.setClipPath(face);
    if (!m_model.backPicture.isNull())
        painter.drawImage(dial, m_model.backPicture);
    else
        painter.fillPath(face, colour(m_model.faceColour));
}

// Tick sets over the face (markers of the centre gauge among them).
// Whether every pixel of a tick set's lines and labels lies wholly inside the face: all of it
// stands within a circle around its scale's centre, and that circle within the face's.
bool CAGauge::tickSetInsideFace(const Geometry &g, const GaugeTickSet &t) const
{
    if (t.scale < 0 || t.scale >= static_cast<int>(m_model.scales.size()))
        return true; // draws nothing
    const GaugeScale &s = m_model.scales[static_cast<std::size_t>(t.scale)];
    double reach = 0.0;
    if (t.innerRadius != t.outerRadius)
        reach = std::max(std::abs(t.innerRadius), std::abs(t.outerRadius)) * g.unit
            + std::max(0.0, t.width) * g.unit / 2.0 + kEdge;
    if (t.labelsShown) {
        const QFont font = g.font(fontAt(m_model, t.labelFont));
        const int n = tickCount(t);
        const int every = std::max(1, t.labelEvery);
        for (int k = 0; k < n; k += every) {
            const QSizeF size = textSize(font, labelText(t.start + k * t.step));
            // Glyphs may stand out of their line by a little, never by a whole letter's size.
            reach = std::max(reach,
                std::abs(t.labelRadius) * g.unit + std::hypot(size.width(), size.height()) / 2.0
                    + font.pixelSize() + kEdge);
        }
    }
    const double centre = std::hypot(s.x, s.y) * g.unit;
    return std::isfinite(reach) && centre + reach <= g.unit - 1.0;
}

void CAGauge::paintTicks(QPainter &painter, const Geometry &g, int first, int last) const
{
    if (first >= last)
        return;
    const QRectF dial(g.toPixel(-1.0, 1.0), g.toPixel(1.0, -1.0));
    painter.save();
    // As with the needles: a clip that every tick and label lies inside of is left off.
    for (int i = first; i < last; ++i) {
        if (!tickSetInsideFace(g, m_model.tickSets[static_cast<std::size_t>(i)])) {
            painter.setClipPath(faceOf(dial));
            break;
        }
    }
    for (int i = first; i < last; ++i) {
        const GaugeTickSet &t = m_model.tickSets[static_cast<std::size_t>(i)];
        if (t.scale < 0 || t.scale >= static_cast<int>(m_model.scales.size()))
            continue;
        const GaugeScale &s = m_model.scales[static_cast<std::size_t>(t.scale)];
        const int n = tickCount(t);
        QPen pen(colour(t.colour));
        pen.setWidthF(t.width > 0.0 ? t.width * g.unit : 0.0);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const bool lines = t.innerRadius != t.outerRadius;
        const QFont font = g.font(fontAt(m_model, t.labelFont));
        painter.setFont(font);
        const int every = std::max(1, t.labelEvery);
        for (int k = 0; k < n; ++k) {
            const double v = t.start + k * t.step;
            const double angle = angleOfFraction(s, fractionOf(s, v)) + t.rotation;
            if (!std::isfinite(angle))
                break; // a set without a place on the dial
            if (lines)
                painter.drawLine(g.polar(s.x, s.y, angle, t.innerRadius),
                    g.polar(s.x, s.y, angle, t.outerRadius));
            if (t.labelsShown && k % every == 0) {
                const QPointF at = g.polar(s.x, s.y, angle, t.labelRadius);
                const QRectF box(at.x() - 100.0, at.y() - 50.0, 200.0, 100.0);
                painter.drawText(box, Qt::AlignCenter, labelText(v));
            }
        }
    }
    painter.restore();
}

double CAGauge::rimWidth(const Geometry &g)
{
    return std::max(1.0, 0.03 * g.unit);
}

void CAGauge::paintRim(QPainter &painter, const Geometry &g) const
{
    const QRectF dial(g.toPixel(-1.0, 1.0), g.toPixel(1.0, -1.0));
    QPen rim(colour(m_model.rimColour));
    rim.setWidthF(rimWidth(g));
    painter.setPen(rim);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dial);
}

namespace {

// What the painter's repaint takes in, in the control's pixels; empty when it cannot tell
// (then everything is drawn).
QRegion repaintRegion(QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    if (!engine || device.type() > QTransform::TxTranslate)
        return {};
    return engine->systemClip().translated(
        -static_cast<int>(std::floor(device.dx())), -static_cast<int>(std::floor(device.dy())));
}

QPainterPath bandPath(const QPointF &c, double ro, double ri, double a1, double a2)
{
    const QRectF outer(c.x() - ro, c.y() - ro, 2 * ro, 2 * ro);
    const QRectF inner(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri);
    QPainterPath path;
    path.arcMoveTo(outer, 90.0 - a1);
    path.arcTo(outer, 90.0 - a1, -(a2 - a1));
    path.arcTo(inner, 90.0 - a2, a2 - a1);
    path.closeSubpath();
    return path;
}

// Whether every pixel that `area` touches lies wholly inside the ellipse in `ellipse`. The
// ellipse is convex, so its corners decide; a pixel's margin keeps partly covered pixels out.
bool insideEllipse(const QRectF &ellipse, const QRectF &area)
{
    // Whole pixels, in floating point: odd settings can put an area far past what an int holds.
    const QRectF pixels(QPointF(std::floor(area.left()), std::floor(area.top())),
        QPointF(std::ceil(area.right()), std::ceil(area.bottom())));
    if (!finite(pixels))
        return false;
    const double rx = ellipse.width() / 2.0 - 1.0;
    const double ry = ellipse.height() / 2.0 - 1.0;
    if (!(rx > 0.0) || !(ry > 0.0)) // NaN too
        return false;
    const QPointF c = ellipse.center();
    for (const QPointF &p :
        { pixels.topLeft(), pixels.topRight(), pixels.bottomLeft(), pixels.bottomRight() }) {
        const double dx = (p.x() - c.x()) / rx;
        const double dy = (p.y() - c.y()) / ry;
        if (!(dx * dx + dy * dy <= 1.0))
            return false;
    }
    return true;
}

} // namespace

QPolygonF CAGauge::needleShape(const Geometry &g, const GaugeNeedle &n) const
{
    if (n.scale < 0 || n.scale >= static_cast<int>(m_model.scales.size()) || !n.shown
        || n.length <= 0.0)
        return {};
    const GaugeScale *s = &m_model.scales[static_cast<std::size_t>(n.scale)];
    const double f = std::clamp(fractionOf(*s, n.value), 0.0, 1.0);
    const double angle = std::isfinite(f) ? angleOfFraction(*s, f) : s->startAngle;
    const double a = angle * std::numbers::pi / 180.0;
    // Unit vectors along the needle and across it, in dial coordinates.
    const double ux = std::sin(a), uy = std::cos(a);
    const double vx = uy, vy = -ux;
    QPolygonF shape;
    if (n.style == NeedleStyle::Pointer) {
        const double half = n.width / 2.0;
        const double tail = 0.15 * n.length;
        shape << g.toPixel(s->x + ux * n.length, s->y + uy * n.length)
              << g.toPixel(s->x + vx * half, s->y + vy * half)
              << g.toPixel(s->x - ux * tail + vx * half * 0.5, s->y - uy * tail + vy * half * 0.5)
              << g.toPixel(s->x - ux * tail - vx * half * 0.5, s->y - uy * tail - vy * half * 0.5)
              << g.toPixel(s->x - vx * half, s->y - vy * half);
    } else {
        const double r = n.markerRadius;
        const double base = r - n.length / 100.0;
        const double half = n.width / 200.0;
        shape << g.toPixel(s->x + ux * r, s->y + uy * r)
              << g.toPixel(s->x + ux * base + vx * half, s->y + uy * base + vy * half)
              << g.toPixel(s->x + ux * base - vx * half, s->y + uy * base - vy * half);
    }
    return shape;
}

QRectF CAGauge::needleArea(const Geometry &g, const GaugeNeedle &n) const
{
    return shapeArea(needleShape(g, n));
}

QRectF CAGauge::captionArea(const Geometry &g, const GaugeCaption &c) const
{
    if (c.text.isEmpty())
        return {};
    const QFont font = g.font(fontAt(m_model, c.font));
    const QSizeF size = textSize(font, c.text);
    const QPointF at = g.toPixel(c.x, c.y);
    // Centred on its point; glyphs may stand out of their line by a little, never by a whole
    // letter's size.
    const double margin = font.pixelSize() + kEdge;
    return QRectF(
        at.x() - size.width() / 2.0, at.y() - size.height() / 2.0, size.width(), size.height())
        .adjusted(-margin, -margin, margin, margin);
}

QRectF CAGauge::bandArea(const Geometry &g, const GaugeBand &b) const
{
    if (b.scale < 0 || b.scale >= static_cast<int>(m_model.scales.size()) || b.start == b.stop)
        return {};
    const GaugeScale &s = m_model.scales[static_cast<std::size_t>(b.scale)];
    const double f1 = std::clamp(fractionOf(s, b.start), 0.0, 1.0);
    const double f2 = std::clamp(fractionOf(s, b.stop), 0.0, 1.0);
    if (f1 == f2 || !std::isfinite(f1) || !std::isfinite(f2))
        return {};
    const QPointF c = g.toPixel(s.x, s.y);
    const double r = std::max(std::abs(b.outerRadius), std::abs(b.innerRadius)) * g.unit + kEdge;
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

QRectF CAGauge::hubArea(const Geometry &g, const GaugeHub &h) const
{
    if (h.scale < 0 || h.scale >= static_cast<int>(m_model.scales.size()) || h.radius <= 0.0)
        return {};
    const GaugeScale &s = m_model.scales[static_cast<std::size_t>(h.scale)];
    const double r = h.radius * g.unit + kEdge;
    const QPointF c = g.toPixel(s.x, s.y);
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

// Each tick's line and label where paintTicks puts them.
QRectF CAGauge::tickSetArea(const Geometry &g, const GaugeTickSet &t) const
{
    if (t.scale < 0 || t.scale >= static_cast<int>(m_model.scales.size()))
        return {};
    const int n = tickCount(t);
    // A set of many ticks (a card) reaches round the dial: working each of them out would cost
    // more than repainting the control whole saves.
    if (n > kTicksMeasured)
        return QRectF(QPointF(0, 0), QSizeF(g.size));
    const GaugeScale &s = m_model.scales[static_cast<std::size_t>(t.scale)];
    const bool lines = t.innerRadius != t.outerRadius;
    // A width of 0 draws one pixel wide.
    const double pen = std::max(t.width * g.unit, 1.0) / 2.0 + kEdge;
    const QFont font = g.font(fontAt(m_model, t.labelFont));
    const double margin = font.pixelSize() + kEdge;
    const int every = std::max(1, t.labelEvery);
    QRectF area;
    for (int k = 0; k < n; ++k) {
        const double v = t.start + k * t.step;
        const double angle = angleOfFraction(s, fractionOf(s, v)) + t.rotation;
        if (!std::isfinite(angle))
            break;
        if (lines)
            area |= QRectF(
                g.polar(s.x, s.y, angle, t.innerRadius), g.polar(s.x, s.y, angle, t.outerRadius))
                        .normalized()
                        .adjusted(-pen, -pen, pen, pen);
        if (t.labelsShown && k % every == 0) {
            const QPointF at = g.polar(s.x, s.y, angle, t.labelRadius);
            const QSizeF size = textSize(font, labelText(v));
            area |= QRectF(at.x() - size.width() / 2.0, at.y() - size.height() / 2.0, size.width(),
                size.height())
                        .adjusted(-margin, -margin, margin, margin);
        }
    }
    // Odd settings can put a tick nowhere a rectangle can say: the whole control then.
    return finite(area) ? area : QRectF(QPointF(0, 0), QSizeF(g.size));
}

CAGauge::Element CAGauge::currentElement(int id) const
{
    const auto current = [](const auto &family, int index) -> Element {
        if (index >= 0 && index < static_cast<int>(family.size()))
            return family[static_cast<std::size_t>(index)];
        return std::monostate();
    };
    if (among(kNeedleIds, id))
        return current(m_model.needles, m_model.currentNeedle);
    if (among(kCaptionIds, id))
        return current(m_model.captions, m_model.currentCaption);
    if (among(kBandIds, id))
        return current(m_model.bands, m_model.currentBand);
    if (among(kTickSetIds, id))
        return current(m_model.tickSets, m_model.currentTickSet);
    return current(m_model.hubs, m_model.currentHub);
}

QRectF CAGauge::elementArea(const Geometry &g, const Element &element) const
{
    if (const auto *n = std::get_if<GaugeNeedle>(&element))
        return needleArea(g, *n);
    if (const auto *c = std::get_if<GaugeCaption>(&element))
        return captionArea(g, *c);
    if (const auto *b = std::get_if<GaugeBand>(&element))
        return bandArea(g, *b);
    if (const auto *h = std::get_if<GaugeHub>(&element))
        return hubArea(g, *h);
    if (const auto *t = std::get_if<GaugeTickSet>(&element))
        return tickSetArea(g, *t);
    return {};
}

// Needles, captions, bands and hub caps over the kept face. Those that stand wholly outside what
// is being repainted are left out: the clip would hide all of them.
void CAGauge::paintDynamic(QPainter &painter, const Geometry &g) const
{
    const QRegion shown = repaintRegion(painter);
    const auto needed = [&shown](const QRectF &area) {
        return !area.isEmpty() && (shown.isEmpty() || shown.intersects(area.toAlignedRect()));
    };
    // Each element's area is worked out once: for the clip and for leaving it out.
    const auto each = [](const auto &family, const auto &of) {
        std::vector<decltype(of(family.front()))> out;
        out.reserve(family.size());
        for (const auto &element : family)
            out.push_back(of(element));
        return out;
    };
    const auto bandAreas = each(m_model.bands, [&](const GaugeBand &b) { return bandArea(g, b); });
    const auto captionAreas
        = each(m_model.captions, [&](const GaugeCaption &c) { return captionArea(g, c); });
    const auto needleShapes
        = each(m_model.needles, [&](const GaugeNeedle &n) { return needleShape(g, n); });
    const auto hubAreas = each(m_model.hubs, [&](const GaugeHub &h) { return hubArea(g, h); });
    const auto needleAreas = each(needleShapes, shapeArea);

    const QRectF dial(g.toPixel(-1.0, 1.0), g.toPixel(1.0, -1.0));
    painter.save();
    // Clipping to the face rasterises the ellipse on every paint. Where all that is drawn lies
    // wholly inside the face, the clip would let every pixel through unchanged, so it is left off.
    bool reachesRim = false;
    for (const auto *family : { &bandAreas, &captionAreas, &needleAreas, &hubAreas })
        for (const QRectF &area : *family)
            if (!reachesRim && needed(area) && !insideEllipse(dial, area))
                reachesRim = true;
    if (reachesRim)
        painter.setClipPath(faceOf(dial));

    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < m_model.bands.size(); ++i) {
        if (!needed(bandAreas[i]))
            continue;
        const GaugeBand &b = m_model.bands[i];
        const GaugeScale &s = m_model.scales[static_cast<std::size_t>(b.scale)];
        const double a1 = angleOfFraction(s, std::clamp(fractionOf(s, b.start), 0.0, 1.0));
        const double a2 = angleOfFraction(s, std::clamp(fractionOf(s, b.stop), 0.0, 1.0));
        painter.fillPath(
            bandPath(g.toPixel(s.x, s.y), b.outerRadius * g.unit, b.innerRadius * g.unit, a1, a2),
            colour(b.colour));
    }

    for (std::size_t i = 0; i < m_model.captions.size(); ++i) {
        if (!needed(captionAreas[i]))
            continue;
        const GaugeCaption &c = m_model.captions[i];
        painter.setPen(colour(c.colour));
        const QFont font = g.font(fontAt(m_model, c.font));
        painter.setFont(font);
        // Centred on its point. A needle that moves repaints the captions beside it, whose texts
        // have not changed: they keep their shapes.
        const QSizeF size = textSize(font, c.text);
        const QPointF at = g.toPixel(c.x, c.y);
        painter.drawStaticText(QPointF(at.x() - size.width() / 2.0, at.y() - size.height() / 2.0),
            shapedText(font, c.text, 256));
    }

    for (std::size_t i = 0; i < m_model.needles.size(); ++i) {
        if (!needed(needleAreas[i]))
            continue;
        const GaugeNeedle &n = m_model.needles[i];
        QPen outline(colour(n.colour2));
        outline.setWidthF(1.0);
        painter.setPen(outline);
        painter.setBrush(colour(n.colour));
        painter.drawPolygon(needleShapes[i]);
    }

    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < m_model.hubs.size(); ++i) {
        if (!needed(hubAreas[i]))
            continue;
        const GaugeHub &h = m_model.hubs[i];
        const GaugeScale &s = m_model.scales[static_cast<std::size_t>(h.scale)];
        painter.setBrush(colour(h.colour));
        const double r = h.radius * g.unit;
        painter.drawEllipse(g.toPixel(s.x, s.y), r, r);
    }
    painter.restore();
}

int CAGauge::needleAt(const QPointF &pos) const
{
    const Geometry g = geometryFor(size());
    for (int i = static_cast<int>(m_model.needles.size()) - 1; i >= 0; --i) {
        const GaugeNeedle &n = m_model.needles[static_cast<std::size_t>(i)];
        if (!n.draggable || !n.shown || n.length <= 0.0 || n.scale < 0
            || n.scale >= static_cast<int>(m_model.scales.size()))
            continue;
        const GaugeScale &s = m_model.scales[static_cast<std::size_t>(n.scale)];
        const double angle = angleOfFraction(s, std::clamp(fractionOf(s, n.value), 0.0, 1.0));
        QPointF from = g.toPixel(s.x, s.y);
        QPointF to = g.polar(s.x, s.y, angle, n.length);
        if (n.style == NeedleStyle::Marker) {
            from = g.polar(s.x, s.y, angle, n.markerRadius);
            to = g.polar(s.x, s.y, angle, n.markerRadius - n.length / 100.0);
        }
        const QPointF d = to - from;
        const double len2 = QPointF::dotProduct(d, d);
        const double t
            = len2 > 0.0 ? std::clamp(QPointF::dotProduct(pos - from, d) / len2, 0.0, 1.0) : 0.0;
        const QPointF nearest = from + t * d;
        const double dist = std::hypot(pos.x() - nearest.x(), pos.y() - nearest.y());
        if (dist <= std::max(6.0, n.width * g.unit / 2.0 + 3.0))
            return i;
    }
    return -1;
}

double CAGauge::valueAt(int needleIndex, const QPointF &pos) const
{
    const Geometry g = geometryFor(size());
    const GaugeNeedle &n = m_model.needles[static_cast<std::size_t>(needleIndex)];
    const GaugeScale &s = m_model.scales[static_cast<std::size_t>(n.scale)];
    const QPointF c = g.toPixel(s.x, s.y);
    const double angle = std::atan2(pos.x() - c.x(), c.y() - pos.y()) * 180.0 / std::numbers::pi;
    double rel = s.counterClockwise ? s.startAngle - angle : angle - s.startAngle;
    rel = std::fmod(rel, 360.0);
    if (rel < 0.0)
        rel += 360.0;
    const double sweep = sweepOf(s);
    double f = rel / sweep;
    if (rel > sweep) // in the gap of the scale: the nearer end
        f = (rel - sweep < 360.0 - rel) ? 1.0 : 0.0;
    return s.minimum + f * (s.maximum - s.minimum);
}

void CAGauge::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    std::lock_guard lock(stateMutex());
    m_swallowRelease = false;
    m_dragNeedle = needleAt(event->position());
    if (m_dragNeedle >= 0)
        m_dragStartValue = m_model.needles[static_cast<std::size_t>(m_dragNeedle)].value;
    m_pressed = true;
}

void CAGauge::mouseMoveEvent(QMouseEvent *event)
{
    bool moved = false;
    {
        std::lock_guard lock(stateMutex());
        if (!m_pressed || m_dragNeedle < 0
            || m_dragNeedle >= static_cast<int>(m_model.needles.size()))
            return;
        const double v = valueAt(m_dragNeedle, event->position());
        GaugeNeedle &n = m_model.needles[static_cast<std::size_t>(m_dragNeedle)];
        if (v != n.value) {
            n.value = v;
            moved = true;
        }
    }
    if (moved)
        scheduleRepaint();
}

void CAGauge::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    bool changed = false;
    bool click = false;
    {
        std::lock_guard lock(stateMutex());
        if (m_dragNeedle >= 0 && m_dragNeedle < static_cast<int>(m_model.needles.size()))
            changed
                = m_model.needles[static_cast<std::size_t>(m_dragNeedle)].value != m_dragStartValue;
        click = m_pressed && !m_swallowRelease && rect().contains(event->position().toPoint());
        m_pressed = false;
        m_dragNeedle = -1;
        m_swallowRelease = false;
    }
    if (changed)
        raiseEvent(EventChange);
    if (click || changed)
        raiseEvent(EventClick);
}

void CAGauge::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    {
        std::lock_guard lock(stateMutex());
        m_swallowRelease = true;
        m_pressed = true;
        m_dragNeedle = -1;
    }
    raiseEvent(EventDblClick);
}

int CAGauge::firstMovableNeedle() const
{
    for (std::size_t i = 0; i < m_model.needles.size(); ++i) {
        const GaugeNeedle &n = m_model.needles[i];
        if (n.draggable && n.shown && n.length > 0.0 && n.scale >= 0
            && n.scale < static_cast<int>(m_model.scales.size()))
            return static_cast<int>(i);
    }
    return -1;
}

void CAGauge::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    bool turned = false;
    {
        std::lock_guard lock(stateMutex());
        const int index = firstMovableNeedle();
        if (index < 0 || steps == 0) {
            event->ignore();
            return;
        }
        GaugeNeedle &n = m_model.needles[static_cast<std::size_t>(index)];
        const GaugeScale &s = m_model.scales[static_cast<std::size_t>(n.scale)];
        // One notch moves the needle by a hundredth of its scale.
        const double low = std::min(s.minimum, s.maximum);
        const double high = std::max(s.minimum, s.maximum);
        const double v = std::clamp(n.value + steps * (s.maximum - s.minimum) / 100.0, low, high);
        if (std::isfinite(v) && v != n.value) {
            n.value = v;
            turned = true;
        }
    }
    event->accept();
    if (turned) {
        scheduleRepaint();
        raiseEvent(EventTurn);
    }
}
