/*
 * Converts property values to the type a control stores, or throws PropertyError. Numbers of every
 * kind pass through double, and the integer conversions then share one rounding and range check.
 * Text and pictures are handed out only as themselves.
 */
#include "instruments/propertyvalue.h"

#include <cmath>
#include <limits>

namespace instruments {

ValueKind kindOf(const PropertyValue &value)
{
    // Holds only while ValueKind lists its kinds in the order of the variant's alternatives;
    // change both together, and the names below with them.
    return static_cast<ValueKind>(value.index());
}

const char *kindName(ValueKind kind)
{
    static constexpr const char *names[] = { "empty", "short", "int", "double", "text", "picture" };
    return names[static_cast<int>(kind)];
}

double toDouble(const PropertyValue &value)
{
    switch (kindOf(value)) {
    case ValueKind::Short:
        return std::get<std::int16_t>(value);
    case ValueKind::Int:
        return std::get<std::int32_t>(value);
    case ValueKind::Double:
        return std::get<double>(value);
    // An empty value ends here too, so it is refused rather than read as 0.
    default:
        throw PropertyError(std::string("a number was expected, not ") + kindName(kindOf(value)));
    }
}

namespace {

// Rounds first and checks the range afterwards, before the cast, which would be undefined for a
// number that does not fit. As a short, 32767.4 becomes 32767, while 32767.5 rounds to 32768 and
// throws. In the default rounding mode halves go to the even neighbour: 2.5 gives 2.
template <typename T> T roundedInto(const PropertyValue &value)
{
    const double d = toDouble(value);
    if (!std::isfinite(d))
        throw PropertyError("a finite number was expected");
    const double r = std::nearbyint(d);
    if (r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max())
        throw PropertyError("number out of range: " + std::to_string(d));
    return static_cast<T>(r);
}

} // namespace

std::int32_t toInt(const PropertyValue &value)
{
    return roundedInto<std::int32_t>(value);
}

std::int16_t toShort(const PropertyValue &value)
{
    return roundedInto<std::int16_t>(value);
}

bool toBool(const PropertyValue &value)
{
    // Nothing is rounded here: 0.4 is true, although toShort makes it 0.
    return toDouble(value) != 0.0;
}

QString toText(const PropertyValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    throw PropertyError(std::string("a text was expected, not ") + kindName(kindOf(value)));
}

QImage toPicture(const PropertyValue &value)
{
    if (const auto *picture = std::get_if<QImage>(&value))
        return *picture;
    throw PropertyError(std::string("a picture was expected, not ") + kindName(kindOf(value)));
}

QColor colorFromColorref(std::uint32_t colorref)
{
    // 0x336699 gives red 0x99, green 0x66 and blue 0x33; the top byte is ignored.
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

std::uint32_t colorrefFromColor(const QColor &color)
{
    // Alpha is dropped, so a translucent colour comes back opaque.
    return static_cast<std::uint32_t>(color.red())
        | (static_cast<std::uint32_t>(color.green()) << 8)
        | (static_cast<std::uint32_t>(color.blue()) << 16);
}

std::string describe(const PropertyValue &value)
{
    switch (kindOf(value)) {
    case ValueKind::Empty:
        return "empty";
    case ValueKind::Short:
        return "short " + std::to_string(std::get<std::int16_t>(value));
    case ValueKind::Int:
        return "int " + std::to_string(std::get<std::int32_t>(value));
    case ValueKind::Double:
        // Seventeen digits tell any two different doubles apart; 0.1 therefore shows as
        // 0.10000000000000001.
        return "double " + QString::number(std::get<double>(value), 'g', 17).toStdString();
    case ValueKind::Text:
        return "text \"" + std::get<QString>(value).toStdString() + "\"";
    case ValueKind::Picture: {
        const QImage &image = std::get<QImage>(value);
        return "picture " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    }
    }
    return "?";
}

} // namespace instruments
