/*
 * Checks the item colours of CTreeCtrlEx by what is painted: the tree is grabbed as an image and
 * the pixels of one colour are measured within an item's row. SetItemColor records a colour for an
 * item, and ClearColorFont drops the records again. The fixture builds a root with two children,
 * one of them bold, and shows the tree expanded so that each row can be measured.
 */
#include "app/common/treectrlex.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class TreeCtrl : public ::testing::Test
{
protected:
    TreeCtrl()
    {
        tree.setHeaderHidden(true);
        tree.resize(300, 200);
        root = new QTreeWidgetItem(&tree, { QStringLiteral("Gateway 1") });
        claim = new QTreeWidgetItem(root, { QStringLiteral("Address claim WWWW") });
        product = new QTreeWidgetItem(root, { QStringLiteral("Product WWWW") });
        QFont bold = tree.font();
        bold.setBold(true);
        product->setFont(0, bold);
        tree.expandAll();
        tree.show();
    }

    // Pixels of exactly this colour within the item's row, and their width.
    int inkWidth(QTreeWidgetItem *item, const QColor &colour)
    {
        const QImage image = tree.viewport()->grab().toImage();
        const QRect row = tree.visualItemRect(item);
        // Stays negative while nothing matches, which gives a width of 0. Matches from x 40 to x
        // 79 give 40, gaps between letters included. Blended edge pixels don't match and are not
        // counted.
        int left = -1;
        int right = -1;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == colour) {
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
        return left < 0 ? 0 : right - left + 1;
    }

    CTreeCtrlEx tree;
    QTreeWidgetItem *root = nullptr;
    QTreeWidgetItem *claim = nullptr;
    QTreeWidgetItem *product = nullptr;
    const QColor red { 255, 0, 0 };
};

TEST_F(TreeCtrl, RecordedItemsDrawInTheirColour)
{
    EXPECT_EQ(inkWidth(claim, red), 0);
    tree.SetItemColor(claim, red);
    EXPECT_GT(inkWidth(claim, red), 20);
    EXPECT_EQ(inkWidth(root, red), 0);
    ASSERT_NE(tree.record(claim), nullptr);
    EXPECT_EQ(tree.record(root), nullptr);
    // A null item is ignored.
    tree.SetItemColor(nullptr, red);
}

TEST_F(TreeCtrl, BoldItemsStayBold)
{
    // With the same text in both rows, a difference in width can come only from the font.
    claim->setText(0, QStringLiteral("WWWW"));
    product->setText(0, QStringLiteral("WWWW"));
    tree.SetItemColor(claim, red);
    tree.SetItemColor(product, red);
    EXPECT_GT(inkWidth(product, red), inkWidth(claim, red));
}

TEST_F(TreeCtrl, InvalidColourIsTheWindowText)
{
    const QColor text = tree.palette().color(QPalette::Active, QPalette::WindowText);
    tree.SetItemColor(claim, red);
    // An invalid colour replaces the red and falls back to the palette's active WindowText.
    tree.SetItemColor(claim, QColor());
    EXPECT_EQ(inkWidth(claim, red), 0);
    EXPECT_GT(inkWidth(claim, text), 20);
}

TEST_F(TreeCtrl, SelectionColoursOnlyInTheFocusedTree)
{
    tree.SetItemColor(claim, red);
    tree.setCurrentItem(claim);
    claim->setSelected(true);
    EXPECT_GT(inkWidth(claim, red), 20); // no focus: its own colour

    QApplication::setActiveWindow(&tree);
    tree.setFocus();
    // Selection overrides the item's colour only when the tree has focus, so without it the last
    // check would mean nothing.
    if (!tree.hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    EXPECT_EQ(inkWidth(claim, red), 0);
}

TEST_F(TreeCtrl, ClearingForgetsEveryRecord)
{
    tree.SetItemColor(claim, red);
    tree.SetItemColor(product, red);
    tree.ClearColorFont();
    EXPECT_EQ(inkWidth(claim, red), 0);
    EXPECT_EQ(inkWidth(product, red), 0);
    EXPECT_EQ(tree.record(claim), nullptr);
}

} // namespace
