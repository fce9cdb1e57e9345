#pragma once

#include "app/setup/scrollpane.h"
#include "app/setup/sentencerow.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class CFn0183Callbacks;
class CFnDlgCallbacks;
class CIntervalValidator;
class CSetupToolTip;
class CSpinButton;
class CTipRelay;
class QCheckBox;
class QLabel;
class QLineEdit;

// The scrolling sentence rows of one sentence tab: per sentence an enable box, the interval
// (minutes:seconds.hundredths) with arrows that step the digit at the caret, the rate it gives
// and the sentence's title with its help as a tip. Every edit goes to the tab page by position,
// every scroll the user makes goes to the page so that the other tab's list follows.
class CSetupFunctionList : public CScrollPane
{
public:
    static constexpr int MaxRows = 50;
    enum Mode { Tenths = 0, Hundredths = 1 };
    // Limits of an interval, in hundredths of a second.
    static constexpr int TenthsMinimum = 10;
    static constexpr int TenthsMaximum = 2500;
    static constexpr int HundredthsMinimum = 1;
    static constexpr int HundredthsMaximum = 1044013;
    // Guard bits of a row.
    static constexpr int Rewriting = 1;
    static constexpr int Spinning = 2;
    // Sizes of the row controls, in pixels.
    static constexpr int RowHeight = 22;
    static constexpr int CheckWidth = 16;
    static constexpr int EditWidth = 64;
    static constexpr int SpinWidth = 16;

    explicit CSetupFunctionList(QWidget *page);
    ~CSetupFunctionList() override;

    void SetControlFont(const QFont &font);
    void SetCallbacks(CFnDlgCallbacks *scroll, CFn0183Callbacks *edits);
    void SetName(const QString &name);
    void AddSentence(const SENTENCE_ROW &row);
    void SetEnable(int r, bool ticked);
    void SetInterval(int r, const EN_SENTENCE_T &record);
    void InitializeTips(const QString &checkTip, const QString &intervalTip);
    void BarScrollV(int code, int position, QWidget *source);
    void DragScrollV(int flags, int distance, QWidget *source);
    bool MouseScroll(int flags, int delta, QPoint point);
    void RelayEvent(QWidget *receiver, const QEvent *event);
    void CanExit();

    // The spin arrows of row r, as the arrow click reports them.
    void OnDeltaposSpin(int r, int delta);

    // Value in tenths (tenths mode) or hundredths as "m:ss.hh" in the user's locale form.
    QString FormatInterval(int value) const;
    // "m:ss.hh" (or plain seconds) in hundredths of a second.
    static int ExtractInterval(const QString &text);

    int mode() const { return m_mode; }
    int count() const { return m_count; }
    QCheckBox *checkBox(int r) const;
    QLineEdit *intervalEdit(int r) const;
    CSpinButton *spinButton(int r) const;
    QLineEdit *frequencyEdit(int r) const;
    QLabel *nameLabel(int r) const;
    const QStringList &helpTexts() const { return m_help; }
    CSetupToolTip *toolTip() const { return m_tip.get(); }

protected:
    void barScrolled(int code, int position) override;
    void dragScrolled(int distance) override;
    bool wheelTurned(int delta) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Row
    {
        QCheckBox *check = nullptr;
        QLineEdit *edit = nullptr;
        CSpinButton *spin = nullptr;
        QLineEdit *frequency = nullptr;
        QLabel *label = nullptr;
        QRect checkRect, editRect, spinRect, frequencyRect, labelRect;
        int guard = 0;
        CIntervalValidator *validator = nullptr;
        // The interval the row holds now, in hundredths of a second.
        int hundredths = 0;
    };

    bool validRow(int r) const { return r >= 0 && r < m_count; }
    void OnCheckEnable(int r);
    void OnUpdateInterval(int r);
    // The editing of row r's interval ended: the edit shows the interval it holds in full form.
    void FinishInterval(int r);
    void RestoreSelection(QLineEdit *edit, int oldLength, int start, int end);
    void IncrementInterval(int r, int delta, int minimum, int maximum);
    void reportInterval(int r);
    void writeEdit(int r, const QString &text);

    std::array<Row, MaxRows> m_rows {};
    int m_count = 0;
    int m_mode = Tenths;
    QStringList m_help;
    QString m_name;
    QFont m_rowFont;
    bool m_hasRowFont = false;
    QFont m_tipFont;
    CFnDlgCallbacks *m_scroll = nullptr;
    CFn0183Callbacks *m_edits = nullptr;
    // Set while the list carries out a scroll that another list started.
    bool m_mirroredWheel = false;
    bool m_mirroredBar = false;
    std::unique_ptr<CSetupToolTip> m_tip;
    std::array<QRect, MaxRows + 2> m_tipRects {};
    CTipRelay *m_relay = nullptr;
};
