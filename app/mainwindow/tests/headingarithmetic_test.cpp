/*
 * Checks the arithmetic that ties headings, magnetic variation and wind directions together. True
 * is magnetic plus variation, a direction is the heading plus the angle from the bow, and results
 * wrap into 0 to below 360. Storing a heading returns which follow-up the caller owes: derive the
 * other heading first, or go straight to the winds. The wind functions read the heading record and
 * write only the wind record, so the headings must be settled before the winds are worked out.
 */
#include "app/mainwindow/headingarithmetic.h"

#include <gtest/gtest.h>

namespace {

using namespace headingarithmetic;

// The tests compare it with EXPECT_DOUBLE_EQ, so it must be an ordinary number; a NaN would never
// equal itself.
constexpr double X = Absent;

// The tested functions accept this local type, so they are templates that reach the fields by
// name. The tables fill it by position: true, magnetic, variation.
struct Heading
{
    double headingTrue = X;
    double headingMagnetic = X;
    double magneticVariation = 0.0;
};

// The copies are not plain mirrors. SetTrueWindDirection leaves dirMagnetic as given and puts the
// direction derived from true north in magneticCopy alone.
struct Wind
{
    double dirMagnetic = X;
    double dirTrue = X;
    double angleBow = X;
    double bowCopy = X;
    double magneticCopy = X;
    double trueCopy = X;
};

TEST(HeadingArithmetic, Normalisation)
{
    // One turn is not always enough: -720.5 needs three turns added to reach 359.5. A full 360
    // becomes 0.
    const double cases[][2]
        = { { 720, 0 }, { -30, 330 }, { 360, 0 }, { 359.5, 359.5 }, { -720.5, 359.5 } };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Norm(c[0]), c[1]) << c[0];
}

TEST(HeadingArithmetic, HeadingsMoveByHalfADegree)
{
    Heading h;
    h.magneticVariation = X; // unknown: the winds follow the heading as it stands
    // The rows share one heading and build on each other. From 10.2, a reading of 10.6 is too
    // close and is dropped, while 10.7 is half a degree away and is stored. The winds are due even
    // when the reading was dropped; only a row without a valid reading is ignored.
    const struct
    {
        double magnetic;
        double trueHeading;
        HeadingFollowUp followUp;
        double storedMagnetic;
        double storedTrue;
    } steps[] = {
        { 10.2, X, HeadingFollowUp::UpdateWinds, 10.2, X },
        { 10.6, X, HeadingFollowUp::UpdateWinds, 10.2, X },
        { 10.7, X, HeadingFollowUp::UpdateWinds, 10.7, X },
        { 9.7, 888888, HeadingFollowUp::UpdateWinds, 9.7, X },
        { X, X, HeadingFollowUp::Ignored, 9.7, X },
        { -888888, 888888, HeadingFollowUp::Ignored, 9.7, X },
        { 9.8, 20.0, HeadingFollowUp::UpdateWinds, 9.7, 20.0 },
    };
    for (const auto &s : steps) {
        EXPECT_EQ(StoreHeading(h, s.magnetic, s.trueHeading), s.followUp) << s.magnetic;
        EXPECT_DOUBLE_EQ(h.headingMagnetic, s.storedMagnetic) << s.magnetic;
        EXPECT_DOUBLE_EQ(h.headingTrue, s.storedTrue) << s.magnetic;
    }
}

