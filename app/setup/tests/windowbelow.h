#pragma once

#include <QCloseEvent>
#include <QDialog>

// The window below a dialog under test: it counts the closes that reach it, and stays open.
class WindowBelow : public QDialog
{
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->ignore();
    }
};
