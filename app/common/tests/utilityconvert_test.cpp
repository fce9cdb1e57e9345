/*
 * Pins down the results of CUtilityConvert: unit factors, wrapping of angles, rounding, and the
 * reading and rewriting of number texts. A table of function pointers feeds a parameterised test
 * that compares results without tolerance, and the same functions later act as the reference for
 * the conversion picked by number. The locale tests change QLocale's default, which the whole
 * process shares, so they run in a fixture that puts it back. Where a helper reports to the debug
 * output, a capture object collects the lines for comparison.
 */
#include "app/common/utilityconvert.h"

#include "platform/debugoutput.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using C = CUtilityConvert;

// One row couples a conversion with an input and its result. Holding the function as a pointer
// lets a single test body serve the whole table, so a new conversion needs just a new row.
struct Conversion
{
    const char *name;
    double (*convert)(double);
    double input;
    double expected; // bit for bit: the program's factors, one step at a time
};

// The expected values mirror the factors in use, not the physical constants. 29.92 gives
// 1013.2072896 because the factor is 33.86388, and 180 degrees give 3.14154. A more precise factor
// would change results and must fail here.
const Conversion kConversions[] = {
    { "InHg_to_MBar", &C::InHg_to_MBar, 29.92, 1013.2072896000001 },
    { "MBar_to_InHg", &C::MBar_to_InHg, 1013.25, 29.921243566157866 },
    { "MBar_to_Bar", &C::MBar_to_Bar, 1.0, 0.001 },
    { "Bar_to_MBar", &C::Bar_to_MBar, 1.5, 1500.0 },
    { "Bar_to_InHg", &C::Bar_to_InHg, 1.5, 44.294957166777 },
    { "InHg_to_Bar", &C::InHg_to_Bar, 29.92, 1.0132072896000002 },
    { "C_to_F of 20", &C::C_to_F, 20.0, 68.0 },
    { "C_to_F of -40", &C::C_to_F, -40.0, -40.0 },
    { "F_to_C of 212", &C::F_to_C, 212.0, 100.0 },
    { "C_to_K", &C::C_to_K, 0.0, 273.15 },
    { "K_to_C", &C::K_to_C, 300.0, 26.850000000000023 },
    { "F_to_K", &C::F_to_K, 50.0, 283.15 },
    { "K_to_F", &C::K_to_F, 300.0, 80.33000000000004 },
    { "Deg_to_Rad of 180 is not pi", &C::Deg_to_Rad, 180.0, 3.14154 },
    { "Rad_to_Deg of 1", &C::Rad_to_Deg, 1.0, 57.3 },
    { "Knots_to_MPS of 10", &C::Knots_to_MPS, 10.0, 5.140000000000001 },
    { "MPS_to_Knots of 0.514", &C::MPS_to_Knots, 0.514, 1.0 },
    { "Knots_to_MPH", &C::Knots_to_MPH, 100.0, 115.07400000000001 },
    { "Knots_to_KPH", &C::Knots_to_KPH, 10.0, 18.52 },
    { "MPS_to_MPH", &C::MPS_to_MPH, 10.0, 22.387937743190662 },
    { "MPS_to_KPH", &C::MPS_to_KPH, 10.0, 36.03112840466926 },
    { "Feet_to_Meters", &C::Feet_to_Meters, 100.0, 30.48 },
    { "Meters_to_Feet", &C::Meters_to_Feet, 1.0, 3.2808399 },
    { "Feet_to_Km", &C::Feet_to_Km, 1000.0, 0.3048 },
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Conversion. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Conversion &c, std::ostream *os)
{
    *os << c.name;
}

class Conversions : public ::testing::TestWithParam<Conversion>
{
};

