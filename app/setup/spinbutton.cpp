/*
 * Stacks two arrow buttons in one widget and sends their clicks, and the Up and Down keys, through
 * step, which tells the owner by way of onDeltaPos.
 */
#include "app/setup/spinbutton.h"

#include <QKeyEvent>
#include <QToolButton>

CSpinButton::CSpinButton(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // The arrows refuse the focus, so a click on one cannot take it from the edit.
    m_up->setFocusPolicy(Qt::NoFocus);
    m_down->setFocusPolicy(Qt::NoFocus);
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    setFocusPolicy(Qt::TabFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
}

void CSpinButton::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void CSpinButton::step(int delta)
{
    // A zero delta, a disabled widget or an unset callback reports nothing; a delta of 5 still
    // counts as one step.
    if (delta != 0 && isEnabled() && onDeltaPos)
        onDeltaPos(delta > 0 ? 1 : -1);
}

void CSpinButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        step(1);
    else if (event->key() == Qt::Key_Down)
        step(-1);
    else
        QWidget::keyPressEvent(event);
}

void CSpinButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // An odd height gives the down arrow the spare pixel: 21 splits into 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}
