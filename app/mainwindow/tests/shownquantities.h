/*
 * Tells which of the window's quantities are on show at a given moment, as text a test can compare
 * or print. A table pairs a printable name with two small readers, one for a record's heartbeat
 * and one for its value. The two short helpers at the end pass the caller's records to a common
 * function, which walks the table and asks each entry whether it counts as shown. Nothing is
 * cached, so the answer follows the records as they are at the time of the call.
 */
#pragma once
// The quantities the emulators send, as the main window keeps them: which of them it shows.

#include "app/mainwindow/measurementrecords.h"

#include <functional>
#include <string>
#include <vector>

namespace shownquantities {

// One quantity as the window keeps it: shown while its value is data and its time-out has not
// blanked it.
struct Quantity
{
    const char *name;
    // Returns a reference into the records passed in, so it lives no longer than they do. The
    // table's lambdas spell out the reference return type: without it they would return a copy and
    // the reference would dangle.
    std::function<const HeartBeat &(const MeasurementRecords &)> beat;
    // Satellite counts are converted to double so that one validity check fits all entries. A
    // group is judged by a single figure: position by its latitude, a wind by its speed.
    std::function<double(const MeasurementRecords &)> value;

    // A zero previousArrival counts as nothing received yet.
    bool arrived(const MeasurementRecords &r) const { return beat(r).previousArrival != 0; }
    bool shown(const MeasurementRecords &r) const
    {
        // The value is tested last, so a reading left in a record that has not arrived or has
        // timed out cannot count as shown.
        return arrived(r) && !beat(r).timedOut && IsValidValue(value(r));
    }
};

using R = MeasurementRecords;
// Everything both emulators send. Rain has no place on the screen.
inline const std::vector<Quantity> kQuantities = {
    { "air temperature", [](const R &r) -> const HeartBeat & { return r.airTemp.heartBeat; },
        [](const R &r) { return r.airTemp.current; } },
    { "pressure", [](const R &r) -> const HeartBeat & { return r.pressure.heartBeat; },
        [](const R &r) { return r.pressure.current; } },
    { "humidity", [](const R &r) -> const HeartBeat & { return r.humidity.heartBeat; },
        [](const R &r) { return r.humidity.current; } },
    { "dew point", [](const R &r) -> const HeartBeat & { return r.dewPoint.heartBeat; },
        [](const R &r) { return r.dewPoint.current; } },
    { "heat index", [](const R &r) -> const HeartBeat & { return r.heatIndex.heartBeat; },
        [](const R &r) { return r.heatIndex.current; } },
    { "wind chill", [](const R &r) -> const HeartBeat & { return r.windChill.heartBeat; },
        [](const R &r) { return r.windChill.apparent.current; } },
    { "apparent wind", [](const R &r) -> const HeartBeat & { return r.appWind.heartBeat; },
        [](const R &r) { return r.appWind.speed.current; } },
    { "true wind", [](const R &r) -> const HeartBeat & { return r.trueWind.heartBeat; },
        [](const R &r) { return r.trueWind.speed.current; } },
    { "wind relative to water",
        [](const R &r) -> const HeartBeat & { return r.waterWind.heartBeat; },
        [](const R &r) { return r.waterWind.speed.current; } },
    { "heading", [](const R &r) -> const HeartBeat & { return r.heading.heartBeat; },
        [](const R &r) { return r.heading.headingMagnetic; } },
    { "pitch", [](const R &r) -> const HeartBeat & { return r.pitch.heartBeat; },
        [](const R &r) { return r.pitch.current; } },
    { "roll", [](const R &r) -> const HeartBeat & { return r.roll.heartBeat; },
        [](const R &r) { return r.roll.current; } },
    { "rate of turn", [](const R &r) -> const HeartBeat & { return r.rateOfTurn.heartBeat; },
        [](const R &r) { return r.rateOfTurn.value; } },
    { "position", [](const R &r) -> const HeartBeat & { return r.gps.positionBeat; },
        [](const R &r) { return r.gps.latitude; } },
    { "course over ground", [](const R &r) -> const HeartBeat & { return r.gps.cogBeat; },
        [](const R &r) { return r.gps.cogTrue; } },
    { "speed over ground", [](const R &r) -> const HeartBeat & { return r.gps.sogBeat; },
        [](const R &r) { return r.gps.sogKts; } },
    { "satellites in use", [](const R &r) -> const HeartBeat & { return r.satsUsed.heartBeat; },
        [](const R &r) { return double(r.satsUsed.current); } },
    { "satellites in view", [](const R &r) -> const HeartBeat & { return r.satsInView.heartBeat; },
        [](const R &r) { return double(r.satsInView.current); } },
    { "water depth", [](const R &r) -> const HeartBeat & { return r.waterDepth.heartBeat; },
        [](const R &r) { return r.waterDepth.value; } },
    { "water speed", [](const R &r) -> const HeartBeat & { return r.waterSpeed.heartBeat; },
        [](const R &r) { return r.waterSpeed.current; } },
    { "water temperature", [](const R &r) -> const HeartBeat & { return r.waterTemp.heartBeat; },
        [](const R &r) { return r.waterTemp.value; } },
};

// The names of the quantities that are shown, or of those that are not, comma-separated.
inline std::string names(const MeasurementRecords &r, bool shown)
{
    // Comparing with the flag lets one loop build either list, so an entry lands in exactly one of
    // them. With pressure and humidity alone on show, true gives "pressure, humidity", in table
    // order.
    std::string list;
    for (const Quantity &q : kQuantities)
        if (q.shown(r) == shown)
            list += std::string(list.empty() ? "" : ", ") + q.name;
    return list;
}

// An empty result means that everything in the table is on show.
inline std::string notShown(const MeasurementRecords &r)
{
    return names(r, false);
}

inline std::string shown(const MeasurementRecords &r)
{
    return names(r, true);
}

} // namespace shownquantities
