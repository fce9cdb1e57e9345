#pragma once

#include <QString>

#include <cstdint>

struct ReplyIdentity;
struct ReplyModel;
struct ReplyVersion;

// The texts of the main window's information boxes and digital read-outs, from the records'
// values in their own units (Celsius, knots, feet, millibars, degrees). A value is data when it
// lies strictly between -888888 and 888888; anything else shows its placeholder.
namespace readouttexts {

inline constexpr QChar kDegree(0x00B0);

// Information boxes.
QString SensorModel(const QString &model);
// The line below the model: the name the user gave the sensor, else its serial number; empty
// when neither is known.
QString SensorName(const ReplyModel &model, const ReplyIdentity &identity);
QString Latitude(double degrees);
QString Longitude(double degrees);
QString Pitch(double degrees);
QString Roll(double degrees);
QString Course(double degrees, bool magnetic);
// Speed units: 1 mph, 2 km/h, 3 m/s, anything else knots.
QString SpeedOverGround(double knots, int speedUnits);
// Empty for no data: the line stays blank.
QString RateOfTurn(double degreesPerSecond);
QString Depth(double feet, bool metres);
QString WaterTemperature(double celsius, bool fahrenheit);
// "SD" for a fix value of 2, else two spaces.
QString GpsStatus(int fix);
// "2D" / "3D" by the GPS mode with a fix, else two spaces.
QString GpsMode(int fix, int mode);
QString ZAzore(uint8_t state);
// The sensor's firmware: A and B are the first and second texts of the firmware entries 1 and 2
// (the hardware page shows them as "A1/B1" and "A2/B2").
struct Firmware
{
    QString a1, b1, a2, b2;
};
Firmware SensorFirmware(const ReplyVersion &version);

// A read-out: its value piece and its unit piece (empty when the value is not data).
struct Piece
{
    QString value;
    QString unit;
};
Piece Temperature(double celsius, bool fahrenheit);
Piece Humidity(double percent);
// Barometer units: 0 inHg, 1 mbar, 2 hPa.
Piece Barometer(double millibars, int units);
Piece WindSpeed(double knots, int speedUnits);
// Whole units, truncated.
Piece WaterSpeed(double knots, int speedUnits);
// The apparent wind's angle from the bow: the value, and the side ("P", "S", or empty at 0 and
// 180) as the unit; the degree sign is its own piece between them, shown with data only.
Piece WindAngle(double degrees);
// "%2d:%02d" in 12-hour form with "AM" or "PM".
Piece TwelveHour(int hour, int minute);
const char *SpeedUnitText(int speedUnits);

} // namespace readouttexts
