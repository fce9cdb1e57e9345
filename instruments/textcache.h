#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

namespace instruments {

// What a text costs to lay out once (its size, its outline), kept per font and text: repaints ask
// for the same few texts again and again. Each font keeps at most `kept` texts and starts over
// when full, so a stream of ever-new texts cannot grow it. One cache per thread: fonts and their
// metrics are only used by the thread that paints.
template <class Value, class Make>
Value cachedForText(const QFont &font, const QString &text, qsizetype kept, Make make)
{
    thread_local QHash<QFont, QHash<QString, Value>> cache;
    QHash<QString, Value> &values = cache[font];
    if (const auto it = values.constFind(text); it != values.cend())
        return *it;
    if (values.size() >= kept)
        values.clear();
    Value value = make();
    values.insert(text, value);
    return value;
}

// A line of text shaped once in its font, for QPainter::drawStaticText with that font set: the
// same few texts are repainted far more often than they change, and shaping one again costs more
// than drawing it.
inline QStaticText shapedText(const QFont &font, const QString &text, qsizetype kept)
{
    return cachedForText<QStaticText>(font, text, kept, [&] {
        QStaticText line(text);
        line.setTextFormat(Qt::PlainText);
        line.prepare(QTransform(), font);
        return line;
    });
}

} // namespace instruments
