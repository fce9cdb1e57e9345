// Heading and wind directions on the main window with its real display: what the centre gauge and
// the wind gauges show after each notification, over a station link that does nothing.
#include "displaytestsupport.h"
#include "hivehelpers.h"

#include "instruments/knob.h"

#include <gtest/gtest.h>

#include <functional>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace winds_test {

using screenlayouts::Dial;

namespace {

constexpr double kNone = 888888.0;
constexpr double kAbsent = 999999.0;

QString deg(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('~'), QChar(0x00B0));
}

class Winds : public DisplayWindow
{
protected:
    void SetUp() override
    {
        DisplayWindow::SetUp();
        // North up against magnetic north unless a case says otherwise.
        dlg->m_courseSetting = 0;
        dlg->m_compassUnits = 1;
    }
    instruments::GaugeModel centre()
    {
        // The gauge thread's requests are served from the window's queue.
        platform::pumpMessages();
        return dlg->Screen().record(Dial::Center).gauge->model();
    }
    QString caption(int n) { return centre().captions.at(n).text; }
    bool markerAt(int tickSet, double direction)
    {
        const auto t = centre().tickSets.at(tickSet);
        return t.innerRadius != t.outerRadius && std::abs(t.start - direction) < 1e-9;
    }
    bool markerShown(int tickSet)
    {
        const auto t = centre().tickSets.at(tickSet);
        return t.innerRadius != t.outerRadius;
    }
    const MeasurementRecords &rec() { return dlg->Records(); }
};

TEST_F(Winds, AHeadingAloneShowsOnTheCentreGauge)
{
    EXPECT_EQ(caption(0), deg("---~HDG"));
    dlg->NotifyHeading(123.7, kNone);
    EXPECT_TRUE(dlg->IsGaugeEnabled(Gauge::Center));
    EXPECT_EQ(caption(0), deg("123~HDG"));
    EXPECT_EQ(centre().needles.at(0).value, 123.7);
    EXPECT_EQ(centre().needles.at(0).length, 0.35);
    // The variation at start (0) gives the true heading as well.
    EXPECT_EQ(rec().heading.headingTrue, 123.7);
}

TEST_F(Winds, HeadingsMoveOnlyByHalfADegree)
{
    dlg->NotifyHeading(10.2, kNone);
    dlg->NotifyHeading(10.6, kNone);
    EXPECT_EQ(rec().heading.headingMagnetic, 10.2);
    EXPECT_EQ(centre().needles.at(0).value, 10.2);
    dlg->NotifyHeading(10.7, kNone);
    EXPECT_EQ(rec().heading.headingMagnetic, 10.7);
    EXPECT_EQ(centre().needles.at(0).value, 10.7);
    // Neither heading is data: nothing happens.
    dlg->NotifyHeading(kNone, kAbsent);
    EXPECT_EQ(rec().heading.headingMagnetic, 10.7);
}

TEST_F(Winds, TheVariationDerivesTheMissingHeading)
{
    dlg->NotifyMagneticVar(15.0);
    dlg->NotifyHeading(350.0, kNone);
    EXPECT_EQ(rec().heading.headingTrue, 5.0);
    dlg->ResetRecords();
    dlg->NotifyMagneticVar(15.0);
    dlg->NotifyHeading(kNone, 5.0);
    EXPECT_EQ(rec().heading.headingMagnetic, 350.0);
    // A variation that is no data derives nothing.
    dlg->ResetRecords();
    dlg->NotifyMagneticVar(kNone);
    dlg->NotifyHeading(300.0, kNone);
    EXPECT_EQ(rec().heading.headingTrue, kAbsent);
}

struct ReferenceCase
{
    const char *name;
    int compassUnits;
    double appMarker, trueMarker;
    const char *trueCaption;
};

