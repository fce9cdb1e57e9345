#pragma once

#include "app/common/helddialog.h"
#include "app/common/windowmessages.h"
#include "platform/messages.h"
#include "station2000/n2krecords.h"

#include <QFont>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

class CWxData;
class QLabel;
class QProgressBar;
class QPushButton;

// The paddle-wheel calibration wizard: reads the water-speed sensor's calibration table, collects
// paddle-wheel pulses, water speeds and ground speeds at one steady cruising speed for up to 120
// one-second ticks, scales the table's speeds by the ratio of ground to water speed, writes it and
// verifies what the sensor reads back. Without a sensor (no data, or the simulator) it replays a
// recorded sea trial. The sensor hardware page owns it, relays WM_SPEED_MSG to Window() while it
// is open and runs it modally. Window thread only.
class CCalPaddleDlg : public CHeldDialog
{
public:
    enum : int {
        IdOk = 1,
        IdCancel = 2,
        IdAdjust = 1497,
        IdReplace = 1505,
        IdStep = 1126,
        IdInstructions = 1141,
        IdProgress = 1150,
        IdRemainingLabel = 1393,
        IdRemaining = 1394,
        IdDevice = 1445,
        IdSpeedLabel = 1504,
        IdGroundLabel = 1506,
        IdGround = 1496,
        IdWaterLabel = 1507,
        IdWater = 1498,
    };
    // Error codes.
    enum : int {
        ErrAverages = -96,
        ErrData = -97,
        ErrValues = -98,
        ErrPairs = -99,
    };
    static constexpr int kMaxSamples = 60;
    static constexpr int kMaxReplay = 1000;
    static constexpr int kMaxTablePairs = 30;
    // The write command carries at most this many pairs.
    static constexpr int kMaxWritePairs = 25;
    static constexpr unsigned kCollectTicks = 120;

    struct PulseSample
    {
        uint8_t sequenceId = 0;
        double frequency = 0.0;
        double duration = 0.0;
        uint32_t pulses = 0;
        double ground = 0.0;
    };
    struct WaterSample
    {
        uint8_t sequenceId = 0;
        double water = 0.0;
        double ground = 0.0;
    };
    struct MatchedSample
    {
        double duration = 0.0;
        uint32_t pulses = 0;
        double water = 0.0;
        double ground = 0.0;
        double frequency = 0.0;
    };
    struct Averages
    {
        double ratio = 1.0;
        double frequency = 0.0;
        double ground = 0.0;
        double water = 0.0;
    };
    // The replay lists of a sea trial.
    struct ReplayPulse
    {
        int sequenceId = 0;
        double duration = 0.0;
        int pulses = 0;
    };
    struct ReplayWater
    {
        int sequenceId = 0;
        double knots = 0.0;
    };
    struct Replay
    {
        std::vector<ReplayPulse> pulses;
        std::vector<double> groundKnots;
        std::vector<ReplayWater> water;
        T_N2KSPEEDCAL table {};
        size_t index = 0;
        // Lines with a known tag whose values could not be read.
        int skippedLines = 0;
    };

    explicit CCalPaddleDlg(QWidget *parent = nullptr);
    ~CCalPaddleDlg() override;

    void SetDataPtr(CWxData *data);
    void SetSensor(int index);
    int exec() override;

    platform::MessageHandle Window() const { return m_ownWindow; }

    // Handlers, also reached through Window().
    void OnTimer(uintptr_t id);
    intptr_t OnSpeedMsg(uintptr_t wParam, intptr_t lParam);
    void OnBnClickedAdjust();
    void OnBnClickedReplace();
    void OnOK();
    void OnCancel();

    // Log and replay (files in "LOGFILES" below the current directory).
    enum LogKind : int { LogTable = 0, LogPulse = 1, LogWater = 2, LogSog = 3, LogAverage = 4 };
    void LogData(int kind, const void *record, const char *name);
    static void LogTimeStamp(std::FILE *file);
    void InputSeaTrialData();
    void PostSeaTrialData();

