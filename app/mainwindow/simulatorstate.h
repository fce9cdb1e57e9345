#pragma once

#include "station2000/n2krecords.h"

// What the built-in simulator keeps from step to step. It starts with these values and is never
// reset: the values ramp between their limits for the whole run.
struct SimulatorState
{
    // A value that moves one step at a time between two limits, turning at each.
    struct Ramp
    {
        double value;
        int direction;
    };

    double phase = 0.0; // of the common wobble
    // Strip-chart times, in the day units of the strip charts.
    double stripAirTemp = 0.0;
    double stripAppWind = 0.0;
    double stripTrueWind = 0.0;
    double stripHumidity = 0.0;
    double stripWindChill = 0.0;
    double stripGPS = 0.0;
    double stripDewPoint = 0.0;
    double stripWaterSpeed = 0.0;
    double stripWaterWind = 0.0;
    double stripBarometer = 0.0;

    Ramp airTemp { 20.0, +1 }; // degrees Celsius
    Ramp appWindSpeed { 70.0, +1 }; // knots
    double appWindAngle = 270.0; // from the bow
    Ramp trueWindSpeed { 50.0, +1 };
    double trueWindDirection = 280.0; // from true north
    Ramp humidity { 40.0, -1 }; // percent
    Ramp windChill { 0.0, +1 };
    Ramp dewPoint { 17.0, +1 };
    Ramp waterSpeed { 30.0, -1 };
    Ramp depth { 15.0, -1 }; // feet
    Ramp waterTemp { 0.0, -1 };
    Ramp waterWindSpeed { 50.0, -1 };
    double waterWindAngle = 70.0;
    Ramp barometer { 30.0, -1 }; // inches of mercury
    Ramp pitch { 5.0, +1 };
    Ramp roll { 10.0, +2 };
    Ramp rateOfTurn { 20.0, +1 }; // degrees per minute
    T_N2KWATERDEPTH depthRecord;
    bool depthRecordSet = false;

    double course = 45.0;
    double speedOverGround = 90.0;
    double heading = 60.0;
};
