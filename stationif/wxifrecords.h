#pragma once

#include "stationif/addressclaim.h"

#include <cstdint>

// Records that the station interface hands to the program by value. Texts are NUL-terminated,
// at most 39 characters.

// One gateway device (one channel of the NMEA 2000 station library).
struct T_IFN2KDEVICE
{
    uint8_t busError = 0;
    uint8_t connected = 0;
    int32_t channel = -1;
    char location[40] = {};
    char model[40] = {};
    char part[40] = {};
    char serial[40] = {};
    uint8_t properties[288] = {};
};

// The node that serves one sensor role.
struct T_IFN2KSENSOR
{
    T_ADDRESSCLAIM_DATA sensor;
    int32_t sensorIndex = -1; // into the sensor table; -1 none
    char model[40] = {};
    char part[40] = {};
    char serial[40] = {};
};
