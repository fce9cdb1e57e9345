/*
 * Reads intervals written as seconds or minutes:seconds, shows the matching rate and checks such
 * text while it is typed. UpdateFrequency and the validator first turn the user's separators into
 * the "." form, whereas Hundredths expects that form already. UpdateFrequency calculates in
 * floating point for display; Hundredths stays with whole numbers.
 */
#include "app/common/utilityinterval.h"

#include "app/common/decimalpointkey.h"
#include "app/common/numbertext_p.h"
#include "app/common/utilityconvert.h"
#include "platform/debugoutput.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

void CUtilityInterval::UpdateFrequency(const QLineEdit *interval, QLineEdit *rate, bool enabled)
{
    try {
        if (!interval)
            return;
        QString text = interval->text();
        CUtilityConvert::Local_to_US_Number(text);
        if (text.isEmpty())
            return;
        double total = 0.0;
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // A colon with nothing after it does not split the text. "1:30" gives 60 + 30 = 90
        // seconds, shown as 0.011.
        if (colon >= 0 && colon + 1 < text.size()) {
            // Minutes are a whole number: the part before the colon is read as atoi reads it.
            total = static_cast<double>(numbertext::leadingInteger(text.left(colon))) * 60.0
                + numbertext::leadingDouble(text.mid(colon + 1));
        } else {
            total = numbertext::leadingDouble(text);
        }
        const double frequency = total > 0.0 && enabled ? 1.0 / total : 0.0;
        // QString::asprintf writes "." whatever the locale, hence the conversion after it.
        QString shown = QString::asprintf("%0.3f", frequency);
        CUtilityConvert::US_to_Local_Number(shown);
        if (rate)
            rate->setText(shown);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityInterval::UpdateFrequency\n");
    }
}

int64_t CUtilityInterval::Hundredths(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const int64_t minutes = colon >= 1 ? numbertext::leadingInteger(text.left(colon)) : 0;
    const qsizetype secondsAt = colon >= 0 ? colon + 1 : 0;
    // Searched after the colon only, so a point among the minutes is not taken for the fraction.
    // "1:07.5" has its seconds at 2 and its point at 4: 6000 + 700 + 50 = 6750.
    const qsizetype dot = text.indexOf(QLatin1Char('.'), secondsAt);
    int64_t seconds = 0;
    if (secondsAt < text.size())
        seconds = numbertext::leadingInteger(
            dot >= 0 ? text.mid(secondsAt, dot - secondsAt) : text.mid(secondsAt));
    int64_t fraction = 0;
    if (dot >= 0) {
        // Tenths, then hundredths: a decimal fraction, as the person means it.
        int weight = 10;
        // The weight runs 10, 1, 0, which ends the loop after two digits: "7.509" gives 750, cut
        // and not rounded.
        for (qsizetype i = dot + 1; i < text.size() && weight > 0; ++i, weight /= 10) {
            if (!numbertext::isDigit(text.at(i)))
                break;
            fraction += (text.at(i).unicode() - '0') * weight;
        }
    }
    // A long run of digits reads as a huge part; held, so that the sum cannot overflow.
    constexpr int64_t most = int64_t { 1 } << 40;
    return std::clamp(minutes, -most, most) * 6000 + std::clamp(seconds, -most, most) * 100
        + fraction;
}

bool CUtilityInterval::HasDigit(const QString &text)
{
    // Hundredths returns 0 for an empty text as well as for "0"; this tells the two apart.
    return std::any_of(text.begin(), text.end(), numbertext::isDigit);
}

CIntervalValidator::CIntervalValidator(bool tenths, QObject *parent)
    : QValidator(parent)
    , m_tenths(tenths)
{
    CDecimalPointKey::Install(qobject_cast<QLineEdit *>(parent));
}

QValidator::State CIntervalValidator::validate(QString &input, int &) const
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:\d{0,3}:\d{0,2}|\d{0,5})(?:\.(\d{0,2}))?$)"));
    // Checked on a copy, so the field keeps the user's separators. Parts may be empty: "", ":" and
    // "." all match and are accepted, and seconds after a colon may reach 99.
    QString text = input;
    CUtilityConvert::Local_to_US_Number(text);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return Invalid;
    const QString fraction = match.captured(1);
    // In tenths, "7.5" and "7.50" pass and "7.55" does not.
    if (m_tenths && fraction.size() == 2 && fraction.at(1) != QLatin1Char('0'))
        return Invalid;
    return Acceptable;
}
