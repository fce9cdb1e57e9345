// The firmware update page: programming, verify and EEPROM-format jobs, their status texts, and
// the user settings kept across the factory reset that follows a new firmware.
#include "app/setup/setupflashdlg.h"

#include "app/common/utility.h"
#include "app/common/utility0183.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/numbertext.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs a sensor job as a start method that sets a running flag, calls the interface and pumps
// messages in WaitJob until the flag falls or news stops coming. OnProgramMsg takes the replies
// and calls StopProgram, which clears the flag, resumes communications and has ProcessStatus turn
// m_jobStatus into texts. A silent job reaches the same StopProgram through EndUnanswered. After a
// good programming run the button handler updates the EEPROM format if needed, then reads the user
// settings, resets the sensor and writes them back; m_received and m_optionMask record which
// settings the message handlers collected.
#define FLASH_CATCH(name)                                                                          \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupFlashDlg::" name "\n");                     \
    }

namespace {

// A sensor version text such as "1.005" as thousandths: the digits before and after its point
// (at most nine in all); 0 without a point in its first ten characters.
int versionNumber(const std::string &text)
{
    const size_t point = text.find('.');
    // A label that still shows "--" has no point and so counts as version 0, which
    // ConfirmOlderVersion treats as unknown.
    if (text.empty() || point == std::string::npos || point > 9)
        return 0;
    std::string digits = text.substr(0, point) + text.substr(point + 1);
    // Nine digits at most keep the value within the range of int for atoi.
    digits = digits.substr(0, 9);
    return std::atoi(digits.c_str());
}

} // namespace

// Versions are in thousandths, and two ranges count as new: 202 to 999, and 1005 upwards. So 1004
// is old while 1005 is new, and zero or a negative version is old.
bool CSetupFlashDlg::IsNewEEFormatVersion(int v)
{
    return v > 0 && ((v <= 999 && v >= 202) || v >= 1005);
}

// Tells whether the EEPROM format of the connected sensor may be changed. The first sensor decides
// whether it is possible at all, then all four entries can veto it. Entries in m_sensor count from
// 0 but header slots from 1, so m_sensor[n - 1] belongs to slot(n).
bool CSetupFlashDlg::CanReformatProduct() const
{
    CWxInterface *wx = Interface();
    if (!wx || wx->CommBus() == WxBus2000)
        return false;
    bool possible = false;
    // A first product below zero also ends in the default, so a sensor whose product is not known
    // cannot be reformatted.
    switch (m_sensor[0].product) {
    case 0:
        possible = m_header.slot(1).required == 0;
        break;
    case 3:
        possible = true;
        break;
    default:
        possible = false;
    }
    for (int n = 1; n <= 4 && possible; ++n) {
        const int product = m_sensor[n - 1].product;
        // A negative product is passed over without a veto; products other than 0 and 3 do veto,
        // and product 0 does so when the file's slot has a non-zero required value.
        if (product < 0)
            continue;
        if (product > 17 || (product != 0 && product != 3))
            possible = false;
        else if (product == 0 && m_header.slot(n).required != 0)
            possible = false;
    }
    return possible;
}

void CSetupFlashDlg::UpdateProgress(double percent)
{
    const int value = int(percent);
    m_progress->setRange(0, 100);
    m_progress->setValue(std::clamp(value, 0, 100));
    SetText(IdPercent, QString::asprintf("%d%%", value));
}

void CSetupFlashDlg::ShowProgress(bool shown)
{
    Show(IdProgressLabel, shown);
    m_progress->setVisible(shown);
    Show(IdPercent, shown);
}

// Plays a five-second run in place of a real job. The flag comes by reference, so a StopProgram
// handled while messages are pumped can clear it and end the run early.
void CSetupFlashDlg::SimulatedProgress(bool &running)
{
    running = true;
    UpdateProgress(0);
    ShowProgress(true);
    double percent = 0;
    uint32_t last = platform::wallSeconds();
    const uint32_t end = last + 5;
    platform::pumpUntil(
        [&] {
            const uint32_t now = platform::wallSeconds();
            if (now != last) {
                // Progress follows the whole seconds that have passed, at 20 percent each, so a
                // pump that stalls for two seconds adds 40 at once. The shown value is capped at
                // 100.
                percent += 20.0 * (now - last);
                last = now;
                UpdateProgress(std::min(percent, 100.0));
            }
            return !running || now >= end;
        },
        6000);
    running = false;
    UpdateProgress(std::min(percent, 100.0));
    ShowProgress(false);
}

// Waits for StopProgram to clear the job's flag, which is passed by reference. Returns false when
// no message came for the time-out, or on an abort if the caller asked for that. With 60 seconds
// allowed, a message at second 50 moves the deadline to second 110, so a long job lasts as long as
// it keeps reporting.
bool CSetupFlashDlg::WaitJob(bool &running, int timeoutSeconds, bool stopOnAbort)
{
    // Each message of the job restarts the time-out.
    int64_t deadline = platform::monotonicMs() + timeoutSeconds * 1000;
    while (running) {
        if (stopOnAbort && m_aborted)
            return false;
        // Waits in slices of at most 1000 ms, so the deadline below is looked at even when nothing
        // arrives.
        platform::pumpUntil(
            [&] { return !running || m_message || (stopOnAbort && m_aborted); }, 1000);
        if (m_message) {
            m_message = false;
            deadline = platform::monotonicMs() + timeoutSeconds * 1000;
        }
        // The flag may have fallen within the slice that also passed the deadline. That is why the
        // callers test the flag again before they treat false as a lost job.
        if (platform::monotonicMs() >= deadline)
            return false;
    }
    return true;
}

// What a job did to the sensor reaches the person even while the sheet is closing: a sensor left
// part-programmed must not go untold.
void CSetupFlashDlg::TellAlways(const std::string &text, const std::string &caption)
{
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = caption;
    box.owner = this;
    box.weight = platform::MessageWeight::MustReach;
    platform::messageBox(box);
}

