#pragma once

#include "instruments/activecontrol.h"
#include "instruments/controlmodels.h"

// The LED: a round lamp over a back picture.
// Properties: 0: bool (short), lit; 1: int, colour; 16: picture, back.
class CLED : public CActiveControl
{
public:
    explicit CLED(const instruments::LedModel &design = {}, QWidget *parent = nullptr);
    ~CLED() override;

protected:
    bool doPut(int id, const instruments::PropertyValue &value) override;
    instruments::PropertyValue doGet(int id) const override;
    void paintControl(QPainter &painter, const QSize &size) const override;

private:
    instruments::LedModel m_model;
};
