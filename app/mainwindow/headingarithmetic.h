#pragma once

#include "app/common/utilityconvert.h"

// How the main window keeps its heading block and the direction fields of the apparent and true
// wind records consistent, deriving each missing quantity from the others when enough is known.
// The functions work on any records with these fields (all doubles, degrees, 999999 when absent):
//
//   heading block: headingTrue, headingMagnetic, magneticVariation (east positive)
//   wind record:   dirMagnetic, dirTrue, angleBow (from the bow), and the copies the centre
//                  gauge shows: magneticCopy, trueCopy, bowCopy
//
// They change only the records; heartbeats, gauge enabling and drawing stay with the caller,
// told by the results what to do. Every derived angle is brought into 0 <= a < 360.
namespace headingarithmetic {

inline constexpr double Absent = 999999.0;
// The centre gauge's north reference ("CompassUnits").
inline constexpr int TrueNorth = 0;
inline constexpr int MagneticNorth = 1;

// Data lies strictly between the no-data marks.
inline bool IsValid(double v)
{
    return v > -888888.0 && v < 888888.0;
}

inline double Norm(double angle)
{
    CUtilityConvert::Wrap360(angle);
    return angle;
}

enum class HeadingFollowUp {
    Ignored, // neither heading was data: nothing else happens
    UpdateWinds, // recompute both winds' directions, then redraw the centre gauge
    UpdateHeading, // derive the missing heading from the variation (UpdateHeading)
};

// A new heading pair. A heading is taken when it moved by at least half a degree (the first
// always is).
template <class Heading>
HeadingFollowUp StoreHeading(Heading &h, double magnetic, double trueHeading)
{
    const bool magneticValid = IsValid(magnetic);
    const bool trueValid = IsValid(trueHeading);
    if (!magneticValid && !trueValid)
        return HeadingFollowUp::Ignored;
    if (magneticValid
        && (magnetic <= h.headingMagnetic - 0.5 || magnetic >= h.headingMagnetic + 0.5))
        h.headingMagnetic = magnetic;
    if (trueValid && (trueHeading <= h.headingTrue - 0.5 || trueHeading >= h.headingTrue + 0.5))
        h.headingTrue = trueHeading;
    if ((magneticValid && trueValid) || !IsValid(h.magneticVariation))
        return HeadingFollowUp::UpdateWinds;
    return HeadingFollowUp::UpdateHeading;
}

// Stores the variation; true when it is data, and the caller then runs UpdateHeading.
template <class Heading> bool StoreMagneticVariation(Heading &h, double variation)
{
    h.magneticVariation = variation;
    return IsValid(variation);
}

// Derives the missing heading from the other and the variation. False (nothing changed) without
// a valid variation; otherwise the caller recomputes both winds and redraws the centre gauge.
template <class Heading> bool UpdateHeading(Heading &h)
{
    if (!IsValid(h.magneticVariation))
        return false;
    if (IsValid(h.headingMagnetic))
        h.headingTrue = Norm(h.headingMagnetic + h.magneticVariation);
    else if (IsValid(h.headingTrue))
        h.headingMagnetic = Norm(h.headingTrue - h.magneticVariation);
    return true;
}

namespace detail {

// The direction from magnetic north of an angle from the bow, when the headings allow it.
template <class Heading> bool magneticOf(const Heading &h, double bow, double &out)
{
    if (IsValid(h.headingMagnetic)) {
        out = Norm(bow + h.headingMagnetic);
        return true;
    }
    if (IsValid(h.headingTrue) && IsValid(h.magneticVariation)) {
        out = Norm(h.headingTrue - h.magneticVariation + 360.0 + bow);
        return true;
    }
    return false;
}

// The direction from true north of an angle from the bow, when the headings allow it.
template <class Heading> bool trueOf(const Heading &h, double bow, double &out)
{
    if (IsValid(h.headingTrue)) {
        out = Norm(bow + h.headingTrue);
        return true;
    }
    if (IsValid(h.headingMagnetic) && IsValid(h.magneticVariation)) {
        out = Norm(h.headingMagnetic + h.magneticVariation + bow);
        return true;
    }
    return false;
}

// The angle from the bow of a direction from true north.
template <class Heading> bool bowOfTrue(const Heading &h, double direction, double &out)
{
    if (IsValid(h.headingTrue)) {
        out = Norm(direction - h.headingTrue + 360.0);
        return true;
    }
    if (IsValid(h.headingMagnetic) && IsValid(h.magneticVariation)) {
        out = Norm(direction - (h.headingMagnetic + h.magneticVariation) + 360.0);
        return true;
    }
    return false;
}

// The angle from the bow of a direction from magnetic north.
template <class Heading> bool bowOfMagnetic(const Heading &h, double direction, double &out)
{
    if (IsValid(h.headingMagnetic)) {
        out = Norm(direction - h.headingMagnetic + 360.0);
        return true;
    }
    if (IsValid(h.headingTrue) && IsValid(h.magneticVariation)) {
        out = Norm(direction - (h.headingTrue - h.magneticVariation) + 360.0);
        return true;
    }
    return false;
}

} // namespace detail

// A new apparent wind angle from the bow. True when it is data: the caller draws the apparent
// wind gauge and redraws the centre gauge; otherwise nothing is drawn.
template <class Heading, class Wind> bool SetAppWindAngle(Wind &w, const Heading &h, double angle)
{
    w.dirMagnetic = w.magneticCopy = w.dirTrue = w.trueCopy = Absent;
    w.angleBow = w.bowCopy = angle;
    if (!IsValid(angle))
        return false;
    double d = 0.0;
    if (detail::magneticOf(h, angle, d))
        w.dirMagnetic = w.magneticCopy = d;
    if (detail::trueOf(h, angle, d))
        w.dirTrue = w.trueCopy = d;
    return true;
}

// A new true wind direction from true and from magnetic north. The caller then draws the true
// wind gauge, redraws the centre gauge and moves the windsock.
template <class Heading, class Wind>
void SetTrueWindDirection(Wind &w, const Heading &h, double trueDirection, double magneticDirection)
{
    w.angleBow = w.bowCopy = w.magneticCopy = w.trueCopy = Absent;
    w.dirTrue = trueDirection;
    w.dirMagnetic = magneticDirection;
    double bow = 0.0;
    if (IsValid(trueDirection)) {
        if (detail::bowOfTrue(h, trueDirection, bow))
            w.angleBow = w.bowCopy = bow;
    } else if (IsValid(magneticDirection)) {
        if (detail::bowOfMagnetic(h, magneticDirection, bow))
            w.angleBow = w.bowCopy = bow;
    }
    w.trueCopy = w.dirTrue;
    // Only a direction that is data gives a magnetic copy: a no-data mark is no angle.
    if (IsValid(w.dirTrue) && IsValid(h.magneticVariation))
        w.magneticCopy = Norm(w.dirTrue - h.magneticVariation);
}

struct AppWindUpdate
{
    // The direction of the centre gauge's reference is data: the caller enables the apparent
    // wind gauge when it is not, and clears its timed-out mark.
    bool shown = false;
    // That direction changed: the caller draws the apparent wind gauge (also when it just
    // enabled it).
    bool changed = false;
};

// After a heading change: the apparent wind's directions from its angle from the bow.
template <class Heading, class Wind>
AppWindUpdate UpdateAppWindDir(Wind &w, const Heading &h, int northReference)
{
    const double oldMagnetic = w.dirMagnetic;
    const double oldTrue = w.dirTrue;
    if (IsValid(w.angleBow)) {
        double d = 0.0;
        if (detail::magneticOf(h, w.angleBow, d) && d != oldMagnetic)
            w.dirMagnetic = w.magneticCopy = d;
        if (detail::trueOf(h, w.angleBow, d) && d != oldTrue)
            w.dirTrue = w.trueCopy = d;
    }
    AppWindUpdate result;
    if (northReference == TrueNorth) {
        result.shown = IsValid(w.dirTrue);
        result.changed = w.dirTrue != oldTrue;
    } else {
        result.shown = IsValid(w.dirMagnetic);
        result.changed = w.dirMagnetic != oldMagnetic;
    }
    return result;
}

// After a heading change: the true wind's missing direction and its angle from the bow. True
// when the direction of the centre gauge's reference is data: the caller enables the true wind
// gauge when it is not, clears its timed-out mark and draws it.
template <class Heading, class Wind>
bool UpdateTrueWindDir(Wind &w, const Heading &h, int northReference)
{
    const double oldTrue = w.dirTrue;
    double bow = 0.0;
    if (IsValid(w.dirTrue)) {
        if (!IsValid(w.dirMagnetic) && IsValid(h.magneticVariation))
            w.dirMagnetic = w.magneticCopy = Norm(w.dirTrue - h.magneticVariation);
        if (detail::bowOfTrue(h, w.dirTrue, bow))
            w.angleBow = w.bowCopy = bow;
    }
    if (IsValid(w.dirMagnetic)) {
        if (!IsValid(oldTrue) && IsValid(h.magneticVariation))
            w.dirTrue = w.trueCopy = Norm(w.dirMagnetic + h.magneticVariation);
        if (detail::bowOfMagnetic(h, w.dirMagnetic, bow))
            w.angleBow = w.bowCopy = bow;
    }
    return northReference == TrueNorth ? IsValid(w.dirTrue) : IsValid(w.dirMagnetic);
}

} // namespace headingarithmetic
