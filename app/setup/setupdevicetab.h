#pragma once

#include "app/setup/fndlgcallbacks.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// What a device tab of the sentence and PGN dialogs shares: the scrolls of its list go up to the
// dialog, and the share of the line's capacity its rows take shows in a readout beside them.
class CSetupDeviceTab : public QWidget, public CFnDlgCallbacks
{
public:
    bool ScrollMouse(int flags, int delta, QPoint point) override;
    void ScrollVBar(int code, int position, QWidget *source) override;
    void ScrollVDrag(int flags, int distance, QWidget *source) override;

    // Scrolls that come down from the dialog to the tab's list.
    virtual bool MouseScroll(int flags, int delta, QPoint point) = 0;
    virtual void BarScrollV(int code, int position, QWidget *source) = 0;
    virtual void DragScrollV(int flags, int distance, QWidget *source) = 0;

    QLabel *percentText() const { return m_percent; }
    QProgressBar *bar() const { return m_bar; }

protected:
    // `className` names the tab in the debug output.
    CSetupDeviceTab(QWidget *parent, const char *className);

    // Percent of the line's capacity that the tab's rows take.
    virtual double BandwidthUsed() const = 0;
    void UpdateBandwidth();

    CFnDlgCallbacks *m_ownerScroll = nullptr;
    QLabel *m_percent = nullptr;
    QProgressBar *m_bar = nullptr;

private:
    const char *m_className;
};
