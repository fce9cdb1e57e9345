#pragma once

#include "app/common/basetabctrl.h"

#include <QPointer>
#include <QString>

#include <array>
#include <initializer_list>
#include <utility>

// The tab control of the tabbed dialogs: up to ten pages (widgets beside the control, in its
// parent or anywhere), the page of the selected tab shown over the control's display area. A page
// can be disabled: its tab draws greyed and cannot be clicked, though the keyboard still reaches
// it. Pages belong to their owner; the control only shows and hides them.
class CEnTabCtrl : public CBaseTabCtrl
{
public:
    static constexpr int MaxPages = 10;

    // Flags of SetDrawStyle, shared by every tab control of the program.
    enum DrawStyle {
        DisabledTextDarkened = 1,
        ColoursFromBackground = 2,
        SelectedLightened = 4,
        Gradient = 8,
        UnselectedDarkened = 16,
        DisabledTextGrey = 32,
    };

    explicit CEnTabCtrl(QWidget *parent = nullptr);
    ~CEnTabCtrl() override;

    static void SetDrawStyle(bool on, int flags);
    static int drawStyle() { return s_drawStyle; }

    // Empties the control, then adds the pages into consecutive slots from `firstSlot` (counted
    // from 1) while slots are left; a null page ends the list.
    void LoadTabs(int firstSlot, std::initializer_list<std::pair<QWidget *, QString>> pages);
    // Adds the page in the first free slot; nothing when there is none or the page is null.
    int AppendTab(QWidget *page, const QString &title);
    // Adds the page in that slot (0..9, any other does nothing); a new page starts disabled.
    void AddTab(const QString &title, int slot, QWidget *page);
    void RemoveAllTabs();
    void EnableTab(int slot);
    void DisableTab(int slot);
    void EnableAllTabs();
    void DisableAllTabs();
    bool IsTabEnabled(int slot) const;
    bool IsCurrentTab(int slot) const;
    // Shows the page of the selected tab over the display area and hides the others.
    void ShowSelectedTab();
    void UpdateSelectedTab();

    QWidget *page(int slot) const;
    int shownSlot() const { return m_shown; }

protected:
    void DrawItem(QPainter &painter, const DrawItemStruct &item) override;
    void DrawMainBorder(QPainter &painter, const DrawItemStruct &item) override;
    void DrawItemBorder(QPainter &painter, const DrawItemStruct &item) override;
    QColor GetTabColor(bool selected) const override;
    QColor GetTabTextColor(bool enabled) const override;

    // A click on the tab of a disabled page is refused; the keyboard still changes tabs.
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Slot
    {
        int item = -1;
        QPointer<QWidget> page;
        bool enabled = false;
    };

    void OnSelChange();
    int slotOfItem(int item) const;
    void setTabEnabled(int slot, bool enabled);
    QColor baseColour() const;

    inline static int s_drawStyle = 0;
    std::array<Slot, MaxPages> m_slots {};
    int m_shown = -1;
    int m_hasPages = -1;
    bool m_changingTabs = false;
};
