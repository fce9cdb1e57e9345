/*
 * Gives an offset page its message intake and its closing question. Messages reach onMessage
 * through the page's own target and go on to the derived class's handlers, but just while
 * m_ownWindow holds a handle, which is from Listen until CanExit. Restore turns the person's
 * answer into a call of the derived class's OnOK or OnCancel and tells the dialog whether it may
 * close.
 */
#include "app/setup/setupoffsetpage.h"

#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/notsentmessage_p.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <string>

CSetupOffsetPage::CSetupOffsetPage(QWidget *parent, const char *subject, const char *className)
    : QWidget(parent)
    , m_subject(subject)
    , m_className(className)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
}

CSetupOffsetPage::~CSetupOffsetPage() = default;

bool CSetupOffsetPage::HasInterface() const
{
    return m_data && m_data->GetInterface();
}

void CSetupOffsetPage::showNotSentMessage(const char *what)
{
    setupdialogs::showNotSentMessage(m_className, what, this);
}

void CSetupOffsetPage::CanExit()
{
    m_ownWindow = {};
}

intptr_t CSetupOffsetPage::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_ownWindow)
        return 0;
    if (message == WM_OFFSET_MSG)
        return OnOffsetMsg(wParam, lParam);
    if (message == WM_MEASUREDDATA_MSG)
        return OnMeasuredDataMsg(wParam, lParam);
    return 0;
}

bool CSetupOffsetPage::Restore(bool ask)
{
    try {
        // Without ask, or with nothing edited, control falls through to OnCancel below and no
        // question is shown.
        if (ask && CompareOffsets()) {
            const std::string subject = m_subject;
            const auto answer = platform::messageBox(subject
                    + " offset has been modified.\n\nWould you like to save?\n\nSelect YES to "
                      "save current values\nSelect NO to discard current values\nSelect CANCEL "
                      "to view settings\n",
                subject + " Offset modified", platform::MessageButtons::YesNoCancel,
                platform::MessageIcon::None, this);
            if (answer == platform::MessageAnswer::Yes)
                return OnOK();
            if (answer == platform::MessageAnswer::No) {
                OnCancel();
                return true;
            }
            return false;
        }
        OnCancel();
    } catch (...) {
        // An exception that gets this far is logged and the result is still true, so it does not
        // hold the dialog open.
        platform::debugOutputF("EXCEPTION THROWN: %s::Restore\n", m_className);
    }
    return true;
}
