#pragma once

#include "app/setup/pgnsetting.h"
#include "app/setup/scrollpane.h"
#include "platform/messages.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <array>
#include <memory>

class CFnDlgCallbacks;
class CSetupToolTip;
class CSpinButton;
class CTipRelay;
class QLabel;
class QLineEdit;

// The scrolling PGN rows of one device tab: per PGN a priority (1..7, by its arrows only), the
// interval in seconds with arrows that step the digit at the caret, the rate it gives and the
// PGN's title with its help as a tip. Each change of a priority or interval is posted to the tab
// (codes 50 and 51) with the row's change record; an interval counts as it is typed and is shown
// in full form within its limits when the editing ends.
class CSetupFunction2kPgns : public CScrollPane
{
public:
    static constexpr int MaxRows = 50;
    static constexpr int MaximumInterval = 60000;
    static constexpr int SlowestFastRate = 50;
    static constexpr int SlowestNormalRate = 100;
    static constexpr int RowHeight = 22;
    static constexpr int PriorityWidth = 30;
    static constexpr int SpinWidth = 16;
    static constexpr int IntervalWidth = 64;

    // Posts its changes to `owner` (the tab).
    CSetupFunction2kPgns(QWidget *parent, platform::MessageHandle owner);
    ~CSetupFunction2kPgns() override;

    void SetCallbacks(CFnDlgCallbacks *callbacks) { m_callbacks = callbacks; }
    void SetFonts(const QFont &rowFont);
    void AddPgn(const QString &title, const QString &text, int interval, int priority,
        bool fastRate, bool intervalAccess, bool priorityAccess);
    void InitializeTips(const QString &priorityTip, const QString &intervalTip);
    void UpdatePriority(int row, int priority);
    void UpdateInterval(int row, int interval);
    void SetPriorityBackColor(int row, const QColor &colour);
    bool MouseScroll(int flags, int delta, QPoint point);
    void BarScrollV(int code, int position, QWidget *source);
    void DragScrollV(int flags, int distance, QWidget *source);
    void CanExit();

    void OnDeltaPosPriority(int row, int delta);
    void OnDeltaPosInterval(int row, int delta);

    int count() const { return m_count; }
    QLineEdit *priorityEdit(int row) const;
    QLineEdit *intervalEdit(int row) const;
    QLineEdit *frequencyEdit(int row) const;
    CSpinButton *prioritySpin(int row) const;
    CSpinButton *intervalSpin(int row) const;
    QLabel *label(int row) const;
    QColor priorityColour(int row) const;
    // The change record that the row's messages point at.
    const T_PGN_CHANGE *record(int row) const;
    CSetupToolTip *toolTip() const { return m_tip.get(); }

protected:
    void barScrolled(int code, int position) override;
    bool wheelTurned(int delta) override;

private:
    struct Row
    {
        QLineEdit *priority = nullptr;
        CSpinButton *prioritySpin = nullptr;
        QLineEdit *interval = nullptr;
        CSpinButton *intervalSpin = nullptr;
        QLineEdit *frequency = nullptr;
        QLabel *label = nullptr;
        QRect priorityRect, prioritySpinRect, intervalRect, intervalSpinRect, frequencyRect,
            labelRect;
        QString help;
        bool fastRate = false;
        QColor colour = Qt::white;
        bool intervalBusy = false;
        bool priorityBusy = false;
        // The interval the row holds now, in milliseconds.
        int intervalMs = 0;
    };

    bool validRow(int row) const { return row >= 0 && row < m_count; }
    int minimumInterval(int row) const;
    void IncrementPriority(int row, int delta, int minimum, int maximum);
    void IncrementInterval(int row, int delta, int minimum, int maximum);
    void RestoreSelection(QLineEdit *edit, int oldLength, int start, int end);
    void OnUpdateInterval(int row);
    // The editing of the row's interval ended: the edit shows the interval it holds in full form.
    void FinishInterval(int row);
    // The interval the row's text gives, within the row's limits.
    int heldInterval(int row) const;
    void takeInterval(int row, int ms);
    void OnUpdatePriority(int row);
    void paintPriority(int row);

    platform::MessageHandle m_owner;
    CFnDlgCallbacks *m_callbacks = nullptr;
    std::array<Row, MaxRows> m_rows {};
    std::array<T_PGN_CHANGE, MaxRows> m_records {};
    int m_count = 0;
    QFont m_rowFont;
    bool m_hasRowFont = false;
    QFont m_tipFont;
    bool m_relayedWheel = false;
    bool m_relayedBar = false;
    std::unique_ptr<CSetupToolTip> m_tip;
    std::array<QRect, MaxRows + 2> m_tipRects {};
    CTipRelay *m_relay = nullptr;
};
