/*
 * Covers the entry of time intervals: the rate computed from an interval field, the validator for
 * typed text, and the conversion to hundredths of a second. Texts come as plain seconds or as
 * minutes and seconds with a colon, and the rate and the validator follow the decimal separator of
 * the default locale. The fixture owns the two edit fields and restores that locale, because the
 * tests replace it.
 */
#include "app/common/utilityinterval.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

class UtilityInterval : public ::testing::Test
{
protected:
    void TearDown() override { QLocale::setDefault(m_saved); }
    QLocale m_saved;
    QLineEdit interval;
    QLineEdit rate;
};

TEST_F(UtilityInterval, RateFromSecondsOrMinutesAndSeconds)
{
    QLocale::setDefault(QLocale::c());
    // The rate is one over the interval in seconds, with three decimals: "1:30" is 90 s and 1 / 90
    // gives 0.011. In "1.5:30" the minutes count as 1, which leads to the same 90 s. Zero,
    // negative or unreadable intervals and a disabled state show 0.000, so no division by zero
    // reaches the field.
    const struct
    {
        const char *interval;
        bool enabled;
        const char *rate;
    } cases[] = {
        { "1:30", true, "0.011" },
        { "0.5", true, "2.000" },
        { ":30", true, "0.033" },
        { "2:", true, "0.500" },
        { "0", true, "0.000" },
        { "0.5", false, "0.000" },
        { "1.5:30", true, "0.011" }, // minutes are whole
        { "abc", true, "0.000" },
        { "-4", true, "0.000" },
        { "4 s", true, "0.250" },
        { "99999999999999999999:0", true, "0.000" },
    };
    for (const auto &c : cases) {
        interval.setText(QString::fromLatin1(c.interval));
        // A marker that no row expects. It proves that the call wrote the field, since equal rates
        // in neighbouring rows could otherwise hide a missing update.
        rate.setText(QStringLiteral("x"));
        CUtilityInterval::UpdateFrequency(&interval, &rate, c.enabled);
        EXPECT_EQ(rate.text().toStdString(), c.rate) << c.interval;
    }
}

TEST_F(UtilityInterval, DecimalCommaLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    interval.setText(QStringLiteral("0,5"));
    CUtilityInterval::UpdateFrequency(&interval, &rate, true);
    // The comma applies in both directions: it is read from the interval and written into the
    // rate.
    EXPECT_EQ(rate.text().toStdString(), "2,000");
}

TEST_F(UtilityInterval, EmptyIntervalOrMissingControls)
{
    rate.setText(QStringLiteral("1.000"));
    interval.clear();
    CUtilityInterval::UpdateFrequency(&interval, &rate, true);
    // An empty interval leaves the old rate standing instead of showing zero.
    EXPECT_EQ(rate.text().toStdString(), "1.000");
    interval.setText(QStringLiteral("2"));
    CUtilityInterval::UpdateFrequency(&interval, nullptr, true);
    CUtilityInterval::UpdateFrequency(nullptr, &rate, true);
    EXPECT_EQ(rate.text().toStdString(), "1.000");
}

TEST_F(UtilityInterval, TypedFormTakenOrRefused)
{
    // Empty text and a lone separator are Acceptable, not Intermediate, so a QLineEdit lets the
    // user leave the field in that state. With tenths, "0:07.50" passes because its second decimal
    // is zero, while "0:07.55" does not. Minutes take up to three digits: "174:00.13" and
    // "10440.13" are the same length of time, as 174 * 60 = 10440.
    const struct
    {
        QLocale locale;
        bool tenths;
        const char *typed;
        QValidator::State state;
    } cases[] = {
        { QLocale::c(), true, "7.5", QValidator::Acceptable },
        { QLocale::c(), true, "", QValidator::Acceptable },
        { QLocale::c(), true, ".", QValidator::Acceptable },
        { QLocale::c(), true, "2:", QValidator::Acceptable },
        { QLocale::c(), true, "0:07.50", QValidator::Acceptable },
        { QLocale::c(), true, "0:07.55", QValidator::Invalid }, // tenths only
        { QLocale::c(), false, "0:07.55", QValidator::Acceptable },
        { QLocale::c(), false, "0:07.555", QValidator::Invalid },
        { QLocale::c(), false, "174:00.13", QValidator::Acceptable },
        { QLocale::c(), false, "1744:00", QValidator::Invalid },
        { QLocale::c(), false, "0:075", QValidator::Invalid },
        { QLocale::c(), false, "10440.13", QValidator::Acceptable },
        { QLocale::c(), true, "1e5", QValidator::Invalid },
        { QLocale::c(), true, "-1", QValidator::Invalid },
        { QLocale::c(), true, "1:2:3", QValidator::Invalid },
        { QLocale::c(), true, "1.2.", QValidator::Invalid },
        { QLocale(QLocale::German, QLocale::Germany), true, "0:07,5", QValidator::Acceptable },
        { QLocale(QLocale::German, QLocale::Germany), true, "0:07.5", QValidator::Invalid },
    };
    for (const auto &c : cases) {
        // The default must be in place before the validator is built and used, since the accepted
        // separator depends on it.
        QLocale::setDefault(c.locale);
        const CIntervalValidator validator(c.tenths);
        QString text = QString::fromLatin1(c.typed);
        int pos = int(text.size());
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.typed << " " << c.tenths;
    }
}

TEST_F(UtilityInterval, HundredthsReadWithADecimalFraction)
{
    // "1:5" is (60 + 5) * 100 = 6500, and the fraction counts by place, so ".5" is 50 and "05.05"
    // is 505. A third decimal is cut, not rounded: 1.239 gives 123. Excessive minutes are held at
    // 2^40, which keeps the product with 6000 well within 64 bits.
    const struct
    {
        const char *text;
        int64_t hundredths;
    } cases[] = {
        { "7.5", 750 },
        { "0:05.05", 505 },
        { "1:5", 6500 },
        { ".5", 50 },
        { "2:", 12000 },
        { "0:01.239", 123 },
        { "", 0 },
        { "99999999999999999999:0", (int64_t { 1 } << 40) * 6000 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CUtilityInterval::Hundredths(QString::fromLatin1(c.text)), c.hundredths)
            << c.text;
}

} // namespace
