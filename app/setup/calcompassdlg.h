#pragma once

#include "app/common/helddialog.h"
#include "platform/messages.h"

#include <QFont>

#include <array>
#include <cstdint>

class CWxData;
class QLabel;
class QProgressBar;
class QPushButton;

// The compass calibration wizard: two pages of instructions, then the sensor's calibration run,
// followed through its status reports (WM_INFO_MSG 7) for at most 300 one-second ticks while the
// vessel turns, and the outcome. The sensor hardware page owns it, hands it the main window's
// data and the sensor's table index, runs it modally and relays the status reports to Window()
// while it is open. Window thread only.
class CCalCompassDlg : public CHeldDialog
{
public:
    // Control ids of dialog 200.
    enum : int {
        IdOk = 1,
        IdCancel = 2,
        IdDefault = 1139,
        IdStep = 1126,
        IdInstructions = 1141,
        IdProgress = 1150,
        IdRemainingLabel = 1393,
        IdRemaining = 1394,
        IdDevice = 1445,
    };
    static constexpr unsigned kRunLimit = 300;
    // State flags.
    enum : int { FlagRunning = 1, FlagStartAccepted = 2, FlagStartInFlight = 4, FlagCancel = 8 };
    // Results.
    enum : int { ResultNone = 0, ResultCompleted = 1, ResultFailed = -1, ResultStopped = -2 };

    explicit CCalCompassDlg(QWidget *parent = nullptr);
    ~CCalCompassDlg() override;

    void SetDataPtr(CWxData *data);
    void SetSensor(int index);
    // Runs the wizard modally; IDOK (Accepted) or IDCANCEL (Rejected).
    int exec() override;

    // Where the hardware page relays the sensor's status reports; empty while the wizard is not
    // open.
    platform::MessageHandle Window() const { return m_ownWindow; }

    // Handlers, also reached through Window().
    void OnTimer(uintptr_t id);
    intptr_t OnInfoMsg(uintptr_t wParam, intptr_t lParam);
    void OnOK();
    void OnCancel();

    int step() const { return m_step; }
    int calResult() const { return m_result; }
    int flags() const { return m_flags; }
    unsigned progress() const { return m_progress; }
    bool timerRunning() const { return m_timerId != 0; }

protected:
    void showEvent(QShowEvent *event) override;
    // Starts the one-second tick and gives its id (0 when none started); tests tick by hand.
    virtual uint32_t StartTimer(uint32_t id, int milliseconds);
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }
    // The pause between the "attempting to cancel" and the "cancelled" pages of a run without a
    // sensor; tests shorten it.
    virtual void Pause(int milliseconds);

private:
    void OnInitDialog();
    bool CanExit();
    void InitializeFonts();
    void ShowCancelOk(bool cancelShown, bool okShown, const char *okText = nullptr);
    void ShowStep(bool shown, const char *text);
    void ShowInstructions(bool shown, const QString &text);
    void ShowProgress(bool shown);
    void UpdateProgress();
    void UpdateTime();
    void UpdateStep();
    void StartCalibration();
    void CancelCalibration();
    void ProcessCompassCalMsg(const int32_t *record);
    void CheckProgress();
    bool Command(int command);
    bool HasInterface() const;
    void StartWizardTimer();
    void KillWizardTimer();
    QString FailureText() const;
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    QLabel *m_instructions = nullptr;
    QLabel *m_stepTitle = nullptr;
    QLabel *m_device = nullptr;
    QLabel *m_remainingLabel = nullptr;
    QLabel *m_remaining = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_default = nullptr;
    QFont m_textFont;
    bool m_fontCreated = false;
    int m_flags = 0;
    bool m_simulating = true;
    int m_sensorIndex = -1;
    int m_step = 0;
    unsigned m_progress = 0;
    int m_result = ResultNone;
    std::array<int32_t, 12> m_status {};
    uint32_t m_timerId = 0;
    CWxData *m_data = nullptr;
    QWidget *m_parentWnd = nullptr;
    platform::MessageHandle m_ownWindow;
    // A cancel confirmed after the start was sent but before the sensor reported that it
    // started: ticks spent waiting for the sensor's report that it stopped.
    bool m_cancelBeforeStart = false;
    int m_cancelWaitTicks = 0;
    bool m_initialised = false;
    platform::MessageTarget m_target;
};
