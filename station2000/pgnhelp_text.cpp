// The PGN help text. Each record: "+++++", the header "PGN, sub-id, size figure, single frame",
// the title, the text lines, "+++++" (see pgnhelp.h). The size figure is what one transmission
// costs the bus: 12 for a single frame, more for a multi-frame PGN, 0 where it varies.

#include "station2000/pgnhelp.h"

namespace {

// Keeps the help records as one raw string literal and hands them out as a view, which
// CPgnHelp::Find then scans from the top. The marks toggle between inside and outside a record, so
// a missing or surplus mark swaps the two for the records after it. Blank lines between a closing
// and an opening mark, like the line break right after the opening delimiter, lie outside and are
// skipped. Records need not be sorted, but the first match wins among equal PGN and sub-id pairs.
// Quotes and parentheses may be used freely, since just the delimiter with "help" ends the
// literal.
constexpr std::string_view HelpText = R"help(
+++++
065287, 255, 12, 1
Proprietary Access Level
The sensor's answer to a request for its access level.
  Access Level: the level the sensor currently grants, 0 to 7
  Seed: the number from which the host computes the key of its next level command
NOTE: Calibrations, resets and firmware updates are accepted only after the host has
raised the access level; a raised level lapses after a while.
+++++

+++++
065408, 255, 12, 1
Depth Quality Factor
How much the depth sounder trusts its current depth reading.
  SID: ties the value to the Water Depth message of the same measurement
  Quality Factor: from no echo to a clear, steady bottom echo
+++++

+++++
065409, 255, 12, 1
Speed Pulse Count
The raw measurement behind a water-speed reading of the paddle wheel.
  SID: equals the SID of the Speed message computed from the same pulses
  Duration: the time over which the pulses were counted, in milliseconds
  Pulse Count: the number of paddle-wheel pulses counted in that time
NOTE: The paddle-wheel calibration wizard uses these counts to build the
speed calibration table of the sensor.
+++++

+++++
065410, 255, 12, 1
Device Temperature/Supply Voltage
The sensor's own health readings.
  Device Temperature: the temperature inside the sensor's housing
  Supply Voltage: the voltage the sensor receives from the NMEA 2000 network
+++++

+++++
126464, 255, 0, 0
PGN List
The lists of PGNs a device transmits and the PGNs it receives.
  Function Code: 0 transmit list, 1 receive list
  PGNs: one entry per PGN supported
NOTE: Sent in answer to a request; its length depends on the number of PGNs.
+++++

+++++
126720, 255, 0, 0
Proprietary PGNs
The maker's addressed commands and replies, told apart by a function byte.
  Manufacturer Code and Industry Group: identify the maker's messages
  Function: which setting, calibration or report the message carries
Used for the sensor's offsets, compass and paddle-wheel calibrations, PGN
transmission settings, true-wind and altitude options.
+++++

+++++
126992, 255, 12, 1
System Time
The date and time of the network's time source.
  SID: ties messages of one measurement together
  Source: GPS, GLONASS, radio station, local crystal clock and others
  Date: days since January 1, 1970
  Time: seconds since midnight, UTC
+++++

+++++
126996, 255, 0, 0
Product Information
Who the device is: sent on request and after the device joins the network.
  NMEA 2000 Database Version
  Product Code
  Model ID
  Software Version Code
  Model Version
  Model Serial Code
  Certification Level
  Load Equivalency: the current drawn from the network in units of 50 mA
+++++

+++++
126998, 255, 0, 0
Configuration Information
Texts that describe how a device is installed; the installer can change the
first two.
  Installation Description 1
  Installation Description 2
  Manufacturer Information
+++++

+++++
127250, 255, 12, 1
Vessel Heading
  SID
  Heading: the direction the bow points, in radians
  Deviation: the compass deviation, in radians
  Variation: the magnetic variation, in radians
  Reference: true or magnetic
+++++

+++++
127251, 255, 12, 1
Rate of Turn
  SID
  Rate: how fast the heading changes, in radians per second; positive to
  starboard
+++++

+++++
127257, 255, 12, 1
Attitude
  SID
  Yaw: in radians
  Pitch: in radians, bow up positive
  Roll: in radians, starboard down positive
NOTE: The sensor's orientation and its pitch and roll offsets must be set up
for the attitude to describe the vessel rather than the sensor.
+++++

+++++
127258, 255, 12, 1
Magnetic Variation
  SID
  Source: manual, automatic chart, automatic table, automatic calculation or WMM
  Age of Service: the date the variation was computed for
  Variation: in radians, east positive
+++++

+++++
128259, 255, 12, 1
Speed
The vessel's speed through the water.
  SID
  Speed Water Referenced: in metres per second
  Speed Ground Referenced: in metres per second
  Speed Water Referenced Type: paddle wheel, pitot tube, Doppler, correlation
  or electromagnetic
+++++

+++++
129025, 255, 12, 1
Position, Rapid Update
  Latitude: in degrees, north positive
  Longitude: in degrees, east positive
NOTE: Sent often with the position alone; GNSS Position Data carries the full fix.
+++++

+++++
129026, 255, 12, 1
COG & SOG, Rapid Update
  SID
  COG Reference: true or magnetic
  Course Over Ground: in radians
  Speed Over Ground: in metres per second
+++++

+++++
129029, 255, 84, 0
GNSS Position Data
The complete position fix of a GNSS receiver.
  SID, Date and Time of the fix
  Latitude, Longitude and Altitude
  Type of System: GPS, GLONASS, GPS+SBAS and others
  Method: no fix, GNSS fix, DGNSS fix, precise, RTK and others
  Integrity
  Number of Satellites used
  HDOP and PDOP
  Geoidal Separation
  Reference Stations: their number, type, ID and the age of their corrections
+++++

+++++
129033, 255, 12, 1
Time & Date
  Date: days since January 1, 1970
  Time: seconds since midnight, UTC
  Local Offset: minutes from UTC to local time
+++++

+++++
129044, 255, 36, 0
Datum
  Local Datum: the datum the positions refer to, e.g. W84
  Delta Latitude and Delta Longitude: the offset from WGS84
  Delta Altitude
  Reference Datum
+++++

+++++
129538, 255, 0, 0
GNSS Control Status
The settings of a GNSS receiver.
  SV Elevation Mask: satellites below this elevation are not used
  PDOP Mask and PDOP Switch
  SNR Mask
  GNSS Mode: 1D, 2D, 3D, auto
  DGNSS Mode: no SBAS, SBAS, SBAS only
  Position/Velocity Filter
  Max Correction Age and Antenna Altitude for 2D Mode
+++++

+++++
129539, 255, 12, 1
GNSS DOPs
How good the satellite geometry of the fix is.
  SID
  Desired Mode and Actual Mode: 1D, 2D, 3D, auto
  HDOP: horizontal dilution of precision
  VDOP: vertical dilution of precision
  TDOP: time dilution of precision
+++++

+++++
129540, 255, 180, 0
GPS Sats in View
  SID
  Mode: how the range residuals were used
  Sats in View: the number of satellites reported
  For each satellite: PRN, Elevation, Azimuth, SNR, Range Residuals and Status
  (not tracked, tracked, used, used with differential corrections)
+++++

+++++
129541, 255, 400, 0
GPS Almanac Data
The orbit data of one GPS satellite, for planning which satellites will be
in view.
  PRN, GPS Week number, SV Health Bits
  Eccentricity, Almanac Reference Time, Inclination Angle
  Rate of Right Ascension, Root of Semi-major Axis
  Argument of Perigee, Longitude of Ascension Node, Mean Anomaly
  Clock Parameters 1 and 2
+++++

+++++
130306, 0, 12, 1
Wind Data (true north)
  SID
  Wind Speed: in metres per second
  Wind Angle: the direction the wind comes from, in radians from true north
  Reference: 0, true north
NOTE: The weather station needs a heading and the magnetic variation to
compute this wind.
+++++

+++++
130306, 1, 12, 1
Wind Data (magnetic north)
  SID
  Wind Speed: in metres per second
  Wind Angle: the direction the wind comes from, in radians from magnetic north
  Reference: 1, magnetic north
NOTE: The weather station needs a heading to compute this wind.
+++++

+++++
130306, 2, 12, 1
Wind Data (apparent)
  SID
  Wind Speed: in metres per second, as felt on board
  Wind Angle: in radians from the bow, clockwise
  Reference: 2, apparent
NOTE: The wind the sensor measures itself; every other wind reference is
computed from it.
+++++

+++++
130306, 3, 12, 1
Wind Data (true, front/bow, ground)
  SID
  Wind Speed: in metres per second
  Wind Angle: in radians from the bow, clockwise
  Reference: 3, true wind referenced to the ground
NOTE: Computed from the apparent wind and the course and speed over ground.
+++++

+++++
130306, 4, 12, 1
Wind Data (true, front/bow, water)
  SID
  Wind Speed: in metres per second
  Wind Angle: in radians from the bow, clockwise
  Reference: 4, true wind referenced to the water
NOTE: Computed from the apparent wind and the speed through the water.
+++++

+++++
130310, 255, 12, 1
Environmental Parameters
  SID
  Water Temperature: in kelvin
  Outside Ambient Air Temperature: in kelvin
  Atmospheric Pressure: in hectopascals
+++++

+++++
130311, 255, 12, 1
Environmental Parameters
  SID
  Temperature Source: sea, outside, inside, engine room, dew point and others
  Humidity Source: inside or outside
  Temperature: in kelvin
  Humidity: in percent
  Atmospheric Pressure: in hectopascals
+++++

+++++
130312, 255, 12, 1
Temperature
  SID
  Temperature Instance
  Temperature Source: sea, outside, inside, dew point, heat index, wind chill
  and others
  Actual Temperature: in kelvin
  Set Temperature: in kelvin
NOTE: The weather station sends its air temperature, dew point, heat index
and wind chill as separate sources of this PGN.
+++++

+++++
130313, 255, 12, 1
Humidity
  SID
  Humidity Instance
  Humidity Source: inside or outside
  Actual Humidity: relative humidity in percent
  Set Humidity: in percent
+++++

+++++
130314, 255, 12, 1
Actual Pressure
  SID
  Pressure Instance
  Pressure Source: atmospheric, water, steam, compressed air, hydraulic
  Pressure: in pascals
+++++

+++++
130323, 255, 60, 0
Meteorological Station Data
One message with everything a weather station measures.
  Mode, Measurement Date and Time
  Station Latitude and Longitude
  Wind Speed, Wind Direction, Wind Reference and Wind Gusts
  Atmospheric Pressure
  Ambient Temperature
  Station ID and Station Name
+++++

+++++
130880, 255, 24, 0
Additional Weather Data
Values the weather station derives from its measurements.
  Apparent Wind Chill: in kelvin
  True Wind Chill: in kelvin
  Heat Index: in kelvin
  Dew Point: in kelvin
+++++

+++++
130881, 255, 24, 0
Heater Control
The state of the weather station's heaters, which keep its sensors free of
ice and condensation.
  Heater Setting
  Heater Temperature
  Heater Supply
+++++

+++++
130944, 255, 60, 0
POST
The results of the sensor's power-on self-test, one entry per test.
  Number of Results
  For each result: Test Number and Result
Tests of the maker's sensors: processor, factory and user EEPROM,
temperature, heater plate, humidity, pressure, wind, compass, GPS, attitude
and rate gyro.
NOTE: Sent after power-on and on request; the sensor hardware page shows the
results and can save them to a file.
+++++

+++++
128267, 255, 12, 1
Water Depth
  SID
  Depth: below the transducer, in metres
  Offset: from the transducer to the waterline (positive) or to the keel
  (negative), in metres
  Maximum Range Scale
+++++

+++++
128275, 255, 48, 0
Distance Log
  Date and Time
  Log: the total distance through the water, in metres
  Trip Log: the distance since the last reset, in metres
+++++)help";

} // namespace

// Returns a view of the literal without copying it. The literal has static storage, so the view
// stays valid for the whole run and needs no release. Find takes its text by value and shortens
// that copy while reading, so one lookup does not use up the text for the next. Because Find
// receives the text as a parameter, it can also be given another text in the same format.
std::string_view CPgnHelp::Text()
{
    // The view ends right after the last mark, without a line break. A lookup of 128275, the last
    // record, therefore gets npos when it searches for the end of that final line, takes the
    // remainder as the line, recognises the mark and stops as usual. A record added at the end
    // needs its own opening mark after this closing one; otherwise its lines would count as
    // outside and not be found.
    return HelpText;
}
