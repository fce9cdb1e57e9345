#pragma once

#include <QChar>
#include <QString>
#include <QValidator>

#include <cstdint>
#include <functional>

class CWxInterface;
class QLineEdit;

// Checks what the user types into numeric edit fields, and a few values before they are shown.
// The edit checks clean the field's text in place, hold the value within its limits and give it
// as a scaled integer (the value times 10 to the power of the decimals). Fields show numbers in
// the user's locale form; the checks work on the "." form. A null field is left alone.
class CUtilityValidate
{
public:
    virtual ~CUtilityValidate() = default;

    // False when the text holds any of / \ : * ? < > |.
    static bool IsValidFileName(const QString &text);
    // True strictly between -888888 and 888888: no-data marks and cleared extremes are no value.
    static bool IsValidValue(double value);
    static bool IsValidValue(int value);
    static bool IsValidAPI(const CWxInterface *wx);

    // Keeps digits, at most `decimals` of them after the first point, the first point, and a
    // leading minus unless signFlag is positive. The result is held within minimum..maximum (both
    // scaled), and the field shows the held value when it was held or cleaned.
    int NumEditValue(QLineEdit *edit, int decimals, int minimum, int maximum, int signFlag);
    // The same check without a result, leaving a "+" at the start to be cleaned away.
    void NumEditValue(QLineEdit *edit, int decimals, int minimum, int maximum);

    // Removes every `ch` from position `start` on. Returns the position of the first one removed,
    // or -1 (text unchanged) when there is none.
    static int ReplaceStrChar(QString &text, QChar ch, int start);
};

// What a numeric field takes as it is typed, in the user's number form: digits, one decimal point
// with at most `decimals` digits after it, and a leading minus where the field goes below zero;
// any other key is refused and does not show. Minimum and maximum are scaled as NumEditValue's.
// A value past them is refused too (Beyond::Refuse), or taken for the field's own check to hold
// it at its limit (Beyond::Hold).
class CNumberValidator : public QValidator
{
public:
    enum class Beyond { Refuse, Hold };
    CNumberValidator(
        int decimals, int64_t minimum, int64_t maximum, Beyond beyond, QObject *parent = nullptr);

    // For a field that gives its value back when a text holding no digit (empty, a lone point or
    // minus) ends the editing (Return, the focus leaving): `text` gives the field's text of that
    // value. Without it such a text stays and ends no editing.
    void setNoNumberText(std::function<QString()> text) { m_noNumberText = std::move(text); }

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    int m_decimals;
    int64_t m_minimum;
    int64_t m_maximum;
    Beyond m_beyond;
    std::function<QString()> m_noNumberText;
};
