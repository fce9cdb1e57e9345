#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QEvent;

// The help tip of the setup, interface and diagnostics dialogs: a borderless window with the
// text of the tool under the cursor, shown once the cursor has rested for the show delay and
// hidden when it moves, when a mouse button goes down or when tips are switched off. The owning
// dialog relays every event of its controls to it (RelayEvent) and sets the public settings after
// Create. UI thread only.
class CSetupToolTip : public QWidget
{
public:
    static constexpr int ShowTimer = 100;
    static constexpr int HideTimer = 101;
    static constexpr int MaxTools = 199;

    struct TipToolInfoEx
    {
        int id = 0;
        QPointer<QWidget> owner;
        // Kept by the owner and read at every mouse move, in the owner's coordinates.
        const QRect *rect = nullptr;
        QString text;
        QPixmap icon;
        bool enabled = true;
    };

    CSetupToolTip();
    ~CSetupToolTip() override;

    // Makes the tip a pop-up window of the parent (none for null); the text font becomes the
    // application's default font.
    bool Create(QWidget *parent);
    // 1 added, 0 refused: a null owner or a null rectangle, or 199 tools already.
    int AddTool(QWidget *owner, const QString &text, const QRect *rect, int id,
        const QPixmap &icon = QPixmap());
    // The first tool of that owner and id, in the order added; none found: nothing.
    void EnableTool(QWidget *owner, int id, bool enabled);
    void RelayEvent(const QEvent *event, int yOffset, int xOffset);

    int toolCount() const { return static_cast<int>(m_tools.size()); }
    const QString &tipText() const { return m_tipText; }
    bool suppressed() const { return m_suppressed != 0; }
    // The timer that runs (ShowTimer or HideTimer), or 0.
    int pendingTimer() const { return m_timer.isActive() ? m_timerId : 0; }
    int pendingInterval() const { return m_timer.interval(); }
    // The tip's size for its current text and icon.
    QSize tipSize() const;

    // Settings of the owner.
    unsigned showDelay = 500;
    unsigned hideCheckInterval = 500;
    int active = 0;
    QFont textFont;
    QColor fillColour;
    QColor frameColour;
    int maxTextWidth = 0;

protected:
    // Where the cursor is on the screen now.
    virtual QPoint cursorPosition() const;
    void onTimer(int id);
    void paintEvent(QPaintEvent *event) override;

private:
    void armTimer(int id, unsigned interval);
    void stopTimer();
    void hideCheck();
    void setIcon(const QPixmap &icon);
    void showTip();

    int m_yOffset = 0;
    int m_xOffset = 0;
    QPointer<QWidget> m_parent;
    bool m_created = false;
    int m_suppressed = 0;
    QPoint m_tipPosition;
    QString m_tipText;
    QTimer m_timer;
    int m_timerId = 0;
    QPixmap m_icon;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    std::vector<TipToolInfoEx> m_tools;
};