// Returns true when programming may go on: either nothing in the file is older than the sensor, or
// both questions were answered with Yes. It reads the version labels, so it must run before
// OnButtonProgram resets them to "--".
bool CSetupFlashDlg::ConfirmOlderVersion()
{
    try {
        const int ids[3] = { IdA1, IdA2, IdA3 };
        bool older = false;
        for (int n = 1; n <= 4 && !older; ++n) {
            const int t = n <= 3 ? versionNumber(Text(ids[n - 1]).toStdString()) : 0;
            const int s = m_sensor[n - 1].firmware;
            // The higher of the label's version and the boot information's version is the one to
            // beat; if only one is known, that one counts. With a label of "1.010" (1010) and
            // firmware 1005 the reference is 1010, so a file with 1008 counts as older.
            const int reference = (t > 0 && s > 0) ? std::max(t, s) : s > 0 ? s : t;
            // A slot the file does not contain counts as version 0, hence as older than a known
            // version of that sensor. The fourth sensor has no label, so only its firmware value
            // is compared.
            const int file = m_header.slot(n).present ? m_header.slot(n).version : 0;
            older = file < reference;
        }
        if (!older)
            return true;
        if (platform::messageBox("YOU ARE ABOUT TO LOAD FIRMWARE OLDER THAN YOUR CURRENT VERSION "
                                 "IN THIS DEVICE!\n\nARE YOU SURE YOU WANT TO DO THIS?",
                "VERIFY OLDER VERSION", platform::MessageButtons::YesNo,
                platform::MessageIcon::Question, this)
            != platform::MessageAnswer::Yes)
            return false;
        return platform::messageBox("ARE YOU REALLY SURE?\n\nTHIS ACTION MAY VOID YOUR WARRANTY "
                                    "AND/OR CALIBRATION!",
                   "ACKNOWLEDGE CONSEQUENCE OF USING OLDER VERSION",
                   platform::MessageButtons::YesNo, platform::MessageIcon::Warning, this)
            == platform::MessageAnswer::Yes;
    }
    // The catch only logs, so control falls to the return below it: an exception counts as a
    // refusal and nothing is programmed.
    FLASH_CATCH("ConfirmOlderVersion")
    return false;
}

// Runs the whole sequence in one call: confirm, program, update the EEPROM format if needed, reset
// with the user settings kept, read the version again, report. The steps pump messages while they
// wait, so input is switched off again after calls such as StopProgram that switch it on.
void CSetupFlashDlg::OnButtonProgram()
{
    try {
        m_eeResultText.clear();
        if (!ConfirmOlderVersion())
            return;
        // A box that told an earlier job's failure does not stand for this job's.
        m_errorShown = false;
        // Starts only after the confirmation, because the early return above would skip the
        // matching WatchClose(false). That call stands after the catch, so it is also reached when
        // a step throws.
        WatchClose(true);
        for (int id : { IdA1, IdA2, IdA3 })
            SetText(id, QStringLiteral("--"));
        EnableInput(false);
        m_versionReceived = false;
        StartProgram();
        // No PrDone message ends a simulated run, so StopProgram is called here to hide the
        // progress bar and post BcFlashDone.
        if (Simulating())
            StopProgram();
        EnableInput(false);
        // An aborted or failed programming run skips both the EEPROM update and the factory reset,
        // so the reset is not sent to a sensor that has just failed to program.
        if (!m_aborted && m_jobStatus == 0) {
            if (m_eeUpdateNeeded) {
                // StopProgram set m_eeUpdateNeeded when the programming succeeded. A target of 0
                // makes StartEEUpdate ask the sensor which format its new firmware wants.
                StartEEUpdate(0);
                EnableInput(false);
                if (Simulating())
                    StopProgram();
                EnableInput(false);
                m_eeUpdateNeeded = false;
            } else {
                EnableInput(false);
            }
            RestoreFactorySettings();
        }
        EnableInput(false);
        // Fills the version labels again, which were set to "--" before the job. The combined
        // result is shown afterwards because the steps above put their own texts in the status
        // line.
        RequestVersion();
        SetStatus(m_resultText + "\n" + m_eeResultText);
        Enable(IdSelectFile, true);
        EnableInput(true);
        TellOutcomeBeforeClose(JobProgram);
    }
    FLASH_CATCH("OnButtonProgram")
    WatchClose(false);
}

// Prepares the sensor, hands the file to the boot loader and stays in WaitJob until the job has
// ended. It returns nothing: the outcome is in m_jobStatus and m_aborted, which OnButtonProgram
// reads next.
void CSetupFlashDlg::StartProgram()
{
    try {
        CWxInterface *wx = Interface();
        const bool simulating = Simulating();
        if (!simulating && wx && wx->CommBus() == WxBus0183 && wx->CombinerStreamInitiated())
            // Its OK lets the programming go ahead: asked even while the sheet is closing.
            TellAlways("Verify all other NMEA devices are disconnected from the USB "
                       "Combiner.\n\nClick OK to continue.\n",
                "WARNING");
        m_programRunning = false;
        m_jobStatus = 0;
        // Must be cleared before the reformat below, since an abort during that step sets it again
        // and is tested before the boot loader is called.
        m_aborted = false;
        // The file's firmware uses the old format while the sensor's uses the new one, so the
        // EEPROM goes back to format 1 first, while the present firmware is still there to do it.
        // For example, firmware 1005 with a file of 1004 takes this step, but a file of 1006 does
        // not.
        if (CanReformatProduct() && !IsNewEEFormatVersion(m_header.slot(1).version)
            && IsNewEEFormatVersion(m_sensor[0].firmware)) {
            StartEEUpdate(1);
            EnableInput(false);
        }
        SetStatus("PROGRAMMING - PLEASE WAIT");
        if (simulating || m_aborted || !wx) {
            SimulatedProgress(m_programRunning);
            return;
        }
        // Transmission is switched off and given time to drain before the boot loader is called;
        // other traffic is what status -399 complains of.
        wx->EnableTransmission(false);
        wx->WaitTransmit(2000);
        SendToSheet(BcFlashStarted, 0);
        UpdateProgress(0);
        ShowProgress(true);
        // The flag, the status and m_message are set before the call, not after it, so that a
        // reply handled early is not overwritten. StopProgram also needs the flag to know which
        // job has ended.
        m_programRunning = true;
        m_jobStatus = 0;
        m_message = false;
        wx->BootLoaderProgram(m_path.c_str(), GetMaxBaud(), Connection(), false);
        // An abort does not cut this wait short: AbortProgram only asks the boot loader to stop,
        // and the job ends with its final message or after 60 seconds without news.
        if (!WaitJob(m_programRunning, 60, false) && m_programRunning) {
            EndUnanswered();
            EnableInput(false);
        }
        platform::debugOutput("StartProgram: continuing\n");
    }
    FLASH_CATCH("StartProgram")
}

