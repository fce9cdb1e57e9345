#include "app/common/utilityinterval.h"

#include "app/common/numbertext_p.h"
#include "app/common/utilityconvert.h"
#include "platform/debugoutput.h"

#include <QLineEdit>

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
        if (colon >= 0 && colon + 1 < text.size()) {
            // Minutes are a whole number: the part before the colon is read as atoi reads it.
            total = static_cast<double>(numbertext::leadingInteger(text.left(colon))) * 60.0
                + numbertext::leadingDouble(text.mid(colon + 1));
        } else {
            total = numbertext::leadingDouble(text);
        }
        const double frequency = total > 0.0 && enabled ? 1.0 / total : 0.0;
        QString shown = QString::asprintf("%0.3f", frequency);
        CUtilityConvert::US_to_Local_Number(shown);
        if (rate)
            rate->setText(shown);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityInterval::UpdateFrequency\n");
    }
}
