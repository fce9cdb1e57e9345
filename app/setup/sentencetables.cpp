/*
 * Supplies fixed text about NMEA 0183 sentences: the settings they start with and the help shown
 * for them. Nothing here parses the tables, so a slip in their layout still compiles and shows
 * only when the text is read at run time. The short name that opens a record, such as GGA or MWVR,
 * ties the factory defaults to the help, so it must be spelt alike in both. Help may exist without
 * a default: THS and XDRC have no factory line. The PC defaults are a pointer to the text in
 * CUtility0183, so an edit there changes them here too.
 */
#include "app/setup/sentencetables.h"

#include "app/common/utility0183.h"

namespace sentencetables {

// One sentence per line: its name, then 0 or 1, then 5 or 10, parted by a comma and a space. The
// compiler joins the quoted pieces into one string, so the \n inside each piece is all that
// separates the records; without it GGA and GLL would run together as "GGA, 1, 10GLL, 0, 10".
// Names are keys and not always the sentence's own name: MWVR and MWVT are the relative and true
// forms of MWV, XDRA, XDRB and XDRD are variants of XDR, and PFATT stands for PFEC,GPatt. Each
// name listed here has an entry in SentenceHelpTable, which a new line should keep true.
const char *const FactorySentenceDefaults = "DTM, 0, 10\n"
                                            "GGA, 1, 10\n"
                                            "GLL, 0, 10\n"
                                            "GSA, 0, 10\n"
                                            "GSV, 0, 10\n"
                                            "HDG, 0, 5\n"
                                            "HDT, 0, 5\n"
                                            "MDA, 1, 10\n"
                                            "MWD, 1, 10\n"
                                            "MWVR, 1, 5\n"
                                            "MWVT, 1, 10\n"
                                            "RMC, 1, 10\n"
                                            "ROT, 1, 10\n"
                                            "VTG, 0, 10\n"
                                            "VWR, 0, 10\n"
                                            "VWT, 1, 10\n"
                                            "XDR, 0, 10\n"
                                            "XDRA, 0, 10\n"
                                            "XDRB, 0, 5\n"
                                            "XDRD, 0, 10\n"
                                            "ZDA, 1, 10\n"
                                            "PFATT, 0, 5\n"
                                            "MET, 0, 10\n";

// The same table the main window falls back on when no preference is stored.
const char *const PCSentenceDefaults = CUtility0183::PcDefaults;

// Each entry lies between two +++++ lines, so neighbours are parted by a pair of them and a body
// cannot hold such a line itself. The first line inside gives the key and the typical length in
// characters, the next the title, and the rest is the help body, blank lines and indents included.
// "GGA, 82" and "RMC, 74" together add 156 characters to the bandwidth estimate. The length covers
// a whole transmission, not one sentence: GSV has 210, although NMEA 0183 limits a sentence to 82.
// In this raw string a backslash is plain text, and a closing parenthesis followed by a double
// quote would end it.
const char *const SentenceHelpTable = R"(+++++
DTM, 47
DTM - Datum Reference
NMEA 0183 $GPDTM sentence:

Provides the following GPS receiver data:
  Local datum code
  Position offset (latitude/longitude/altitude)
  Reference datum code

NOTE:
     Datum codes are listed in IHO Publication S-60 Appendices B and C.
+++++
+++++
GGA, 82
GGA - GPS Fix
NMEA 0183 $GPGGA sentence:

Provides the following GPS receiver data:
  Position (latitude/longitude/altitude)
  UTC time of day
  Quality, number of satellites in use, HDOP

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
GLL, 48
GLL - Geographic Position
NMEA 0183 $GPGLL sentence:

Provides the following GPS receiver data:
  Latitude/longitude
  UTC time of day

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
GSA, 66
GSA - GNSS DOP/Active Satellites
NMEA 0183 $GPGSA sentence:

Provides the following GPS receiver data:
  Operating mode (manual/automatic), 2D/3D
  IDs of the satellites used
  HDOP, VDOP, PDOP

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
GSV, 210
GSV - Satellites in View
NMEA 0183 $GPGSV sentence:

Provides the following GPS receiver data:
  Number of satellites in view
  Satellite IDs
  Elevation and azimuth
  Signal-to-noise ratio

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
HDG, 33
HDG - Heading
NMEA 0183 $HCHDG sentence:

Provides the following data:
  Magnetic sensor heading
  Magnetic deviation
  Magnetic variation
+++++
+++++
HDT, 19
HDT - True Heading
NMEA 0183 $HCHDT sentence:

Provides the sensor heading.
+++++
+++++
MDA, 81
MDA - Meteorological Composite/True Wind (North)
NMEA 0183 $WIMDA sentence:

Provides the following data:
  Barometric pressure
  Air temperature
  Relative humidity
  Dew point
  True wind speed and direction
+++++
+++++
MET, 71
MET - Proprietary Meteorological Data
NMEA 0183 $DURIZ,MET sentence:

Provides the following data:
  Barometric pressure
  Air temperature
  True wind direction/speed
  Wind chill (apparent)
  Apparent wind angle/speed
  Pitch
  Roll
+++++
+++++
MWD, 41
MWD - Wind Direction/Speed (North)
NMEA 0183 $WIMWD sentence:

Provides the true wind speed and direction referenced to magnetic and true north.
+++++
+++++
MWVR, 28
MWV (R) - Relative Wind Direction/Speed (Front/Bow)
NMEA 0183 $WIMWV (Relative) sentence:

Provides the apparent wind speed and angle referenced to the vessel's centreline/bow.
+++++
+++++
MWVT, 28
MWV (T) - True Wind Direction/Speed (Front/Bow)
NMEA 0183 $WIMWV (Theoretical) sentence:

Provides the true wind speed and angle referenced to the vessel's centreline/bow.
+++++
+++++
PTVKO, 26
PTVKO - Proprietary Uncalibrated Magnetometer Data
NMEA 0183 $PTVKO sentence:

Provides the following data:
  Raw X magnetometer data
  Raw Y magnetometer data
  Raw Z magnetometer data
+++++
+++++
PTVKOC, 26
PTVKOC - Proprietary Calibrated Magnetometer Data
NMEA 0183 $PTVKOC sentence:

Provides the following data:
  Calibrated X magnetometer data
  Calibrated Y magnetometer data
  Calibrated Z magnetometer data
+++++
+++++
PTVKRW, 35
PTVKRW - Proprietary Raw Wind Phase Data
NMEA 0183 $PTVKRW sentence:

Provides the following data:
  Raw apparent wind phase data north, south, east, west
  Wind valid flags
+++++
+++++
PTVKW, 65
PTVKW - Proprietary Filtered Wind Phase Data
NMEA 0183 $PTVKRW sentence:

Provides the following data:
  Filtered apparent wind phase data north, south, east, west
  Wind valid flags
  Toffset
  Error count
  Sum threshold
  Settle count
  Period north, south, east, west
+++++
+++++
RMC, 74
RMC - Recommended Minimum GNSS
NMEA 0183 $GPRMC sentence:

Provides the following GPS receiver data:
  Course and speed over ground
  Position
  UTC date and time
  Local magnetic variation

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
ROT, 22
ROT - Rate of Turn
NMEA 0183 $xxROT sentence:

Provides the rate of turn.
+++++
+++++
THS, 19
THS - True Heading and Status
NMEA 0183 $xxTHS sentence:

Provides the sensor heading.
+++++
+++++
VTG, 42
VTG - Course/Speed Over Ground
NMEA 0183 $GPVTG sentence:

Provides the following GPS receiver data:
  Course over ground
  Speed over ground

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
VWR, 41
VWR - Relative Wind Direction/Speed (Front/Bow)
NMEA 0183 $WIVWR sentence:

Provides the apparent wind speed and angle referenced to the vessel's centreline/bow.
+++++
+++++
VWT, 41
VWT - True Wind Direction/Speed (Front/Bow)
NMEA 0183 $WIVWT sentence:

Provides the true wind angle referenced to the vessel's centreline/bow and the true wind speed referenced to the water.

NOTE:
     This sentence is sent only when water speed (VHW) reaches the instrument on its NMEA 0183 input.
+++++
+++++
XDR, 73
XDR - Transducer Measurements
NMEA 0183 $WIXDR sentence:

Provides the following data:
  Wind chill temperature (relative)
  Wind chill temperature (true)
  Pitch angle
  Roll angle
+++++
+++++
XDRA, 74
XDR (A) - Temperature/Pressure Transducer Measurements
NMEA 0183 $YXXDR(A) sentence:

Provides the following data:
  Wind chill temperature (relative)
  Wind chill temperature (true)
  Heat index
  Barometric pressure (uncorrected)
+++++
+++++
XDRB, 44
XDR (B) - Attitude Transducer Measurements
NMEA 0183 $YXXDR(B) sentence:

Provides the following data:
  Pitch angle
  Roll angle
+++++
+++++
XDRC, 60
XDR (C) - Accelerometer Transducer Measurements
NMEA 0183 $YXXDR(C) sentence:

Provides the following data:
  Latitudinal acceleration
  Longitudinal acceleration
  Vertical acceleration
+++++
+++++
XDRD, 60
XDR (D) - Attitude Transducer Measurements
NMEA 0183 $YXXDR(D) sentence:

Provides the following data:
  Roll rate
  Pitch rate
  Yaw rate
+++++
+++++
XDRE, 60
XDR (E) - Raw Attitude Transducer Measurements
NMEA 0183 $YXXDR(E) sentence:

Provides the following data:
  Raw roll rate
  Raw pitch rate
  Raw yaw rate
+++++
+++++
XDRH, 44
XDR (H) - Heater Transducer Measurements
NMEA 0183 $YXXDR(H) sentence:

Provides the following data:
  Plate temperature
  Plate heater voltage
  Plate heater capacitor voltage
+++++
+++++
XDRR, 74
XDR (R) - Rain Measurements
NMEA 0183 $WIXDR(R) sentence:

Provides the following data:
  Rain accumulation
  Rain duration
  Rain intensity rate
  Rain peak intensity rate
+++++
+++++
XDRT, 74
XDR (T) - Internal Temperature Voltage Measurements
NMEA 0183 $YXXDR(T) sentence:

Provides the following data:
  Humidity sensor air temperature
  Main board temperature
  Auxiliary board temperature
  Main board/network voltage
+++++
+++++
XDRW, 40
XDR (W) - Unfiltered Wind Measurements
NMEA 0183 $WIXDR(W) sentence:

Provides the following data:
  Unfiltered wind angle
  Unfiltered wind speed
+++++
+++++
ZDA, 38
ZDA - Time and Date
NMEA 0183 $GPZDA sentence:

Provides the UTC time and date of the position.

NOTE:
     If the Stelvane receives a VTG or RMC sentence from an external GPS, then this sentence is NOT transmitted.
+++++
+++++
PFATT, 33
PFEC,GPatt - Attitude
NMEA 0183 $PFEC,GPatt sentence:

Provides the following data:
  Heading
  Pitch
  Roll
+++++
+++++
DBT, 40
DBT - Depth Below Transducer
NMEA 0183 $SDDBT sentence:

Provides the water depth referenced to the transducer.
+++++
+++++
DBT, 40
DBT - Depth Below Transducer
NMEA 0183 $SDDBT sentence:

Provides the water depth referenced to the transducer.
+++++
+++++
MTW, 20
MTW - Sea Water Temperature
NMEA 0183 $SDMTW sentence:

Provides the sea water temperature.
+++++
+++++
VHW, 50
VHW - Water Speed and Heading
NMEA 0183 $SDVHW sentence:

Provides the following data relative to the water:
  Heading
  Speed
+++++
+++++
VLW, 45
VLW - Dual Ground/Water Distance
NMEA 0183 $SDVLW sentence:

Provides the following data relative to the water:
  Total cumulative water distance
  Water distance since last reset
+++++
)";

} // namespace sentencetables
