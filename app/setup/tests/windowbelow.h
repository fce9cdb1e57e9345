#pragma once

#include <QCloseEvent>
#include <QDialog>

// The window below a dialog under test: it counts the closes that reach it (its close, or Escape,
// which rejects a dialog), and stays open.
class WindowBelow : public QDialog
{
public:
    int closes = 0;

    void reject() override { ++closes; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->ignore();
    }
};
