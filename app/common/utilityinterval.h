#pragma once

#include <QValidator>

#include <cstdint>

class QLineEdit;

// Turns an output interval typed as seconds or minutes:seconds into the rate shown beside it, and
// reads such an interval.
class CUtilityInterval
{
public:
    virtual ~CUtilityInterval() = default;

    // Writes 1 / interval as "%0.3f" in the locale form into `rate` (when given); 0.000 when the
    // interval is not positive or `enabled` is false. An empty interval leaves the rate alone.
    static void UpdateFrequency(const QLineEdit *interval, QLineEdit *rate, bool enabled);
    // An interval "[minutes:]seconds[.fraction]" in the "." form, in hundredths of a second; the
    // fraction is a decimal one, so that "7.5" is 7.50 s and "0:05.05" is 5.05 s (digits after
    // the hundredths are not read). Minutes and seconds are whole; a missing part counts 0.
    static int64_t Hundredths(const QString &text);
    // Whether the text holds a digit: one without holds no interval at all.
    static bool HasDigit(const QString &text);
};

// What an interval field takes as it is typed, in the user's number form: "[minutes:]seconds
// [.fraction]" with up to three digits of minutes, two digits of seconds after a colon (five
// without one) and two of the fraction; in tenths the hundredths digit can only be 0. Anything
// else typed is refused and does not show. A text of that form is taken as it stands; the field
// brings it into its own form and limits when the editing ends.
class CIntervalValidator : public QValidator
{
public:
    explicit CIntervalValidator(bool tenths, QObject *parent = nullptr);

    void setTenths(bool tenths) { m_tenths = tenths; }
    bool tenths() const { return m_tenths; }
    State validate(QString &input, int &pos) const override;

private:
    bool m_tenths;
};
