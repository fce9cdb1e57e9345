#pragma once

#include "instruments/activecontrol.h"
#include "instruments/controlmodels.h"

// The knob: a rotary selector with texts fanned out beside it. In position mode it stops only
// at its texts' values (0, 1, 2 ... for a selector); otherwise it moves over its range in steps
// and shows its value. With a back picture the knob stands below the picture's title band. Turning
// it with the mouse raises EventChange for every new value and EventClick on release.
//
// Properties: 0, 40: double, value; 1: int, face colour; 5 / 6: double, lower / upper end of the
// range; 7: picture, back; 10 (read): number of texts; 76: current text; 8: int, colour of the
// current text; 75: short, position mode (0: continuous).
class CKnob : public CActiveControl
{
public:
    explicit CKnob(const instruments::KnobModel &design = {}, QWidget *parent = nullptr);
    ~CKnob() override;

    instruments::KnobModel model() const;
    // The point at the given fraction of the knob's radius in the direction it points for a
    // value, for a control of the given size (pixels). For tests.
    QPointF pointerPoint(const QSize &size, double value, double fraction) const;

protected:
    bool doPut(int id, const instruments::PropertyValue &value) override;
    instruments::PropertyValue doGet(int id) const override;
    void paintControl(QPainter &painter, const QSize &size) const override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct Geometry;
    Geometry geometryFor(const QSize &size) const;
    double angleOf(double value) const;
    void turnTo(const QPointF &pos);

    instruments::KnobModel m_model;
    bool m_turning = false;
};