    int step() const { return m_step; }
    int error() const { return m_error; }
    bool timerRunning() const { return m_timerId != 0; }
    bool offline() const { return m_offline; }
    bool steady() const { return m_steady; }
    bool success() const { return m_success; }
    const T_N2KSPEEDCAL &currentTable() const { return m_current; }
    const T_N2KSPEEDCAL &newTable() const { return m_new; }
    const T_N2KSPEEDCAL &readBackTable() const { return m_readBack; }
    const std::vector<PulseSample> &pulseSeries() const { return m_pulses; }
    const std::vector<WaterSample> &waterSeries() const { return m_water; }
    const std::vector<MatchedSample> &matchedSeries() const { return m_matched; }
    const Averages &averages() const { return m_averages; }
    const Replay &replay() const { return m_replay; }
    // Table replies that claimed more pairs than a table holds.
    int oversizedTables() const { return m_oversizedTables; }

    // The data steps, for the tests to feed directly.
    void MatchSamples();
    bool CalculateAverages();
    void FindSteadyData();
    static void SortCalTable(T_N2KSPEEDCAL &table);

protected:
    void showEvent(QShowEvent *event) override;
    // Starts the one-second tick and gives its id (0 when none started); tests tick by hand.
    virtual uint32_t StartTimer(uint32_t id, int milliseconds);
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }
    // The one-second waits after a write; tests take them out.
    virtual void WaitSeconds(int seconds);

private:
    void OnInitDialog();
    bool CanExit();
    void InitializeFonts();
    void Initialize();
    void ShowInstructions(
        bool shown, const QString &text, std::initializer_list<const char *> options = {});
    void ShowButton(QPushButton *button, bool shown, bool enabled, const char *text = nullptr);
    void ShowCancelOk(bool cancelShown, bool okShown, const char *okText = nullptr);
    void ShowStep(bool shown, const QString &text);
    void ShowProgress(bool shown);
    void ShowSpeeds(bool shown);
    void UpdateProgress();
    void UpdateTime();
    void SpeedUnits();
    QString StringSpeed(double mps);
    QString StringSpeedUnits();
    QString DisplaySpeed(double mps);
    void StepUp();
    void Step0();
    void Step1();
    void Step2();
    void Step3();
    void Step4();
    void Step5();
    void Step6();
    void Step7();
    void Step8();
    void Step9();
    void RequestCalData();
    void WriteCalData();
    void RestoreCalData();
    void ProcessSOGMsg(double knots);
    void ProcessWaterSpeedMsg(const ReplyWaterSpeed *record);
    void ProcessSpeedCalMsg(const T_N2KSPEEDCAL *table);
    void ProcessPulseMsg(const T_N2KSPEEDPULSE *record);
    void CheckProgress();
    void SetPulseRate(uint32_t interval);
    bool HasInterface() const;
    void StartWizardTimer();
    void KillWizardTimer();
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_adjust = nullptr;
    QPushButton *m_replace = nullptr;
    QLabel *m_stepTitle = nullptr;
    QLabel *m_instructions = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_remainingLabel = nullptr;
    QLabel *m_remaining = nullptr;
    QLabel *m_device = nullptr;
    QLabel *m_speedLabel = nullptr;
    QLabel *m_groundLabel = nullptr;
    QLabel *m_groundValue = nullptr;
    QLabel *m_waterLabel = nullptr;
    QLabel *m_waterValue = nullptr;
    QFont m_textFont;

    bool m_adjustMode = false;
    bool m_working = false;
    bool m_restored = false;
    bool m_cancelled = false;
    bool m_collecting = false;
    bool m_offline = true;
    bool m_errorFlag = false;
    bool m_steady = false;
    bool m_success = false;
    int m_error = 0;
    int m_sensorIndex = -1;
    int m_step = -1;
    unsigned m_tickCount = 0;
    unsigned m_tickLimit = 0;
    T_N2KSPEEDCAL m_current {};
    T_N2KSPEEDCAL m_readBack {};
    T_N2KSPEEDCAL m_new {};
    int m_speedIndex = -1;
    Replay m_replay;
    // What PostSeaTrialData posts stays here until the wizard takes it.
    T_N2KSPEEDPULSE m_postPulse {};
    ReplyWaterSpeed m_postWater {};
    double m_postGround = 0.0;
    double m_ground = -1.0;
    double m_referenceGround = -1.0;
    double m_tolerance = 0.0;
    int m_unit = -1;
    std::vector<PulseSample> m_pulses;
    std::vector<WaterSample> m_water;
    std::vector<MatchedSample> m_matched;
    Averages m_averages;
    int m_oversizedTables = 0;
    uint32_t m_timerId = 0;
    CWxData *m_data = nullptr;
    QWidget *m_parentWnd = nullptr;
    platform::MessageHandle m_ownWindow;
    bool m_initialised = false;
    platform::MessageTarget m_target;
};
