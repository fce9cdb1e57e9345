#pragma once

#include "app/common/helddialog.h"
#include "app/setup/fndlgcallbacks.h"

#include <functional>
#include <memory>

class CEnTabCtrl;
class CSetupDeviceTab;
class CSetupToolTip;
class CTipRelay;
class QPushButton;

// What the sentence and PGN dialogs share: closing (the device tabs and the tips go, Cancel and
// Escape close without a result) and the scrolls that come up from a tab's list and go down to
// the tabs' lists again.
class CSetupTransmissionDlg : public CHeldDialog, public CFnDlgCallbacks
{
public:
    // Save: the dialog's own way to close with a result.
    virtual void OnOK() = 0;
    // What Save sends to the sensor before the dialog closes: false when it did not go out (the
    // person has been told), and the dialog then stays open with the edits.
    std::function<bool()> saveToSensor;
    void OnCancel();
    void reject() override;

    bool ScrollMouse(int flags, int delta, QPoint point) override;
    void ScrollVBar(int code, int position, QWidget *source) override;
    void ScrollVDrag(int flags, int distance, QWidget *source) override;

    CEnTabCtrl *tabs() const { return m_tabs; }
    CSetupToolTip *toolTip() const { return m_tip.get(); }

protected:
    // Which tabs a scroll moves: every tab, so that their lists keep in step, or the one shown.
    enum class ScrollScope { EveryTab, CurrentTab };
    struct PageSlot
    {
        int tab = -1;
        CSetupDeviceTab *page = nullptr;
    };

    // `className` names the dialog in the debug output.
    CSetupTransmissionDlg(QWidget *parent, ScrollScope scope, const char *className);
    ~CSetupTransmissionDlg() override;

    virtual int pageSlots() const = 0;
    virtual PageSlot pageAt(int slot) const = 0;
    virtual void deletePages() = 0;
    bool CanExit();
    // Sends the edits (saveToSensor) and closes with a result once they went out.
    void closeSaved();
    void wheelEvent(QWheelEvent *event) override;

    bool m_initialised = false;
    CEnTabCtrl *m_tabs = nullptr;
    QPushButton *m_cancel = nullptr;
    std::unique_ptr<CSetupToolTip> m_tip;
    CTipRelay *m_relay = nullptr;

private:
    // The slots whose page a scroll moves.
    template <typename Step> void forScrolledPages(Step step) const;

    ScrollScope m_scope;
    const char *m_className;
};
