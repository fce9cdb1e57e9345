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
    EXPECT_EQ(rate.text().toStdString(), "2,000");
}

TEST_F(UtilityInterval, EmptyIntervalOrMissingControls)
{
    rate.setText(QStringLiteral("1.000"));
    interval.clear();
    CUtilityInterval::UpdateFrequency(&interval, &rate, true);
    EXPECT_EQ(rate.text().toStdString(), "1.000");
    interval.setText(QStringLiteral("2"));
    CUtilityInterval::UpdateFrequency(&interval, nullptr, true);
    CUtilityInterval::UpdateFrequency(nullptr, &rate, true);
    EXPECT_EQ(rate.text().toStdString(), "1.000");
}

} // namespace
