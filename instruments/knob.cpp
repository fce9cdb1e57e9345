/*
 * Draws a round knob with texts beside it and lets the left mouse button turn it. Properties reach
 * m_model through one table; geometryFor and angleOf turn that model into pixels and degrees for
 * drawing, and turnTo goes the other way, from a mouse position to a value. model, pointerPoint
 * and turnTo lock the state mutex themselves, while geometryFor and angleOf read m_model without
 * locking.
 */
#include "instruments/knob.h"

#include "instruments/propertytable_p.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <numbers>

using namespace instruments;
using namespace instruments::detail;

namespace {

using M = KnobModel;
constexpr auto S = ValueKind::Short;
constexpr auto I = ValueKind::Int;
constexpr auto D = ValueKind::Double;
constexpr auto P = ValueKind::Picture;

// Ids 0 and 40 reach the same value. Id 8 works on the text that currentText selects, so id 76 has
// to be set before it.
const std::array<PropertyEntry<M>, 10> kProperties = { {
    field<&M::value, D>(0),
    field<&M::faceColour, I>(1),
    field<&M::minimum, D>(5),
    field<&M::maximum, D>(6),
    field<&M::backPicture, P>(7),
    element<&M::texts, &M::currentText, &KnobText::colour, I>(8),
    count<&M::texts>(10),
    field<&M::value, D>(40),
    field<&M::positionMode, S>(75),
    index<&M::texts, &M::currentText>(76),
} };

constexpr double kRadians = std::numbers::pi / 180.0;
constexpr int kTitleBand = 14; // rows of a back picture that carry the title

} // namespace

struct CKnob::Geometry
{
    QPointF centre;
    double radius = 1.0;
};

CKnob::CKnob(const KnobModel &design, QWidget *parent)
    : CActiveControl(parent)
    , m_model(design)
{
}

CKnob::~CKnob() = default;

KnobModel CKnob::model() const
{
    std::lock_guard lock(stateMutex());
    return m_model;
}

bool CKnob::doPut(int id, const PropertyValue &value)
{
    return putFromTable<M>(kProperties, m_model, id, value);
}

PropertyValue CKnob::doGet(int id) const
{
    return getFromTable<M>(kProperties, m_model, id);
}

CKnob::Geometry CKnob::geometryFor(const QSize &size) const
{
    // A back picture keeps its top band for the knob's title; the knob stands below it.
    const int top = m_model.backPicture.isNull() ? 0 : std::min(kTitleBand, size.height() / 3);
    const int height = size.height() - top;
    Geometry g;
    // The knob takes at most 45 % of the width, leaving the right side for the texts. A 100 x 60
    // control with a back picture has top 14 and height 46, so the radius is 45 / 2 - 3 = 19.5 and
    // the centre (23.5, 37).
    g.radius = std::max(2.0, std::min(height, static_cast<int>(size.width() * 0.45)) / 2.0 - 3.0);
    g.centre = QPointF(g.radius + 4.0, top + height / 2.0);
    return g;
}

double CKnob::angleOf(double value) const
{
    const double span = m_model.maximum - m_model.minimum;
    double f = span != 0.0 ? (value - m_model.minimum) / span : 0.0;
    // Must come before the clamp, which would let NaN through to the drawing. An empty range or a
    // value that is not finite points at the start angle.
    if (!std::isfinite(f))
        f = 0.0;
    f = std::clamp(f, 0.0, 1.0);
    // With angles 45 to -45 and a range of 0 to 10, the value 2.5 gives 45 - 0.25 * 90 = 22.5
    // degrees.
    return m_model.startAngle + f * (m_model.stopAngle - m_model.startAngle);
}

QPointF CKnob::pointerPoint(const QSize &size, double value, double fraction) const
{
    std::lock_guard lock(stateMutex());
    const Geometry g = geometryFor(size);
    const double a = angleOf(value) * kRadians;
    // The sine is negated because angles grow counter-clockwise while screen y grows downwards.
    return g.centre + QPointF(std::cos(a), -std::sin(a)) * (g.radius * fraction);
}

