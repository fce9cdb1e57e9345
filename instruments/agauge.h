#pragma once

#include "instruments/activecontrol.h"
#include "instruments/controlmodels.h"

#include <QPolygonF>

#include <variant>

// The angular gauge: scales, tick sets, captions, coloured bands, needles and hub caps over a
// back and a frame picture. A needle marked draggable can be moved by the user: dragged with
// the mouse it follows silently, and the release raises EventChange (when the value moved) and
// then EventClick, so one move is one change; turned with the wheel it raises EventTurn for
// every step (no click follows). Values written by the program raise no events.
//
// Properties (id: kind, meaning); "current" ids select the element that the element ids of
// their family address:
//   0, 77: double, value of the current needle      10: picture, back     14: picture, frame
//   11 / 13 / 15 / 18: double, frame right / left / top / bottom (dial radii)
//   20: current scale; 22 / 23 maximum / minimum; 24 / 25 centre x / y; 26 / 27 start / stop angle
//   43 (read): tick sets; 44: current tick set; 30 colour; 31 rotation; 32 label font (short);
//       33 inner radius; 34 labels shown (bool); 35 label radius; 37 outer radius;
//       39 / 40 start / stop value; 42 line width; 88 step
//   45 (read): captions; 46: current caption; 47 colour; 48 font (short); 49 / 50 x / y;
//       -518 text
//   51 (read): bands; 52: current band; 53 colour; 55 / 56 inner / outer radius;
//       58 / 59 start / stop value
//   60 (read): hub caps; 61: current hub cap; 62 colour
//   65 (read): needles; 66: current needle; 67 colour; 68 shown (bool); 69 outline colour;
//       73 length (0 hides); 78 width
// Method 100 redraws.
class CAGauge : public CActiveControl
{
public:
    static constexpr int MethodRedraw = 100;

    explicit CAGauge(const instruments::GaugeModel &design = {}, QWidget *parent = nullptr);
    ~CAGauge() override;

    instruments::GaugeModel model() const;

    // Where a value of a scale stands on screen for a control of the given size, in pixels:
    // the point at the given radius (dial radii) from the scale's centre. For tests and hit tests.
    QPointF pointOnScale(const QSize &size, int scale, double value, double radius) const;

protected:
    bool doPut(int id, const instruments::PropertyValue &value) override;
    instruments::PropertyValue doGet(int id) const override;
    void doMethod(int id, const std::vector<instruments::PropertyValue> &args) override;
    void paintControl(QPainter &painter, const QSize &size) const override;
    QRect changedArea() const override;
    bool coversOpaquely() const override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Geometry;
    Geometry geometryFor(const QSize &size) const;
    void paintBase(QPainter &painter, const Geometry &g) const;
    // Tick sets [first, last) over the face, in their order.
    void paintTicks(QPainter &painter, const Geometry &g, int first, int last) const;
    bool tickSetInsideFace(const Geometry &g, const instruments::GaugeTickSet &t) const;
    static double rimWidth(const Geometry &g);
    void paintRim(QPainter &painter, const Geometry &g) const;
    void paintDynamic(QPainter &painter, const Geometry &g) const;
    // Where a needle, caption, band, hub cap or tick set draws, in the control's pixels (with
    // room for antialiasing and glyphs that stand out); empty when it draws nothing.
    QPolygonF needleShape(const Geometry &g, const instruments::GaugeNeedle &n) const;
    QRectF needleArea(const Geometry &g, const instruments::GaugeNeedle &n) const;
    QRectF captionArea(const Geometry &g, const instruments::GaugeCaption &c) const;
    QRectF bandArea(const Geometry &g, const instruments::GaugeBand &b) const;
    QRectF hubArea(const Geometry &g, const instruments::GaugeHub &h) const;
    QRectF tickSetArea(const Geometry &g, const instruments::GaugeTickSet &t) const;
    // A copy of the needle, caption, band, hub cap or tick set that a write with this id
    // addresses; none when no such element is current.
    using Element
        = std::variant<std::monostate, instruments::GaugeNeedle, instruments::GaugeCaption,
            instruments::GaugeBand, instruments::GaugeHub, instruments::GaugeTickSet>;
    Element currentElement(int id) const;
    QRectF elementArea(const Geometry &g, const Element &element) const;
    int needleAt(const QPointF &pos) const;
    int firstMovableNeedle() const;
    double valueAt(int needle, const QPointF &pos) const;

    instruments::GaugeModel m_model;
    // Cached drawing: the frame and face, and over them the ticks and rim (the static layer).
    mutable QImage m_baseLayer;
    mutable bool m_baseDirty = true;
    // Every pixel of the base layer opaque (a frame picture without transparency fills it).
    mutable bool m_baseOpaque = false;
    mutable QImage m_staticLayer;
    mutable bool m_staticDirty = true;
    // The rim alone, and where it stands in the control; drawn over the ticks.
    mutable QImage m_rimLayer;
    mutable QRect m_rimArea;
    // The face with the tick sets before the first one that changes (the centre gauge's wind
    // markers move with every value; the card under them stays), and how many sets it holds.
    mutable QImage m_settledLayer;
    mutable int m_settledTickSets = -1;
    mutable int m_firstChangedTickSet = 0;
    // What the last write that changed something changed; empty for the whole control.
    QRect m_changedArea;
    int m_dragNeedle = -1;
    double m_dragStartValue = 0.0;
    bool m_pressed = false;
    bool m_swallowRelease = false;
};
