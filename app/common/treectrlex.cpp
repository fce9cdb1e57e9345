/*
 * Lets single items of a tree draw their text in a colour and font of their own. The tree keeps
 * the records in a hash keyed by item pointer, and the delegate installed by the constructor looks
 * up the record behind each index it paints and adjusts the style option before drawing. Changing
 * the records only schedules a repaint of the viewport; the delegate picks up the new values when
 * that paint comes.
 */
#include "app/common/treectrlex.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Paints the items of the tree; a recorded item's text takes the record's colour and font unless
// it shows the focused tree's selection.
class ColourDelegate : public QStyledItemDelegate
{
public:
    explicit ColourDelegate(CTreeCtrlEx *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // Must come first: it fills font, palette and state from the model, and the changes below
        // start from those values.
        QStyledItemDelegate::initStyleOption(option, index);
        const CTreeCtrlEx::Color_Font *record = m_tree->record(index);
        if (!record)
            return;
        const bool highlighted = option->state & QStyle::State_Selected;
        if (highlighted && m_tree->hasFocus())
            return;
        if (!record->font.family().isEmpty()) {
            // Read before the font is replaced, so an item that is already bold stays bold under a
            // record whose font is not.
            const bool bold = option->font.bold();
            option->font = record->font;
            option->font.setBold(bold || record->font.bold());
        }
        const QColor colour = record->colour.isValid()
            ? record->colour
            : m_tree->palette().color(QPalette::Active, QPalette::WindowText);
        // Drawn on the tree's own background: the inactive selection gives way to the colour.
        option->state &= ~QStyle::State_Selected;
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            option->palette.setColor(group, QPalette::Text, colour);
            option->palette.setColor(group, QPalette::HighlightedText, colour);
        }
    }

private:
    CTreeCtrlEx *m_tree;
};

} // namespace

CTreeCtrlEx::CTreeCtrlEx(QWidget *parent)
    : QTreeWidget(parent)
{
    setItemDelegate(new ColourDelegate(this));
}

CTreeCtrlEx::~CTreeCtrlEx() = default;

void CTreeCtrlEx::SetItemColor(const QTreeWidgetItem *item, const QColor &colour)
{
    if (!item)
        return;
    // Creates a missing record, whose font has an empty family, so setting a colour alone leaves
    // the item's font as it was.
    Color_Font &record = m_colorFont[item];
    record.colour = colour;
    viewport()->update();
}

void CTreeCtrlEx::ClearColorFont()
{
    m_colorFont.clear();
    viewport()->update();
}

const CTreeCtrlEx::Color_Font *CTreeCtrlEx::record(const QTreeWidgetItem *item) const
{
    const auto found = m_colorFont.constFind(item);
    // Points into the hash, so the result must not be kept across SetItemColor or ClearColorFont.
    return found == m_colorFont.constEnd() ? nullptr : &found.value();
}

const CTreeCtrlEx::Color_Font *CTreeCtrlEx::record(const QModelIndex &index) const
{
    return record(itemFromIndex(index));
}
