// The programming and verification loops over a firmware file: the header chooses and checks the
// region, each record travels in one data frame, a failure starts the file again from its header
// a limited number of times.

#include "station2000/n2kwxbootloader.h"

#include <algorithm>

#include "platform/debugoutput.h"
#include "station2000/n2kbootloaderprotocol.h"

namespace {

using Proto = Cn2kBootLoaderProtocol;
using Kind = CFirmwareFile::RecordKind;

constexpr int Attempts = 3;
constexpr int Retries = 3;
constexpr int LoaderRetries = 10;
constexpr int FirstRecordLines = 3;

constexpr int ErrAccess = -998;
constexpr int ErrVerifyGiveUp = -996;
constexpr int ErrErase = -989;
constexpr int ErrImage = -986;
constexpr int ErrRestart = -980;
constexpr int ErrStatus = -979;
constexpr int ErrRegion = -978;
constexpr int ErrShortHeader = -976;
constexpr int ErrLastVerify = -975;
constexpr int ErrUnlock = -974;

} // namespace

int Cn2kWxBootLoader::PrepProgram(std::string_view header, bool *inMode)
{
    return PrepMode(header, inMode, true);
}

int Cn2kWxBootLoader::PrepVerify(std::string_view header, bool *inMode)
{
    return PrepMode(header, inMode, false);
}

// The return value and *inMode are separate: a header that does not parse or names a region
// outside 1 to 4 gives 0 with *inMode false, and RunFile then passes over the data records until a
// later header succeeds.
int Cn2kWxBootLoader::PrepMode(std::string_view header, bool *inMode, bool program)
{
    m_stepBusy = true;
    *inMode = false;
    // The destructor drops the busy flag on every return path. Unlock and Erase drop it as well,
    // which is why the mode loop raises it again.
    const struct Done
    {
        std::atomic<bool> &busy;
        ~Done() { busy = false; }
    } done { m_stepBusy };

    uint32_t identifier = 0, region = 0;
    if (!CFirmwareFile::ParseHeader(header, &identifier, &region) || region < 1 || region > 4)
        return 0;
    const int wanted = int(region);
    if (SetRegion(wanted) != wanted || BusFailed()) {
        if (!m_stopRequested) {
            SetResult(BLRESULT_REGION);
            platform::debugOutput(program ? "Program: ERROR setting region\n"
                                          : "Cn2kWxBootLoader::PrepVerify: ERROR setting region\n");
        }
        return ErrRegion;
    }
    if (const int rc = GetVersionData(wanted); rc != 0)
        return rc;
    // Compared before Unlock and Erase, so a file meant for another image leaves the region's
    // contents as they are. RunFile does not retry after this code.
    if (BootInfo().imageId[region - 1] != identifier) {
        SetResult(BLRESULT_IMAGE_MISMATCH);
        return ErrImage;
    }
    if (BusFailed())
        return 0;
    if (program) {
        if (Unlock(wanted) != 0) {
            if (!m_stopRequested)
                SetResult(BLRESULT_UNLOCK);
            return ErrUnlock;
        }
        if (Erase(wanted) != 0) {
            if (!m_stopRequested)
                SetResult(BLRESULT_ERASE);
            return ErrErase;
        }
    }
    const int mode = program ? Proto::ModeProgram : Proto::ModeVerify;
    bool entered = false;
    int result = ErrStatus;
    for (int attempt = 1; attempt <= Attempts && !entered && !m_stopRequested && !BusFailed();
         ++attempt) {
        m_stepBusy = true;
        UpdateProgress(m_lineCounter);
        platform::debugOutputF(program ? "Cn2kWxBootLoader::PrepProgram Program Command %d\n"
                                       : "Cn2kWxBootLoader::PrepVerify Verify Command %d\n",
            attempt);
        result = SendBootLoaderCommand(
            program ? Proto::CmdProgramMode : Proto::CmdVerifyMode, Proto::NoParameter);
        if (result != 0)
            continue;
        // Reading the versions left the sensor in region 1. When verifying, nothing has moved it
        // back yet, so for region 2 the first answer can come from region 1; the sensor is then
        // moved and the command sent again.
        if (m_replyRegion != wanted) {
            result = ErrRegion;
            if (SetRegion(wanted) != wanted)
                break;
        } else if (m_replyStatus == 0 && m_replyMode == mode) {
            entered = true;
            platform::debugOutput(program ? "Cn2kBootLoader::PrepProgram: IN PROGRAM MODE\n"
                                          : "Cn2kBootLoader::PrepProgram: IN VERIFY MODE\n");
        } else {
            result = ErrStatus;
        }
    }
    if (!entered) {
        if (!m_stopRequested)
            SetResult(BLRESULT_MODE);
        return result != 0 ? result : ErrStatus;
    }
    result = 0;
    if (!m_stopRequested && !BusFailed()) {
        *inMode = true;
        // The header itself travels as the first record. If it fails, the cancel below raises
        // m_restartRequested, which lets RunFile go back to the header.
        result = SendSRecord(header, false);
        if (result != 0 && !m_stopRequested) {
            SetResult(BLRESULT_FIRST_RECORD);
            CancelProgramMode();
        }
    }
    return result;
}

