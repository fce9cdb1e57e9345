#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

// Reading numbers from typed texts as far as they go, in the program's "." form and independent
// of the process's C locale (Qt sets it from the environment, which would make strtod read "0.5"
// as 0 under a decimal-comma locale). Values saturate instead of overflowing.
namespace numbertext {

inline qsizetype skipSpace(const QString &text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

inline bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Leading white space, an optional sign and the digits that follow, as atoi reads them.
inline int64_t leadingInteger(const QString &text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 4;
    int64_t value = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// An int from leadingInteger, held within int's range.
inline int leadingInt(const QString &text)
{
    const int64_t v = leadingInteger(text);
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Leading white space, sign, digits, one point, digits and an exponent, as atof reads decimal
// numbers; nothing numeric gives 0.
inline double leadingDouble(const QString &text)
{
    const qsizetype begin = skipSpace(text, 0);
    qsizetype i = begin;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i)
        ++digits;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && isDigit(text.at(i)); ++i)
            ++digits;
    }
    if (digits == 0)
        return 0.0;
    qsizetype end = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            ++j;
        if (j < text.size() && isDigit(text.at(j))) {
            while (j < text.size() && isDigit(text.at(j)))
                ++j;
            end = j;
        }
    }
    bool ok = false;
    const double value = QStringView(text).mid(begin, end - begin).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace numbertext
