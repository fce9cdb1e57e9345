/*
 * Converts between units of pressure, temperature, angle, speed and length, and between number
 * texts and numbers. The unit functions are plain formulas, some chained through a common unit,
 * and Convert picks one of them by number from a table. The text functions work in place on the
 * caller's string, except Str_to_Int, which returns a scaled integer. The angle and rounding
 * helpers limit extreme input first, so that their loops end and their casts stay in range.
 */
#include "app/common/utilityconvert.h"

#include "platform/debugoutput.h"

#include <QLocale>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

double CUtilityConvert::InHg_to_MBar(double x)
{
    return x * 33.86388;
}
double CUtilityConvert::MBar_to_InHg(double x)
{
    return x * 0.029529971444518;
}
double CUtilityConvert::MBar_to_Bar(double x)
{
    return x * 0.001;
}
double CUtilityConvert::Bar_to_MBar(double x)
{
    return x * 1000.0;
}
double CUtilityConvert::Bar_to_InHg(double x)
{
    // Goes through millibar so that the inch factor stands in one place only: 1 bar becomes 1000
    // mbar and then about 29.53 inHg.
    return MBar_to_InHg(Bar_to_MBar(x));
}
double CUtilityConvert::InHg_to_Bar(double x)
{
    return MBar_to_Bar(InHg_to_MBar(x));
}
double CUtilityConvert::C_to_F(double x)
{
    return x * 1.8 + 32.0;
}
double CUtilityConvert::F_to_C(double x)
{
    return (x - 32.0) * 0.5555555555555556;
}
double CUtilityConvert::C_to_K(double x)
{
    return x + 273.15;
}
double CUtilityConvert::K_to_C(double x)
{
    return x - 273.15;
}
double CUtilityConvert::F_to_K(double x)
{
    return C_to_K(F_to_C(x));
}
double CUtilityConvert::K_to_F(double x)
{
    return C_to_F(K_to_C(x));
}
double CUtilityConvert::Deg_to_Rad(double x)
{
    return x * 0.017453;
}
double CUtilityConvert::Rad_to_Deg(double x)
{
    return x * 57.3;
}
double CUtilityConvert::Knots_to_MPS(double x)
{
    return x * 0.514;
}
double CUtilityConvert::MPS_to_Knots(double x)
{
    return x / 0.514;
}
double CUtilityConvert::Knots_to_MPH(double x)
{
    return x * 1.15074;
}
double CUtilityConvert::Knots_to_KPH(double x)
{
    return x * 1.852;
}
double CUtilityConvert::MPS_to_MPH(double x)
{
    // Knots are the link between the metric and the mile factors: 10 m/s is about 19.46 knots and
    // so about 22.39 mph.
    return Knots_to_MPH(MPS_to_Knots(x));
}
double CUtilityConvert::MPS_to_KPH(double x)
{
    return Knots_to_KPH(MPS_to_Knots(x));
}
double CUtilityConvert::Feet_to_Meters(double x)
{
    return x * 0.3048;
}
double CUtilityConvert::Meters_to_Feet(double x)
{
    return x * 3.2808399;
}
double CUtilityConvert::Feet_to_Km(double x)
{
    return x * 0.3048 / 1000.0;
}

double CUtilityConvert::Convert(double x, unsigned type)
{
    using Conversion = double (*)(double);
    // The position is the type number less 2: F_to_C serves type 2 and Rad_to_Deg type 20. An
    // entry put in the middle would shift the numbers of those after it, and an added one needs
    // the array size and the range check changed as well.
    static constexpr std::array<Conversion, 19> conversions = {
        &F_to_C,
        &F_to_K,
        &C_to_F,
        &C_to_K,
        &K_to_F,
        &K_to_C,
        &Knots_to_MPH,
        &Knots_to_KPH,
        &Knots_to_MPS,
        &InHg_to_MBar,
        &InHg_to_Bar,
        &MBar_to_InHg,
        &MBar_to_Bar,
        &Bar_to_InHg,
        &Bar_to_MBar,
        &Feet_to_Km,
        &Feet_to_Meters,
        &Deg_to_Rad,
        &Rad_to_Deg,
    };
    // Unknown types return the value unchanged. The lower bound matters because the type is
    // unsigned: 1 - 2 would wrap to a huge index.
    if (type < 2 || type > 20)
        return x;
    return conversions[type - 2](x);
}

void CUtilityConvert::Wrap360(double &angle)
{
    // Stepping by 360 never ends for an infinite angle and takes for ever for a huge one.
    if (!std::isfinite(angle))
        return;
    // Leaves less than one turn and keeps the sign, so a negative angle still needs the second
    // loop below.
    if (std::fabs(angle) > 360.0 * 1e6)
        angle = std::fmod(angle, 360.0);
    while (angle >= 360.0)
        angle -= 360.0;
    // Brings an angle such as -30 to 330.
    while (angle < 0.0)
        angle += 360.0;
}

int CUtilityConvert::RoundToTens(double x)
{
    // Out-of-range values are clamped before the cast, which would be undefined for them.
    if (std::isnan(x))
        return 0;
    // The margin of 10 leaves room for the rounding step: INT_MAX - 10 is 2147483637, which rounds
    // up to 2147483640 and still fits an int.
    const double clamped = std::clamp(
        std::trunc(x), static_cast<double>(INT_MIN + 10), static_cast<double>(INT_MAX - 10));
    const int n = static_cast<int>(clamped);
    // The remainder has the sign of n, hence the two branches. The fraction is already cut off and
    // fives go away from zero: 14.9 gives 10, 15 gives 20 and -15 gives -20.
    const int r = n % 10;
    if (n >= 0)
        return r >= 5 ? n - r + 10 : n - r;
    return r <= -5 ? n - r - 10 : n - r;
}