void CSetupFlashDlg::OnButtonVerify()
{
    try {
        m_eeResultText.clear();
        m_errorShown = false;
        WatchClose(true);
        EnableInput(false);
        StartVerify();
        if (Simulating())
            StopProgram();
        EnableInput(false);
        SetStatus(m_resultText);
        Enable(IdSelectFile, true);
        Enable(IdVerify, true);
        EnableInput(true);
        TellOutcomeBeforeClose(JobVerify);
    }
    FLASH_CATCH("OnButtonVerify")
    WatchClose(false);
}

void CSetupFlashDlg::StartVerify()
{
    try {
        // StopProgram and EndUnanswered test the programming flag first, then the EEPROM flag,
        // then the verify flag. A flag left over from another job would make this verification be
        // reported under that job's name.
        m_programRunning = m_eeRunning = m_verifyRunning = false;
        m_jobStatus = 0;
        m_aborted = false;
        SetStatus("VERIFYING - PLEASE WAIT");
        CWxInterface *wx = Interface();
        if (Simulating()) {
            SimulatedProgress(m_verifyRunning);
            return;
        }
        if (!wx)
            return;
        SendToSheet(BcFlashStarted, 0);
        UpdateProgress(0);
        ShowProgress(true);
        m_verifyRunning = true;
        m_message = false;
        wx->BootLoaderVerify(m_path.c_str(), GetMaxBaud(), Connection());
        if (!WaitJob(m_verifyRunning, 60, false) && m_verifyRunning)
            EndUnanswered();
        platform::debugOutput("StartVerify: continuing\n");
    }
    FLASH_CATCH("StartVerify")
}

// Changes the EEPROM to the given format, or for a target of 0 to the format the sensor's firmware
// reports. True means that the update was started and has ended, not that it succeeded; the
// outcome is in m_jobStatus and m_eeResultText.
bool CSetupFlashDlg::StartEEUpdate(int target)
{
    try {
        m_programRunning = false;
        m_jobStatus = 0;
        m_eeRunning = true;
        CWxInterface *wx = Interface();
        if (!wx || wx->CommBus() == WxBus2000 || !CanReformatProduct()) {
            m_eeRunning = false;
            return false;
        }
        EnableInput(false);
        SetStatus("UPDATING EEPROM - PLEASE WAIT");
        const bool isNew = IsNewEEFormatVersion(m_sensor[0].firmware);
        const bool simulating = Simulating();
        // Goes on for a real sensor with new-format firmware, or when the caller named a format
        // and nothing was aborted. A simulated update with target 0 and firmware 1005 meets
        // neither condition, so it plays the simulated progress and returns false.
        if (!((!simulating && isNew) || (target > 0 && !m_aborted))) {
            if (simulating && isNew)
                SimulatedProgress(m_eeRunning);
            else if (target > 0)
                StopProgram();
            EnableInput(true);
            m_eeRunning = false;
            return false;
        }
        // The update ends without the sensor's word: it failed, and says so once.
        auto lost = [this] {
            if (!m_errorShown)
                SetStatus("UPDATE INCOMPLETE - Loss Connection");
            EndUnanswered();
        };
        m_eeFormatReceived = false;
        if (target <= 0) {
            m_appFormat = 0;
            m_appFormatReceived = false;
            // Asks up to four times and waits at most ten seconds for each answer, about 40
            // seconds in all. The received flag is not cleared between tries, so after an answer
            // of 0 the remaining tries pass without waiting and the update ends as lost.
            for (int attempt = 0; attempt < 4 && target <= 0; ++attempt) {
                wx->EnableTransmission(false);
                CUtility::PumpMessage();
                wx->QueryFormatCode();
                CUtility::PumpMessage();
                WaitSeconds(10, [this] { return m_appFormatReceived || m_aborted; });
                if (m_appFormatReceived)
                    target = m_appFormat;
            }
            // Switched on before the check so that the failure exit leaves the sensor
            // transmitting. The way to the update switches it off again below.
            wx->EnableTransmission(true);
            if (target <= 0 || m_aborted) {
                lost();
                EnableInput(true);
                m_eeRunning = false;
                return false;
            }
        }
        wx->EnableTransmission(false);
        wx->WaitTransmit(2000);
        SendToSheet(BcFlashStarted, 0);
        // Kept in a member because OnInfoMsg shows it as the "TO" format while the update runs,
        // and StatusTexts puts it in the format errors.
        m_targetFormat = target;
        char text[80];
        std::snprintf(text, sizeof text, "UPDATING EEPROM FORMAT TO %d - PLEASE WAIT", target);
        SetStatus(text);
        if (Exists()) {
            UpdateProgress(0);
            ShowProgress(true);
        }
        // Set again because messages were pumped during the format query, and a StopProgram among
        // them would have cleared the flag.
        m_eeRunning = true;
        m_jobStatus = 0;
        m_message = false;
        EnableInput(false);
        wx->UpdateEEFormat(target, m_sensor[0].firmware >= 0, Connection());
        // Allows 120 seconds without news and, unlike programming, also stops on an abort. If the
        // job is still marked as running then, it is ended as unanswered.
        if (!WaitJob(m_eeRunning, 120, true) && m_eeRunning)
            lost();
        platform::debugOutput("StartEEUpdate: continuing\n");
        // The EEPROM flag has already been cleared, by the final message or by EndUnanswered, so
        // this call normally takes the no-job exit. It still hides the progress bar, posts
        // BcFlashDone and clears m_eeUpdateNeeded.
        StopProgram();
        EnableInput(true);
        m_eeRunning = false;
        return true;
    }
    FLASH_CATCH("StartEEUpdate")
    return false;
}

