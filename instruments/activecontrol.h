#pragma once

#include "instruments/propertyvalue.h"

#include <QWidget>

#include <functional>
#include <iosfwd>
#include <mutex>
#include <vector>

// Common ground of the instrument controls: the program sets them through numbered properties
// (an id and a value) and numbered methods, and hears from them through numbered events.
//
// Property writes and method calls are safe from any thread (one control's state is guarded by
// its own lock; the repaint is posted to the control's thread). Events are raised on the GUI
// thread, without the lock held, so a listener may read and write the control.
class CActiveControl : public QWidget
{
public:
    static constexpr int EventClick = -600;
    static constexpr int EventDblClick = -601;
    static constexpr int EventChange = 1;
    static constexpr int EventTurn = 2;

    using EventListener = std::function<void(CActiveControl &source, int eventId)>;

    // One entry of the recording: a property write or a method call, in the order made.
    struct RecordedCall
    {
        bool method = false;
        int id = 0;
        std::vector<instruments::PropertyValue> values; // the written value, or the arguments

        bool operator==(const RecordedCall &) const = default;
    };

    explicit CActiveControl(QWidget *parent = nullptr);
    ~CActiveControl() override;

    // Throws instruments::PropertyError when the control refuses the write (unknown or read-only
    // id, index out of range, value of a kind that does not convert). A refused write changes
    // nothing and is not recorded.
    void putProperty(int id, const instruments::PropertyValue &value);
    instruments::PropertyValue getProperty(int id) const;
    void callMethod(int id, const std::vector<instruments::PropertyValue> &args = {});

    void addEventListener(EventListener listener);

    // Recording mode: every accepted write and method call is kept, in order, for inspection.
    void setRecording(bool on);
    bool isRecording() const;
    std::vector<RecordedCall> recordedCalls() const;
    void clearRecordedCalls();

    // Stands for a control whose window has not been created (or was destroyed): the program's
    // property helpers skip such a control. A new control has its window.
    bool hasWindow() const;
    void setWindowPresent(bool present);

    // Paints the control's current look at the given size (the widget's size when empty) into a
    // new image; the same drawing as on screen.
    QImage renderImage(QSize size = QSize()) const;
    void renderTo(QPainter &painter, const QSize &size) const;

protected:
    // Called with the control's lock held. doPut returns true when the written property changed
    // (the look may differ).
    virtual bool doPut(int id, const instruments::PropertyValue &value) = 0;
    virtual instruments::PropertyValue doGet(int id) const = 0;
    virtual void doMethod(int id, const std::vector<instruments::PropertyValue> &args);
    virtual void paintControl(QPainter &painter, const QSize &size) const = 0;

    // Called with the control's lock held, after a write that changed something: the part of
    // the control whose look may differ; an empty rectangle is the whole control.
    virtual QRect changedArea() const { return QRect(); }
    // Called with the control's lock held, on its thread: true while the control paints every
    // pixel of itself opaquely, so that the window under it is not painted first.
    virtual bool coversOpaquely() const { return false; }

    std::mutex &stateMutex() const { return m_mutex; }
    void raiseEvent(int eventId);
    // The whole control, or only the given part of it.
    void scheduleRepaint(QRect area = QRect());

    void paintEvent(QPaintEvent *event) override;
    // Plain clicks: EventClick on release inside the control; a double click raises EventDblClick
    // and its closing release no further click.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool isPressed() const { return m_clickPressed; }

private:
    mutable std::mutex m_mutex;
    bool m_recording = false;
    std::vector<RecordedCall> m_recorded;
    bool m_hasWindow = true;
    std::vector<EventListener> m_listeners; // GUI thread only
    bool m_clickPressed = false; // GUI thread only
    bool m_clickSwallow = false;
};

std::ostream &operator<<(std::ostream &os, const CActiveControl::RecordedCall &call);
