#pragma once

#include "app/mainwindow/alarmrecord.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <compare>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;

namespace platform {
class Event;
}

// The small box that pops up on the desktop when an alarm goes off: the alarm's value and
// threshold, and the user's three answers (acknowledge, silence for some minutes, clear). An
// answer is written to the alarm's record and signalled through the main window's response
// event.
//
// The boxes stand apart from the main window and whatever it has open: a modal window of the
// program (the setup sheet, its dialogs, their questions) blocks only the windows it belongs to,
// so a box takes its answers while one is open. A box stays above the program's windows and out
// of the person's way: it covers no button of the program's windows, no other box and no
// question or dialog opened over another modal window where the screen has a place that covers
// less, and of those places it takes one beside the modal windows where there is room, nearest to
// where it stood. It moves only when a window comes over it, and goes back where it stood once
// that window has gone. Frames are the window manager's, as the window system has them.
class CAlarmDlg : public QDialog
{
public:
    // Control ids, also the controls' object names ("control1386").
    enum ControlId : int {
        IdHeader = 1386,
        IdValueLabel = 1483,
        IdValue = 1060,
        IdThresholdLabel = 1059,
        IdThreshold = 1061,
        IdSilence = 1484,
        IdMinutes = 1485,
        IdMinutesLabel = 1486,
        IdAcknowledge = 1,
        IdClear = 2
    };
    static constexpr int kDefaultSilenceSeconds = 10;
    static constexpr int kMaxSilenceMinutes = 119;

    CAlarmDlg();
    ~CAlarmDlg() override;

    void Initialize(platform::Event *responseEvent, AlarmRecord *record);
    // Each non-null text goes to the window title, the header, the value and the threshold.
    void SetDisplayText(
        const char *title, const char *header, const char *value, const char *threshold);
    // Silence goes with its minutes edit and label.
    void ShowControls(bool silence, bool clear, bool acknowledge);
    // True: shows the box, flashes it once and beeps; false: hides it.
    void Deactivate(bool show);
    void HideDisplay();
    int GetResponse() const { return m_response; }
    // The main window has applied the answer; the next answer is a new one.
    void TakeResponse() { m_response = AlarmRecord::NoResponse; }
    bool IsShownFlag() const { return m_shown; }
    virtual void Flash();
    int FlashCount() const { return m_flashes; }
    // Whether the box shows a flash now.
    bool Flashing() const;
    // Places every box shown, the earlier shown before the later: the later ones make way.
    static void PlaceShownBoxes();

    // What a box covers at a place, in the order it matters to the person: the buttons of the
    // program's windows and the boxes shown earlier; the questions and dialogs opened over another
    // modal window; the modal windows. Each in square pixels.
    struct Coverage
    {
        qint64 keepClear = 0;
        qint64 questions = 0;
        qint64 modal = 0;
        auto operator<=>(const Coverage &) const = default;
    };

    void OnOK();
    void OnCancel();
    void OnBnClickedSilence();

protected:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    void answer(int response, const char *operation);
    // The box's frame where it shows next.
    QRect frameToShow() const;
    // Moves the box with this frame to its place, clear of `earlierBoxes` (frames).
    void takePlace(const QRect &frame, const std::vector<QRect> &earlierBoxes);
    // Puts the box's frame at `spot`, where it covers `coverage`.
    void putAt(const QPoint &spot, const Coverage &coverage);
    // Whether the box stands elsewhere than where it was last put: the person moved it.
    bool movedByPerson() const;

    int m_response = AlarmRecord::NoResponse;
    bool m_shown = false;
    int m_flashes = 0;
    // Which box showed earlier: it keeps its place when a later one wants it.
    uint64_t m_shownOrder = 0;
    // The places (its inside's top-left) the box stepped away from, the first first, until it is
    // back there, and what it covered at each.
    struct Home
    {
        QPoint place;
        Coverage coverage;
    };
    static constexpr size_t kMaxHomes = 8;
    std::vector<Home> m_homes;
    // Its inside's top-left where the box was last put, and what it covers there (as little as it
    // has covered there so far).
    std::optional<QPoint> m_placedAt;
    Coverage m_placedCoverage;
    platform::Event *m_event = nullptr;
    AlarmRecord *m_record = nullptr;
    QLabel *m_header = nullptr;
    QTimer *m_flashEnd = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_threshold = nullptr;
    QPushButton *m_silence = nullptr;
    QLineEdit *m_minutes = nullptr;
    QLabel *m_minutesLabel = nullptr;
    QPushButton *m_acknowledge = nullptr;
    QPushButton *m_clear = nullptr;
};