// Receives the boot loader's replies while a start method waits in WaitJob. The lParam is a
// pointer whose type depends on wParam, so each case casts it differently and must cope with null.
intptr_t CSetupFlashDlg::OnProgramMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        switch (wParam) {
        case PrProgress: {
            if (!lParam)
                return 0;
            const auto *progress = reinterpret_cast<const ReplyProgress *>(lParam);
            // A repeated percentage skips the redraw and the log line, but the status and
            // m_message below are still set, so it counts as a sign of life for WaitJob.
            if (progress->percent != m_lastPercent) {
                UpdateProgress(progress->percent);
                m_lastPercent = progress->percent;
                char line[80];
                platform::formatNumbers(line, sizeof line,
                    "CSetupFlashDlg::OnProgramMsg: Received %.2f%%\n", progress->percent);
                platform::debugOutput(line);
            }
            m_jobStatus = progress->result;
            m_message = true;
            break;
        }
        case PrDone:
            // Without a result pointer the status from the last progress message stands as the
            // final one.
            if (lParam)
                m_jobStatus = *reinterpret_cast<const int32_t *>(lParam);
            if (m_jobStatus == 0)
                UpdateProgress(100);
            QThread::msleep(500);
            m_message = true;
            // This runs inside the message pump of the waiting start method. StopProgram clears
            // the running flag, and once it returns WaitJob sees the cleared flag and ends.
            StopProgram();
            // Cleared only afterwards, because StopProgram reads it to tell a query from a job,
            // and its no-job exit leaves it set.
            m_queryRunning = false;
            break;
        case PrInfo: {
            if (!lParam)
                return 0;
            const auto *info = reinterpret_cast<const ReplyBootInfo *>(lParam);
            T_N2KBOOTINFO boot;
            // Copies the bytes into a proper structure instead of casting, so the alignment of the
            // reply buffer does not matter. This message does not set m_message and so does not
            // extend the job's time-out.
            std::memcpy(&boot, info->info, sizeof boot);
            for (int n = 0; n < 4; ++n) {
                // These values are what ConfirmOlderVersion, CanReformatProduct and the format
                // checks later work with.
                m_sensor[n].firmware = int(boot.firstVersion[n]);
                m_sensor[n].boot = int(boot.secondVersion[n]);
                m_sensor[n].product = int(boot.imageId[n]);
            }
            char line[120];
            platform::formatNumbers(line, sizeof line,
                "CSetupFlashDlg::OnProgramMsg: MASTER BOOT %d (%.3f) CODE %d\n", m_sensor[0].boot,
                m_sensor[0].boot / 1000.0, m_sensor[0].product);
            platform::debugOutput(line);
            platform::formatNumbers(line, sizeof line,
                "CSetupFlashDlg::OnProgramMessage: SLAVE BOOT %d (%.3f) CODE %d\n",
                m_sensor[1].boot, m_sensor[1].boot / 1000.0, m_sensor[1].product);
            platform::debugOutput(line);
            break;
        }
        }
    }
    FLASH_CATCH("OnProgramMsg")
    return 0;
}

// Ends the job whose running flag is set, whether the sensor finished it or EndUnanswered gave it
// up. With no flag set it only hides the progress, posts BcFlashDone and enables input, so an
// extra call does not report a job twice.
void CSetupFlashDlg::StopProgram()
{
    try {
        EnableInput(false);
        CWxInterface *wx = Interface();
        const int bus = wx ? wx->CommBus() : 0;
        ShowProgress(false);
        if (m_sheet)
            m_sheet.post(WM_BROADCAST_MSG, BcFlashDone, 0);
        // Cleared for any job; only a successful programming run sets it again below.
        m_eeUpdateNeeded = false;
        int job = 0;
        // The flag is cleared before the waits further down. They pump messages, and a second
        // StopProgram arriving then finds no job and leaves early; the local job variable keeps
        // the kind for the report.
        if (m_programRunning) {
            job = JobProgram;
            m_programRunning = false;
        } else if (m_eeRunning) {
            job = JobEEUpdate;
            m_eeRunning = false;
        } else if (m_verifyRunning) {
            job = JobVerify;
            m_verifyRunning = false;
        } else {
            EnableInput(true);
            return;
        }
        platform::debugOutput("StopProgram: stopping\n");
        // An abort (-299) is handled like a query: communications are not resumed here, and
        // ProcessStatus shows "ERROR - ABORTED".
        if (m_queryRunning || m_jobStatus == -299) {
            job = JobQuery;
            if (m_jobStatus != -299) {
                EnableInput(false);
                RestoreEnables();
            }
        } else {
            m_versionReceived = false;
            if (job == JobProgram && m_jobStatus == 0) {
                // The sensor has not been asked yet, so the file's versions are taken as what it
                // now runs. Slots with version 0 were not renewed and keep their old value. The
                // format check just below depends on these new values.
                for (int n = 1; n <= 4; ++n)
                    if (m_header.slot(n).version > 0)
                        m_sensor[n - 1].firmware = m_header.slot(n).version;
                m_eeUpdateNeeded
                    = CanReformatProduct() && IsNewEEFormatVersion(m_sensor[0].firmware);
            }
            bool resumed = false;
            // When an EEPROM update follows, resuming is left to the StopProgram of that update,
            // so normal traffic does not start between the two jobs.
            if (!m_eeUpdateNeeded && Exists()) {
                resumed = true;
                SetStatus("RESUMING COMMUNICATIONS - PLEASE WAIT");
                if (m_sheet)
                    m_sheet.post(WM_BROADCAST_MSG, BcFlashDone, 0);
                RequestData();
                EnableInput(false);
                m_versionReceived = false;
                RequestVersion();
                EnableInput(false);
                WaitSeconds(3, [this] { return m_versionReceived; });
                EnableInput(false);
                if (bus == WxBus2000)
                    RequestVersion();
            }
            // The status is tested again because the waits above pump messages, and one of them
            // may have turned it into an abort.
            if (resumed && m_jobStatus != -299) {
                EnableInput(false);
                RestoreEnables();
            }
        }
        // Comes after resuming, so that the result replaces the "RESUMING COMMUNICATIONS" text in
        // the status line.
        ProcessStatus(job);
        m_queryRunning = false;
        Enable(IdProgram, m_fileValid);
        EnableInput(true);
    }
    FLASH_CATCH("StopProgram")
}

