#pragma once

#include <QObject>

#include <functional>
#include <memory>

class CSetupToolTip;

class QWidget;

// Hands the mouse events of a widget and all its children, present and future, to a function
// before they are delivered, as the dialogs' tool tips need to see them; and the dialogs' tips.
class CTipRelay : public QObject
{
public:
    explicit CTipRelay(QObject *parent = nullptr);

    // A tip over `parent` as the setup dialogs set them up: the delay before it shows, shown for
    // a second, a 10-point font, 400 pixels wide on the standard tip colour. Null when it
    // cannot be made.
    static std::unique_ptr<CSetupToolTip> MakeTip(QWidget *parent, unsigned showDelay);

    void watch(QWidget *widget);
    std::function<void(QWidget *receiver, const QEvent *event)> relay;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