int Cn2kWxBootLoader::Program(const CFirmwareFile &file)
{
    return RunFile(file, true);
}

int Cn2kWxBootLoader::Verify(const CFirmwareFile &file)
{
    return RunFile(file, false);
}

// The return value alone does not tell success: an image mismatch sets -80 in m_result but leaves
// loopResult 0, so the loop runs on, skips the records because inMode is false, and returns 0 at
// the end of the file.
int Cn2kWxBootLoader::RunFile(const CFirmwareFile &file, bool program)
{
    const char *const name = program ? "Program" : "Verify";
    const auto &lines = file.Lines();
    m_lineCounter = 0;
    m_restartRequested = false;
    int loopResult = 0;
    bool inMode = false;
    // The count covers the whole file and is not refilled at a new header: 3 retries allow four
    // passes in all, 10 allow eleven.
    int retries = (program && m_fileKind == 1) ? LoaderRetries : Retries;
    size_t restartPoint = 0;
    size_t next = 0;
    bool endOfFile = false;

    for (;;) {
        if (loopResult != 0 || !m_inBootLoader)
            break;
        if (m_stopRequested || BusFailed()) {
            if (m_inBootLoader && !BusFailed()) {
                m_lineCounter = m_lineTotal;
                UpdateProgress(m_lineCounter);
            }
            break;
        }
        if (next >= lines.size()) {
            endOfFile = true;
            break;
        }
        const size_t position = next++;
        const std::string_view line = lines[position];
        if (line.empty())
            continue;
        // Held one below the total: with 100 lines the counter stops at 99 until the loop is over.
        // Blank lines were skipped above and do not count.
        m_lineCounter = std::min(m_lineCounter + 1, std::max(m_lineTotal - 1, 0));
        UpdateProgress(m_lineCounter);

        switch (CFirmwareFile::KindOf(line)) {
        case Kind::Header:
            // A restart goes back to the latest header, not to the top of the file, so regions
            // that are already finished are not programmed again.
            restartPoint = position;
            if (line.size() < CFirmwareFile::HeaderMinimum) {
                SetResult(BLRESULT_SHORT_HEADER);
                loopResult = ErrShortHeader;
                ReportStatus();
                break;
            }
            if ((program ? PrepProgram(line, &inMode) : PrepVerify(line, &inMode)) != 0) {
                platform::debugOutputF("Cn2kWxBootLoader::%s: Error from Prep%s\n", name, name);
                int code = m_result;
                // A failed bus is no reason to try the header again, and its code stays: the
                // gateway thread raises the flags before it sets the code, so a failure it
                // reports while the code is taken back is still -94.
                if (retries > 0 && !BusFailed() && code != BLRESULT_SHORT_HEADER
                    && code != BLRESULT_IMAGE_MISMATCH) {
                    // SetResult keeps the first code, so without this a retry that succeeds would
                    // still end with, say, -93. Zero is written only if the code is still the one
                    // read above; a different one set meanwhile stays.
                    m_result.compare_exchange_strong(code, 0);
                    if (BusFailed())
                        SetResult(BLRESULT_BUS);
                    // Failures before the mode was entered send no cancel, so nothing else would
                    // raise the flag for them.
                    m_restartRequested = true;
                } else {
                    ReportStatus();
                }
            }
            break;
        case Kind::Data: {
            if (!inMode || loopResult != 0)
                break;
            const int rc = SendSRecord(line, false);
            if (rc == 0)
                break;
            // The retry is arranged through the cancel: when the sensor takes it,
            // m_restartRequested is raised and the block after the switch rewinds. If the cancel
            // fails or no retry is left, loopResult ends the loop.
            const bool cancelled = CancelProgramMode() == 0;
            if (m_lineCounter < FirstRecordLines) {
                platform::debugOutputF("Cn2kWxBootLoader::%s: Error at first S2\n", name);
                if (!(retries > 0 && cancelled)) {
                    SetResult(BLRESULT_FIRST_RECORD);
                    loopResult = program ? rc : ErrStatus;
                }
            } else {
                platform::debugOutputF("Cn2kWxBootLoader::%s: Error %d for S2 %d\n", name,
                    m_replyStatus.load(), m_lineCounter);
                if (!(retries > 0 && cancelled)) {
                    SetResult(BLRESULT_RECORD);
                    loopResult = program ? rc : ErrStatus;
                }
            }
            ReportStatus();
            break;
        }
        case Kind::End: {
            if (!inMode || loopResult != 0)
                break;
            const int rc = SendSRecord(line, true);
            if (rc != 0) {
                const bool cancelled = CancelProgramMode() == 0;
                platform::debugOutputF("Cn2kWxBootLoader::%s: Error sending last SRecord\n", name);
                if (retries <= 0 || !cancelled) {
                    SetResult(BLRESULT_LAST_RECORD);
                    loopResult = program ? rc : ErrLastVerify;
                }
                ReportStatus();
            } else if (program && m_inLoader) {
                // Region 1 is erased only once the reset has worked, the job is still in the boot
                // loader and m_inLoader has dropped.
                if (InitiateReset() == 0 && m_inBootLoader && !m_inLoader)
                    loopResult = ClearRegion1();
            }
            break;
        }
        case Kind::Other:
            break;
        }

        if (m_restartRequested && !m_stopRequested && !BusFailed()) {
            // The boot loader has to be back before the loop head is reached, which leaves as soon
            // as m_inBootLoader is false.
            if (!m_inBootLoader) {
                platform::debugOutputF("Cn2kWxBootLoader::%s: restarting bootloader\n", name);
                const int rc = StartBoot();
                if (!m_inBootLoader || rc != 0 || BusFailed()) {
                    loopResult = program ? ErrRestart : ErrStatus;
                    SetResult(BLRESULT_RECORD);
                    continue;
                }
            }
            if (retries > 0) {
                next = restartPoint;
                m_lineCounter = 0;
                m_restartRequested = false;
                m_progress = 0.0;
                // Records are held back until the header has been prepared again.
                inMode = false;
                UpdateProgress(0);
                --retries;
                // A new programming pass sets the access level again before its header; if that
                // fails, the loop ends with ErrAccess.
                if (program)
                    loopResult = SetAccessLevel5() ? 0 : ErrAccess;
            } else {
                // Stored directly and not through SetResult, so it replaces the code the failed
                // record has just set: -85 becomes -88 when the retries are used up.
                m_result = BLRESULT_LAST_RECORD;
                loopResult = program ? ErrRestart : ErrVerifyGiveUp;
                ReportStatus();
            }
        }
    }
    if (endOfFile && loopResult == 0 && m_inBootLoader && !BusFailed()) {
        m_lineCounter = m_lineTotal;
        UpdateProgress(m_lineCounter);
    }
    return loopResult;
}

int Cn2kWxBootLoader::ClearRegion1()
{
    m_stepBusy = true;
    int result = ErrRegion;
    if (SetRegion(1) == 1) {
        result = Unlock(1);
        if (result != 0) {
            if (!m_stopRequested)
                SetResult(BLRESULT_UNLOCK);
        } else {
            result = Erase(1);
            if (result != 0 && !m_stopRequested)
                SetResult(BLRESULT_ERASE);
        }
    }
    // Cleared whatever the outcome, so a later end record does not start another reset and erase.
    m_inLoader = false;
    m_stepBusy = false;
    return result;
}
