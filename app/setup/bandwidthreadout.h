#pragma once

#include <QColor>

class QLabel;
class QProgressBar;

// The bandwidth read-out of the transmission dialogs: the percent as "%.2f%%" in the user's
// decimal mark and a vertical bar that holds the whole percent (at most 100), green while there
// is room, yellow around the limit, red above it.
class CBandwidthReadout
{
public:
    static constexpr double YellowFrom = 95.0;
    static constexpr double RedAbove = 105.0;

    static QColor BarColour(double percent);
    static int BarPosition(double percent);
    static void Show(QLabel *text, QProgressBar *bar, double percent);
    // The colour a bar was given by Show.
    static QColor ShownColour(const QProgressBar *bar);
    // A vertical bar of range 0..100 as the read-outs use it.
    static void SetUp(QProgressBar *bar);
};
