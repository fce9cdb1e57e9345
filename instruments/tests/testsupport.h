/*
 * Feeds synthetic left-button mouse input to a widget, records the event ids a control raises, and
 * checks or saves rendered pictures. The gesture helpers build on send, which delivers straight to
 * the widget instead of queueing, so the handlers have run when a helper returns and a test can
 * look at its EventLog at once.
 */
#pragma once

// Helpers shared by the widget tests: artefact folder, mouse input, pixel checks.

#include "instruments/activecontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

// The build's folder for test artefacts (rendered pictures), created on demand.
inline QString artefactPath(const QString &name)
{
    QString folder = qEnvironmentVariable("NIMBREL_TEST_TMP");
    // Unset and empty look the same here; both fall back to the system's temporary folder.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("nimbrel-test-tmp"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

inline void saveArtefact(const QImage &image, const QString &name)
{
    const QString path = artefactPath(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

inline void send(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // A move has no causing button, but the held buttons still mark it as a drag.
    QMouseEvent event(type, at, w->mapToGlobal(at),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

inline void press(QWidget *w, QPointF at)
{
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
}
inline void move(QWidget *w, QPointF at)
{
    send(w, QEvent::MouseMove, at, Qt::LeftButton);
}
inline void release(QWidget *w, QPointF at)
{
    send(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}
inline void click(QWidget *w, QPointF at)
{
    press(w, at);
    release(w, at);
}
// The order in which a double click arrives.
inline void doubleClick(QWidget *w, QPointF at)
{
    click(w, at);
    send(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    release(w, at);
}

// Records the events a control raises.
struct EventLog
{
    std::vector<int> events;
    void attach(CActiveControl &control)
    {
        // The listener keeps this log's address, so the log must not move or die while the control
        // can still raise events.
        control.addEventListener([this](CActiveControl &, int id) { events.push_back(id); });
    }
};

inline bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    // Alpha is ignored.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor pixel(const QImage &image, QPointF at)
{
    // Rounds to the nearest pixel: 10.6 reads column 11.
    return image.pixelColor(at.toPoint());
}

} // namespace testsupport
