// Device class, function and manufacturer names of NMEA 2000 nodes, for the views that list them.
#include "stationif/wxinterface.h"

#include <algorithm>
#include <cstring>

namespace {

// One row maps a device class, with one function or all of them, to its text. GetFunctionName
// takes the first row that fits, so a row for every function of a class would hide any row of the
// same class placed after it.
struct FunctionName
{
    uint8_t deviceClass;
    // Kept as int, since -1 must stay distinct from every uint8_t function code from 0 to 255.
    int function; // AnyFunction: every function of the class
    const char *text;
};

constexpr int AnyFunction = -1;

constexpr FunctionName FunctionNames[] = {
    { 10, AnyFunction, "System Tool" },
    { 20, AnyFunction, "Safety" },
    { 25, 130, "Gateway" },
    { 25, 140, "Router" },
    { 25, 150, "Bridge" },
    { 25, 160, "Repeater" },
    { 30, 130, "Power Switch" },
    { 30, 140, "Load" },
    { 40, 130, "Steering Follow-up Controller" },
    { 40, 140, "Steering Mode Controller" },
    { 40, 150, "Auto Steering Controller" },
    { 40, 160, "Heading Sensor" },
    { 50, 130, "Engine Room Monitor" },
    { 50, 140, "Engine Interface" },
    { 50, 150, "Engine Controller" },
    { 50, 160, "Engine Gateway" },
    { 50, 170, "Control Head" },
    { 50, 180, "Actuator" },
    { 50, 190, "Gauge Interface" },
    { 50, 200, "Large Gauge" },
    { 50, 210, "Small Gauge" },
    { 60, 130, "Depth Sounder" },
    { 60, 145, "Global Nav Sys" },
    { 60, 150, "Loran C" },
    { 60, 155, "Speed sensor" },
    { 60, 160, "Turn Rate Indicator" },
    { 60, 170, "Integrated Navigation" },
    { 60, 200, "Radar" },
    { 60, 205, "Electronic Chart Display" },
    { 60, 210, "Electronic Chart" },
    { 60, 220, "Direction Finder" },
    { 70, 130, "Emergency Beacon" },
    { 70, 140, "Automatic ID System" },
    { 70, 150, "Digital Selective Calling" },
    { 70, 160, "Data Receiver" },
    { 70, 170, "Satellite" },
    { 70, 180, "Radio-Telephone (MF/HF)" },
    { 70, 190, "Radio-Telephone (VHF)" },
    { 80, 130, "Time/Date" },
    { 80, 140, "Recorder" },
    { 80, 150, "Interated Instrument" },
    { 80, 160, "General Display" },
    { 80, 170, "General Sensor" },
    { 80, 180, "Weather" },
    { 80, 190, "General Transducer" },
    { 80, 200, "NMEA 0183 Converter" },
    { 90, AnyFunction, "HVAC" },
    { 100, AnyFunction, "Deck/Cargo/Fishing Equipment" },
};

// Both lookups write this text first and overwrite it on a match, so a code that is not in the
// table still gives a readable result.
constexpr const char *Unknown = "unknown";

void write(const char *text, char *out, unsigned max)
{
    const size_t n = std::min<size_t>(std::strlen(text), max);
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

// The codes are not in ascending order, so the lookup has to scan row by row. The last row must
// remain the end row, because GetManufacturerName leaves out whatever stands there; a new
// manufacturer goes above it and the array size grows with it.
const T_MANUFACTURERS CWxInterface::m_ManufacturerIds[28] = {
    { 1211, "Tolvek" },
    { 137, "Maretron" },
    { 140, "Lowrance" },
    { 144, "Mercury Marine" },
    { 147, "Nautibus electronic GmbH" },
    { 148, "Blue Water Data" },
    { 154, "Westerbeke" },
    { 161, "Offshore Systems UK" },
    { 163, "Bombardier" },
    { 165, "C Pac Systems" },
    { 168, "Xantrex Technology" },
    { 172, "Yanmar Diesel" },
    { 176, "Moritz Aerospace" },
    { 1850, "Teleflex" },
    { 1851, "Raymarine" },
    { 1852, "Navionics" },
    { 1853, "Japan Radio Company" },
    { 1854, "Northstar" },
    { 1855, "Furuno USA" },
    { 1856, "Trimble" },
    { 1857, "Simrad" },
    { 1858, "Litton" },
    { 1859, "Kvasar AB" },
    { 1860, "MMP" },
    { 1861, "Vector Cantech" },
    { 1862, "Yamaha Marine" },
    { 1863, "Thomas G. Faria Co." },
    { 0, "" },
};

// The class must match in every case, the function only where the row names one. Class 25 with
// function 140 gives "Router", class 25 with function 135 stays "unknown", and class 90 gives
// "HVAC" for any function. A null out or a max of 0 returns without writing.
void CWxInterface::GetFunctionName(uint8_t deviceClass, uint8_t function, char *out, unsigned max)
{
    if (!out || max == 0)
        return;
    write(Unknown, out, max);
    for (const FunctionName &row : FunctionNames) {
        if (row.deviceClass == deviceClass
            && (row.function == AnyFunction || row.function == function)) {
            write(row.text, out, max);
            return;
        }
    }
}

void CWxInterface::GetManufacturerName(uint16_t code, char *out, unsigned max)
{
    if (!out || max == 0)
        return;
    // Code 0 ends with this text as well, since the loop stops one row short of the end row. So
    // does a code between two listed ones, such as 138.
    write(Unknown, out, max);
    // The end row (code 0) is never a match.
    for (size_t i = 0; i + 1 < std::size(m_ManufacturerIds); ++i) {
        if (m_ManufacturerIds[i].code == code) {
            write(m_ManufacturerIds[i].name, out, max);
            return;
        }
    }
}
