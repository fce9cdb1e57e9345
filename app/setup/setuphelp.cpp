/*
 * Runs a modal box that shows one text in a scrolling pane and closes with OK. A caller sets
 * m_HelpText and m_Title and then calls DoModal; the show event builds the pane through
 * OnInitDialog, and done tears it down through CanExit. Both sides share m_pane and m_initialised,
 * so one box object can be opened again and then shows the strings it holds by that time.
 */
#include "app/setup/setuphelp.h"

#include "app/setup/setuphelptext.h"
#include "platform/debugoutput.h"

#include <QPushButton>
#include <QWheelEvent>

CSetupHelp::CSetupHelp(QWidget *parent)
    : CHeldDialog(parent)
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
    , m_placeholder(0, 6, Width, 308)
{
    setFixedSize(Width, Height);
    setWindowTitle(QStringLiteral("Help"));
    m_ok->setDefault(true);
    m_ok->setGeometry(Width / 2 - 40, Height - 42, 80, 30);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

CSetupHelp::~CSetupHelp()
{
    CanExit();
}

int CSetupHelp::DoModal()
{
    return exec();
}

void CSetupHelp::showEvent(QShowEvent *event)
{
    // A show event also comes when a minimised window is restored; the flag keeps the pane and its
    // scroll position in that case.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSetupHelp::OnInitDialog()
{
    try {
        m_initialised = true;
        if (m_HelpText.isEmpty())
            m_HelpText = QStringLiteral("No Help Available");
        if (m_Title.isEmpty())
            m_Title = QStringLiteral("Help");
        setWindowTitle(m_Title);
        m_font = QFont(QStringLiteral("MS Sans Serif"));
        m_font.setPointSize(12);
        // OnInitDialog is public and can run twice without a close between, so a pane left by an
        // earlier call goes first. On a first call m_pane is null and the delete does nothing.
        delete m_pane;
        m_pane = new CSetupHelpText(this);
        m_pane->setGeometry(m_placeholder);
        m_pane->SetTextFont(m_font);
        m_pane->SetBackColor(Qt::white);
        m_pane->SetText(m_HelpText);
        m_pane->setGeometry(m_placeholder);
        m_pane->show();
        m_ok->setFocus();
    } catch (...) {
        platform::debugOutput("Exception Thrown: CSetupHelp::OnInitDialog\n");
    }
}

void CSetupHelp::wheelEvent(QWheelEvent *event)
{
    QWidget *focus = focusWidget();
    if (m_pane && (!focus || focus == m_ok || focus == this)) {
        m_pane->setFocus();
        m_pane->wheelStep(event->angleDelta().y());
        event->accept();
        return;
    }
    m_ok->setFocus();
    QDialog::wheelEvent(event);
}

void CSetupHelp::done(int result)
{
    // The pane goes with the close; not under code that still runs.
    if (HoldClose([this, result] { done(result); }))
        return;
    CanExit();
    CHeldDialog::done(result);
}

void CSetupHelp::CanExit()
{
    try {
        delete m_pane;
        m_pane = nullptr;
        m_initialised = false;
    } catch (...) {
        platform::debugOutput("Exception Thrown: CSetupHelp::CanExit\n");
    }
}