void CKnob::paintControl(QPainter &painter, const QSize &size) const
{
    const Geometry g = geometryFor(size);
    if (!m_model.backPicture.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), size), m_model.backPicture);

    QFont font(m_model.font.family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_model.font.size))));
    font.setBold(m_model.font.bold);
    painter.setFont(font);
    for (const KnobText &t : m_model.texts) {
        const double a = angleOf(t.value) * kRadians;
        // Each text starts 6 pixels outside the rim, centred vertically on the angle of its value.
        const QPointF at = g.centre + QPointF(std::cos(a), -std::sin(a)) * (g.radius + 6.0);
        painter.setPen(colorFromColorref(t.colour));
        painter.drawText(QRectF(at.x(), at.y() - 20.0, size.width(), 40.0),
            Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }

    const QColor face = colorFromColorref(m_model.faceColour);
    QRadialGradient gradient(g.centre - QPointF(g.radius, g.radius) * 0.3, g.radius * 1.4);
    gradient.setColorAt(0.0, face.lighter(160));
    gradient.setColorAt(1.0, face.darker(160));
    painter.setPen(QPen(face.darker(250), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(g.centre, g.radius, g.radius);

    const double a = angleOf(m_model.value) * kRadians;
    const QPointF dir(std::cos(a), -std::sin(a));
    QPen pointer(face.lightness() > 128 ? Qt::black : Qt::white);
    pointer.setWidthF(std::max(2.0, g.radius * 0.12));
    pointer.setCapStyle(Qt::RoundCap);
    painter.setPen(pointer);
    painter.drawLine(g.centre + dir * (g.radius * 0.35), g.centre + dir * (g.radius * 0.8));

    // The limit keeps the conversion to long long defined. The number drops its fraction: 7.9
    // shows as 7.
    if (m_model.positionMode == 0 && std::isfinite(m_model.value)
        && std::fabs(m_model.value) < 1e15) {
        QFont valueFont(m_model.font.family);
        valueFont.setPixelSize(std::max(1, static_cast<int>(g.radius * 0.55)));
        valueFont.setBold(true);
        painter.setFont(valueFont);
        painter.setPen(face.lightness() > 128 ? Qt::black : Qt::white);
        const double shown = std::trunc(m_model.value);
        painter.drawText(QRectF(g.centre.x() - g.radius, g.centre.y() - g.radius * 0.2,
                             2 * g.radius, g.radius * 0.9),
            Qt::AlignCenter, QString::number(static_cast<long long>(shown)));
    }
}

void CKnob::turnTo(const QPointF &pos)
{
    bool changed = false;
    {
        std::lock_guard lock(stateMutex());
        const Geometry g = geometryFor(size());
        const double angle = std::atan2(g.centre.y() - pos.y(), pos.x() - g.centre.x()) / kRadians;
        const double sweep = m_model.stopAngle - m_model.startAngle;
        double f = sweep != 0.0 ? (angle - m_model.startAngle) / sweep : 0.0;
        // Positions outside the sweep stop at the nearer end of the range in f, so the knob cannot
        // turn past its limits here.
        f = std::clamp(f, 0.0, 1.0);
        double v = m_model.minimum + f * (m_model.maximum - m_model.minimum);
        if (m_model.positionMode != 0 && !m_model.texts.empty()) {
            // Takes the text whose value is closest, whatever the step: with texts at 0, 10 and
            // 20, 14 becomes 10. On a tie the earlier text wins.
            const auto nearest = std::min_element(m_model.texts.begin(), m_model.texts.end(),
                [v](const KnobText &a, const KnobText &b) {
                    return std::fabs(a.value - v) < std::fabs(b.value - v);
                });
            v = nearest->value;
        } else if (m_model.step > 0.0) {
            // Steps count from the minimum, not from zero: with minimum 1 and step 2, 3.7 becomes
            // 3.
            v = m_model.minimum + std::round((v - m_model.minimum) / m_model.step) * m_model.step;
        }
        if (v != m_model.value) {
            m_model.value = v;
            changed = true;
        }
    }
    // The lock has ended with the block above, so an EventChange handler runs without it. Moves
    // that land on the same value raise nothing.
    if (changed) {
        scheduleRepaint();
        raiseEvent(EventChange);
    }
}

void CKnob::mousePressEvent(QMouseEvent *event)
{
    CActiveControl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_turning = true;
    // The press itself already turns the knob to the mouse, before any move.
    turnTo(event->position());
}

void CKnob::mouseMoveEvent(QMouseEvent *event)
{
    if (m_turning && isPressed())
        turnTo(event->position());
}