TEST(HeadingArithmetic, OneHeadingWithAKnownVariationDerivesTheOther)
{
    // 350 + 15 = 365 wraps to 5, and 5 - 15 = -10 wraps to 350. A variation of 0 counts as known,
    // so both headings become 100.
    const struct
    {
        double magnetic;
        double trueHeading;
        double variation;
        double expectMagnetic;
        double expectTrue;
    } cases[] = {
        { 350, X, 15, 350, 5 },
        { X, 5, 15, 350, 5 },
        { 350, X, X, 350, X }, // no variation: nothing derived
        { 100, X, 0, 100, 100 },
    };
    for (const auto &c : cases) {
        Heading h;
        h.magneticVariation = c.variation;
        const HeadingFollowUp f = StoreHeading(h, c.magnetic, c.trueHeading);
        EXPECT_EQ(f,
            IsValid(c.variation) ? HeadingFollowUp::UpdateHeading : HeadingFollowUp::UpdateWinds);
        // Called even when StoreHeading did not ask for it, to show that it returns false and
        // derives nothing without a variation.
        EXPECT_EQ(UpdateHeading(h), IsValid(c.variation));
        EXPECT_DOUBLE_EQ(h.headingMagnetic, c.expectMagnetic);
        EXPECT_DOUBLE_EQ(h.headingTrue, c.expectTrue);
    }
    // The other order of arrival: the heading is there first and the variation completes it.
    Heading h;
    h.headingMagnetic = 350;
    EXPECT_TRUE(StoreMagneticVariation(h, 15));
    EXPECT_TRUE(UpdateHeading(h));
    EXPECT_DOUBLE_EQ(h.headingTrue, 5);
    // A no-data variation returns false but still replaces the 15, so no stale variation stays in
    // use.
    EXPECT_FALSE(StoreMagneticVariation(h, 888888));
    EXPECT_DOUBLE_EQ(h.magneticVariation, 888888);
}

TEST(HeadingArithmetic, ApparentWindFromTheBow)
{
    // 300 + 90 = 390 wraps to 30. With only a true heading the magnetic direction comes from the
    // true one: 100 - 15 = 85. The return value depends on the angle alone, so a missing heading
    // still counts as drawn.
    const struct
    {
        const char *name;
        Heading h;
        double angle;
        bool drawn;
        double magnetic;
        double trueDirection;
    } cases[] = {
        { "magnetic heading", { X, 300, 0 }, 90, true, 30, 30 },
        { "true heading", { 10, X, 0 }, 90, true, 100, 100 },
        { "true heading, variation", { 10, X, 15 }, 90, true, 85, 100 },
        { "magnetic heading, variation", { X, 300, 15 }, 90, true, 30, 45 },
        { "no variation", { 10, X, X }, 90, true, X, 100 },
        { "no heading", { X, X, 5 }, 90, true, X, X },
        { "no angle", { 10, 300, 0 }, 888888, false, X, X },
    };
    for (const auto &c : cases) {
        Wind w;
        w.dirMagnetic = w.dirTrue = 123; // a new angle forgets the old directions
        EXPECT_EQ(SetAppWindAngle(w, c.h, c.angle), c.drawn) << c.name;
        EXPECT_DOUBLE_EQ(w.angleBow, c.angle) << c.name;
        EXPECT_DOUBLE_EQ(w.bowCopy, c.angle) << c.name;
        EXPECT_DOUBLE_EQ(w.dirMagnetic, c.magnetic) << c.name;
        EXPECT_DOUBLE_EQ(w.magneticCopy, c.magnetic) << c.name;
        EXPECT_DOUBLE_EQ(w.dirTrue, c.trueDirection) << c.name;
        EXPECT_DOUBLE_EQ(w.trueCopy, c.trueDirection) << c.name;
    }
}

TEST(HeadingArithmetic, TrueWindFromNorth)
{
    // The bow angle is direction minus heading: 10 - 350 = -340 wraps to 20. When the two have
    // different norths, the variation bridges them: magnetic 30 + 15 = 45 true, less heading 10,
    // gives 35.
    const struct
    {
        const char *name;
        Heading h;
        double t;
        double m;
        double bow;
        double magneticCopy;
    } cases[] = {
        { "true heading", { 350, X, 0 }, 10, X, 20, 10 },
        { "magnetic heading and variation", { X, 340, 10 }, 10, X, 20, 0 },
        { "true direction, no heading", { X, X, 10 }, 10, X, X, 0 },
        { "magnetic direction", { X, 300, 0 }, X, 330, 30, X },
        { "magnetic direction, true heading", { 10, X, 15 }, X, 30, 35, X },
        { "neither direction", { 10, 300, 0 }, X, X, X, X },
        // A no-data mark in place of the true direction gives no magnetic copy.
        { "no-data true direction", { 10, 300, 0 }, 888888, X, X, X },
    };
    for (const auto &c : cases) {
        Wind w;
        // The 7 is a leftover that must vanish: each copy is overwritten, with X where nothing can
        // be derived.
        w.bowCopy = w.trueCopy = w.magneticCopy = 7;
        SetTrueWindDirection(w, c.h, c.t, c.m);
        EXPECT_DOUBLE_EQ(w.dirTrue, c.t) << c.name;
        EXPECT_DOUBLE_EQ(w.trueCopy, c.t) << c.name;
        EXPECT_DOUBLE_EQ(w.dirMagnetic, c.m) << c.name;
        EXPECT_DOUBLE_EQ(w.angleBow, c.bow) << c.name;
        EXPECT_DOUBLE_EQ(w.bowCopy, c.bow) << c.name;
        EXPECT_DOUBLE_EQ(w.magneticCopy, c.magneticCopy) << c.name;
    }
}

