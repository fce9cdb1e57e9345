/*
 * Turns a bandwidth percent into a text, a bar position and a bar colour. Show applies all three
 * to the widgets it is given, and either widget may be null.
 */
#include "app/setup/bandwidthreadout.h"

#include "app/common/utilityconvert.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

QColor CBandwidthReadout::BarColour(double percent)
{
    if (percent < YellowFrom)
        return QColor(0, 255, 0);
    // Both limits are yellow: 95.0 fails the test above and 105.0 passes this one, while 105.01 is
    // red.
    if (percent <= RedAbove)
        return QColor(255, 255, 0);
    return QColor(255, 0, 0);
}

int CBandwidthReadout::BarPosition(double percent)
{
    // Truncated towards zero; an estimate cannot be negative, and a bar holds 0..100.
    const double whole = std::trunc(percent);
    // Negated so that a NaN gives 0 too and does not reach the cast.
    if (!(whole > 0.0))
        return 0;
    return whole >= 100.0 ? 100 : static_cast<int>(whole);
}

void CBandwidthReadout::Show(QLabel *text, QProgressBar *bar, double percent)
{
    if (text) {
        // Shown as every other number on the dialogs: in the user's decimal mark.
        QString shown = QString::asprintf("%.2f%%", percent);
        CUtilityConvert::US_to_Local_Number(shown);
        text->setText(shown);
    }
    if (bar) {
        bar->setValue(BarPosition(percent));
        // The bar's palette is the sole store of the colour; ShownColour reads it back from there.
        QPalette p = bar->palette();
        p.setColor(QPalette::Highlight, BarColour(percent));
        bar->setPalette(p);
    }
}

QColor CBandwidthReadout::ShownColour(const QProgressBar *bar)
{
    return bar ? bar->palette().color(QPalette::Highlight) : QColor();
}

void CBandwidthReadout::SetUp(QProgressBar *bar)
{
    if (!bar)
        return;
    bar->setOrientation(Qt::Vertical);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
}
