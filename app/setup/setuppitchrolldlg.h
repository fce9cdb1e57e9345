#pragma once

#include "app/common/helddialog.h"
#include "platform/messages.h"
#include "station0183/wxrecords.h"

#include <QFont>

#include <functional>
#include <memory>

class CAGauge;
class CWxData;
class CWxInterface;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

// Step 2 of the levelling assistant: with the vessel at rest, a timed run averages the pitch and
// roll the sensor reports (uncorrected, since the orientation dialog has zeroed its offsets) and
// shows the running averages on a gauge. On NMEA 0183 the sensor sends only its transducer
// sentence during a run; its own sentence set is sent back when the dialog closes.
//
// The orientation dialog sets the averaging time, pitch and roll (tenths of a degree) and the
// flags before exec() and reads flags, pitch and roll afterwards. While Handle() is set it posts
// the live values here (WM_MEASUREDDATA_MSG 1 pitch, 2 roll; lParam points to degrees).
class CSetupPitchRollDlg : public CHeldDialog
{
public:
    static constexpr uint32_t kTimerId = 1100;
    static constexpr int kTimerPeriodMs = 1000;

    explicit CSetupPitchRollDlg(QWidget *parent = nullptr);
    ~CSetupPitchRollDlg() override;

    void SetDataPtr(CWxData *data) { m_data = data; }
    void SetSentences(const T_WX0183_ENABLES *table);
    void ClearSentences();
    const T_WX0183_ENABLES &sentences() const { return m_sentences; }

    platform::MessageHandle Handle() const;
    void ClearOwnWindow() { m_ownWindow.reset(); }

    bool OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnButtonBack();
    void OnButtonStart();
    void OnButtonDefaults();
    // One tick of the run's timer (also what the timer delivers every second).
    void OnTimer(uint32_t id);
    intptr_t OnMeasuredDataMsg(uintptr_t code, intptr_t lParam);

    int m_back = 0;
    int m_cancelled = 0;
    int m_averagingTime = -1; // seconds; below 0: not chosen yet
    int m_pitch = 0; // tenths of a degree: in the start values, out the averages
    int m_roll = 0;

    QSlider *slider() const { return m_slider; }
    QLabel *averagingText() const { return m_timeText; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *backButton() const { return m_backButton; }
    QProgressBar *progressBar() const { return m_progress; }
    CAGauge *gauge() const { return m_gauge; }
    bool running() const { return m_timerId != 0; }
    int elapsed() const { return m_elapsed; }

protected:
    void OnOpening() override;
    void OnRefused() override;
    void reject() override;

private:
    void UpdateAverageTime();
    void UpdateAverageProgressBar();
    void EnableControls(bool enable);
    void DrawPitchGauge(double x);
    void DrawRollGauge(double x);
    void SetGaugeFrame();
    void ResetSentences();
    bool CanExit();
    void stopRun();
    void guarded(const char *operation, const std::function<void()> &body) const;
    CWxInterface *commandInterface() const;

    QLabel *m_instructions = nullptr;
    QLabel *m_timeText = nullptr;
    QLabel *m_averagingLabel = nullptr;
    QPushButton *m_zero = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_backButton = nullptr;
    QSlider *m_slider = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_start = nullptr;
    CAGauge *m_gauge = nullptr;
    uint32_t m_timerId = 0;
    int m_elapsed = 0;
    double m_rollSum = 0.0;
    double m_pitchSum = 0.0;
    int m_rollCount = 0;
    int m_pitchCount = 0;
    QFont m_font;
    CWxData *m_data = nullptr;
    T_WX0183_ENABLES m_sentences;
    std::unique_ptr<platform::MessageTarget> m_ownWindow;
};
