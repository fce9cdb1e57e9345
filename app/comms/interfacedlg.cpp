#include "app/comms/interfacedlg.h"

#include "app/mainwindow/windowmessages.h"

#include <QCheckBox>

CInterfaceDlg::CInterfaceDlg(QWidget *parent)
    : QWidget(parent)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
    setVisible(false);
    m_legacyFilter = new QCheckBox(QStringLiteral("Legacy/Hardware Filter Mode"), this);
    m_legacyFilter->setObjectName(QStringLiteral("control%1").arg(kLegacyFilterId));
    QObject::connect(m_legacyFilter, &QCheckBox::toggled, m_legacyFilter,
        [this](bool checked) { m_legacyChecked = checked; });
}

CInterfaceDlg::~CInterfaceDlg() = default;

void CInterfaceDlg::SetSoftwareMode(bool programFilters)
{
    m_legacyChecked = !programFilters;
    if (m_legacyFilter)
        m_legacyFilter->setChecked(m_legacyChecked);
}

bool CInterfaceDlg::GetSoftwareMode() const
{
    return !m_legacyChecked;
}

void CInterfaceDlg::InitializeIFSettings(CWxInterface *wxInterface, bool)
{
    m_interface = wxInterface;
}

intptr_t CInterfaceDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_PASSTHRU_MSG && wParam == PtNotice) {
        m_lastPassthru = lParam;
        ++m_passthruNotices;
    }
    return 0;
}
