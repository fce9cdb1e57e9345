#pragma once

#include <QFont>
#include <QHash>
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

} // namespace instruments
