/*
 * Paints a rounded button with a centred caption, darker while pressed and with faded text while
 * disabled. The caption is the one property that can be written or read; colours and font stay as
 * the constructor's design set them.
 */
#include "instruments/pushbutton.h"

#include "instruments/propertytable_p.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <array>

using namespace instruments;
using namespace instruments::detail;

namespace {

using M = ButtonModel;

const std::array<PropertyEntry<M>, 1> kProperties = { {
    field<&M::caption, ValueKind::Text>(-518),
} };

} // namespace

CPushButton::CPushButton(const ButtonModel &design, QWidget *parent)
    : CActiveControl(parent)
    , m_model(design)
{
}

CPushButton::~CPushButton() = default;

bool CPushButton::doPut(int id, const PropertyValue &value)
{
    return putFromTable<M>(kProperties, m_model, id, value);
}

PropertyValue CPushButton::doGet(int id) const
{
    return getFromTable<M>(kProperties, m_model, id);
}

void CPushButton::changeEvent(QEvent *event)
{
    // The caption's opacity depends on the enabled state, so a change needs a repaint; the base
    // class still receives every event.
    if (event->type() == QEvent::EnabledChange)
        update();
    CActiveControl::changeEvent(event);
}

void CPushButton::paintControl(QPainter &painter, const QSize &size) const
{
    // The inset keeps the outline, which straddles the edge of the area, inside the control.
    const QRectF area = QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1);
    QColor face = colorFromColorref(m_model.faceColour);
    // Darkened before the gradient and outline are derived from it, so both follow the press.
    if (isPressed())
        face = face.darker(140);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0.0, face.lighter(150));
    gradient.setColorAt(1.0, face.darker(130));
    painter.setPen(QPen(face.darker(200), 1.0));
    painter.setBrush(gradient);
    // A 100 by 42 button has an area of 98 by 40, hence a radius of 8.
    const double radius = std::min(area.width(), area.height()) * 0.2;
    painter.drawRoundedRect(area, radius, radius);

    QFont font(m_model.font.family);
    // QFont accepts only pixel sizes above zero, so anything smaller becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(m_model.font.size)));
    font.setBold(m_model.font.bold);
    painter.setFont(font);
    QColor text = colorFromColorref(m_model.textColour);
    if (!isEnabled())
        text.setAlpha(90);
    painter.setPen(text);
    painter.drawText(area, Qt::AlignCenter, m_model.caption);
}