TEST(HeadingArithmetic, ApparentWindFollowsAHeadingChange)
{
    Heading h { X, X, 0 };
    Wind w;
    // The angle is kept although no heading exists yet; the later updates derive the directions
    // from it.
    SetAppWindAngle(w, h, 90);
    EXPECT_DOUBLE_EQ(w.dirTrue, X);

    // Only a heading without variation known yet: the reference's direction is still missing.
    h.magneticVariation = X;
    h.headingMagnetic = 300;
    // Both directions are worked out whatever the reference, so dirMagnetic becomes 30 here. The
    // result flags speak for the reference alone, and true north is still missing.
    AppWindUpdate u = UpdateAppWindDir(w, h, TrueNorth);
    EXPECT_FALSE(u.shown);
    EXPECT_FALSE(u.changed);
    EXPECT_DOUBLE_EQ(w.dirMagnetic, 30);
    u = UpdateAppWindDir(w, h, MagneticNorth);
    EXPECT_TRUE(u.shown);
    EXPECT_FALSE(u.changed); // the same as before

    h.headingTrue = 10;
    u = UpdateAppWindDir(w, h, TrueNorth);
    EXPECT_TRUE(u.shown);
    EXPECT_TRUE(u.changed);
    EXPECT_DOUBLE_EQ(w.dirTrue, 100);
    EXPECT_DOUBLE_EQ(w.trueCopy, 100);

    // Without an angle nothing is derived.
    Wind still;
    u = UpdateAppWindDir(still, h, TrueNorth);
    EXPECT_FALSE(u.shown);
    EXPECT_DOUBLE_EQ(still.dirTrue, X);
}

TEST(HeadingArithmetic, TrueWindFollowsAHeadingChange)
{
    // Here the missing direction is written into the wind's own field: 10 - 10 = 0 magnetic, or
    // 330 + 10 = 340 true. The bow angle needs only a direction and heading that share a north, so
    // it can be known while the reference's direction is not and nothing is shown.
    const struct
    {
        const char *name;
        Heading h;
        double t;
        double m;
        int reference;
        bool shown;
        double expectTrue;
        double expectMagnetic;
        double bow;
    } cases[] = {
        { "true direction, true heading", { 350, X, 10 }, 10, X, TrueNorth, true, 10, 0, 20 },
        { "true direction, no variation", { 350, X, X }, 10, X, MagneticNorth, false, 10, X, 20 },
        { "magnetic direction, magnetic heading", { X, 300, 10 }, X, 330, TrueNorth, true, 340, 330,
            30 },
        { "magnetic direction, no variation", { X, 300, X }, X, 330, TrueNorth, false, X, 330, 30 },
        { "magnetic direction, true heading", { 10, X, 15 }, X, 30, MagneticNorth, true, 45, 30,
            35 },
        { "nothing", { 10, 300, 0 }, X, X, TrueNorth, false, X, X, X },
    };
    for (const auto &c : cases) {
        Wind w;
        w.dirTrue = c.t;
        w.dirMagnetic = c.m;
        EXPECT_EQ(UpdateTrueWindDir(w, c.h, c.reference), c.shown) << c.name;
        EXPECT_DOUBLE_EQ(w.dirTrue, c.expectTrue) << c.name;
        EXPECT_DOUBLE_EQ(w.dirMagnetic, c.expectMagnetic) << c.name;
        EXPECT_DOUBLE_EQ(w.angleBow, c.bow) << c.name;
        EXPECT_DOUBLE_EQ(w.bowCopy, c.bow) << c.name;
    }
}

} // namespace