// Maps a status code to the box caption, the box message and the short reason for the result line.
// It changes nothing itself, so ProcessStatus and EndUnanswered can both use it. Jobs other than
// programming get the verify wording wherever a text has two forms.
CSetupFlashDlg::StatusText CSetupFlashDlg::StatusTexts(int status, int job) const
{
    const bool program = job == JobProgram;
    const std::string update = program ? "FLASH UPDATE ERROR" : "VERIFY ERROR";
    const std::string comm = "COMMUNICATION ERROR";
    char text[400];
    switch (status) {
    case -499:
        return { "FLASH UPDATE ERROR", "Unexpected Exception", "Exception raised" };
    case -399:
        return { "ACTIVITY DETECTED",
            "Other Activity/Communication has been detected.\n\nBefore attempting to perform "
            "flash update\n   Disconnect all other NMEA devices\n   Connect ONLY one device "
            "(Tolvek\u2122) to the USB combiner\n   Verify Tolvek\u2122 sensor is receiving data\n",
            "Unable to stop data transmission" };
    case -299:
        // Caption and message are empty because ProcessStatus opens no box for an abort; only the
        // reason is used.
        return { "", "", "ABORTED", false };
    case StatusNoAnswer:
        switch (job) {
        case JobEEUpdate:
            // The result line keeps the two spaces it has always had.
            return { "UPDATE ERROR", "UPDATE ERROR - Possible Connection Loss",
                " Loss Connection" };
        case JobVerify:
            return { "VERIFICATION ERROR", "VERIFICATION ERROR - Possible Connection Loss",
                "Possible Connection Loss" };
        default:
            return { "PROGRAMMING ERROR", "PROGRAMMING ERROR - Possible Connection Loss",
                "Possible Connection Loss" };
        }
    case -199: {
        std::snprintf(text, sizeof text,
            "INVALID required EEPROM format (%d)\nINVALID current EEPROM format (%d)\n",
            m_targetFormat, m_eeFormat);
        std::string message = text;
        // The advice depends on both formats, and 255 stands for an erased EEPROM. With target 3
        // and current 255 the first test fails and the "ERASED" line is added; with current 0
        // neither line is added.
        if (m_targetFormat > 0 && m_targetFormat != 255 && m_eeFormat > 0 && m_eeFormat != 255)
            message += "\nPlease UPDATE Nimbrel\n";
        else if (m_eeFormat == 255)
            message += "\nEEPROM appears ERASED\n";
        return { "EEPROM FORMATTING ERROR", message, "Format error" };
    }
    case -198: {
        std::snprintf(text, sizeof text, "Invalid required EEPROM format (%d)", m_targetFormat);
        std::string message = text;
        if (m_targetFormat > 0 && m_targetFormat != 255)
            message += "\nPlease UPDATE Nimbrel\n";
        return { "EEPROM FORMATTING ERROR", message, "Format error" };
    }
    case -197: {
        std::snprintf(text, sizeof text, "Invalid current EEPROM format (%d)\n\n", m_eeFormat);
        std::string message = text;
        // Here any current format that is not positive counts as possibly erased, as 255 does; the
        // -199 case gives no such hint for 0.
        message += m_eeFormat > 0 && m_eeFormat != 255 ? "  Please UPDATE Nimbrel\n"
                                                       : "  EEPROM may have been erased\n";
        return { "EEPROM FORMATTING ERROR", message, "Format error" };
    }
    case -196:
        return { "EEPROM FORMATTING ERROR", "Unable to verify updates", "Not verified" };
    case -195:
        return { "EEPROM FORMATTING ERROR", "Unable to view EEPROM\n\nPlease program again",
            "Unable to view EEPROM" };
    case -99:
        return { update, program ? "Unable to Start Programming" : "Unable to Start Verification",
            program ? "Unable to start programming" : "Unable to start verifying" };
    case -98:
        return { comm,
            "Error communicating with BOOTLOADER (slave)\n\n           Check connection/power",
            "Communication ERROR" };
    case -97:
        return { comm,
            "Error communicating with BOOTLOADER (master)\n\n           Check connection/power",
            "Communication ERROR" };
    case -96:
        return { comm, "Unable to communicate with HBX-652", "Communication ERROR" };
    case -95:
        return { comm, "ERROR setting BAUD", "Communication ERROR" };
    case -94:
        return { comm, "Communication ERROR\n\nCheck connection/power", "Communication ERROR" };
    case -93:
        return { comm, "Error communicating with BOOTLOADER\n\n      Check connection/power",
            "Communication ERROR" };
    case -92:
        return { update, program ? "Unable to Initiate Programming" : "Unable to Initiate Verify",
            program ? "Unable to initiate programming" : "Unable to initiate verification" };
    case -91:
        return { "FLASH UPDATE ERROR", "Unable to ERASE\nProgramming not initiated",
            "Unable to erase" };
    case -90:
        return { update,
            program ? "ERROR during programming\n\nUnable to cancel programming"
                    : "ERROR during verify\n\nUnable to cancel verification",
            program ? "Error programming" : "Error verifying" };
    case -89:
        return { "FLASH UPDATE ERROR", "File contains INVALID data", "File contains invalid data" };
    case -88:
        return { update, program ? "Programming FAILED" : "Verification FAILED",
            program ? "Programming failed" : "Verification failed" };
    case -87:
        return { "FLASH VERIFY ERROR", "Unable to verify", "Unable to verify" };
    case -86:
        return { update, program ? "Unable to program" : "Unable to verify",
            program ? "Unable to program" : "Unable to verify" };
    case -85:
        return { update,
            std::string(program ? "Programming failed\n\n" : "Verification failed\n\n")
                + "Verify connection",
            "Check connection" };
    case -84:
        return { "BOOTLOADER ERROR", "Unable to stop BOOTLOADER\n\n     Verify connection   ",
            "Unable to stop BOOTLOADER" };
    case -83:
        return { "BOOTLOADER ERROR", "Unable to start BOOTLOADER\n\n     Verify connection    ",
            "Unable to start BOOTLOADER" };
    case -82:
        return { "TIMER ERROR", "Timer unavailable", "Timer unavailable" };
    case -81:
        return { comm,
            "        Port not found\n\n       Verify connection\n\nIf using USB for "
            "communications,\nverify power ON",
            "Invalid Port" };
    case -80:
        return { "Invalid Data",
            "Invalid/Insufficient data\n\nFile contains Invalid Product Information",
            "Sensor data does not match File data" };
    case -79:
        return { "FLASH UPDATE ERROR", "File ERROR encountered", "File ERROR" };
    }
    // Codes without a case of their own end here, so an unknown status still gets a caption, a
    // message and a reason.
    return { "FLASH UPDATE ERROR", "Unexpected ERROR", "Unexpected error" };
}

