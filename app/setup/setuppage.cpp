/*
 * Carries a setup page through one opening of the sheet and finds its controls by number. Create
 * builds the page and then marks it as existing; Destroy undoes that in reverse. Messages reach
 * OnMessage through m_target, and control access relies on the object names set by Named.
 */
#include "app/setup/setuppage.h"

#include "app/setup/replycopies.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

CSetupPage::CSetupPage(QWidget *parent)
    : QWidget(parent)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        const intptr_t result = OnMessage(message, wParam, lParam);
        // A relayed reply is this page's own copy; it is not read after its handler.
        if (m_copies && lParam)
            m_copies->Release(lParam);
        return result;
    })
{
    setVisible(false);
}

CSetupPage::~CSetupPage() = default;

bool CSetupPage::Create()
{
    // Published only after OnInitDialog returns, so no reply is relayed to a half-built page; a
    // false result still publishes it.
    const bool created = OnInitDialog();
    m_published = true;
    return created;
}

void CSetupPage::Destroy()
{
    // Makes a second Destroy harmless: OnDestroy runs once per Create.
    if (!m_published)
        return;
    hide();
    m_published = false;
    // Replies still queued belong to this opening; the sheet frees their copies as it closes.
    m_target.dropQueued();
    OnDestroy();
}

QWidget *CSetupPage::Control(int id) const
{
    return findChild<QWidget *>(QStringLiteral("control%1").arg(id));
}

void CSetupPage::SetText(int id, const QString &text)
{
    QWidget *w = Control(id);
    // An absent control or another widget type is left alone without an error.
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
}

QString CSetupPage::Text(int id) const
{
    QWidget *w = Control(id);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    // Combo boxes can be read here, but SetText does not write them.
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return {};
}

void CSetupPage::Enable(int id, bool on)
{
    if (QWidget *w = Control(id))
        w->setEnabled(on);
}

void CSetupPage::Show(int id, bool on)
{
    if (QWidget *w = Control(id))
        w->setVisible(on);
}

void CSetupPage::PostToSheet(uint32_t message, uintptr_t wParam, intptr_t lParam) const
{
    if (m_sheet)
        m_sheet.post(message, wParam, lParam);
}
