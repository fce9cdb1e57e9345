/*
 * Makes the point key of a line edit type the locale's decimal mark. Install gives the field one
 * filter, owned by the field and found again by its object name; the filter swallows the point and
 * sends a key press with the mark instead.
 */
#include "app/common/decimalpointkey.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

void CDecimalPointKey::Install(QLineEdit *edit)
{
    static const QString name = QStringLiteral("decimalPointKey");
    if (!edit || edit->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new CDecimalPointKey(edit);
    filter->setObjectName(name);
    edit->installEventFilter(filter);
}

bool CDecimalPointKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->text() != QLatin1String("."))
        return false;
    // The locale is asked at each key: the user's choice may change while the field is open.
    const QString mark = QLocale().decimalPoint();
    if (mark.size() != 1 || mark == QLatin1String("."))
        return false;
    const Qt::Key markKey = mark == QLatin1String(",") ? Qt::Key_Comma : Qt::Key_unknown;
    QKeyEvent typed(QEvent::KeyPress, markKey, key->modifiers(), mark, key->isAutoRepeat(),
        static_cast<ushort>(key->count()));
    // This press passes through the same filter again and is let through, because its text is no
    // longer a point.
    QCoreApplication::sendEvent(watched, &typed);
    return true;
}
