/*
 * Hands the scrolls a tab receives to the owner it was given, and refreshes the bandwidth readout
 * from the derived tab's own figure.
 */
#include "app/setup/setupdevicetab.h"

#include "app/setup/bandwidthreadout.h"
#include "platform/debugoutput.h"

CSetupDeviceTab::CSetupDeviceTab(QWidget *parent, const char *className)
    : QWidget(parent)
    , m_className(className)
{
}

bool CSetupDeviceTab::ScrollMouse(int flags, int delta, QPoint point)
{
    // Without an owner the scroll counts as not handled.
    return m_ownerScroll && m_ownerScroll->ScrollMouse(flags, delta, point);
}

void CSetupDeviceTab::ScrollVBar(int code, int position, QWidget *source)
{
    if (m_ownerScroll)
        m_ownerScroll->ScrollVBar(code, position, source);
}

void CSetupDeviceTab::ScrollVDrag(int flags, int distance, QWidget *source)
{
    if (m_ownerScroll)
        m_ownerScroll->ScrollVDrag(flags, distance, source);
}

void CSetupDeviceTab::UpdateBandwidth()
{
    // Whatever BandwidthUsed or the readout throws ends here as a debug line.
    try {
        CBandwidthReadout::Show(m_percent, m_bar, BandwidthUsed());
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: %s::UpdateBandwidth\n", m_className);
    }
}
