#include "app/common/utilitystatus.h"

#include "app/common/statusdlg.h"
#include "app/common/utility.h"
#include "platform/debugoutput.h"
#include "platform/waitcancel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>

#include <algorithm>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace utilitystatus {

void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CUtilityStatus::%s\n", name);
}

} // namespace utilitystatus

// The size that the text's lines need in the control's font, edges included.
QSize needed(const QLabel *control, const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    const QFontMetrics metrics(control->font());
    int width = 0;
    int height = 0;
    for (const QString &line : text->split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.horizontalAdvance(line));
        height += metrics.height();
    }
    return { width + 2 * CStatusDlg::EdgeSize, height + 2 * CStatusDlg::EdgeSize };
}

} // namespace

CUtilityStatus::~CUtilityStatus()
{
    DestroyBox();
}

void CUtilityStatus::CreateBox(QWidget *parent)
{
    try {
        // A search the user gave up runs out at once: no box comes back for what is left of it.
        if (m_box || platform::waitsCancelled())
            return;
        m_box = new CStatusDlg(parent);
        m_box->OnInitDialog();
        m_box->show();
    } catch (...) {
        utilitystatus::report("CreateBox");
    }
}

void CUtilityStatus::SetText(
    const std::optional<QString> &title, const std::optional<QString> &detail)
{
    try {
        if (!m_box)
            return;
        if (title) {
            m_box->titleControl()->setText(*title);
            SizeBox(title, detail);
            m_box->titleControl()->repaint();
        } else {
            m_box->titleControl()->setText(QString::fromLatin1(CStatusDlg::DefaultTitle));
        }
        if (detail) {
            m_box->detailControl()->setText(*detail);
            SizeBox(title, detail);
            m_box->detailControl()->repaint();
        }
        CUtility::PumpMessage(0);
    } catch (...) {
        utilitystatus::report("SetText");
    }
}

void CUtilityStatus::SizeBox(
    const std::optional<QString> &title, const std::optional<QString> &detail)
{
    try {
        if (!m_box)
            return;
        QLabel *titleControl = m_box->titleControl();
        QLabel *detailControl = m_box->detailControl();
        const QSize titleNeeds = needed(titleControl, title);
        const QSize detailNeeds = needed(detailControl, detail);
        const QRect titleRect = titleControl->geometry();
        const QRect detailRect = detailControl->geometry();
        const QRect frame = m_box->frameGeometry();

        const int extraWidth = std::max(0, titleNeeds.width() - titleRect.width())
            + std::max(0, detailNeeds.width() - detailRect.width());
        const int extraHeight = std::max(0, titleNeeds.height() - titleRect.height())
            + std::max(0, detailNeeds.height() - detailRect.height());

        // Texts that fit move nothing; only the box is centred again. (Growing by the rounding
        // pixels alone would walk the lines apart on every call.)
        if (extraWidth > 0 || extraHeight > 0) {
            m_box->move(frame.x() - extraWidth / 2 - 1, frame.y() - extraHeight / 2 - 1);
            m_box->resize(m_box->width() + extraWidth, m_box->height() + extraHeight);
            detailControl->setGeometry(std::max(0, detailRect.x() - extraWidth / 2 - 1),
                detailRect.y(), detailRect.width() + extraWidth, detailRect.height() + extraHeight);
            titleControl->move(titleRect.x() + extraWidth / 2 + 1, titleRect.y());
        }

        // Centred over the parent, or over the screen without one.
        QRect over;
        if (const QWidget *parent = m_box->parentWidget())
            over = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        else if (const QScreen *screen = m_box->screen())
            over = screen->geometry();
        if (over.isValid()) {
            const QRect grown = m_box->frameGeometry();
            m_box->move(over.x() + (over.width() - grown.width()) / 2,
                over.y() + (over.height() - grown.height()) / 2);
        }
    } catch (...) {
        utilitystatus::report("SizeBox");
    }
}

void CUtilityStatus::DestroyBox()
{
    try {
        if (!m_box)
            return;
        CStatusDlg *box = m_box;
        m_box = nullptr;
        delete box;
    } catch (...) {
        utilitystatus::report("DestroyBox");
    }
}
