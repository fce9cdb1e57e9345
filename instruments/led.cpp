/*
 * Paints a round lamp, bright when lit and dim when not, over an optional picture. Property writes
 * and reads go through one table into the model that painting draws from, and a write returns
 * whether the stored value changed.
 */
#include "instruments/led.h"

#include "instruments/propertytable_p.h"

#include <QPainter>
#include <QRadialGradient>

#include <array>

using namespace instruments;
using namespace instruments::detail;

namespace {

using M = LedModel;

const std::array<PropertyEntry<M>, 3> kProperties = { {
    field<&M::lit, ValueKind::Short>(0),
    field<&M::colour, ValueKind::Int>(1),
    field<&M::backPicture, ValueKind::Picture>(16),
} };

} // namespace

CLED::CLED(const LedModel &design, QWidget *parent)
    : CActiveControl(parent)
    , m_model(design)
{
}

CLED::~CLED() = default;

bool CLED::doPut(int id, const PropertyValue &value)
{
    return putFromTable<M>(kProperties, m_model, id, value);
}

PropertyValue CLED::doGet(int id) const
{
    return getFromTable<M>(kProperties, m_model, id);
}

void CLED::paintControl(QPainter &painter, const QSize &size) const
{
    if (!m_model.backPicture.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), size), m_model.backPicture);
    // Leaves three pixels around the lamp: a 40 by 30 control gives 30 / 2 - 3 = 12. A tiny
    // control gets radius 1 instead of a negative one.
    const double r = std::max(1.0, std::min(size.width(), size.height()) / 2.0 - 3.0);
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const QColor lamp = colorFromColorref(m_model.colour);
    // Unlit, the brightness is divided by 3.5 and the hue kept: 210 becomes 60.
    const QColor base = m_model.lit ? lamp : lamp.darker(350);
    QRadialGradient gradient(c - QPointF(r, r) * 0.35, r * 1.3);
    gradient.setColorAt(0.0, m_model.lit ? base.lighter(170) : base.lighter(130));
    gradient.setColorAt(0.5, base);
    gradient.setColorAt(1.0, base.darker(150));
    painter.setPen(QPen(QColor(40, 40, 40), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(c, r, r);
}
