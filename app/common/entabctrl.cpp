/*
 * Ties tab bar items to a fixed table of page slots and shows the page of the current tab over the
 * control. Slots and items are numbered separately, since slots may be empty while items are
 * consecutive; slotOfItem translates between them. Adding a tab neither enables nor shows its
 * page, so a caller loads the pages, enables the wanted ones and calls ShowSelectedTab; later
 * changes of the current tab arrive through OnSelChange. The drawing overrides take their colours
 * from the shared style flags and the control's background colour.
 */
#include "app/common/entabctrl.h"

#include "platform/debugoutput.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

bool validSlot(int slot)
{
    return slot >= 0 && slot < CEnTabCtrl::MaxPages;
}

} // namespace

CEnTabCtrl::CEnTabCtrl(QWidget *parent)
    : CBaseTabCtrl(0, parent)
{
    // insertTab and removeTab can emit currentChanged while the slot table does not yet match the
    // bar, so the signal is ignored while m_changingTabs is set.
    connect(this, &QTabBar::currentChanged, this, [this](int) {
        if (!m_changingTabs)
            OnSelChange();
    });
}

CEnTabCtrl::~CEnTabCtrl() = default;

void CEnTabCtrl::SetDrawStyle(bool on, int flags)
{
    // Controls already open pick up the new flags the next time they paint.
    s_drawStyle = on ? flags : 0;
}

void CEnTabCtrl::LoadTabs(int firstSlot, std::initializer_list<std::pair<QWidget *, QString>> pages)
{
    RemoveAllTabs();
    int slot = firstSlot - 1;
    for (const auto &[page, title] : pages) {
        if (!page || slot >= MaxPages)
            break;
        // Slots before the first are never written: a first slot below 1 starts at slot 0.
        slot = std::max(slot, 0);
        platform::debugOutputF("CEnTabCtrl::LoadTabsFromParamInfo: Adding Tab %d\n", slot);
        // The bar has just been emptied, so slot and item can differ: with a first slot of 3, the
        // first page goes into slot 2 but becomes item 0.
        AddTab(title, slot, page);
        ++slot;
    }
}

int CEnTabCtrl::AppendTab(QWidget *page, const QString &title)
{
    if (!page)
        return 1;
    for (int slot = 0; slot < MaxPages; ++slot)
        if (!m_slots[slot].page) {
            AddTab(title, slot, page);
            break;
        }
    // The result is 1 whether or not a page was added.
    return 1;
}

void CEnTabCtrl::AddTab(const QString &title, int slot, QWidget *page)
{
    if (!validSlot(slot))
        return;
    if (m_slots[slot].page) {
        platform::debugOutput("CEnTabCtrl::AddTab: Error adding tab\n");
        return;
    }
    m_changingTabs = true;
    const int item = insertTab(slot, title);
    m_changingTabs = false;
    if (item < 0) {
        platform::debugOutput("CEnTabCtrl::AddTab: Error adding tab\n");
        return;
    }
    // Tabs after the new one moved up by one.
    for (Slot &s : m_slots)
        if (s.item >= item)
            ++s.item;
    m_slots[slot].item = item;
    m_slots[slot].page = page;
    m_hasPages = 1;
    // Needs the page already stored, because setTabEnabled ignores a slot without one.
    setTabEnabled(slot, false);
    platform::debugOutput("CEnTabCtrl::AddTab: Tab added\n");
}

void CEnTabCtrl::RemoveAllTabs()
{
    m_changingTabs = true;
    while (count() > 0)
        removeTab(count() - 1);
    m_changingTabs = false;
    // Only the table is cleared; the pages are neither hidden nor deleted here.
    m_slots = {};
    m_shown = -1;
}

// Takes a slot, not a tab index, and hides QTabBar's function of the same name. It disables the
// page widget and leaves Qt's own tab enabled, which is why the keyboard can still select it.
void CEnTabCtrl::setTabEnabled(int slot, bool enabled)
{
    if (!validSlot(slot) || !m_slots[slot].page)
        return;
    m_slots[slot].page->setEnabled(enabled);
    m_slots[slot].enabled = enabled;
    update();
}

void CEnTabCtrl::EnableTab(int slot)
{
    setTabEnabled(slot, true);
}

void CEnTabCtrl::DisableTab(int slot)
{
    setTabEnabled(slot, false);
}

void CEnTabCtrl::EnableAllTabs()
{
    for (int slot = 0; slot < MaxPages; ++slot)
        setTabEnabled(slot, true);
}