// Turns m_jobStatus into the status line and into m_resultText or m_eeResultText, which the button
// handlers show after the job. The EEPROM result has its own text so that the programming result
// survives the update that follows it.
void CSetupFlashDlg::ProcessStatus(int job)
{
    try {
        m_errorShown = false;
        std::string line;
        if (m_jobStatus == 0) {
            if (job == JobProgram)
                line = m_resultText = "PROGRAMMING COMPLETE";
            else if (job == JobVerify)
                line = m_resultText = "VERIFICATION COMPLETE";
            else if (job == JobEEUpdate)
                line = m_eeResultText = "EEPROM FORMATTING COMPLETE";
        } else {
            const StatusText texts = StatusTexts(m_jobStatus, job);
            if (m_jobStatus == -299) {
                // OnButtonProgram and StartProgram read this flag to skip the steps that would
                // follow.
                m_aborted = true;
            } else {
                // A job left unanswered was told as its watchdog gave up (EndUnanswered).
                if (m_jobStatus != StatusNoAnswer)
                    TellAlways(texts.message, texts.caption);
                m_errorShown = true;
            }
            switch (job) {
            case JobProgram:
                line = m_resultText = "PROGRAMMING INCOMPLETE - " + texts.reason;
                break;
            case JobEEUpdate:
                line = m_eeResultText = "EEPROM FORMATTING INCOMPLETE - " + texts.reason;
                break;
            case JobVerify:
                line = m_resultText = "VERIFICATION INCOMPLETE - " + texts.reason;
                break;
            default:
                // A query or an abort changes only the status line; the stored job results stay as
                // they are.
                line = "ERROR - " + texts.reason;
                break;
            }
        }
        if (!line.empty() && m_sheet)
            SetStatus(line);
        CWxInterface *wx = Interface();
        const int status = m_jobStatus;
        // A job that found no port sent nothing: the sensor is as it was, and no power cycle of
        // it brings a port back (the status box says to verify the port and its power).
        const bool portNotFound = status == -81;
        // A power cycle is asked for on three particular codes, or whenever the interface reports
        // no communication. The box only holds things up until it is answered: OK and Cancel have
        // the same effect.
        if (wx && !portNotFound
            && (status == -96 || status == -85 || status == -83 || !wx->GetCommStatus())) {
            if (wx->GetCommStatus())
                wx->StopWxDataStream();
            platform::messageBox("Please recycle Sensor power and click OK to continue",
                "RECYCLE POWER", platform::MessageButtons::OkCancel, platform::MessageIcon::None,
                this);
        }
    }
    FLASH_CATCH("ProcessStatus")
}

// A job's watchdog gave up: the job got no word from the sensor (its commands may never have
// reached it), so it failed, whatever its last progress said. Told at once, even while the sheet
// is closing; then the job ends as one the sensor ended.
void CSetupFlashDlg::EndUnanswered()
{
    // The kind of job must be read here, because StopProgram clears the flags. The order of the
    // tests is the same as there.
    const int job = m_programRunning ? JobProgram : m_eeRunning ? JobEEUpdate : JobVerify;
    if (!m_errorShown) {
        const StatusText texts = StatusTexts(StatusNoAnswer, job);
        TellAlways(texts.message, texts.caption);
        m_errorShown = true;
    }
    // Set after the box, since a message handled while it is open could store a status of its own.
    // The value is not 0, so StopProgram does not take the file's versions as installed, and
    // ProcessStatus knows the box has been shown.
    m_jobStatus = StatusNoAnswer;
    StopProgram();
}

// A close of the sheet waited for the job: the page goes with the sheet, so how the job ended is
// told in a box as well. A failure has had its box already; an abort was asked for.
void CSetupFlashDlg::TellOutcomeBeforeClose(int job)
{
    NoteCloseWaiting();
    const bool program = job == JobProgram;
    // Only a completed job is told here. The test relies on the exact texts that ProcessStatus
    // stores.
    if (!m_closeWaits || m_aborted
        || m_resultText != (program ? "PROGRAMMING COMPLETE" : "VERIFICATION COMPLETE"))
        return;
    std::string text = m_resultText;
    if (!m_eeResultText.empty())
        text += "\n" + m_eeResultText;
    TellAlways(text, program ? "FLASH UPDATE" : "VERIFY");
}

// Only asks the boot loader to stop. The running flags stay set, so the start method goes on
// waiting until the reply or the time-out brings StopProgram. A verification is not stopped by
// this.
void CSetupFlashDlg::AbortProgram()
{
    try {
        CWxInterface *wx = Interface();
        if (wx && !Simulating() && (m_programRunning || m_eeRunning))
            wx->BootLoaderStop();
    }
    FLASH_CATCH("AbortProgram")
}

void CSetupFlashDlg::RequestData()
{
    try {
        if (!m_sheet)
            return;
        m_versionReceived = false;
        m_fileSelectionAllowed = false;
        m_sheet.post(WM_BROADCAST_MSG, 3, 0);
        CUtility::PumpMessage();
    }
    FLASH_CATCH("RequestData")
}

// Asks up to four times, waiting at most five seconds for each answer, until OnInfoMsg sets
// m_versionReceived. A silent sensor therefore holds the caller for roughly 20 seconds and leaves
// the labels at "--".
void CSetupFlashDlg::RequestVersion()
{
    try {
        CWxInterface *wx = Interface();
        if (!wx || Simulating())
            return;
        platform::debugOutput("CSetupFlashDlg::RequestVersion: requesting version\n");
        for (int id : { IdA1, IdA2, IdA3 })
            SetText(id, QStringLiteral("--"));
        m_versionReceived = false;
        for (int round = 0; round < 4 && !m_versionReceived; ++round) {
            wx->QueryVersionInfo();
            CUtility::PumpMessage();
            QThread::msleep(100);
            WaitSeconds(5, [this] { return m_versionReceived; });
            CUtility::PumpMessage();
        }
    }
    FLASH_CATCH("RequestVersion")
}

// The order matters: the user's settings are read first, then the reset erases them, then they are
// written back. Whatever was not received before the reset stays at its factory value.
void CSetupFlashDlg::RestoreFactorySettings()
{
    try {
        EnableInput(false);
        if (CWxInterface *wx = Interface()) {
            RequestUserData();
            SetStatus("Setting Factory Defaults...");
            CUtility::PumpMessage();
            wx->ResetEE(5, Connection());
            wx->WaitTransmit(2000);
            // Gives the sensor two more seconds after the reset command has gone out before
            // settings are written to it.
            CUtility::WaitSeconds(2);
            RestoreUserData();
            if (wx->CommBus() == WxBus0183) {
                RestoreEnables();
                wx->EnableTransmission(true);
            }
        }
        EnableInput(true);
    }
    FLASH_CATCH("RestoreFactorySettings")
}

