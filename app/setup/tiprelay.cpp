/*
 * Installs one event filter on a whole widget tree so that a callback sees mouse events on their
 * way to the widgets. watch() covers the tree as it stands, and eventFilter() calls it again for
 * widgets added later.
 */
#include "app/setup/tiprelay.h"

#include "app/common/setuptooltip.h"

#include <QChildEvent>
#include <QToolTip>
#include <QWidget>

CTipRelay::CTipRelay(QObject *parent)
    : QObject(parent)
{
}

std::unique_ptr<CSetupToolTip> CTipRelay::MakeTip(QWidget *parent, unsigned showDelay)
{
    auto tip = std::make_unique<CSetupToolTip>();
    if (!tip->Create(parent))
        return nullptr;
    tip->showDelay = showDelay;
    tip->hideCheckInterval = 1000;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(10);
    tip->textFont = font;
    tip->maxTextWidth = 400;
    tip->fillColour = QToolTip::palette().color(QPalette::ToolTipBase);
    tip->active = 1;
    return tip;
}

void CTipRelay::watch(QWidget *widget)
{
    if (!widget)
        return;
    // Qt moves a filter that is already installed rather than adding it twice, so watching a
    // widget again does not double its events.
    widget->installEventFilter(this);
    // Without tracking, moves arrive only while a button is held.
    widget->setMouseTracking(true);
    // Direct children suffice, as each call recurses into its own.
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        watch(child);
}

bool CTipRelay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The child may be only half built: only its QWidget part is used.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (relay)
            relay(qobject_cast<QWidget *>(watched), event);
        break;
    default:
        break;
    }
    return false;
}
