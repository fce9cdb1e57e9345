/*
 * Cleans and limits numbers typed into line edits, and tests values, file names and interfaces for
 * validity. Numbers are handled as whole counts of 10^-decimals units, and limits are given in
 * those units too: with two decimals, 1250 means 12.50. The NumEditValue methods correct a field
 * that already holds the text and then put the selection back, while CNumberValidator judges a
 * text before the field takes it.
 */
#include "app/common/utilityvalidate.h"

#include "app/common/decimalpointkey.h"
#include "app/common/numbertext_p.h"
#include "app/common/utilityconvert.h"
#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double NoDataLimit = 888888.0;

// Character positions, with `end` just past the last selected one; equal values mean a bare caret.
struct Selection
{
    int start = 0;
    int end = 0;
};

Selection readSelection(const QLineEdit *edit)
{
    // Without a selection selectionStart() is -1, so the caret position stands in.
    if (edit->hasSelectedText())
        return { edit->selectionStart(), edit->selectionEnd() };
    const int caret = edit->cursorPosition();
    return { caret, caret };
}

// The selection as it was, cut back to the rewritten text.
void restoreSelection(QLineEdit *edit, Selection s)
{
    // In a text of five characters a selection from 4 to 6 becomes 4 to 5; in one of three it
    // becomes a caret at 3.
    const int length = static_cast<int>(edit->text().size());
    if (length < s.start)
        s.start = s.end = length;
    else if (length < s.end)
        s.end = length;
    if (s.start == s.end)
        edit->setCursorPosition(s.start);
    else
        edit->setSelection(s.start, s.end - s.start);
}

// Decimals beyond what a double shows are meaningless; the limit also keeps 10^decimals finite.
int clampDecimals(int decimals)
{
    return std::clamp(decimals, 0, 9);
}

int64_t powerOfTen(int decimals)
{
    int64_t p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    return p;
}

QString localNumber(double value, int decimals)
{
    QString text = QString::asprintf("%.*f", decimals, value);
    CUtilityConvert::US_to_Local_Number(text);
    return text;
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace utilityvalidate {

void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CUtilityValidate::%s\n", name);
}

} // namespace utilityvalidate

// The cleaning of the second edit check, on the "." form.
void cleanTyped(QString &text, int decimals)
{
    // Removing from index 1 on spares a minus at the front; a plus there goes in the loop below.
    CUtilityValidate::ReplaceStrChar(text, QLatin1Char('-'), 1);
    CUtilityValidate::ReplaceStrChar(text, QLatin1Char('+'), 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        CUtilityValidate::ReplaceStrChar(text, QLatin1Char('.'), static_cast<int>(point + 1));
    CUtilityValidate::ReplaceStrChar(text, QLatin1Char('$'), 0);
    // Unwanted characters are first overwritten with '$', which keeps the indexes steady against
    // `point`, and then removed together. With two decimals "-1.2.345x" becomes "-1.2345x" above
    // and "-1.23" here.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool kept = numbertext::isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!kept || (point >= 0 && i > point + decimals))
            text[i] = QLatin1Char('$');
    }
    text.remove(QLatin1Char('$'));
}

} // namespace

bool CUtilityValidate::IsValidFileName(const QString &text)
{
    static const QString forbidden = QStringLiteral("/\\:*?<>|");
    return std::none_of(text.begin(), text.end(), [](QChar c) { return forbidden.contains(c); });
}

bool CUtilityValidate::IsValidValue(double value)
{
    // The limits themselves are invalid, and so is NaN, which fails both comparisons.
    return value > -NoDataLimit && value < NoDataLimit;
}

bool CUtilityValidate::IsValidValue(int value)
{
    return value > -888888 && value < 888888;
}

bool CUtilityValidate::IsValidAPI(const CWxInterface *wx)
{
    try {
        return wx != nullptr && wx->IsValidWxAPI();
    } catch (...) {
        utilityvalidate::report("IsValidAPI");
        return false;
    }
}

