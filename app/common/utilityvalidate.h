#pragma once

#include <QChar>
#include <QString>
#include <QValidator>

#include <cstdint>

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
    // Cuts the value down to a multiple of 1/step; step 0 empties the field.
    void IntEditValue(QLineEdit *edit, int decimals, int step);

    // Removes every `ch` from position `start` on. Returns the position of the first one removed,
    // or -1 (text unchanged) when there is none.
    static int ReplaceStrChar(QString &text, QChar ch, int start);
};

// What a numeric field takes as it is typed, in the user's number form: digits, one decimal point
// with at most `decimals` digits after it, and a leading minus where the field goes below zero;
// any other key is refused and does not show. Minimum and maximum are scaled as NumEditValue's.
// A value past them is refused too (Beyond::Refuse), or taken for the field's own check to hold
// it at its limit (Beyond::Hold). A field whose own check shows every decimal after each key
// (Shown::AllDecimals) is typed over: a point typed just before its point steps over it, a point
// typed first is "0.", and a digit typed within its full decimals pushes the last one out, so
// that "1.5" typed over "1.00" is 1.50 and ".5" is 0.50.
class CNumberValidator : public QValidator
{
public:
    enum class Beyond { Refuse, Hold };
    enum class Shown { AsTyped, AllDecimals };
    CNumberValidator(
        int decimals, int64_t minimum, int64_t maximum, Beyond beyond, QObject *parent = nullptr);
    CNumberValidator(int decimals, int64_t minimum, int64_t maximum, Beyond beyond, Shown shown,
        QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

private:
    void typeOver(QString &input, int &pos) const;

    int m_decimals;
    int64_t m_minimum;
    int64_t m_maximum;
    Beyond m_beyond;
    Shown m_shown;
};
