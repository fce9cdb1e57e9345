/*
 * Runs a sensor's firmware update from one setup page and keeps the state shared between its steps
 * in the page's members. A file is chosen and its header held beside what the sensor reports, slot
 * by slot, so the checks can compare the two. The work is split into jobs, each with its own
 * running flag, and one shared status records how a job ended. User settings are held here across
 * the factory reset, with a bit mask noting which of them have arrived.
 */
#pragma once

#include "app/setup/flashfileheader.h"
#include "app/setup/setuppage.h"
#include "station0183/wxrecords.h"
#include "station2000/n2krecords.h"

#include <array>
#include <cstdint>
#include <string>

// Used only through pointers here, so forward declarations are enough and includers of this header
// need not pull in the Qt widget headers for them.
class CWxInterface;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTimer;

// The "Update Flash" page: a firmware file (".qz") checked against the sensor's boot loader,
// then programmed or verified; after a successful programming job the sensor's user settings are
// saved, the sensor is reset to its factory settings and the settings are written back.
class CSetupFlashDlg : public CSetupPage
{
public:
    // Methods that take a job receive it as a plain int, so these values and the job parameters of
    // ProcessStatus and StatusTexts must stay in step.
    enum Job { JobQuery = 1, JobProgram = 2, JobEEUpdate = 3, JobVerify = 4 };
    // The status of a job that ended without a word from the sensor (its watchdog ran out): the
    // page's own, beside the sensor's codes.
    static constexpr int StatusNoAnswer = -1000;
    struct SensorSlot
    {
        // Versions are whole thousandths, so 2.345 is held as 2345 and can be compared exactly.
        // The start value -1 lies below any real version and marks one not yet known.
        int firmware = -1; // thousandths
        int boot = -1;
        int product = 0;
    };

    explicit CSetupFlashDlg(QWidget *parent = nullptr);
    ~CSetupFlashDlg() override;

    void SetDataPtr(CWxData *data) override;

    // File and checks.
    void OnButtonFile();
    void OnButtonDefault();
    bool VerifyFile();
    void RequestBootLoaderInfo();
    bool IsValidDescription(int slot) const;
    bool IsBootLoaderCurrent(int slot) const;
    bool IsProductMatch(int slot) const;
    void DisplaySourceVersion(int role);
    int GetMaxBaud() const;
    void EnableInput(bool enable);
    void InitializeInterfaceControls();
    void UpdateControlsDisplayed();
    void StartDialog();

    // Jobs.
    void OnButtonProgram();
    void OnButtonVerify();
    bool ConfirmOlderVersion();
    void TellAlways(const std::string &text, const std::string &caption);
    void ResetControls();
    void StartProgram();
    void StartVerify();
    bool StartEEUpdate(int target);
    void StopProgram();
    void ProcessStatus(int job);
    void UpdateProgress(double percent);
    void AbortProgram();
    void RequestData();
    void RequestVersion();
    void RestoreFactorySettings();
    // The copies live only in this object until RestoreUserData writes them back, so this has to
    // finish before RestoreFactorySettings and the page must outlive the whole sequence.
    void RequestUserData();
    void RestoreUserData();
    void RestoreEnables();
    bool CanReformatProduct() const;
    // Static because the answer depends on the version number alone, not on the page's state.
    static bool IsNewEEFormatVersion(int version);
    // The message, caption and reason of a job status (texts of the page's boxes).
    struct StatusText
    {
        std::string caption;
        std::string message;
        std::string reason;
        bool box = true;
    };
    StatusText StatusTexts(int status, int job) const;

    // Read-outs.
    const CFlashFileHeader &FileHeader() const { return m_header; }
    // Slots count from 1 while the array counts from 0: slot 1 reads element 0 and slot 4 reads
    // element 3. There is no range check, so callers must pass 1 to 4.
    const SensorSlot &Sensor(int slot) const { return m_sensor[slot - 1]; }
    bool FileValid() const { return m_fileValid; }
    bool VerifyAllowed() const { return m_verifyAllowed; }
    int JobStatus() const { return m_jobStatus; }
    bool Aborted() const { return m_aborted; }
    // Returns a reference to the member, so a later SetFilePath changes what the caller sees; copy
    // it to keep the old path.
    const std::string &FilePath() const { return m_path; }
    // Keeps at most the first 260 bytes, so a path of 300 loses its last 40. Shorter and empty
    // paths are stored whole.
    void SetFilePath(const std::string &path) { m_path = path.substr(0, 260); }
    uint32_t AbilityMask() const { return m_ability; }
    const std::string &ResultText() const { return m_resultText; }
    const std::string &EEResultText() const { return m_eeResultText; }

