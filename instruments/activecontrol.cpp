/*
 * Wraps every property write, read and method call in one mutex and hands the actual work to the
 * subclass hooks doPut, doGet, doMethod and paintControl. A write or call runs its hook and is
 * recorded under the lock, then asks for a repaint after the lock is released. Painting, on screen
 * or into an image, takes the same lock, so it sees no half-made write. Left-button events are
 * turned into click and double-click events for the listeners.
 */
#include "instruments/activecontrol.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <ostream>

using instruments::PropertyValue;

CActiveControl::CActiveControl(QWidget *parent)
    : QWidget(parent)
{
}

CActiveControl::~CActiveControl() = default;

void CActiveControl::putProperty(int id, const PropertyValue &value)
{
    bool changed = false;
    QRect area;
    {
        std::lock_guard lock(m_mutex);
        // A throw from doPut leaves here, so the write is neither recorded nor repainted.
        changed = doPut(id, value);
        if (changed)
            area = changedArea();
        // Recording does not look at changed: a write that repeats the old value is still kept.
        if (m_recording)
            m_recorded.push_back({ false, id, { value } });
    }
    // A value written again as it was leaves the look as it was.
    if (changed)
        scheduleRepaint(area);
}

PropertyValue CActiveControl::getProperty(int id) const
{
    std::lock_guard lock(m_mutex);
    return doGet(id);
}

void CActiveControl::callMethod(int id, const std::vector<PropertyValue> &args)
{
    {
        std::lock_guard lock(m_mutex);
        doMethod(id, args);
        if (m_recording)
            m_recorded.push_back({ true, id, args });
    }
    // Must stay outside the lock: on the control's own thread the repaint runs at once and locks
    // m_mutex, which is not recursive.
    scheduleRepaint();
}

void CActiveControl::doMethod(int id, const std::vector<PropertyValue> &)
{
    throw instruments::PropertyError("unknown method " + std::to_string(id));
}

void CActiveControl::addEventListener(EventListener listener)
{
    m_listeners.push_back(std::move(listener));
}

void CActiveControl::setRecording(bool on)
{
    std::lock_guard lock(m_mutex);
    // Switching off keeps the entries made so far, and switching on again appends to them.
    m_recording = on;
}

bool CActiveControl::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_recording;
}

std::vector<CActiveControl::RecordedCall> CActiveControl::recordedCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_recorded;
}

void CActiveControl::clearRecordedCalls()
{
    std::lock_guard lock(m_mutex);
    m_recorded.clear();
}

bool CActiveControl::hasWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_hasWindow;
}

void CActiveControl::setWindowPresent(bool present)
{
    std::lock_guard lock(m_mutex);
    m_hasWindow = present;
}

QImage CActiveControl::renderImage(QSize size) const
{
    if (size.isEmpty())
        size = this->size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show through wherever paintControl
    // draws nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderTo(painter, size);
    return image;
}

void CActiveControl::renderTo(QPainter &painter, const QSize &size) const
{
    // Held throughout paintControl, so an override that calls getProperty would deadlock.
    std::lock_guard lock(m_mutex);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintControl(painter, size);
}

void CActiveControl::raiseEvent(int eventId)
{
    // A listener may add listeners; iterate over a copy.
    const auto listeners = m_listeners;
    for (const auto &listener : listeners)
        listener(*this, eventId);
}

void CActiveControl::scheduleRepaint(QRect area)
{
    // The area is captured by value because a queued repaint runs after this function has
    // returned.
    const auto repaint = [this, area] {
        bool opaque = false;
        {
            std::lock_guard lock(m_mutex);
            opaque = coversOpaquely();
        }
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        if (area.isEmpty())
            update();
        else
            update(area);
    };
    // With this as its context, a queued repaint is dropped if the control is destroyed first.
    if (QThread::currentThread() == thread())
        repaint();
    else
        QMetaObject::invokeMethod(this, repaint, Qt::QueuedConnection);
}

void CActiveControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    renderTo(painter, size());
}

void CActiveControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_clickPressed = true;
    m_clickSwallow = false;
    update();
}

void CActiveControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool click
        = m_clickPressed && !m_clickSwallow && rect().contains(event->position().toPoint());
    m_clickPressed = false;
    m_clickSwallow = false;
    update();
    if (click)
        raiseEvent(EventClick);
}

void CActiveControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends the double click in place of the second press. Press, release, double click,
    // release thus raises EventClick, then EventDblClick, and the last release nothing.
    m_clickPressed = true;
    m_clickSwallow = true;
    raiseEvent(EventDblClick);
}

std::ostream &operator<<(std::ostream &os, const CActiveControl::RecordedCall &call)
{
    os << (call.method ? "method " : "put ") << call.id;
    for (const auto &v : call.values)
        os << " " << instruments::describe(v);
    return os;
}
