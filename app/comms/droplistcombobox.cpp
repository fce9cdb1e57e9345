/*
 * Sizes the drop-down list to its widest text so far and paints the items of owner-drawn lists. In
 * that mode the constructor installs a delegate whose paint call goes back to the combo box's own
 * DrawItem, so the two work as a pair. Without owner drawing, Qt's default delegate paints the
 * items.
 */
#include "app/comms/droplistcombobox.h"

#include "platform/debugoutput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Hands the painting of the list's items to the combo box.
class DrawItemDelegate : public QStyledItemDelegate
{
public:
    explicit DrawItemDelegate(CDropListComboBox *combo)
        : QStyledItemDelegate(combo)
        , m_combo(combo)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        m_combo->DrawItem(painter, option, index.isValid() ? index.row() : -1);
    }

private:
    // Stays valid because the combo box is the delegate's parent and deletes it as a child.
    CDropListComboBox *m_combo;
};

} // namespace

CDropListComboBox::CDropListComboBox(QWidget *parent, bool ownerDraw)
    : QComboBox(parent)
    , m_ownerDraw(ownerDraw)
{
    if (m_ownerDraw)
        setItemDelegate(new DrawItemDelegate(this));
}

CDropListComboBox::~CDropListComboBox() = default;

void CDropListComboBox::AdjustDropWidth(const QString &text)
{
    try {
        const QStyle *s = style();
        const int edge = s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        const int scrollBar = s->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // With a text 200 pixels wide, a frame of 1 and a scroll bar of 16, needed is 200 + 2 + 16
        // = 218; a later text needing 150 changes nothing.
        const int needed = fontMetrics().horizontalAdvance(text) + 2 * edge + scrollBar;
        if (m_droppedWidth < needed) {
            m_droppedWidth = needed;
            view()->setMinimumWidth(needed);
        }
    } catch (...) {
        platform::debugOutput("Exception thrown: CDropListComboBox::AdjustDropWidth\n");
    }
}

void CDropListComboBox::DrawItem(
    QPainter *painter, const QStyleOptionViewItem &option, int itemId) const
{
    try {
        if (!painter)
            return;
        painter->save();
        const QPalette &palette = option.palette;
        QColor text = palette.color(QPalette::Text);
        if (option.state & QStyle::State_Selected) {
            text = palette.color(QPalette::HighlightedText);
            painter->fillRect(option.rect, palette.color(QPalette::Highlight));
        } else {
            painter->fillRect(option.rect, palette.color(QPalette::Base));
        }
        // An id of -1 or one past the end leaves just the filled background, without text.
        if (itemId >= 0 && itemId < count()) {
            painter->setPen(text);
            painter->setFont(option.font);
            painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                itemText(itemId));
        }
        painter->restore();
    } catch (...) {
        platform::debugOutput("Exception thrown: CDropListComboBox::DrawItem\n");
    }
}