void CEnTabCtrl::DisableAllTabs()
{
    for (int slot = 0; slot < MaxPages; ++slot)
        setTabEnabled(slot, false);
}

bool CEnTabCtrl::IsTabEnabled(int slot) const
{
    return validSlot(slot) && m_slots[slot].page && m_slots[slot].enabled;
}

bool CEnTabCtrl::IsCurrentTab(int slot) const
{
    // Compares with the slot last shown, not with the bar's current tab, so no slot is current
    // until ShowSelectedTab has shown a page.
    return validSlot(slot) && slot == m_shown;
}

QWidget *CEnTabCtrl::page(int slot) const
{
    // The table holds guarded pointers, so a page its owner has deleted reads as null.
    return validSlot(slot) ? m_slots[slot].page.data() : nullptr;
}

int CEnTabCtrl::slotOfItem(int item) const
{
    // Empty slots also hold -1, so without this test "no tab" would match the first of them.
    if (item < 0)
        return -1;
    for (int slot = 0; slot < MaxPages; ++slot)
        if (m_slots[slot].item == item)
            return slot;
    return -1;
}

void CEnTabCtrl::ShowSelectedTab()
{
    if (m_hasPages != 1)
        return;
    int slot = slotOfItem(currentIndex());
    if (!validSlot(slot))
        slot = 0;
    if (m_slots[slot].page) {
        if (validSlot(m_shown) && m_slots[m_shown].page)
            m_slots[m_shown].page->hide();
        m_shown = slot;
    }
    const QRect display = displayRect();
    // Pages may have any parent, so the position goes through screen coordinates; a page without a
    // parent is placed on the screen itself. With the control at (10, 40) in a dialog and the
    // display area at (2, 26), a page that is the dialog's child lands at (12, 66).
    const auto place = [&](QWidget *page) {
        const QPoint topLeft = page->parentWidget()
            ? page->parentWidget()->mapFromGlobal(mapToGlobal(display.topLeft()))
            : mapToGlobal(display.topLeft());
        page->setGeometry(QRect(topLeft, display.size()));
    };
    for (Slot &s : m_slots)
        if (s.page) {
            place(s.page);
            s.page->hide();
        }
    if (QWidget *selected = m_slots[slot].page) {
        place(selected);
        selected->show();
        // A page beside the control in the same parent could otherwise lie underneath it.
        selected->raise();
    }
}

void CEnTabCtrl::UpdateSelectedTab()
{
    // Unlike a direct call to ShowSelectedTab, this does not fall back to slot 0 when the current
    // tab has no slot.
    if (validSlot(slotOfItem(currentIndex())))
        ShowSelectedTab();
}

void CEnTabCtrl::OnSelChange()
{
    if (validSlot(slotOfItem(currentIndex())))
        ShowSelectedTab();
}

void CEnTabCtrl::mousePressEvent(QMouseEvent *event)
{
    const int item = tabAt(event->position().toPoint());
    if (item >= 0 && !IsTabEnabled(slotOfItem(item))) {
        event->accept();
        return;
    }
    CBaseTabCtrl::mousePressEvent(event);
}

QColor CEnTabCtrl::baseColour() const
{
    if ((s_drawStyle & ColoursFromBackground) && backgroundColor().isValid())
        return backgroundColor();
    return buttonFace();
}

QColor CEnTabCtrl::GetTabColor(bool selected) const
{
    if (!selected) {
        // A channel of 200 becomes 180 here; the selected tab's 1.4 below would take it to 280,
        // capped at 255.
        if (s_drawStyle & UnselectedDarkened)
            return DarkenColor(baseColour(), 0.9);
        return backgroundColor().isValid() ? backgroundColor() : buttonFace();
    }
    if (s_drawStyle & SelectedLightened)
        return LightenColor(baseColour(), 1.4);
    return buttonFace();
}

QColor CEnTabCtrl::GetTabTextColor(bool enabled) const
{
    if (enabled)
        return windowText();
    // The order of these tests is the precedence: colours from the background win over grey, and
    // grey over darkened. With none of the three flags, disabled text looks like enabled text.
    if (s_drawStyle & ColoursFromBackground)
        return DarkenColor(baseColour(), 0.5);
    if (s_drawStyle & DisabledTextGrey)
        return palette().color(QPalette::Disabled, QPalette::WindowText);
    if (s_drawStyle & DisabledTextDarkened)
        return DarkenColor(buttonFace(), 0.5);
    return windowText();
}