// Asks the sensor for its settings group by group; OnOffsetMsg and OnInfoMsg store the answers and
// mark them in m_received and m_optionMask. A group that does not answer within its wait is left
// unmarked, and RestoreUserData passes it over.
void CSetupFlashDlg::RequestUserData()
{
    try {
        CWxInterface *wx = Interface();
        if (!wx || Simulating())
            return;
        SetStatus("Requesting user data...");
        CUtility::PumpMessage();
        wx->ClearOffsetInfo(0);
        wx->ClearOffsetInfo(1);
        wx->ClearOffsetInfo(2);
        wx->ClearOptions();
        // Both masks must be empty at the start: the handlers ignore offsets and options already
        // marked, so old marks would bring back values from an earlier run.
        m_received = 0;
        m_optionMask = 0;
        m_options.fill(0);
        m_paddle = T_N2KSPEEDCAL {};
        if (wx->CommBus() == WxBus0183) {
            wx->LoadEnables(2);
            CUtility::WaitSeconds(3);
        }
        wx->QueryTxInfo();
        const uint32_t m = m_ability;
        // An ability mask of 0 means that nothing is known, so everything is asked for. With 0x09
        // only bits 0 and 3 are set, and just the attitude and depth offsets are queried.
        const auto has = [m](int bit) { return m == 0 || (m & (1u << bit)); };
        uint32_t awaited = 0;
        if (has(0)) {
            wx->QueryOffsetInfo(0, 0);
            wx->WaitTransmit(2000);
            awaited |= RxAttitude;
        }
        if (has(3)) {
            wx->QueryOffsetInfo(1, 0);
            wx->WaitTransmit(2000);
            awaited |= RxDepth;
        }
        if (has(5) || (m & (1u << 6))) {
            for (uint32_t n = 0; n < 3; ++n) {
                wx->QueryOffsetInfo(2, n);
                wx->WaitTransmit(2000);
            }
            awaited |= RxTemp0 | RxTemp1 | RxTemp2;
        }
        // Waits for the offsets asked for above all together, at most five seconds. If none was
        // asked for, awaited is 0 and the condition holds at once.
        WaitSeconds(5, [this, awaited] { return (m_received & awaited) == awaited; });
        if (has(1)) {
            wx->CompassCalCommand(COMPASSCAL_QUERY, 5);
            WaitSeconds(5, [this] { return (m_received & RxCompass) != 0; });
        }
        if (has(2)) {
            for (int n = 2; n <= 5; ++n) {
                wx->QueryOptionInfo(n);
                wx->WaitTransmit(2000);
            }
            // Option n is marked in bit n - 1, so options 2 to 5 give the mask 0x1E. Option 1 is
            // bit 0 and is queried on its own below.
            WaitSeconds(5, [this] { return (m_optionMask & 0x1E) == 0x1E; });
        }
        if (has(7)) {
            wx->QueryOptionInfo(1);
            wx->WaitTransmit(2000);
            WaitSeconds(5, [this] { return (m_optionMask & 1) != 0; });
        }
        if (has(2) || (m & (1u << 6))) {
            wx->QueryFixedAltitude();
            wx->WaitTransmit(2000);
            WaitSeconds(5, [this] { return (m_received & RxAltitude) != 0; });
        }
        if (has(4)) {
            wx->QueryWaterSpeedCal();
            wx->WaitTransmit(2000);
            WaitSeconds(5, [this] { return (m_received & RxPaddle) != 0; });
        }
    }
    FLASH_CATCH("RequestUserData")
}

// Writes back only what RequestUserData marked as received, so a missing answer does not overwrite
// the sensor with an empty value. Most writes are followed by WaitTransmit, to let one command go
// out before the next.
void CSetupFlashDlg::RestoreUserData()
{
    try {
        CWxInterface *wx = Interface();
        if (!wx || Simulating())
            return;
        SetStatus("Restoring user data...");
        CUtility::PumpMessage();
        if (m_received & RxAttitude) {
            wx->SetOffsetAttitude(m_attitude[0], m_attitude[1], m_attitude[2]);
            wx->WaitTransmit(2000);
        }
        if (m_received & RxDepth) {
            wx->SetOffsetDepth(m_depth);
            wx->WaitTransmit(2000);
        }
        for (int n = 0; n < 3; ++n) {
            if (m_received & (RxTemp0 << n)) {
                wx->SetOffsetTemperature(n, m_temp[n]);
                wx->WaitTransmit(2000);
            }
        }
        if (m_received & RxCompass) {
            const T_N2KCOMPASSCAL &c = m_compass;
            wx->CompassCalDampPitchRoll(uint32_t(c.dampPitchRoll), 5);
            wx->WaitTransmit(1000);
            wx->CompassCalDampRateGyro(c.dampRateGyro, 5);
            wx->WaitTransmit(1000);
            wx->CompassCalSetAll(uint32_t(c.gain1), uint32_t(c.gain2), uint32_t(c.gain3), c.linear1,
                c.linear2, c.linear3, uint32_t(c.angular), 5);
            wx->WaitTransmit(1000);
        }
        // The paddle table goes back only over NMEA 2000, and ability bit 4 must really be set: a
        // mask of 0, which made RequestUserData ask for everything, is not enough here.
        if ((m_received & RxPaddle) && wx->CommBus() == WxBus2000 && (m_ability & (1u << 4))) {
            platform::debugOutput("RestoreFactoryEnables: Restoring paddle speed\n");
            wx->SetPaddleSpeed(5, 254, nullptr, 1);
            wx->WaitTransmit(1000);
            // At most 30 pairs are taken, since each fills two of the 60 table entries.
            const int count = int(std::min<uint32_t>(m_paddle.pairCount, 30));
            std::array<uint32_t, 60> table {};
            for (int i = 0; i < count; ++i) {
                // Frequency goes out in tenths and speed in hundredths, with further digits cut
                // off. A first pair of 12.5 and 2.25 gives table[0] = 125 and table[1] = 225.
                table[2 * i] = uint32_t(int(m_paddle.frequency[i] * 10));
                table[2 * i + 1] = uint32_t(int(m_paddle.speed[i] * 100));
            }
            wx->SetPaddleSpeed(5, count, table.data(), Connection());
        }
        if (m_received & RxAltitude)
            wx->SetFixedAltitude(m_altitude[0], m_altitude[1], m_altitude[2]);
        // Options 2 to 5 are sent first and option 1 last; the ones that did not arrive are
        // skipped.
        for (int n : { 2, 3, 4, 5, 1 }) {
            if (m_optionMask & (1u << (n - 1))) {
                wx->SetOption(n, m_options[n - 1]);
                wx->WaitTransmit(2000);
            }
        }
    }
    FLASH_CATCH("RestoreUserData")
}