// EXPECT_EQ compares doubles with ==, whereas EXPECT_DOUBLE_EQ would let a few units in the last
// place pass. Even regrouping a multiplication and a division can therefore break a row.
TEST_P(Conversions, UseTheProgramsFactorsExactly)
{
    const Conversion &c = GetParam();
    EXPECT_EQ(c.convert(c.input), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, Conversions, ::testing::ValuesIn(kConversions));

TEST(Conversions, FeetToMetersAndBackIsNotQuiteOne)
{
    // The two factors are not exact inverses: 0.3048 * 3.2808399 = 1.00000000152. Code that
    // converts back and forth repeatedly drifts by that much on each round trip.
    EXPECT_EQ(C::Meters_to_Feet(C::Feet_to_Meters(1.0)), 1.0000000015200001);
}

TEST(Convert, SelectsTheConversionByNumber)
{
    // The index is the conversion number passed to Convert. Numbers 0 and 1 have no conversion, so
    // their entries are null and the loop below must start at 2, or it would call through a null
    // pointer.
    double (*const byNumber[21])(double) = {
        nullptr,
        nullptr,
        &C::F_to_C,
        &C::F_to_K,
        &C::C_to_F,
        &C::C_to_K,
        &C::K_to_F,
        &C::K_to_C,
        &C::Knots_to_MPH,
        &C::Knots_to_KPH,
        &C::Knots_to_MPS,
        &C::InHg_to_MBar,
        &C::InHg_to_Bar,
        &C::MBar_to_InHg,
        &C::MBar_to_Bar,
        &C::Bar_to_InHg,
        &C::Bar_to_MBar,
        &C::Feet_to_Km,
        &C::Feet_to_Meters,
        &C::Deg_to_Rad,
        &C::Rad_to_Deg,
    };
    for (unsigned type = 2; type <= 20; ++type)
        EXPECT_EQ(C::Convert(37.5, type), byNumber[type](37.5)) << type;
    // A number outside 2 to 20 hands the value back unchanged. 21 is the first one past the table,
    // and 0xFFFFFFFF would turn into -1 if the selector were handled as a signed int.
    for (unsigned type : { 0u, 1u, 21u, 1000u, 0xFFFFFFFFu })
        EXPECT_EQ(C::Convert(5.0, type), 5.0) << type;
}

TEST(Wrap360, BringsAnglesIntoOneTurn)
{
    // Negative angles come up into the turn: -725 + 3 * 360 = 355. The last row lies about 2.8
    // billion turns out, which subtracting 360 in a loop would take very long to bring back, so
    // its result is compared with fmod.
    const std::pair<double, double> cases[] = {
        { 0.0, 0.0 },
        { 359.5, 359.5 },
        { 360.0, 0.0 },
        { 725.0, 5.0 },
        { -10.0, 350.0 },
        { -360.0, 0.0 },
        { -725.0, 355.0 },
        { 1.0e12 + 30.0, std::fmod(1.0e12 + 30.0, 360.0) },
    };
    for (const auto &[in, out] : cases) {
        double angle = in;
        // Wrap360 changes its argument in place, hence the copy of the constant table value.
        C::Wrap360(angle);
        EXPECT_DOUBLE_EQ(angle, out) << in;
        // The range is half open: 0 belongs to it and 360 does not, which is why 360.0 and -360.0
        // both become 0.
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, 360.0);
    }
    // Must not hang: left as they are.
    for (double in :
        { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        double angle = in;
        C::Wrap360(angle);
        EXPECT_EQ(angle, in);
    }
    // NaN must come back as NaN. It is unequal even to itself, so EXPECT_EQ could not confirm
    // this.
    double nan = std::nan("");
    C::Wrap360(nan);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(RoundToTens, WholePartToTheNearestTenHalvesAwayFromZero)
{
    // The turning point is the 5: 14.7 stays below 15 and goes to 10, while 15.0 goes to 20.
    // Negative values mirror this, so -15.0 gives -20 and -14.9 gives -10.
    const std::pair<double, int> cases[] = {
        { 14.7, 10 },
        { 15.0, 20 },
        { -15.0, -20 },
        { -14.0, -10 },
        { -14.9, -10 },
        { 0.0, 0 },
        { 4.99, 0 },
        { 5.0, 10 },
        { 19.99, 20 },
        { -5.0, -10 },
        { -4.0, 0 },
        { 1234.0, 1230 },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(C::RoundToTens(in), out) << in;
    // Values beyond int stay defined.
    EXPECT_GT(C::RoundToTens(1.0e300), 2000000000);
    // Casting a double beyond int's range is undefined in C++. The limits here ask for a result
    // near the matching end of int without fixing the exact number.
    EXPECT_LT(C::RoundToTens(-1.0e300), -2000000000);
    EXPECT_EQ(C::RoundToTens(std::nan("")), 0);
}

TEST(StrToInt, DecimalTextInUnitsOfTheScale)
{
    // The result is the number times the scale, with surplus decimals cut off: "-1.5" at 100 gives
    // -150 and "1.2345" gives 123, not 123.45. Text without digits gives 0, and so does a scale of
    // 0. Values too large are held at the ends of int. The lowest int is written as -2147483647 -
    // 1 because the literal 2147483648 does not fit an int.
    const struct
    {
        const char *text;
        int scale;
        int expected;
    } cases[] = {
        { "-1.5", 100, -150 },
        { "12", 100, 1200 },
        { ".25", 100, 25 },
        { "1.2345", 100, 123 },
        { "1.", 100, 100 },
        { "  3.7", 10, 37 },
        { "+2.05", 100, 205 },
        { "1.5", 1, 1 },
        { "0.001", 1000, 1 },
        { "7.5", 0, 0 },
        { "", 100, 0 },
        { "-", 100, 0 },
        { "1-2", 10, 120 },
        { "12abc", 10, 120 },
        { "4.2x", 100, 402 },
        { "99999999999999", 100, 2147483647 },
        { "-99999999999999", 100, -2147483647 - 1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(C::Str_to_Int(QString::fromLatin1(c.text), c.scale), c.expected)
            << c.text << " / " << c.scale;
}

TEST(StrToInt, WritesItsResultToTheDebugOutput)
{
    // The capture has to exist before the call whose output it collects. The comparison covers the
    // whole text, so an additional line would fail as well.
    platform::DebugOutputCapture capture;
    C::Str_to_Int(QStringLiteral("-1.5"), 100);
    EXPECT_EQ(capture.text(), "CUtilityConvert::Str_to_Int: -1.5 = -150\n");
}

TEST(StrToFileName, ReplacesForbiddenCharacters)
{
    // Each forbidden character becomes one underscore, so the length stays the same; the blank and
    // the dot are kept. The doubled backslash is a single character in the string.
    QString text = QStringLiteral("a*b/c:d<e>f?g\\h|i j.txt");
    C::Str_to_FileName(text);
    EXPECT_EQ(text, QStringLiteral("a_b_c_d_e_f_g_h_i j.txt"));
}

// Saves the default locale and restores it after each test, so that a German or French default
// does not leak into tests that run later.
class LocaleNumbers : public ::testing::Test
{
protected:
    void TearDown() override { QLocale::setDefault(m_saved); }
    // A default-constructed QLocale takes on the default of that moment. As a member it is built
    // before the test body calls setDefault.
    QLocale m_saved;
};

struct LocaleCase
{
    QLocale locale;
    const char *local;
    const char *us;
};

TEST_F(LocaleNumbers, SeparatorsSwapBothWays)
{
    // Both columns hold the same number. The separators have to change places in one pass: turning
    // the dots of "1.234,5" into commas first gives "1,234,5", and a second replacement could no
    // longer tell which comma was the decimal one.
    const LocaleCase cases[] = {
        { QLocale(QLocale::German, QLocale::Germany), "1.234,5", "1,234.5" },
        { QLocale(QLocale::German, QLocale::Germany), "-0,25", "-0.25" },
        { QLocale(QLocale::English, QLocale::UnitedStates), "1,234.5", "1,234.5" },
        { QLocale::c(), "12.5", "12.5" },
        { QLocale(QLocale::Italian, QLocale::Italy), "29,92", "29.92" },
    };
    for (const auto &c : cases) {
        QLocale::setDefault(c.locale);
        QString text = QString::fromLatin1(c.local);
        C::Local_to_US_Number(text);
        EXPECT_EQ(text.toStdString(), c.us) << c.locale.name().toStdString();
        // Works on the output of the call above, so the round trip must restore the local text
        // exactly.
        C::US_to_Local_Number(text);
        EXPECT_EQ(text.toStdString(), c.local) << c.locale.name().toStdString();
    }
}

TEST_F(LocaleNumbers, NonAsciiGroupSeparator)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Takes the French default set on the line above, so the order of these two lines matters.
    const QLocale fr;
    // The French group separator is not ASCII, so the text is built from what the locale reports
    // instead of a literal.
    QString text = QStringLiteral("1") + fr.groupSeparator() + QStringLiteral("234,5");
    C::Local_to_US_Number(text);
    EXPECT_EQ(text, QStringLiteral("1,234.5"));
    C::US_to_Local_Number(text);
    // The way back writes a single character for the separator, hence left(1).
    EXPECT_EQ(text, QStringLiteral("1") + fr.groupSeparator().left(1) + QStringLiteral("234,5"));
}

TEST_F(LocaleNumbers, DebugLinesNameTheOperation)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::DebugOutputCapture capture;
    QString text = QStringLiteral("2,5");
    C::Local_to_US_Number(text);
    EXPECT_TRUE(
        capture.contains("CUtilityConvert::Local_to_US_Number: Local Decimal 1 , Thousand 1 .\n"));
    EXPECT_TRUE(capture.contains("CUtilityConvert::Local_to_US_Number: Original String 2,5\n"));
    EXPECT_TRUE(
        capture.contains("CUtilityConvert::Local_to_US_Number: Attempting to convert string\n"));
    EXPECT_TRUE(capture.contains("CUtilityConvert::Local_to_US_Number: Converted String 2.5\n"));
    // Drops the lines of the first call, so the check below sees just those of the second. By now
    // text holds "2.5" and turns back into "2,5".
    capture.clear();
    C::US_to_Local_Number(text);
    EXPECT_TRUE(capture.contains("CUtilityConvert::US_to_Local_Number: Converted String 2,5\n"));
}

} // namespace