// Returns the field's number in units of 10^-decimals, after limiting, and rewrites the field only
// if it must. A minus is kept only as the first character and when signFlag is not positive.
// Without a field the result is 0.
int CUtilityValidate::NumEditValue(
    QLineEdit *edit, int decimals, int minimum, int maximum, int signFlag)
{
    try {
        if (!edit)
            return 0;
        decimals = clampDecimals(decimals);
        const Selection selection = readSelection(edit);
        QString text = edit->text();
        CUtilityConvert::Local_to_US_Number(text);

        QString cleaned;
        bool removed = false;
        qsizetype point = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            bool keep = false;
            // Once the point is kept, cleaned.size() - point is the number of the next decimal
            // digit, so surplus digits are dropped, not rounded.
            if (numbertext::isDigit(c))
                keep = point < 0 || cleaned.size() - point <= decimals;
            else if (c == QLatin1Char('-'))
                keep = i == 0 && signFlag <= 0;
            else if (c == QLatin1Char('.') && point < 0) {
                keep = true;
                point = cleaned.size();
            }
            if (keep)
                cleaned.append(c);
            else
                removed = true;
        }

        // Filled with zeros to exactly `decimals` places, the text reads as a scaled integer once
        // the point is gone: with two decimals "12.5" becomes "12.50" and then "1250". The loop
        // above kept at most `decimals` digits after the point, so the count of zeros cannot be
        // negative. An empty text reads as 0.
        QString digits = cleaned;
        if (point < 0) {
            digits.append(QString(decimals, QLatin1Char('0')));
        } else {
            digits.append(QString(decimals - (digits.size() - point - 1), QLatin1Char('0')));
            digits.remove(point, 1);
        }
        platform::debugOutputF(
            "CUtilityValidate::NumEditValue: Temp String %s\n", qPrintable(digits));
        // A long run of digits saturates; the limits below bring it back into range.
        const int64_t read = numbertext::leadingInteger(digits);
        const int value = static_cast<int>(std::clamp<int64_t>(
            read, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        platform::debugOutputF("CUtilityValidate::NumEditValue: Value %d\n", value);

        const double scale = static_cast<double>(powerOfTen(decimals));
        int result = value;
        QString shown;
        bool rewrite = true;
        // Compares the number from before the narrowing to int. Within the limits the field is
        // rewritten only if a character was dropped, so an unfinished text such as "12." stays as
        // typed.
        if (read < minimum)
            result = minimum;
        else if (read > maximum)
            result = maximum;
        else
            rewrite = removed;
        if (rewrite) {
            shown = localNumber(result / scale, decimals);
            platform::debugOutputF(
                "CUtilityValidate::NumEditValue: strValue %s\n", qPrintable(shown));
            edit->setText(shown);
        }
        // setText moves the cursor to the end, so the saved position is applied afterwards.
        restoreSelection(edit, selection);
        return result;
    } catch (...) {
        utilityvalidate::report("NumEditValue");
        return 0;
    }
}

void CUtilityValidate::NumEditValue(QLineEdit *edit, int decimals, int minimum, int maximum)
{
    try {
        if (!edit)
            return;
        decimals = clampDecimals(decimals);
        const Selection selection = readSelection(edit);
        QString text = edit->text();
        CUtilityConvert::Local_to_US_Number(text);
        // Unlike the other overload, this one leaves an empty field empty instead of reading it as
        // 0, and takes a leading minus without a flag.
        if (!text.isEmpty()) {
            const QString typed = text;
            cleanTyped(text, decimals);
            if (text.isEmpty()) {
                edit->clear();
            } else {
                const int scale = static_cast<int>(powerOfTen(decimals));
                const int value = CUtilityConvert::Str_to_Int(text, scale);
                int shownValue = value;
                bool rewrite = true;
                // With two decimals and a maximum of 100, "1.25" reads as 125 and is replaced by
                // 1.00.
                if (value < minimum)
                    shownValue = minimum;
                else if (value > maximum)
                    shownValue = maximum;
                else
                    rewrite = text != typed;
                if (rewrite) {
                    const float rounded
                        = static_cast<float>(static_cast<double>(shownValue) / scale);
                    const QString shown = localNumber(rounded, decimals);
                    platform::debugOutputF(
                        "CUtilityValidate::NumEditValue: strValue %s\n", qPrintable(shown));
                    edit->setText(shown);
                }
            }
        }
        restoreSelection(edit, selection);
    } catch (...) {
        utilityvalidate::report("NumEditValue");
    }
}

CNumberValidator::CNumberValidator(
    int decimals, int64_t minimum, int64_t maximum, Beyond beyond, QObject *parent)
    : QValidator(parent)
    , m_decimals(clampDecimals(decimals))
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_beyond(beyond)
{
    CDecimalPointKey::Install(qobject_cast<QLineEdit *>(parent));
}

// Reads an optional minus, whole digits and an optional point with decimals, in that order;
// whatever is left over makes the text Invalid. Invalid refuses the keystroke, Intermediate lets
// the person type on.
QValidator::State CNumberValidator::validate(QString &input, int &) const
{
    QString text = input;
    CUtilityConvert::Local_to_US_Number(text);
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) {
        if (m_minimum >= 0)
            return Invalid;
        ++i;
    }
    // No field's value has more digits; fewer keep the scaled value within 64 bits.
    const int mostWholeDigits = 18 - m_decimals;
    int64_t whole = 0;
    int wholeDigits = 0;
    for (; i < text.size() && numbertext::isDigit(text.at(i)); ++i) {
        if (++wholeDigits > mostWholeDigits)
            return Invalid;
        whole = whole * 10 + (text.at(i).unicode() - '0');
    }
    int64_t fraction = 0;
    int fractionDigits = 0;
    const bool point = i < text.size() && text.at(i) == QLatin1Char('.');
    if (point) {
        if (m_decimals == 0)
            return Invalid;
        for (++i; i < text.size() && numbertext::isDigit(text.at(i)); ++i) {
            if (++fractionDigits > m_decimals)
                return Invalid;
            fraction = fraction * 10 + (text.at(i).unicode() - '0');
        }
    }
    if (i < text.size())
        return Invalid;
    // Only "", "-", "." or "-." can get here, which hold no number yet.
    if (wholeDigits + fractionDigits == 0)
        return Intermediate;
    // With Hold the limits play no part: a well-formed number is accepted as it is.
    if (m_beyond == Beyond::Hold)
        return Acceptable;
    const int64_t scale = powerOfTen(m_decimals);
    // "-3.5" with two decimals has whole 3 and fraction 5 of one digit, so 3 * 100 + 5 * 10 = 350,
    // then -350.
    const int64_t magnitude = whole * scale + fraction * powerOfTen(m_decimals - fractionDigits);
    const int64_t value = negative ? -magnitude : magnitude;
    // More digits only take the value further from zero: past a limit on that side it stays past.
    if (value > m_maximum && value >= 0)
        return Invalid;
    if (value < m_minimum && value < 0)
        return Invalid;
    // With two decimals and limits of 500 and 1000, "1" is 100 and Intermediate, since it can grow
    // into "10"; "11" is 1100 and was refused above.
    return value < m_minimum || value > m_maximum ? Intermediate : Acceptable;
}

void CNumberValidator::fixup(QString &input) const
{
    // Qt calls this when editing ends on a text that is not Acceptable. Only a text without digits
    // is replaced, and only if m_noNumberText is set; a number below its minimum is left as typed
    // here.
    if (m_noNumberText && std::none_of(input.begin(), input.end(), numbertext::isDigit))
        input = m_noNumberText();
}

// Removes every `ch` from index `start` on and returns where the first one stood in the old text,
// or -1 with the text unchanged. "-1-2" with '-' and 1 becomes "-12" and returns 2.
int CUtilityValidate::ReplaceStrChar(QString &text, QChar ch, int start)
{
    try {
        start = std::clamp(start, 0, static_cast<int>(text.size()));
        QString part = text.mid(start);
        const qsizetype first = part.indexOf(ch);
        if (part.isEmpty() || first < 0)
            return -1;
        part.remove(ch);
        text = text.left(start) + part;
        return static_cast<int>(first) + start;
    } catch (...) {
        utilityvalidate::report("ReplaceStrChar");
        return -1;
    }
}
