#pragma once

#include "instruments/activecontrol.h"
#include "instruments/controlmodels.h"

// The strip chart: pens of points over a time axis in day numbers (1.0 is midnight of
// 1 January 2000); the axis shows the span ending at its position. Each pen keeps at most the
// history capacity of points, dropping the oldest. A reference marker can be placed on it.
//
// Properties: 9: picture, back; 11: int, history capacity; 14: int, grid colour; 22: double,
// span in days; 23: short, auto-scroll (a newer point moves the axis on); 24: double, day number
// at the right edge; 25: int, trace colour; 28: int, text colour; 30: current pen; 31: int, fill
// colour where no back picture is set; 32 / 33: double, lower / upper value written on the value
// axis; 34: int, frame colour; 64 / 65: double, value at the top / bottom of the plot;
// reference marker: 76: int, shown; 39: int, colour; 75: int, line width; 118: int, style (1 level
// line and dot, else dot only); 40: short, level written beside it; 78: double, dot radius of the
// plot height.
// Methods: 125 (pen, x, y) adds a point; 130 (pen) clears the pen's points; 131 (pen) sets the
// value axis texts to the pen's range; 132 clears the reference marker; 139 (x, y) places it.
// A grid, trace or marker colour that would not stand out from what the plot shows behind it
// gives way to black or white. The marker stands whole inside the plot; the times stand under
// their grid lines as many as fit apart, centred as a row within the frame.
class CStrip : public CActiveControl
{
public:
    static constexpr int MethodAddPoint = 125;
    static constexpr int MethodClearPen = 130;
    static constexpr int MethodResetAxis = 131;
    static constexpr int MethodClearMarker = 132;
    static constexpr int MethodPlaceMarker = 139;
    static constexpr int MaximumCapacity = 1000000;

    explicit CStrip(const instruments::StripModel &design = {}, QWidget *parent = nullptr);
    ~CStrip() override;

    instruments::StripModel model() const;
    std::size_t pointCount(int pen) const;
    // The time-axis text of a day number: hours and minutes of its fraction of a day.
    static QString timeOfDay(double dayNumber);
    // The plot area for a control of the given size, in pixels. For tests.
    QRectF plotArea(const QSize &size) const;
    struct TimeLabel
    {
        QString text;
        QRectF box; // where the text stands, in pixels
    };
    // The time-axis texts drawn on a control of the given size, left to right.
    std::vector<TimeLabel> timeLabels(const QSize &size) const;

protected:
    bool doPut(int id, const instruments::PropertyValue &value) override;
    instruments::PropertyValue doGet(int id) const override;
    void doMethod(int id, const std::vector<instruments::PropertyValue> &args) override;
    void paintControl(QPainter &painter, const QSize &size) const override;

private:
    void addPoint(int pen, double x, double y);

    instruments::StripModel m_model;
};
