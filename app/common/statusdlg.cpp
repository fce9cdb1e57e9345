#include "app/common/statusdlg.h"

#include "platform/waitcancel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace {

// The box's layout in dialog units, turned into pixels by the dialog font's average character
// width (a quarter of it per unit across) and height (an eighth per unit down).
struct DialogUnits
{
    explicit DialogUnits(const QFont &font)
        : m_x(QFontMetrics(font).averageCharWidth())
        , m_y(QFontMetrics(font).height())
    {
    }
    QRect rect(int x, int y, int w, int h) const
    {
        return QRect(x * m_x / 4, y * m_y / 8, w * m_x / 4, h * m_y / 8);
    }

private:
    int m_x;
    int m_y;
};

} // namespace

CStatusDlg::CStatusDlg(QWidget *parent)
    : QDialog(parent)
    , m_title(new QLabel(QString::fromLatin1(DefaultTitle), this))
    , m_detail(new QLabel(QString::fromLatin1(DefaultDetail), this))
{
    setWindowTitle(QString::fromLatin1(Caption));
    setModal(false);
    const DialogUnits units(font());
    m_title->setAlignment(Qt::AlignCenter);
    m_detail->setAlignment(Qt::AlignCenter);
    // A line of 8 units has no room for the controls' edges in every font: each line gets at
    // least a text line and its edges, so that one-line texts fit as they are.
    const int lineHeight = QFontMetrics(font()).height() + 2 * EdgeSize;
    QRect title = units.rect(7, 7, 247, 8);
    title.setHeight(std::max(title.height(), lineHeight));
    QRect detail = units.rect(7, 18, 247, 8);
    detail.moveTop(std::max(detail.top(), title.bottom() + 1));
    detail.setHeight(std::max(detail.height(), lineHeight));
    m_title->setGeometry(title);
    m_detail->setGeometry(detail);
    const QRect box = units.rect(0, 0, 261, 33);
    resize(box.width(), std::max(box.height(), detail.bottom() + 1 + title.top()));
}

void CStatusDlg::reject()
{
    platform::cancelWaits();
    QDialog::reject();
}

void CStatusDlg::OnInitDialog()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move(area.x() + area.width() / 2 - width() / 2,
        area.y() + area.height() / 2 - height() / 2 - 200);
}