    // The numbers do not follow the order on the page (IdU1Label is 1120, IdU2Label 1119), so
    // address controls by name, not by counting up from a neighbour.
    enum Id : int {
        IdFileLabel = 1229,
        IdPath = 1226,
        IdSelectFile = 1227,
        IdDefault = 1139,
        IdBaudLabel = 1245,
        IdBaud = 1388,
        IdModel = 1243,
        IdCurrentLabel = 1232,
        IdA1Label = 1231,
        IdA2Label = 1234,
        IdA3Label = 1246,
        IdA1 = 1233,
        IdA2 = 1235,
        IdA3 = 1247,
        IdUpdateLabel = 1116,
        IdU1Label = 1120,
        IdU2Label = 1119,
        IdU3Label = 1121,
        IdU1 = 1128,
        IdU2 = 1129,
        IdU3 = 1132,
        IdProgram = 1228,
        IdVerify = 1230,
        IdProgressLabel = 1241,
        IdProgress = 1240,
        IdPercent = 1242,
        IdStatus = 1244,
    };

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent *event) override;

private:
    intptr_t OnInfoMsg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnProgramMsg(uintptr_t wParam, intptr_t lParam);
    // Returns nothing, unlike the two handlers above, so its caller has to supply the message
    // result itself.
    void OnOffsetMsg(uintptr_t wParam, intptr_t lParam);
    void ApplyProductChoice(bool fromFileButton);
    void HideUpdateRows();
    void SetStatus(const std::string &text);
    std::string Status() const;
    void WatchClose(bool on);
    void NoteCloseWaiting();
    void TellOutcomeBeforeClose(int job);
    void EndUnanswered();
    void ShowProgress(bool shown);
    void SimulatedProgress(bool &running);
    // The flag is taken by reference so that a change made to it during the wait is visible inside
    // the loop.
    bool WaitJob(bool &running, int timeoutSeconds, bool stopOnAbort);
    bool WaitSeconds(int seconds, const std::function<bool()> &done);
    void SendToSheet(uintptr_t code, intptr_t lParam);
    CWxInterface *Interface() const;
    bool Simulating() const;
    int Connection() const;

    CFlashFileHeader m_header;
    std::array<SensorSlot, 4> m_sensor {};
    std::array<std::string, 4> m_sensorText;
    std::string m_sensorModel;
    uint32_t m_ability = 0;
    std::string m_path;
    bool m_fileValid = false;
    bool m_verifyAllowed = false;
    bool m_fileSelectionAllowed = true;
    bool m_errorShown = false;
    bool m_versionReceived = false;
    bool m_queryRunning = false;
    bool m_programRunning = false;
    bool m_verifyRunning = false;
    bool m_eeRunning = false;
    bool m_message = false;
    bool m_aborted = false;
    bool m_eeUpdateNeeded = false;
    int m_jobStatus = 0;
    double m_lastPercent = 0.0;
    uint32_t m_startTime = 0;
    std::string m_resultText;
    std::string m_eeResultText;
    int m_appFormat = 0;
    // Kept apart from the number because 0 is also the start value of m_appFormat, which alone
    // could not show whether an answer came.
    bool m_appFormatReceived = false;
    int m_eeFormat = 0;
    bool m_eeFormatReceived = false;
    int m_targetFormat = 0;
    // The status line as the page last set it, and whether a close of the sheet waits for the
    // running job (the line then says so).
    std::string m_status;
    bool m_closeWaits = false;

    // User data kept across the factory reset.
    enum Received : uint32_t {
        // Each value is a separate bit, so m_received can hold any mix: the three temperatures
        // together give 4 + 8 + 16 = 28, and all ten entries give 1023.
        RxAttitude = 1,
        RxDepth = 2,
        RxTemp0 = 4,
        RxTemp1 = 8,
        RxTemp2 = 16,
        RxCompass = 32,
        RxAltitude = 64,
        RxPaddle = 128,
        RxSentences = 256,
        RxPgns = 512,
    };
    // Zero means nothing has arrived. The saved fields below also start at zero, so only these
    // bits tell a received zero from a missing answer.
    uint32_t m_received = 0;
    std::array<int, 3> m_attitude {};
    int m_depth = 0;
    std::array<int, 3> m_temp {};
    T_N2KCOMPASSCAL m_compass {};
    std::array<int, 5> m_options {};
    uint32_t m_optionMask = 0;
    std::array<int, 3> m_altitude {};
    T_N2KSPEEDCAL m_paddle {};
    T_WX0183_ENABLES m_sentences {};
    T_N2KPGNENABLES m_pgns {};

    // Null until the controls are assigned, so code that can run earlier must not use these
    // pointers unchecked.
    QLineEdit *m_pathEdit = nullptr;
    QComboBox *m_baud = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer *m_closeWatch = nullptr;
};
