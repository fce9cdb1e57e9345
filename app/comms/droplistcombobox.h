#pragma once

#include <QComboBox>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

// The combo box of the communications dialog's long lists: its drop-down list grows to fit the
// longest text added so far, and the device and sensor lists draw their items themselves.
class CDropListComboBox : public QComboBox
{
public:
    // ownerDraw: the items are drawn by DrawItem (fixed height, one line each).
    explicit CDropListComboBox(QWidget *parent = nullptr, bool ownerDraw = false);
    ~CDropListComboBox() override;

    // Call with each text before it is added: the dropped width grows to the text's width plus
    // the list's frame and scroll bar, and never shrinks (not even when the list is emptied).
    void AdjustDropWidth(const QString &text);
    int DroppedWidth() const { return m_droppedWidth; }
    bool IsOwnerDraw() const { return m_ownerDraw; }

    // Draws item `itemId` into the rectangle of `option`: the selection colours for a selected
    // item, else the background; the text (when the id names an item) on one line, vertically
    // centred at the left edge; no focus frame.
    void DrawItem(QPainter *painter, const QStyleOptionViewItem &option, int itemId) const;

private:
    bool m_ownerDraw = false;
    int m_droppedWidth = 0;
};