void CEnTabCtrl::DrawItem(QPainter &painter, const DrawItemStruct &item)
{
    try {
        const bool selected = item.item == currentIndex();
        const bool enabled = IsTabEnabled(slotOfItem(item.item));
        // A current tab whose page is disabled gets the unselected colour.
        const QColor c = GetTabColor(selected && enabled);
        platform::debugOutputF("CEnTabCtrl::DrawItem: %d %s %s %X\n", item.item,
            selected ? "Selected" : "Not Selected", enabled ? "Enabled" : "Not Enabled",
            static_cast<unsigned>(c.rgb() & 0xFFFFFF));

        // In draw mode 2 this partly undoes the resizing in paintOwnerDrawn. For a tab on rows 0
        // to 23, the selected fill ends at row 24, just over the frame's top line, and the others
        // end at row 23.
        QRect r = item.rect;
        if (selected)
            r.setBottom(r.bottom() - 1);
        else
            r.setBottom(r.bottom() + 2);

        if ((s_drawStyle & Gradient) && QPixmap::defaultDepth() > 15) {
            const QColor d = selected ? buttonFace() : DarkenColor(baseColour(), 0.7);
            const int height = std::max(r.height(), 1);
            // Bands two rows high fade from c towards d: over a height of 20, from 200 to 100, the
            // band at row 10 gets 150. The intersection trims the last band when the height is
            // odd.
            for (int row = 0; row < r.height(); row += 2) {
                const auto channel
                    = [&](int from, int to) { return from + (to - from) * row / height; };
                const QColor band(channel(c.red(), d.red()), channel(c.green(), d.green()),
                    channel(c.blue(), d.blue()));
                painter.fillRect(QRect(r.left(), r.top() + row, r.width(), 2).intersected(r), band);
            }
        } else {
            painter.fillRect(r, c);
        }

        QRect text(r.left() + 3, r.top() + 3 + (selected ? 1 : 0), r.width() - 6, r.height() - 3);
        const QIcon icon = tabIcon(item.item);
        if (!icon.isNull()) {
            icon.paint(&painter, QRect(text.topLeft(), QSize(16, 16)));
            // Leaves 16 pixels for the icon and 3 for a gap; the narrower rectangle also shortens
            // the width the title is elided to.
            text.setLeft(text.left() + 19);
        }
        painter.setPen(GetTabTextColor(enabled));
        const QString title = tabText(item.item).left(99);
        const QString shown = painter.fontMetrics().elidedText(title, Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    } catch (...) {
        platform::debugOutput("Exception thrown: CEnTabCtrl::DrawItem\n");
    }
}

void CEnTabCtrl::DrawItemBorder(QPainter &painter, const DrawItemStruct &item)
{
    try {
        const bool selected = item.item == currentIndex();
        const QColor tab = GetTabColor(selected);
        const QColor light = LightenColor(tab, 1.5);
        const QColor dark = DarkenColor(tab, 0.75);
        const QRect r = item.rect;
        if (selected || (s_drawStyle & UnselectedDarkened)) {
            // No bottom line is drawn, so the selected tab stays open towards its page.
            const int sideEnd = selected ? r.bottom() - 1 : r.bottom() + 1;
            painter.setPen(light);
            painter.drawLine(r.left(), r.top(), r.right(), r.top());
            painter.drawLine(r.left(), r.top(), r.left(), sideEnd);
            painter.setPen(dark);
            painter.drawLine(r.right(), r.top(), r.right(), sideEnd);
        } else {
            painter.setPen(dark);
            painter.drawLine(r.left() - 1, r.top(), r.left() - 1, r.bottom());
            painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
    } catch (...) {
        platform::debugOutput("Exception thrown: CEnTabCtrl::DrawItemBorder\n");
    }
}

void CEnTabCtrl::DrawMainBorder(QPainter &painter, const DrawItemStruct &item)
{
    try {
        const QColor tab = GetTabColor(false);
        const QColor light = LightenColor(tab, 1.5);
        const QColor dark = DarkenColor(tab, 0.75);
        const QRect r = item.rect.adjusted(0, 0, -1, -1);
        painter.setPen(light);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the light lines, so the two corners they share, bottom left and top right,
        // end up dark.
        painter.setPen(dark);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    } catch (...) {
        platform::debugOutput("Exception thrown: CEnTabCtrl::DrawMainBorder\n");
    }
}
