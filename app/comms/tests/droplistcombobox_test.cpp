/*
 * Checks a combo box whose dropped list widens to fit its texts and which can draw its own items.
 * The width tests feed it texts and read back the dropped width. The drawing tests paint one item
 * into a small picture and count pixels by colour, so they need no window on screen. Each part of
 * an item has its own colour, which lets a count tell background, text and highlight apart.
 */
#include "app/comms/droplistcombobox.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// The rectangle matches the 200 by 16 picture used for counting. The palette is set after
// initFrom, which would otherwise overwrite these colours with the widget's.
QStyleOptionViewItem itemOption(const QWidget &widget, bool selected)
{
    QStyleOptionViewItem option;
    option.initFrom(&widget);
    option.rect = QRect(0, 0, 200, 16);
    option.font = widget.font();
    option.state
        = selected ? QStyle::State_Selected | QStyle::State_Enabled : QStyle::State_Enabled;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::Highlight, Qt::blue);
    option.palette.setColor(QPalette::HighlightedText, Qt::yellow);
    return option;
}

// Paints one item into a picture and counts the pixels of a colour.
int countColour(const CDropListComboBox &combo, int itemId, bool selected, QColor colour)
{
    QImage image(200, 16, QImage::Format_RGB32);
    // Green is in none of the option's colours set above, so any green left afterwards is a spot
    // the drawing missed.
    image.fill(Qt::green);
    QPainter painter(&image);
    combo.DrawItem(&painter, itemOption(combo, selected), itemId);
    painter.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(DropListComboBox, DroppedWidthGrowsWithTheLongestTextOnly)
{
    CDropListComboBox combo;
    const QString longText = QStringLiteral("COM1    Model: NVG-2    P/N: 100-200    S/N: 123456");
    combo.AdjustDropWidth(longText);
    const int wide = combo.DroppedWidth();
    EXPECT_GT(wide, combo.fontMetrics().horizontalAdvance(longText));
    EXPECT_GE(combo.view()->minimumWidth(), wide);

    // A shorter text must not shrink the list, and neither must clearing the items: the width only
    // grows.
    combo.AdjustDropWidth(QStringLiteral("COM 3"));
    EXPECT_EQ(combo.DroppedWidth(), wide);
    combo.clear();
    EXPECT_EQ(combo.DroppedWidth(), wide);
    combo.AdjustDropWidth(longText + longText);
    EXPECT_GT(combo.DroppedWidth(), wide);
}

TEST(DropListComboBox, OwnerDrawnItemsShowTextAndSelection)
{
    CDropListComboBox combo(nullptr, true);
    EXPECT_TRUE(combo.IsOwnerDraw());
    combo.addItem(QStringLiteral("Model: KX420    P/N: 1    S/N: 2"));

    // No item: only the background.
    EXPECT_EQ(countColour(combo, -1, false, Qt::white), 200 * 16);
    // With a single item, both -1 and 5 are out of range; the whole 3200 pixels must then be plain
    // background.
    EXPECT_EQ(countColour(combo, 5, false, Qt::white), 200 * 16);
    // An item: background and black text.
    EXPECT_GT(countColour(combo, 0, false, Qt::black), 0);
    EXPECT_EQ(countColour(combo, 0, false, Qt::green), 0);
    // Selected: the highlight fills the rectangle and the text takes its colour.
    EXPECT_GT(countColour(combo, 0, true, Qt::blue), 0);
    EXPECT_GT(countColour(combo, 0, true, Qt::yellow), 0);
    // No white may remain, so the highlight replaces the normal background instead of covering
    // part of it.
    EXPECT_EQ(countColour(combo, 0, true, Qt::white), 0);
}

TEST(DropListComboBox, PlainListKeepsTheStyleItemDrawing)
{
    CDropListComboBox plain;
    CDropListComboBox owner(nullptr, true);
    EXPECT_FALSE(plain.IsOwnerDraw());
    // Dereferencing makes typeid compare the actual classes of the delegates, not the pointer type
    // they share.
    EXPECT_NE(typeid(*plain.itemDelegate()), typeid(*owner.itemDelegate()));
}

} // namespace
