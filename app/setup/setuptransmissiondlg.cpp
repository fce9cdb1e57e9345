/*
 * Handles closing and scrolling for dialogs whose pages a derived class supplies through
 * pageSlots, pageAt and deletePages. Cancel and Save both run CanExit before QDialog::done, and
 * Save gets there only when the send succeeded. Scroll calls go through forScrolledPages, where
 * m_scope decides which pages receive them.
 */
#include "app/setup/setuptransmissiondlg.h"

#include "app/common/entabctrl.h"
#include "app/common/setuptooltip.h"
#include "app/setup/setupdevicetab.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"

#include <QPushButton>
#include <QWheelEvent>

CSetupTransmissionDlg::CSetupTransmissionDlg(
    QWidget *parent, ScrollScope scope, const char *className)
    : CHeldDialog(parent)
    , m_relay(new CTipRelay(this))
    , m_scope(scope)
    , m_className(className)
{
}

CSetupTransmissionDlg::~CSetupTransmissionDlg() = default;

void CSetupTransmissionDlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    CanExit();
    QDialog::done(QDialog::Rejected);
}

void CSetupTransmissionDlg::reject()
{
    OnCancel();
}

// Takes the dialog apart and returns true even after an exception. The relay object itself stays,
// being a child of the dialog; only its pointer is cleared, before the tip is destroyed.
bool CSetupTransmissionDlg::CanExit()
{
    try {
        deletePages();
        if (m_relay)
            m_relay->relay = nullptr;
        m_tip.reset();
        m_initialised = false;
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: %s::CanExit\n", m_className);
    }
    return true;
}

void CSetupTransmissionDlg::closeSaved()
{
    if (saveToSensor) {
        // Starts as false, so a send that throws counts as not sent and the dialog stays open.
        bool sent = false;
        try {
            sent = saveToSensor();
        } catch (...) {
            platform::debugOutputF("EXCEPTION THROWN: %s::saveToSensor\n", m_className);
        }
        if (!sent)
            return;
    }
    CanExit();
    QDialog::done(QDialog::Accepted);
}

// Slots without a page are skipped, and nothing happens until m_tabs is set. The step receives the
// slot number, not the tab number.
template <typename Step> void CSetupTransmissionDlg::forScrolledPages(Step step) const
{
    if (!m_tabs)
        return;
    for (int slot = 0; slot < pageSlots(); ++slot) {
        const PageSlot s = pageAt(slot);
        if (s.page && (m_scope == ScrollScope::EveryTab || m_tabs->IsCurrentTab(s.tab)))
            step(slot, s.page);
    }
}

bool CSetupTransmissionDlg::ScrollMouse(int flags, int delta, QPoint point)
{
    bool scrolled = false;
    try {
        if (m_scope == ScrollScope::EveryTab) {
            // Each page gets the scroll even after one has moved; the result is true if at least
            // one did.
            forScrolledPages([&](int, CSetupDeviceTab *page) {
                if (page->MouseScroll(flags, delta, point))
                    scrolled = true;
            });
            return scrolled;
        }
        // The tab shown is the only one to move.
        bool done = false;
        forScrolledPages([&](int slot, CSetupDeviceTab *page) {
            if (done)
                return;
            // Several slots may name the same tab, so only the first match is scrolled.
            done = true;
            platform::debugOutputF("%s::ScrollMouse: Scrolling %d\n", m_className, slot);
            scrolled = page->MouseScroll(flags, delta, point);
        });
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: %s::ScrollMouse\n", m_className);
    }
    return scrolled;
}

void CSetupTransmissionDlg::ScrollVBar(int code, int position, QWidget *source)
{
    forScrolledPages([&](int, CSetupDeviceTab *page) { page->BarScrollV(code, position, source); });
}

void CSetupTransmissionDlg::ScrollVDrag(int flags, int distance, QWidget *source)
{
    forScrolledPages(
        [&](int, CSetupDeviceTab *page) { page->DragScrollV(flags, distance, source); });
}

void CSetupTransmissionDlg::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has a vertical delta of 0 and goes to QDialog. Otherwise
    // the event is accepted whether or not a list moved.
    if (delta != 0 && m_tabs) {
        ScrollMouse(0, delta, event->globalPosition().toPoint());
        if (m_cancel)
            m_cancel->setFocus();
        event->accept();
        return;
    }
    QDialog::wheelEvent(event);
}
