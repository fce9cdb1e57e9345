#pragma once

#include "instruments/activecontrol.h"
#include "instruments/controlmodels.h"

// The push button: raises EventClick when released over itself (a disabled button does not).
// Properties: -518: text, caption.
class CPushButton : public CActiveControl
{
public:
    explicit CPushButton(const instruments::ButtonModel &design = {}, QWidget *parent = nullptr);
    ~CPushButton() override;

protected:
    bool doPut(int id, const instruments::PropertyValue &value) override;
    instruments::PropertyValue doGet(int id) const override;
    void paintControl(QPainter &painter, const QSize &size) const override;
    void changeEvent(QEvent *event) override;

private:
    instruments::ButtonModel m_model;
};