void PrintTo(const ReferenceCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindsByReference : public Winds, public testing::WithParamInterface<ReferenceCase>
{
};

// Magnetic heading 300, variation +10: apparent wind 90 from the bow is 30 from magnetic and 40
// from true north; true wind from 100 (true) is 90 from magnetic north, 150 from the bow.
TEST_P(WindsByReference, MarkersAndCaptionsFollowWindAndHeading)
{
    const auto &c = GetParam();
    dlg->m_compassUnits = c.compassUnits;
    dlg->NotifyMagneticVar(10.0);
    dlg->NotifyHeading(300.0, kNone);
    dlg->NotifyWindDirAppTBow(90.0);
    dlg->NotifyWindSpeedAppKts(12.0);
    dlg->NotifyWindDirTrueTNorth(100.0, kNone);
    dlg->NotifyWindSpeedTrueKts(14.0);
    EXPECT_EQ(caption(0), deg("300~HDG").replace("300", c.compassUnits == 1 ? "300" : "310"));
    EXPECT_EQ(caption(2), deg("90~S"));
    EXPECT_EQ(caption(4), deg(c.trueCaption));
    EXPECT_TRUE(markerAt(2, c.appMarker)) << centre().tickSets.at(2).start;
    EXPECT_TRUE(markerAt(3, c.trueMarker)) << centre().tickSets.at(3).start;
    EXPECT_EQ(rec().trueWind.bowCopy, 150.0);
    EXPECT_TRUE(dlg->IsGaugeEnabled(Gauge::AppWind));
    EXPECT_TRUE(dlg->IsGaugeEnabled(Gauge::TrueWind));
}

INSTANTIATE_TEST_SUITE_P(NorthReference, WindsByReference,
    testing::Values(ReferenceCase { "magnetic", 1, 30.0, 90.0, "90~" },
        ReferenceCase { "true", 0, 40.0, 100.0, "100~" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Winds, AWindBeforeAnyHeadingGetsItsDirectionWhenTheHeadingComes)
{
    dlg->NotifyWindDirAppTBow(90.0);
    dlg->NotifyWindDirTrueTNorth(100.0, kNone);
    // Without a heading a wind from the bow has no direction from north: no apparent marker.
    EXPECT_FALSE(markerShown(2));
    dlg->NotifyMagneticVar(kNone);
    dlg->NotifyHeading(300.0, 310.0);
    EXPECT_TRUE(markerAt(2, 30.0));
    EXPECT_EQ(rec().appWind.dirTrue, 40.0);
    EXPECT_EQ(rec().trueWind.bowCopy, 150.0);
    // The heading turns: the apparent marker turns with it.
    dlg->NotifyHeading(10.0, 20.0);
    EXPECT_TRUE(markerAt(2, 100.0));
}

TEST_F(Winds, AngleNormalisedAndNoDataDrawsNothing)
{
    dlg->NotifyHeading(0.0, 0.0);
    dlg->NotifyWindDirAppTBow(330.0);
    EXPECT_TRUE(markerAt(2, 330.0));
    EXPECT_EQ(caption(2), deg("30~P"));
    // No data draws nothing at once; the next redraw has no apparent direction to show.
    dlg->NotifyWindDirAppTBow(kNone);
    EXPECT_EQ(rec().appWind.dirMagnetic, kAbsent);
    dlg->NotifyHeading(90.0, 90.0);
    EXPECT_FALSE(markerShown(2));
}

TEST_F(Winds, BowUpShowsBothAnglesFromTheBow)
{
    dlg->m_courseSetting = 2;
    dlg->NotifyHeading(300.0, 300.0);
    dlg->NotifyWindDirAppTBow(270.0);
    dlg->NotifyWindDirTrueTNorth(350.0, 340.0);
    EXPECT_EQ(caption(2), deg("90~P"));
    EXPECT_EQ(caption(4), deg("50~S"));
    EXPECT_TRUE(markerAt(2, 270.0));
    EXPECT_TRUE(markerAt(3, 50.0));
}

TEST_F(Winds, WindSpeedsEnableTheCentreGauge)
{
    dlg->NotifyWindSpeedTrueKts(12.0);
    EXPECT_TRUE(dlg->IsGaugeEnabled(Gauge::Center));
    dlg->ResetRecords();
    dlg->NotifyWindSpeedAppKts(8.0);
    EXPECT_TRUE(dlg->IsGaugeEnabled(Gauge::Center));
}

// The centre gauge is blanked by the gauge service, later than the blank is asked for (start-up
// blanks every gauge; so does the last of its quantities timing out). A value that comes in
// between shows: the later request wins.
struct ArrivalCase
{
    const char *name;
    std::function<void(CNimbrelDlg &)> arrive;
};

void PrintTo(const ArrivalCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindsAfterABlank : public Winds, public testing::WithParamInterface<ArrivalCase>
{
};

TEST_P(WindsAfterABlank, AValueArrivingBeforeTheBlankIsServedShows)
{
    dlg->NotifyHeading(300.0, 310.0);
    ASSERT_EQ(caption(0), deg("300~HDG"));
    dlg->DisableAllGauges();
    GetParam().arrive(*dlg);
    // caption() lets the gauge service run first.
    EXPECT_EQ(caption(0).toStdString(), deg("300~HDG").toStdString());
    EXPECT_TRUE(dlg->IsGaugeEnabled(Gauge::Center));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, WindsAfterABlank,
    testing::Values(
        ArrivalCase { "heading", [](CNimbrelDlg &d) { d.NotifyHeading(300.0, 310.0); } },
        ArrivalCase { "apparentWindSpeed", [](CNimbrelDlg &d) { d.NotifyWindSpeedAppKts(12.0); } },
        ArrivalCase { "trueWindSpeed", [](CNimbrelDlg &d) { d.NotifyWindSpeedTrueKts(17.0); } }),
    [](const auto &info) { return std::string(info.param.name); });

// With no value in between the blank stands.
TEST_F(Winds, ABlankWithNothingArrivingBlanksTheCentreGauge)
{
    dlg->NotifyHeading(300.0, 310.0);
    ASSERT_EQ(caption(0), deg("300~HDG"));
    dlg->DisableAllGauges();
    EXPECT_EQ(caption(0).toStdString(), deg("---~HDG").toStdString());
    EXPECT_FALSE(dlg->IsGaugeEnabled(Gauge::Center));
}

TEST_F(Winds, TheWindsockFollowsTheTrueWind)
{
    // A speed already held that no windsock shows yet: only the direction's arrival can bring
    // the sock up to it (the 15-20 knot picture).
    dlg->m_records.trueWind.speed.current = 20.0;
    dlg->NotifyWindDirTrueTNorth(90.0, 90.0);
    EXPECT_EQ(dlg->WindsockState(), 4);
}

// --- Sensor groups, theme and fonts of the window ------------------------------------------------

TEST_F(DisplayWindow, DewPointAfterHumidityLaysTheWeatherGroupOutAgain)
{
    dlg->NotifyHumidityRel(60.0);
    EXPECT_TRUE(dlg->Groups().weather);
    EXPECT_TRUE(dlg->m_relayout);
    (void)dlg->grab(); // the paint takes the relayout
    EXPECT_FALSE(dlg->m_relayout);
    dlg->NotifyDewpointC(12.0);
    EXPECT_TRUE(dlg->m_relayout);
    (void)dlg->grab();
    // Later values of the group do not lay it out again.
    dlg->NotifyDewpointC(13.0);
    dlg->NotifyHumidityRel(61.0);
    EXPECT_FALSE(dlg->m_relayout);
}

TEST_F(DisplayWindow, AStoredThemeOutsideTheKnobStandsAtItsLastPosition)
{
    const std::string connect1 = "SOFTWARE\\TOLVEK\\Nimbrel\\Connections\\Connect1";
    for (const auto &[stored, position] :
        { std::pair { -3, 2 }, std::pair { 0, 0 }, std::pair { 1, 1 }, std::pair { 5, 2 } }) {
        hivehelpers::store(hivehelpers::User, connect1, "Theme",
            platform::RegistryValue::number(uint32_t(stored)));
        ASSERT_TRUE(dlg->LoadPreferences());
        CKnob *knob = dlg->Screen().knob(screenlayouts::Knob::Theme);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(instruments::toDouble(knob->getProperty(40)), position) << stored;
        EXPECT_EQ(dlg->m_theme, stored);
    }
}

TEST_F(DisplayWindow, EveryFontOfTheReadoutsIsInstalled)
{
    platform::DebugOutputCapture capture;
    EXPECT_TRUE(dlg->LoadFonts());
    EXPECT_EQ(capture.text().find("LoadFonts"), std::string::npos) << capture.text();
}

} // namespace

} // namespace winds_test
