/*
 * Checks the alarm page of the setup sheet by setting its controls, pressing the Apply handlers
 * and reading the result back from the registry. Each alarm has its own key with a Low or High
 * level below it, holding Value, Enabled and Unit, and the connection number selects the set of
 * keys. Values go the other way when Create loads them into the controls. The later tests cover
 * how a threshold is cleaned, whether set as a whole or typed key by key, and how it is stored
 * when the locale writes a decimal comma.
 */
#include "app/setup/setupalarmdlg.h"
#include "setupsheettestsupport.h"

#include "platform/tests/commalocale.h"
#include "stationif/wxregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace setuptest;

namespace {

class AlarmPage : public testing::Test
{
protected:
    void SetUp() override
    {
        // Numbers are typed in the program's own form here, whatever the user's locale.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // The connection must be set before Create, which loads the stored alarms of that connection
    // into the controls.
    void open(int connection = 1)
    {
        data.connection = connection;
        page.SetDataPtr(&data);
        page.Create();
    }
    QLineEdit *edit(int id) { return qobject_cast<QLineEdit *>(page.Control(id)); }
    QCheckBox *box(int id) { return qobject_cast<QCheckBox *>(page.Control(id)); }
    QComboBox *unit(int id) { return qobject_cast<QComboBox *>(page.Control(id)); }
    bool applyEnabled(int id) { return page.Control(id)->isEnabled(); }
    std::string value(const char *path, int n = 1)
    {
        std::string text;
        return registry.ReadString(path, "Value", text, 519, n) ? text : "<none>";
    }
    // Gives -100 when the entry is missing, so a stored 0, such as an alarm that is off, is not
    // mistaken for absence.
    int number(const char *path, const char *name, int n = 1)
    {
        int32_t v = -1;
        return registry.ReadNumber(path, name, v, n) ? v : -100;
    }

    // Declared before the registry and the page, so it is set up before them and outlives both.
    testsupport::TempHives hives;
    FakeWxData data;
    CWxRegistry registry;
    CSetupAlarmDlg page;
};

// An edit enables the Apply of its own row only, and applying disables it again. Unit is stored as
// the index in the combo box.
TEST_F(AlarmPage, ApplyWritesTheRowUnderItsKeyAndLevel)
{
    open();
    box(CSetupAlarmDlg::IdDepthOn)->setChecked(true);
    edit(CSetupAlarmDlg::IdDepthEdit)->setText("12.5");
    unit(CSetupAlarmDlg::IdDepthUnit)->setCurrentIndex(1);
    EXPECT_TRUE(applyEnabled(CSetupAlarmDlg::IdDepthApply));
    EXPECT_FALSE(applyEnabled(CSetupAlarmDlg::IdPressureApply));
    page.OnBnClickedApplyDepth();
    EXPECT_FALSE(applyEnabled(CSetupAlarmDlg::IdDepthApply));
    EXPECT_EQ(value("DepthAlarm\\Low"), "12.5");
    EXPECT_EQ(number("DepthAlarm\\Low", "Enabled"), 1);
    EXPECT_EQ(number("DepthAlarm\\Low", "Unit"), 1);

    edit(CSetupAlarmDlg::IdPressureEdit)->setText("29.5");
    page.OnBnClickedApplyPressure();
    EXPECT_EQ(value("BarometerAlarm\\Low"), "29.5");
    // The box was never ticked: the threshold is stored all the same, with the alarm marked as
    // off.
    EXPECT_EQ(number("BarometerAlarm\\Low", "Enabled"), 0);
    EXPECT_EQ(number("BarometerAlarm\\Low", "Unit"), 0);
}

// One Apply serves both wind alarms, yet each is stored or deleted by its own threshold.
TEST_F(AlarmPage, WindApplyWritesBothAlarmsAndAnEmptyThresholdDeletesTheKey)
{
    open();
    edit(CSetupAlarmDlg::IdWindAppEdit)->setText("25");
    unit(CSetupAlarmDlg::IdWindAppUnit)->setCurrentIndex(3);
    edit(CSetupAlarmDlg::IdWindTrueEdit)->setText("30");
    page.OnBnClickedApplyWind();
    EXPECT_EQ(value("WindAppSpeedAlarm\\High"), "25");
    EXPECT_EQ(number("WindAppSpeedAlarm\\High", "Unit"), 3);
    EXPECT_EQ(value("WindTrueSpeedAlarm\\High"), "30");

    edit(CSetupAlarmDlg::IdWindAppEdit)->clear();
    page.OnBnClickedApplyWind();
    // The whole key goes, not just its High level, while the true wind alarm keeps its 30.
    EXPECT_FALSE(registry.KeyExists("WindAppSpeedAlarm", 1));
    EXPECT_EQ(value("WindTrueSpeedAlarm\\High"), "30");
}

TEST_F(AlarmPage, StoredAlarmsAreShownAgainPerConnection)
{
    registry.WriteString("DepthAlarm\\Low", "Value", "3.25", 2);
    registry.WriteNumber("DepthAlarm\\Low", "Enabled", int32_t(1), 2);
    registry.WriteNumber("WindTrueSpeedAlarm\\High", "Unit", int32_t(3), 2);
    registry.WriteString("WindTrueSpeedAlarm\\High", "Value", "40", 2);
    registry.WriteString("BarometerAlarm\\Low", "Value", "", 2);
    // A value for another connection. If the page read the wrong set, the depth would show 99
    // instead of 3.25.
    registry.WriteString("DepthAlarm\\Low", "Value", "99", 1);
    open(2);
    EXPECT_EQ(edit(CSetupAlarmDlg::IdDepthEdit)->text(), "3.25");
    EXPECT_TRUE(box(CSetupAlarmDlg::IdDepthOn)->isChecked());
    EXPECT_EQ(page.Record(CSetupAlarmDlg::Depth).value, 3.25);
    EXPECT_EQ(unit(CSetupAlarmDlg::IdWindTrueUnit)->currentIndex(), 3);
    // An empty stored threshold shows an alarm that is off.
    EXPECT_EQ(edit(CSetupAlarmDlg::IdPressureEdit)->text(), "");
    EXPECT_FALSE(box(CSetupAlarmDlg::IdPressureOn)->isChecked());
    EXPECT_EQ(page.Record(CSetupAlarmDlg::WindTrue).level, CSetupAlarmDlg::High);
    // Loading stored values into the controls is not an edit, so Apply stays disabled.
    EXPECT_FALSE(applyEnabled(CSetupAlarmDlg::IdDepthApply));
}

// setText hands over the whole text at once, so it is repaired instead of being refused key by
// key. A negative number becomes zero, "12a" keeps its leading number and is written with five
// decimals, and surplus decimals are cut: rounding would turn 1.1234567 into 1.12346. A text that
// is already fine, such as 7.5, is not reformatted.
TEST_F(AlarmPage, ThresholdsAreCleanedWhileTyped)
{
    open();
    const std::pair<const char *, const char *> cases[] = {
        { "-5", "0.00000" },
        { "1.1234567", "1.12345" },
        { "12a", "12.00000" },
        { "7.5", "7.5" },
    };
    for (const auto &[typed, kept] : cases) {
        edit(CSetupAlarmDlg::IdDepthEdit)->setText(typed);
        EXPECT_EQ(edit(CSetupAlarmDlg::IdDepthEdit)->text(), kept) << typed;
    }
}

// A threshold typed key by key: what the field shows is what Apply stores. A key that would take
// it past its range (0 to 21474.83647, five decimals) or make it no number does not show.
TEST_F(AlarmPage, ThresholdTypedIsTakenOrRefused)
{
    open();
    const struct
    {
        const char *keys;
        const char *shown;
    } cases[] = {
        { "99999", "9999" },
        { "21474.83647", "21474.83647" },
        { "21474.83648", "21474.8364" },
        { "abc", "" },
        { "-5", "5" },
        { "12a", "12" },
        { "1e5", "15" },
        { "1.1234567", "1.12345" },
        { "7.5", "7.5" },
        { ".", "." },
    };
    QLineEdit *threshold = edit(CSetupAlarmDlg::IdDepthEdit);
    for (const auto &c : cases) {
        threshold->clear();
        threshold->setFocus();
        QTest::keyClicks(threshold, QString::fromLatin1(c.keys));
        EXPECT_EQ(threshold->text().toStdString(), c.shown) << c.keys;
        page.OnBnClickedApplyDepth();
        // An empty field expects no stored value. For "abc" this also shows that Apply removes the
        // threshold left by the case before.
        EXPECT_EQ(value("DepthAlarm\\Low"), *c.shown ? c.shown : "<none>") << c.keys;
    }
}

TEST_F(AlarmPage, LocaleDecimalCommaIsStoredWithAPointAndReadBack)
{
    // The user's locale as Qt takes it from the environment: for Qt and for the C library.
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    // Keeps Qt's current default locale, so that it can be put back before the test ends.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    open();
    edit(CSetupAlarmDlg::IdDepthEdit)->setText("12,5");
    page.OnBnClickedApplyDepth();
    EXPECT_EQ(value("DepthAlarm\\Low"), "12.5");
    EXPECT_EQ(page.Record(CSetupAlarmDlg::Depth).value, 12.5);
    // The stored threshold reads back as written.
    CSetupAlarmDlg again;
    // Loads while the comma locale is still active. A C conversion such as strtod would then stop
    // at the point and read "12.5" as 12.
    again.SetDataPtr(&data);
    again.Create();
    QLocale::setDefault(previous);
    EXPECT_EQ(again.Record(CSetupAlarmDlg::Depth).value, 12.5);
}

} // namespace
