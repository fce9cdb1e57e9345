/*
 * Turns measured values and reply records into display strings, in two shapes: whole lines with
 * caption and unit, and Piece pairs that hold the value and its unit apart. The functions keep no
 * state, so they can be called in any order. A measured value first passes IsValidValue, and a
 * failing one yields a placeholder or blank text before any conversion runs. Speeds then go
 * through one shared conversion whose unit numbers match SpeedUnitText, and both latitude and
 * longitude are built by one position formatter.
 */
#include "app/mainwindow/readouttexts.h"

#include "app/common/utilityconvert.h"
#include "app/common/windowmessages.h"
#include "app/mainwindow/measurementrecords.h"
#include "app/mainwindow/screenmodel.h"

#include <cmath>
#include <cstdlib>

namespace readouttexts {

namespace {

// The cases must stay in step with SpeedUnitText: a number converted here is always shown beside
// the unit that function returns for the same speedUnits. An unlisted value leaves the speed in
// knots, which is also the unit named there.
double converted(double knots, int speedUnits)
{
    switch (speedUnits) {
    case 1:
        return CUtilityConvert::Knots_to_MPH(knots);
    case 2:
        return CUtilityConvert::Knots_to_KPH(knots);
    case 3:
        return CUtilityConvert::Knots_to_MPS(knots);
    default:
        return knots;
    }
}

// Degrees and minutes of a position; exactly 0 counts as no fix.
QString position(double degrees, char positive, char negative, const char *minutesFormat,
    const QString &placeholder)
{
    if (!IsValidValue(degrees) || degrees == 0.0)
        return placeholder;
    // The sign is taken off before splitting, so that truncation and the remainder work alike on
    // both hemispheres: -33.5 gives 33 whole degrees and 30.000 minutes, and the letter alone
    // carries the sign.
    const double magnitude = std::fabs(degrees);
    const int whole = static_cast<int>(magnitude);
    const double minutes = (magnitude - whole) * 60.0;
    return QStringLiteral("%1 %2%3%4'")
        .arg(QLatin1Char(degrees > 0 ? positive : negative))
        .arg(whole)
        .arg(kDegree)
        .arg(QString::asprintf(minutesFormat, minutes));
}

constexpr int kShownNameChars = 30;

// At most n characters, never half of one outside the basic plane.
QString leftCharacters(const QString &text, int n)
{
    // Counts UTF-16 units while the loop counts characters. A high surrogate with a unit after it
    // advances by two, so 30 characters outside the basic plane keep 60 units; a lone one at the
    // very end advances by one and stays within the text.
    qsizetype units = 0;
    for (int count = 0; count < n && units < text.size(); ++count)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

} // namespace

// Returns string literals, so callers may wrap the pointer in a QLatin1String without copying it.
const char *SpeedUnitText(int speedUnits)
{
    switch (speedUnits) {
    case 1:
        return "MPH";
    case 2:
        return "KPH";
    case 3:
        return "MPS";
    default:
        return "KTS";
    }
}

Firmware SensorFirmware(const ReplyVersion &version)
{
    // The reply texts are fixed-size byte fields that need not end in a zero byte, so the length
    // is bounded by kReplyTextBytes. Entries count from 0 here: pairs[0] gives a1 and b1, pairs[1]
    // gives a2 and b2.
    const auto text = [&version](int entry, int which) {
        const char *t = version.pairs[entry][which];
        return QString::fromLatin1(t, qstrnlen(t, kReplyTextBytes));
    };
    return { text(0, 0), text(0, 1), text(1, 0), text(1, 1) };
}

QString SensorModel(const QString &model)
{
    // A model text that begins with a dash stands for an unknown model, and a fixed row of dashes
    // replaces it whatever its length.
    if (model.startsWith(QLatin1Char('-')))
        return QStringLiteral("Sensor Model: -----");
    return QStringLiteral("Sensor Model: %1").arg(model);
}

QString SensorName(const ReplyModel &model, const ReplyIdentity &identity)
{
    // The names page keeps what the user typed as UTF-8.
    const QString name = leftCharacters(
        QString::fromUtf8(model.userName, qstrnlen(model.userName, sizeof model.userName)),
        kShownNameChars);
    if (!name.isEmpty())
        return name;
    // Reached only when the user's name is empty. A zero first byte means there is no serial
    // number either, and the result is then an empty string.
    const char *serial = identity.text[1];
    if (serial[0])
        return QStringLiteral("Serial Number: %1")
            .arg(QString::fromLatin1(serial, qstrnlen(serial, kReplyTextBytes)));
    return QString();
}

QString Latitude(double degrees)
{
    return position(degrees, 'N', 'S', "%02.3f", QStringLiteral("- --%1 --.---'").arg(kDegree));
}

QString Longitude(double degrees)
{
    return position(degrees, 'E', 'W', "%03.3f", QStringLiteral("- ---%1 --.---'").arg(kDegree));
}

QString Pitch(double degrees)
{
    if (!IsValidValue(degrees))
        return QStringLiteral(" Pitch: --%1 ").arg(kDegree);
    return QStringLiteral(" Pitch: %1%2 ").arg(CScreenModel::RoundAttitude(degrees)).arg(kDegree);
}

QString Roll(double degrees)
{
    if (!IsValidValue(degrees))
        return QStringLiteral("Roll: --%1").arg(kDegree);
    return QStringLiteral("Roll: %1%2").arg(CScreenModel::RoundAttitude(degrees)).arg(kDegree);
}

QString Course(double degrees, bool magnetic)
{
    const QChar reference = QLatin1Char(magnetic ? 'M' : 'T');
    if (!IsValidValue(degrees))
        return QStringLiteral("COG: ---.-%1 %2").arg(kDegree).arg(reference);
    return QStringLiteral("COG: %1%2 %3")
        .arg(QString::asprintf("%.1f", degrees))
        .arg(kDegree)
        .arg(reference);
}

QString SpeedOverGround(double knots, int speedUnits)
{
    const QLatin1String unit(SpeedUnitText(speedUnits));
    if (!IsValidValue(knots))
        return QStringLiteral("SOG: --.- %1").arg(unit);
    return QStringLiteral("SOG: %1 %2")
        .arg(QString::asprintf("%.1f", converted(knots, speedUnits)), unit);
}

QString RateOfTurn(double degreesPerSecond)
{
    if (!IsValidValue(degreesPerSecond))
        return QString();
    return QStringLiteral("ROT: %1%2/S")
        .arg(QString::asprintf("%.1f", degreesPerSecond))
        .arg(kDegree);
}

QString Depth(double feet, bool metres)
{
    const QLatin1String unit(metres ? "m" : "FT");
    if (!IsValidValue(feet))
        return QStringLiteral("DEPTH: --.- %1").arg(unit);
    // The value is converted for display, but the choice of decimals below is made on the feet for
    // both units: 99 ft in metres shows as 30.2, while 100 ft, 30.48 m, shows as 30.
    const double shown = metres ? feet * 0.3048 : feet;
    if (feet >= 100.0)
        return QStringLiteral("DEPTH: %1 %2").arg(static_cast<int>(shown)).arg(unit);
    return QStringLiteral("DEPTH: %1 %2").arg(QString::asprintf("%.1f", shown), unit);
}

QString WaterTemperature(double celsius, bool fahrenheit)
{
    const QLatin1String unit(fahrenheit ? "F" : "C");
    if (!IsValidValue(celsius))
        return QStringLiteral("TEMP: --.-- %1").arg(unit);
    const double shown = fahrenheit ? CUtilityConvert::C_to_F(celsius) : celsius;
    return QStringLiteral("TEMP: %1 %2").arg(QString::asprintf("%.2f", shown), unit);
}

QString GpsStatus(int fix)
{
    return IsValidValue(fix) && fix == 2 ? QStringLiteral("SD") : QStringLiteral("  ");
}

QString GpsMode(int fix, int mode)
{
    // The mode counts only while there is a valid, non-zero fix; a mode of 2 with fix 0 still
    // shows blanks.
    if (IsValidValue(fix) && fix != 0) {
        if (mode == 1)
            return QStringLiteral("2D");
        if (mode == 2)
            return QStringLiteral("3D");
    }
    return QStringLiteral("  ");
}

QString ZAzore(uint8_t state)
{
    // The named states and 254 and 255 give texts of six characters, the latter two all blank;
    // other states, 2 among them, give five blanks.
    switch (state) {
    case 0:
        return QStringLiteral(" R-IN ");
    case 1:
        return QStringLiteral(" R-OUT");
    case 3:
        return QStringLiteral(" R-???");
    case 254:
    case 255:
        return QStringLiteral("      ");
    default:
        return QStringLiteral("     ");
    }
}

Piece Temperature(double celsius, bool fahrenheit)
{
    if (!IsValidValue(celsius))
        return { QStringLiteral("---"), QString() };
    // Conversion comes before truncation, so the fraction is dropped in the shown unit. The cast
    // cuts toward zero: 71.9 shows as 71 and -0.5 as 0.
    const double shown = fahrenheit ? CUtilityConvert::C_to_F(celsius) : celsius;
    return { QString::number(static_cast<int>(shown)), QLatin1String(fahrenheit ? "F" : "C") };
}

Piece Humidity(double percent)
{
    if (!IsValidValue(percent))
        return { QStringLiteral("---"), QString() };
    return { QString::number(static_cast<int>(percent)), QStringLiteral("%") };
}

Piece Barometer(double millibars, int units)
{
    if (!IsValidValue(millibars))
        return { QStringLiteral("---"), QString() };
    // A millibar equals a hectopascal, so units 1 and 2 share the number and differ only in the
    // unit text. Adding 0.5 before the cast rounds to the nearest whole: 1013.6 shows as 1014.
    if (units == 1)
        return { QString::number(static_cast<int>(millibars + 0.5)), QStringLiteral("mBars") };
    if (units == 2)
        return { QString::number(static_cast<int>(millibars + 0.5)), QStringLiteral("hPa") };
    // Any other unit number falls through to inches of mercury, kept to two decimals: 1013.25 mbar
    // shows as 29.92.
    return { QString::asprintf("%.02f", millibars * 0.029529971444518), QStringLiteral("inHg") };
}

Piece WindSpeed(double knots, int speedUnits)
{
    if (!IsValidValue(knots))
        return { QStringLiteral("---"), QString() };
    return { QString::asprintf("%0.1f", converted(knots, speedUnits)),
        QLatin1String(SpeedUnitText(speedUnits)) };
}

Piece WaterSpeed(double knots, int speedUnits)
{
    if (!IsValidValue(knots))
        return { QStringLiteral("---"), QString() };
    return { QString::number(static_cast<int>(converted(knots, speedUnits))),
        QLatin1String(SpeedUnitText(speedUnits)) };
}

Piece WindAngle(double degrees)
{
    if (!IsValidValue(degrees))
        return { QStringLiteral("---"), QString() };
    // Angles run clockwise through 360, so those past 180 are folded back to the port side: 270
    // becomes 90 with P. The remaining angles, apart from exactly 0 and 180, are starboard and
    // keep their value.
    if (degrees > 180.0)
        return { QString::number(static_cast<int>(360.0 - degrees)), QStringLiteral("P") };
    if (degrees == 0.0 || degrees == 180.0)
        return { QString::number(static_cast<int>(degrees)), QString() };
    return { QString::number(static_cast<int>(degrees)), QStringLiteral("S") };
}

Piece TwelveHour(int hour, int minute)
{
    const bool pm = hour >= 12;
    // Hour 0 becomes 12 and hours past 12 lose 12, while AM or PM comes from the original hour:
    // 0:05 gives 12:05 AM, 12:30 stays 12:30 PM and 13:07 gives 1:07 PM with a leading space.
    int shown = hour > 12 ? hour - 12 : hour;
    if (shown == 0)
        shown = 12;
    return { QString::asprintf("%2d:%02d", shown, minute), QLatin1String(pm ? "PM" : "AM") };
}

} // namespace readouttexts