namespace {

struct Separators
{
    QString decimal;
    QString thousand;
};

Separators userSeparators()
{
    const QLocale locale;
    return { locale.decimalPoint(), locale.groupSeparator() };
}

void logSeparators(const char *name, const Separators &s)
{
    platform::debugOutputF("CUtilityConvert::%s: Local Decimal %d %s Thousand %d %s\n", name,
        static_cast<int>(s.decimal.size()), qPrintable(s.decimal.left(1)),
        static_cast<int>(s.thousand.size()), qPrintable(s.thousand.left(1)));
}

// Maps each character equal to the first of `from` to the second; each character equal to the
// first's partner to the second's partner (a swap of the two separators, never both on one).
void swapSeparators(
    QString &text, QChar fromDecimal, QChar toDecimal, QChar fromThousand, QChar toThousand)
{
    // One pass with either-or tests keeps the two marks apart. With a decimal comma, "1.234,5"
    // becomes "1,234.5"; replacing one mark after the other in the whole text would merge them.
    for (QChar &c : text) {
        if (c == fromDecimal)
            c = toDecimal;
        else if (c == fromThousand)
            c = toThousand;
    }
}

void convertNumber(QString &text, const char *name, bool toUs)
{
    try {
        const Separators s = userSeparators();
        // Taking the first character of an empty string is not allowed, so a locale that lacks one
        // of the separators leaves the text unchanged.
        if (s.decimal.isEmpty() || s.thousand.isEmpty())
            return;
        logSeparators(name, s);
        platform::debugOutputF("CUtilityConvert::%s: Original String %s\n", name, qPrintable(text));
        platform::debugOutputF("CUtilityConvert::%s: Attempting to convert string\n", name);
        if (toUs)
            swapSeparators(
                text, s.decimal.front(), QLatin1Char('.'), s.thousand.front(), QLatin1Char(','));
        else
            swapSeparators(
                text, QLatin1Char('.'), s.decimal.front(), QLatin1Char(','), s.thousand.front());
        platform::debugOutputF(
            "CUtilityConvert::%s: Converted String %s\n", name, qPrintable(text));
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CUtilityConvert::%s\n", name);
    }
}

// Leading decimal digits as a number, as far as they go; saturates instead of overflowing.
std::int64_t leadingNumber(const QString &digits)
{
    std::int64_t value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Tested before multiplying: up to this bound, value * 10 + 9 still fits into 64 bits.
        if (value > (INT64_MAX - 9) / 10)
            return INT64_MAX / 4;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

void CUtilityConvert::Local_to_US_Number(QString &text)
{
    convertNumber(text, "Local_to_US_Number", true);
}

void CUtilityConvert::US_to_Local_Number(QString &text)
{
    convertNumber(text, "US_to_Local_Number", false);
}

void CUtilityConvert::Str_to_FileName(QString &text)
{
    try {
        // Path separators and the drive colon are replaced too, so the text has to be a bare name,
        // not a path: "a/b:c" becomes "a_b_c".
        static const QString forbidden = QStringLiteral("*/:<>?\\|");
        for (QChar &c : text)
            if (forbidden.contains(c))
                c = QLatin1Char('_');
    } catch (...) {
        platform::debugOutput("CUtilityConvert::Str_to_FileName: EXCEPTION THROWN\n");
    }
}

// Returns the number times the scale. "-12.345" with scale 100 gives sign -1, whole part 12 and
// fraction 34, and so -1234.
int CUtilityConvert::Str_to_Int(const QString &text, int scale)
{
    try {
        qsizetype begin = 0;
        while (begin < text.size() && text[begin].isSpace())
            ++begin;
        QString s = text.mid(begin);
        // The sign has to be noted before the next lines remove the sign characters from the text.
        const int sign = s.startsWith(QLatin1Char('-')) ? -1 : 1;
        s.remove(QLatin1Char('-'));
        s.remove(QLatin1Char('+'));

        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        const QString whole = dot < 0 ? s : s.left(dot);
        int digits = 0;
        // Counts the decimal places of the scale: 1 gives 0 and 100 gives 2. The fraction fits the
        // scaled whole part only when the scale is a power of ten.
        for (int rest = scale; rest >= 10; rest /= 10)
            ++digits;
        std::int64_t fraction = 0;
        if (s.size() > whole.size() + 1) {
            QString part = s.mid(whole.size() + 1);
            // Pads or cuts to exactly that many places: with two of them "5" becomes "50" and
            // "345" becomes "34". Further digits are dropped, not rounded.
            part = part.leftJustified(digits, QLatin1Char('0'), true);
            fraction = leadingNumber(part);
        }
        // Wide arithmetic, then clamped: a long text must not overflow the result.
        const std::int64_t magnitude = leadingNumber(whole);
        // The sign is applied after the fraction is added, so "-0.5" with scale 10 gives -5
        // although its whole part is 0.
        const long double wide = (static_cast<long double>(magnitude) * scale + fraction) * sign;
        const int result = static_cast<int>(std::clamp<long double>(wide, INT_MIN, INT_MAX));
        platform::debugOutputF("CUtilityConvert::Str_to_Int: %s = %d\n", qPrintable(text), result);
        return result;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityConvert::Str_to_Int\n");
        return 0;
    }
}
