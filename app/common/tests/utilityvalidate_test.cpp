/*
 * Covers the input checks of CUtilityValidate and the CNumberValidator for typed numbers. Most
 * cases sit in tables that pair an input with the expected result and the text left in the field.
 * Numbers are handled as integers scaled by the count of decimals, and limits use the same scaled
 * unit. The two forms of NumEditValue share one fixture, which sets the C locale and provides the
 * edit field; the validator tests set the locale themselves.
 */
#include "app/common/utilityvalidate.h"

#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(UtilityValidate, FileNames)
{
    // Empty text and double quotes count as valid. A caller that needs a name to be present has to
    // check for that separately.
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        { "", true },
        { "Boat 1", true },
        { "say \"hi\"", true },
        { "a/b", false },
        { "a\\b", false },
        { "c:", false },
        { "x*", false },
        { "what?", false },
        { "<a", false },
        { "a>", false },
        { "a|b", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CUtilityValidate::IsValidFileName(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(UtilityValidate, ValuesBetweenTheNoDataMarks)
{
    // Both ends are excluded: 888888 and -888888 are already marks, while 888887.9 is still a
    // value.
    const struct
    {
        double value;
        bool valid;
    } cases[] = {
        { 0.0, true },
        { 888887.9, true },
        { -888887.9, true },
        { 888888.0, false },
        { -888888.0, false },
        { 999999.0, false },
        { -999999.0, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CUtilityValidate::IsValidValue(c.value), c.valid) << c.value;
        // Goes through int as well. The cast cuts 888887.9 to 888887, which stays on the valid
        // side, so the same expectation holds.
        EXPECT_EQ(CUtilityValidate::IsValidValue(static_cast<int>(c.value)), c.valid) << c.value;
    }
}

TEST(UtilityValidate, ApiNeedsAnInterfaceWithABus)
{
    EXPECT_FALSE(CUtilityValidate::IsValidAPI(nullptr));
    // An interface object alone is not enough; freshly made it has no bus and is refused.
    CWxInterface wx;
    EXPECT_FALSE(CUtilityValidate::IsValidAPI(&wx));
}

TEST(UtilityValidate, ReplaceStrChar)
{
    // Despite its name the function removes a character: the first match at or after start, whose
    // index it returns. From 2 in "a-b-c" the match is at 3, which leaves "a-bc". Without a match,
    // or with a start at or past the end, the result is -1 and the text is untouched. A negative
    // start searches from the beginning.
    const struct
    {
        const char *text;
        char ch;
        int start;
        const char *after;
        int result;
    } cases[] = {
        { "a-b-c", '-', 2, "a-bc", 3 },
        { "a-b-c", '-', 0, "abc", 1 },
        { "a-b-c", '+', 0, "a-b-c", -1 },
        { "a-b-c", '-', 5, "a-b-c", -1 },
        { "a-b-c", '-', 50, "a-b-c", -1 },
        { "-a", '-', -3, "a", 0 },
        { "", '-', 0, "", -1 },
    };
    for (const auto &c : cases) {
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(CUtilityValidate::ReplaceStrChar(text, QLatin1Char(c.ch), c.start), c.result)
            << c.text << " " << c.start;
        EXPECT_EQ(text.toStdString(), c.after) << c.text << " " << c.start;
    }
}

// Shared by two suites through aliases, so both forms are tested under the same locale and in the
// same way.
class EditFixture : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(m_saved); }
    // Types the whole text with the caret at its end.
    void type(const QString &text)
    {
        // The caret position matters because NumEditValue carries it over when it rewrites the
        // text.
        edit.setText(text);
        edit.setCursorPosition(static_cast<int>(text.size()));
    }

    QLocale m_saved;
    QLineEdit edit;
    CUtilityValidate validate;
};

// Minimum, maximum and result are scaled by the decimals: with 2 decimals a maximum of 1000 means
// 10.00.
struct ScaledCase
{
    const char *typed;
    int decimals;
    int minimum;
    int maximum;
    int signFlag;
    int result;
    const char *shown;
};

using NumEditFirstForm = EditFixture;

TEST_F(NumEditFirstForm, CleansHoldsAndScales)
{
    // "12" with 2 decimals is 1200, is held at 1000 and shown as "10.00", whereas "1.5" needs no
    // correction and is not padded to "1.50". Surplus decimals are cut, so "1.567" gives 156. A
    // minus counts only at the front. In these rows a sign flag of 1 turns -5 into 50, while 0 and
    // -1 keep it negative.
    const ScaledCase cases[] = {
        { "1.5", 2, 0, 1000, 0, 150, "1.5" },
        { "1.567", 2, 0, 1000, 0, 156, "1.56" },
        { "12", 2, 0, 1000, 0, 1000, "10.00" },
        { "", 2, 0, 1000, 0, 0, "" },
        { "", 2, 100, 1000, 0, 100, "1.00" },
        { "-5", 1, -100, 100, 0, -50, "-5" },
        { "-5", 1, -100, 100, 1, 50, "5.0" },
        { "-5", 1, -100, 100, -1, -50, "-5" },
        { "-50", 1, -100, 100, 0, -100, "-10.0" },
        { "5-", 1, -100, 100, 0, 50, "5.0" },
        { "1a2", 0, 0, 1000, 0, 12, "12" },
        { "1.2.3", 1, 0, 1000, 0, 12, "1.2" },
        { "7.", 1, 0, 1000, 0, 70, "7." },
        { ".", 1, 0, 1000, 0, 0, "." },
        { "1.9", 0, 0, 1000, 0, 1, "1" },
        // A run of digits beyond int's range is held at the maximum, not wrapped.
        { "99999999999999999999", 0, 0, 1000, 0, 1000, "1000" },
    };
    for (const auto &c : cases) {
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(
            validate.NumEditValue(&edit, c.decimals, c.minimum, c.maximum, c.signFlag), c.result)
            << c.typed;
        // The field is part of the result: it must show the corrected text, not just return the
        // right number.
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.typed;
    }
}

TEST_F(NumEditFirstForm, TracesTheDigitsAndTheValue)
{
    platform::DebugOutputCapture capture;
    type(QStringLiteral("1.5"));
    validate.NumEditValue(&edit, 2, 0, 1000, 0);
    // The digits are already filled up to 2 decimals at this point, so "1.5" is traced as 150.
    EXPECT_TRUE(capture.contains("CUtilityValidate::NumEditValue: Temp String 150"));
    EXPECT_TRUE(capture.contains("CUtilityValidate::NumEditValue: Value 150\n"));
}

TEST_F(NumEditFirstForm, KeepsTheCaretWithinTheRewrittenText)
{
    type(QStringLiteral("1.567"));
    validate.NumEditValue(&edit, 2, 0, 1000, 0);
    // The caret stood at 5, behind the last digit. The text shrinks to four characters, so the
    // caret is held at its new end.
    EXPECT_EQ(edit.cursorPosition(), 4);
    EXPECT_FALSE(edit.hasSelectedText());

    edit.setText(QStringLiteral("1x5"));
    edit.setCursorPosition(1);
    validate.NumEditValue(&edit, 0, 0, 1000, 0);
    EXPECT_EQ(edit.text().toStdString(), "15");
    EXPECT_EQ(edit.cursorPosition(), 1);

    edit.setText(QStringLiteral("12345"));
    // Selects "2345". The rewritten "100" is shorter, so the selection keeps its start at 1 and
    // ends with the text, leaving "00".
    edit.setSelection(1, 4);
    validate.NumEditValue(&edit, 0, 0, 100, 0);
    EXPECT_EQ(edit.text().toStdString(), "100");
    EXPECT_EQ(edit.selectionStart(), 1);
    EXPECT_EQ(edit.selectedText().toStdString(), "00");
}

TEST_F(NumEditFirstForm, ShowsTheLocaleForm)
{
    // Replaces the C locale from SetUp and must come before the field is read, as the comma is the
    // decimal separator only under this default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    type(QStringLiteral("1,567"));
    EXPECT_EQ(validate.NumEditValue(&edit, 2, 0, 1000, 0), 156);
    EXPECT_EQ(edit.text().toStdString(), "1,56");
}

TEST_F(NumEditFirstForm, NullFieldGivesZero)
{
    EXPECT_EQ(validate.NumEditValue(nullptr, 2, 0, 1000, 0), 0);
}

using NumEditSecondForm = EditFixture;

TEST_F(NumEditSecondForm, CleansAndHolds)
{
    // Without the sign flag the other overload is chosen, and just the text is compared. Its
    // limits are scaled too: "200" with 1 decimal is 2000, above 1000, so "100.0" appears. A text
    // left without digits becomes empty and is not raised to "0.0".
    const struct
    {
        const char *typed;
        int decimals;
        int minimum;
        int maximum;
        const char *shown;
    } cases[] = {
        { "+12a.3.4", 1, 0, 1000, "12.3" },
        { "12.3", 1, 0, 1000, "12.3" },
        { "12", 1, 0, 1000, "12" },
        { "1-2", 1, -1000, 1000, "12.0" },
        { "-2", 1, 0, 1000, "0.0" },
        { "200", 1, 0, 1000, "100.0" },
        { "x", 1, 0, 1000, "" },
        { "", 1, 0, 1000, "" },
        { "5.25", 2, 0, 1000, "5.25" },
        { "$5", 0, 0, 1000, "5" },
    };
    for (const auto &c : cases) {
        type(QString::fromLatin1(c.typed));
        validate.NumEditValue(&edit, c.decimals, c.minimum, c.maximum);
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.typed;
    }
}

TEST(NumberValidator, TypedFormAndLimits)
{
    using Beyond = CNumberValidator::Beyond;
    // With 5 decimals 21474.83647 is exactly 2147483647, and one unit more is refused. Refuse
    // rejects numbers beyond the limits, while Hold accepts them, as with "-60", which is -600
    // against a minimum of -450. Unfinished entries such as "-" or "." are Intermediate so that
    // typing can go on, and so is "0" below a minimum of 10. Without decimals even a trailing
    // separator is invalid.
    const struct
    {
        QLocale locale;
        int decimals;
        int minimum, maximum;
        Beyond beyond;
        const char *typed;
        QValidator::State state;
    } cases[] = {
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "21474.83647", QValidator::Acceptable },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "21474.83648", QValidator::Invalid },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "99999", QValidator::Invalid },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "1.123456", QValidator::Invalid },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "-5", QValidator::Invalid },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "abc", QValidator::Invalid },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "", QValidator::Intermediate },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, ".", QValidator::Intermediate },
        { QLocale::c(), 5, 0, 2147483647, Beyond::Refuse, "99999999999999999999",
            QValidator::Invalid },
        { QLocale::c(), 1, -450, 450, Beyond::Hold, "-", QValidator::Intermediate },
        { QLocale::c(), 1, -450, 450, Beyond::Hold, "-60", QValidator::Acceptable },
        { QLocale::c(), 1, -450, 450, Beyond::Refuse, "-60", QValidator::Invalid },
        { QLocale::c(), 1, -450, 450, Beyond::Hold, "1e5", QValidator::Invalid },
        { QLocale::c(), 1, -450, 450, Beyond::Hold, "1.25", QValidator::Invalid },
        { QLocale::c(), 1, 10, 450, Beyond::Refuse, "0", QValidator::Intermediate },
        { QLocale::c(), 0, 0, 255, Beyond::Refuse, "1.", QValidator::Invalid },
        { QLocale(QLocale::German, QLocale::Germany), 2, 0, 10000, Beyond::Refuse, "12,5",
            QValidator::Acceptable },
        { QLocale(QLocale::German, QLocale::Germany), 2, 0, 10000, Beyond::Refuse, "12.5",
            QValidator::Invalid },
    };
    for (const auto &c : cases) {
        QLocale::setDefault(c.locale);
        const CNumberValidator validator(c.decimals, c.minimum, c.maximum, c.beyond);
        // validate takes the text and the position by non-const reference, so both need to be
        // variables.
        QString text = QString::fromLatin1(c.typed);
        int pos = int(text.size());
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.typed;
    }
    // No fixture restores the locale for this test, so it does so itself as its last step.
    QLocale::setDefault(QLocale::system());
}

// A field that gives its value back when the editing ends on a text without a digit; other texts
// and a field without it are left as they are.
TEST(NumberValidator, TextWithoutADigitGivesTheFieldsValueBack)
{
    // Runs the first loop before a callback is set, to show that fixup then leaves the text alone.
    // Setting it earlier would void that check.
    CNumberValidator validator(2, 0, 6000, CNumberValidator::Beyond::Hold);
    for (const char *typed : { "", ".", "1." }) {
        QString text = QString::fromLatin1(typed);
        validator.fixup(text);
        EXPECT_EQ(text.toStdString(), typed) << "without a value to give back";
    }
    validator.setNoNumberText([] { return QStringLiteral("2.50"); });
    // One digit is enough to make a text count as a number, so "1." and ".5" stay as typed, and
    // just the empty text and the lone separator are replaced by what the callback returns.
    const struct
    {
        const char *typed;
        const char *fixed;
    } cases[] = { { "", "2.50" }, { ".", "2.50" }, { "1.", "1." }, { ".5", ".5" } };
    for (const auto &c : cases) {
        QString text = QString::fromLatin1(c.typed);
        validator.fixup(text);
        EXPECT_EQ(text.toStdString(), c.fixed) << c.typed;
    }
}

} // namespace