// Puts back which data the sensor sends. It is called after a job and again after the factory
// reset, and it relies on the lists kept in m_sentences or m_pgns.
void CSetupFlashDlg::RestoreEnables()
{
    try {
        CWxInterface *wx = Interface();
        T_WX0183_ENABLES *main = m_data ? m_data->GetEnables0183() : nullptr;
        if (!wx || !main || Simulating())
            return;
        if (wx->CommBus() == WxBus0183) {
            wx->EnableTransmission(false);
            // The user's own sentence list is sent and stored with SaveTxInfo. The list from
            // m_data is sent after it without being saved, so it must come second to be the one in
            // effect.
            if (m_received & RxSentences) {
                wx->DisableAllWxData();
                CUtility0183::TransmitEnables(wx, &m_sentences);
                wx->SaveTxInfo();
            }
            wx->DisableAllWxData();
            CUtility0183::TransmitEnables(wx, main);
            wx->EnableTransmission(true);
        } else if (m_received & RxPgns) {
            int rows = 0;
            for (const T_N2KPGNENABLE &e : m_pgns.entry) {
                // The list ends at the first entry with PGN 0, or after 50 rows if there is none.
                if (e.pgn == 0 || rows++ >= 50)
                    break;
                const uint8_t access = uint8_t(e.settingE);
                // The low two bits of settingE allow the priority to be written, and bits 4 and 5
                // allow the rate. A value of 0x10 sends only the rate, 0x33 sends both, and 0
                // leaves the PGN alone.
                if (access & 0x03) {
                    wx->SetPgnPriority(e.pgn, uint8_t(e.settingB & 0x0F), e.settingA);
                    wx->WaitTransmit(200);
                }
                if (access & 0x30) {
                    wx->SetPgnRate(e.pgn, e.settingC, e.settingA, 65535);
                    wx->WaitTransmit(200);
                }
            }
        }
    }
    FLASH_CATCH("RestoreEnables")
}

// Stores the sensor's answers that other methods wait for; the flags set here end the waits in
// RequestVersion, RequestUserData and StartEEUpdate. For the two format messages lParam is the
// number itself, for the settings it is a pointer that may be null.
intptr_t CSetupFlashDlg::OnInfoMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        switch (wParam) {
        case InVersion: {
            m_versionReceived = true;
            CWxInterface *wx = Interface();
            DisplaySourceVersion(wx ? int(wx->GetSourceSensor()) : 6);
            break;
        }
        case InOptions:
            if (lParam) {
                const auto *o = reinterpret_cast<const T_N2KOPTIONS *>(lParam);
                int32_t values[5];
                // The five option values lie directly behind validBits in the reply and are copied
                // out as a block, so n = 0 is option 1.
                std::memcpy(
                    values, reinterpret_cast<const char *>(o) + sizeof o->validBits, sizeof values);
                for (int n = 0; n < 5; ++n) {
                    // The first answer for an option is kept until RequestUserData clears the
                    // mask. An answer that arrives after the reset, with factory values in it,
                    // therefore cannot replace the saved one.
                    if ((o->validBits & (1u << n)) && !(m_optionMask & (1u << n))) {
                        m_options[n] = values[n];
                        m_optionMask |= 1u << n;
                    }
                }
            }
            break;
        case InAltitude:
            if (lParam) {
                const auto *a = reinterpret_cast<const ReplyAltitude *>(lParam);
                m_altitude = { a->altitude, a->use2d, a->pressureSetting };
                m_received |= RxAltitude;
            }
            break;
        case InCompassCal:
            if (lParam) {
                m_compass = *reinterpret_cast<const T_N2KCOMPASSCAL *>(lParam);
                m_received |= RxCompass;
                platform::debugOutput("CSetupFlashDlg::OnInfoMsg: Compass\n");
            }
            break;
        case InFormatApp:
            m_appFormat = int(lParam);
            m_appFormatReceived = true;
            break;
        case InFormatEE:
            m_eeFormat = int(lParam);
            m_eeFormatReceived = true;
            // Outside an update the format is only stored; the text would be wrong then, because
            // m_targetFormat still belongs to an earlier update.
            if (m_eeRunning) {
                char text[80];
                std::snprintf(text, sizeof text,
                    "UPDATING EEPROM FORMAT FROM %d TO %d - PLEASE WAIT", m_eeFormat,
                    m_targetFormat);
                SetStatus(text);
            }
            break;
        }
    }
    FLASH_CATCH("OnInfoMsg")
    return 0;
}

// Collects the offsets for RequestUserData. The first answer of each kind wins until m_received is
// cleared, so values reported after the factory reset do not replace the user's.
void CSetupFlashDlg::OnOffsetMsg(uintptr_t wParam, intptr_t lParam)
{
    if (!lParam)
        return;
    char line[120];
    switch (wParam) {
    case OfAttitude:
        if (!(m_received & RxAttitude)) {
            const auto *a = reinterpret_cast<const ReplyAttitudeOffsets *>(lParam);
            m_attitude = { a->offset[0], a->offset[1], a->offset[2] };
            m_received |= RxAttitude;
            // Attitude offsets are held in tenths, so a stored 125 is logged as 12.5; the depth
            // offset below is in thousandths, so 1500 is logged as 1.500.
            platform::formatNumbers(line, sizeof line,
                "CSetupFlashDlg::OnOffsetMsg: Azimuth %.1f Pitch %.1f Roll %.1f\n",
                m_attitude[0] / 10.0, m_attitude[1] / 10.0, m_attitude[2] / 10.0);
            platform::debugOutput(line);
        }
        break;
    case OfDepth:
        if (!(m_received & RxDepth)) {
            m_depth = *reinterpret_cast<const int32_t *>(lParam);
            m_received |= RxDepth;
            platform::formatNumbers(line, sizeof line,
                "CSetupFlashDlg::OnOffsetMsg: WaterDepth %.3f\n", m_depth / 1000.0);
            platform::debugOutput(line);
        }
        break;
    case OfTemperature: {
        const auto *t = reinterpret_cast<const ReplyTemperatureOffsets *>(lParam);
        // NMEA 2000 answers each offset in a reply of its own, with only that offset's bit set.
        for (int n = 0; n < 3; ++n) {
            // Skips an offset the reply does not mark as present and one already stored. A reply
            // with flags 2 fills only m_temp[1].
            if (!(t->flags & (1 << n)) || (m_received & (RxTemp0 << n)))
                continue;
            m_temp[n] = t->slot[n].value;
            m_received |= RxTemp0 << n;
        }
        break;
    }
    }
}

#undef FLASH_CATCH
