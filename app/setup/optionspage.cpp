/*
 * Gives the option pages a common row of buttons, one message line and one way to receive the
 * sensor's replies. A page calls recordOwnWindow to create the target that replies are posted to;
 * the target hands WM_INFO_MSG to the subclass's OnInfoMsg, which can run while waitForReply pumps
 * messages. The Save and Cancel buttons and exitCheck go through the subclass's OnOK and OnCancel,
 * so a page writes its saving and discarding once.
 */
#include "app/setup/optionspage.h"

#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/notsentmessage_p.h"
#include "app/setup/optionsdialogunits_p.h"

#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QLabel>
#include <QPushButton>

#include <string>

using namespace optionsdlu;

COptionsPage::COptionsPage(const char *className, QWidget *parent)
    : QWidget(parent)
    , m_font(QStringLiteral("MS Sans Serif"), 12)
    , m_className(className)
{
    resize(dx(430), dy(280));
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setGeometry(drect(120, 255, 50, 14));
    m_save->setDefault(true);
    // Save starts disabled and nothing in this class enables it; a page does so through m_save or
    // saveButton().
    m_save->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(drect(190, 255, 50, 14));
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_help->setGeometry(drect(260, 255, 50, 14));
    m_default = new QPushButton(QStringLiteral("Default"), this);
    m_default->setGeometry(drect(330, 255, 50, 14));
    m_default->hide();
    m_message = new QLabel(QStringLiteral("TBD"), this);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    // Ends at 225 + 24 = 249 dialog units, 6 above the buttons at 255, so text that is too long is
    // cut off instead of covering them.
    m_message->setGeometry(drect(15, 225, 400, 24));
    m_message->hide();
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

COptionsPage::~COptionsPage() = default;

platform::MessageHandle COptionsPage::Handle() const
{
    return m_ownWindow ? m_ownWindow->handle() : platform::MessageHandle {};
}

void COptionsPage::recordOwnWindow()
{
    // Each call makes a new target and drops the old one, so a handle read earlier is stale and
    // Handle() has to be read again.
    m_ownWindow = std::make_unique<platform::MessageTarget>(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            if (message == WM_INFO_MSG)
                return OnInfoMsg(wParam, lParam);
            return 0;
        });
}

CWxInterface *COptionsPage::stationInterface() const
{
    return m_data ? m_data->GetInterface() : nullptr;
}

bool COptionsPage::isSimulating() const
{
    return !m_data || m_data->IsSimulating();
}

void COptionsPage::waitForReply(const bool &received)
{
    // The flag is captured by reference because a handler sets it during the pump; a copy would
    // stay false for the full 2000 ms. Nothing is returned, so the caller tests its own flag to
    // tell a reply from a timeout.
    platform::pumpUntil([&received] { return received; }, 2000);
}

void COptionsPage::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->show();
}

void COptionsPage::hideMessage()
{
    m_message->hide();
}

platform::MessageAnswer COptionsPage::askToSave(const QString &text, const QString &caption)
{
    return platform::messageBox(text.toStdString(), caption.toStdString(),
        platform::MessageButtons::YesNoCancel, platform::MessageIcon::None, this);
}

bool COptionsPage::exitCheck(bool ask, bool changed, const QString &text, const QString &caption)
{
    if (ask && changed) {
        // The page's text runs straight into the choices, so a line break between them has to come
        // from the page.
        switch (askToSave(text
                + QStringLiteral("Select YES to save current values\nSelect NO to discard current "
                                 "values\nSelect CANCEL to view settings\n"),
            caption)) {
        case platform::MessageAnswer::Yes:
            return OnOK();
        case platform::MessageAnswer::No:
            OnCancel();
            return true;
        // Cancel, or an answer that is neither Yes nor No, runs neither OnOK nor OnCancel, so the
        // edits stay as they are.
        default:
            return false;
        }
    }
    OnCancel();
    return true;
}

void COptionsPage::showSimulatorMessage(const QString &what)
{
    platform::messageBox(
        ("Currently running in simulator mode\n\n  " + what + " will NOT be saved").toStdString(),
        "Simulating", platform::MessageButtons::Ok, platform::MessageIcon::None, this);
}

void COptionsPage::showNotSentMessage(const QString &what)
{
    setupdialogs::showNotSentMessage(m_className, what.toStdString(), this);
}

void COptionsPage::showHelp(const QString &title, const QString &text)
{
    m_helpBox.m_Title = title;
    m_helpBox.m_HelpText = text;
    m_helpBox.DoModal();
}

void COptionsPage::applyFont(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        if (w)
            w->setFont(m_font);
}

// Whatever the body throws stops here: its remaining steps are skipped and the caller is not told.
// A result therefore has to be set inside the body, in a variable that starts out with the failure
// value.
void COptionsPage::guarded(const char *operation, const std::function<void()> &body) const
{
    try {
        body();
    } catch (...) {
        platform::debugOutput(
            std::string("EXCEPTION THROWN: ") + m_className + "::" + operation + "\n");
    }
}
