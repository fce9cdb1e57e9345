#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTreeWidget>

// The tree of the bus diagnostics view: items may carry a text colour (and font) of their own.
// A selected item of the focused tree shows the selection colours; otherwise an item with a
// record draws its text in the record's colour, keeping its bold weight. Records stay until
// ClearColorFont, also for items deleted meanwhile.
class CTreeCtrlEx : public QTreeWidget
{
public:
    struct Color_Font
    {
        // Invalid: the window-text colour.
        QColor colour;
        // Used only when its family is not empty; otherwise the tree's own font serves.
        QFont font { QString() };
    };

    explicit CTreeCtrlEx(QWidget *parent = nullptr);
    ~CTreeCtrlEx() override;

    void SetItemColor(const QTreeWidgetItem *item, const QColor &colour);
    void ClearColorFont();

    // The record of an item, when it has one.
    const Color_Font *record(const QTreeWidgetItem *item) const;
    // The record of the item behind an index, for the item painting.
    const Color_Font *record(const QModelIndex &index) const;

private:
    QHash<const QTreeWidgetItem *, Color_Font> m_colorFont;
};
