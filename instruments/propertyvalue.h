#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

// The value carried by one property write or read of an instrument control: the kinds the
// program writes (short, int, double, text, picture). Booleans travel as shorts (0 false,
// non-zero true; -1 is the conventional "true").
namespace instruments {

using PropertyValue
    = std::variant<std::monostate, std::int16_t, std::int32_t, double, QString, QImage>;

enum class ValueKind { Empty, Short, Int, Double, Text, Picture };

// A control refuses a write or read: unknown id, read-only property, index out of range or a
// value of a kind that cannot be converted.
class PropertyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

ValueKind kindOf(const PropertyValue &value);
const char *kindName(ValueKind kind);

inline PropertyValue shortValue(int v)
{
    return PropertyValue(static_cast<std::int16_t>(v));
}
inline PropertyValue intValue(std::int32_t v)
{
    return PropertyValue(v);
}
inline PropertyValue doubleValue(double v)
{
    return PropertyValue(v);
}
inline PropertyValue boolValue(bool v)
{
    return PropertyValue(static_cast<std::int16_t>(v ? -1 : 0));
}
inline PropertyValue textValue(const QString &v)
{
    return PropertyValue(v);
}
inline PropertyValue pictureValue(const QImage &v)
{
    return PropertyValue(v);
}

// Numeric coercion as an automation call would do it; text and pictures do not convert.
double toDouble(const PropertyValue &value);
// Rounds to nearest; throws PropertyError when the value does not fit.
std::int32_t toInt(const PropertyValue &value);
std::int16_t toShort(const PropertyValue &value);
bool toBool(const PropertyValue &value);
QString toText(const PropertyValue &value);
QImage toPicture(const PropertyValue &value);

// Colours arrive as COLORREF values: red in the low byte, then green, then blue.
QColor colorFromColorref(std::uint32_t colorref);
std::uint32_t colorrefFromColor(const QColor &color);

std::string describe(const PropertyValue &value);

} // namespace instruments
