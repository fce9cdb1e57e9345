// The firmware job's three steps and the sequences that bring the sensor into its boot loader and
// back into its application.

#include "station2000/n2kwxbootloader.h"

#include "gateway/n2kgateway.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "station2000/n2kbootloaderprotocol.h"

namespace {

using Proto = Cn2kBootLoaderProtocol;

// These codes matter only within the sequences: StartBoot turns every nonzero result into
// ErrNoAnswer, so InitiateReset's -977 leaves it as -996.
constexpr int ErrNoAnswer = -996;
constexpr int ErrAccess = -998;
constexpr int ErrReset = -977;
constexpr int ErrBootState = -985;
constexpr int ErrRegion = -978;
constexpr int Attempts = 3;
constexpr int Repeats = 4;
constexpr uint16_t Function4Value = 80;
constexpr int ResetSettleTicks = 7;
constexpr int AfterResetTicks = 10;
constexpr int LaunchTicks = 50;
constexpr int MonitorTicks = 20;
constexpr int FailureTicks = 60;

} // namespace

bool Cn2kWxBootLoader::SetAccessLevel5()
{
    return m_access->SetAccessLevel5(Target());
}

// The result starts as ErrNoAnswer, so a count of zero or a failed bus gives failure without a
// query. The first success ends the loop: with times 4 and an answer on the second try, two
// queries are made and 0 is returned.
int Cn2kWxBootLoader::QueryBootStateRepeated(int times, const char *trace)
{
    int rc = ErrNoAnswer;
    for (int i = 1; i <= times && rc != 0 && !BusFailed(); ++i) {
        if (trace)
            platform::debugOutputF("Cn2kWxBootLoader::StopBoot: %s %d\n", trace, i);
        rc = QueryBootState();
    }
    return rc;
}

// Bit n-1 of regions selects region n, so 5 (binary 0101) reads regions 1 and 3; bits above the
// fourth are ignored. The first failed read ends the loop, and ReportVersion is then skipped.
void Cn2kWxBootLoader::QueryVersion(int regions)
{
    try {
        BeginStep();
        if (!IsReady()) {
            ClearData();
            return;
        }
        {
            // Clearing the whole record keeps values of an earlier query from showing up for
            // regions not asked for now. The lock is released before the exchange with the sensor
            // starts.
            std::lock_guard lock(m_infoMutex);
            m_info = T_N2KBOOTINFO {};
        }
        if (!StartStepTimer()) {
            SetResult(BLRESULT_TIMER);
            ReportStatus();
        } else {
            *m_station.busy = true;
            // Both tests are needed: StartBoot returns 0 but leaves m_inBootLoader false when it
            // does not know the boot state, or when the sensor is in the boot loader's loader and
            // the station does not allow that.
            if (StartBoot() != 0 || !m_inBootLoader) {
                SetResult(BLRESULT_START);
                ReportStatus();
            } else {
                platform::debugOutput("Cn2kWxBootLoader::QueryVersion: getting versions\n");
                bool ok = true;
                for (int region = 1; region <= 4 && ok; ++region)
                    if (regions & (1 << (region - 1)))
                        ok = GetVersionData(region) == 0;
                if (ok)
                    ReportVersion();
                // This runs even after a failed read, because the sensor is in its boot loader by
                // now and has to be brought back into its application.
                if (StopBoot() != 0) {
                    SetResult(BLRESULT_STOP);
                    ReportStatus();
                }
            }
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::QueryVersion\n");
    }
    StopStepTimer();
    ClearData();
}

bool Cn2kWxBootLoader::LoadFile(const char *file, CFirmwareFile &out)
{
    switch (out.Open(file)) {
    case CFirmwareFile::Load::Ok:
        m_lineTotal = out.CountLines();
        return true;
    case CFirmwareFile::Load::NoName:
        platform::debugOutput("Cn2kWxBootLoader: no firmware file given\n");
        break;
    case CFirmwareFile::Load::OpenFailed:
        platform::debugOutputF("Cn2kWxBootLoader: cannot read %s\n", file);
        break;
    case CFirmwareFile::Load::TooLarge:
        platform::debugOutputF("Cn2kWxBootLoader: %s is too large for a firmware file\n", file);
        break;
    case CFirmwareFile::Load::Malformed:
        platform::debugOutputF(
            "Cn2kWxBootLoader: %s line %d: %s\n", file, out.ErrorLine(), out.ErrorText().c_str());
        break;
    }
    return false;
}

// The file is loaded before the timer starts and before the sensor is addressed, so a bad file
// ends the step without disturbing the sensor. StopBoot follows whatever Verify found.
void Cn2kWxBootLoader::VerifyFlash(const char *file)
{
    try {
        BeginStep();
        if (!IsReady()) {
            ClearData();
            return;
        }
        CFirmwareFile firmware;
        if (!LoadFile(file, firmware)) {
            SetResult(BLRESULT_FILE);
            ReportStatus();
        } else if (!StartStepTimer()) {
            SetResult(BLRESULT_TIMER);
            ReportStatus();
        } else {
            *m_station.busy = true;
            if (StartBoot() != 0 || !m_inBootLoader) {
                SetResult(BLRESULT_START);
                ReportStatus();
            } else {
                platform::debugOutputF("Cn2kWxBootLoader::VerifyFlash: using %s\n", file);
                Verify(firmware);
                if (StopBoot() != 0) {
                    SetResult(BLRESULT_STOP);
                    ReportStatus();
                }
            }
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::VerifyFlash\n");
    }
    StopStepTimer();
    ClearData();
}

void Cn2kWxBootLoader::UpdateFlash(const char *file)
{
    try {
        BeginStep();
        if (!IsReady()) {
            ClearData();
            return;
        }
        CFirmwareFile firmware;
        const bool loaded = LoadFile(file, firmware);
        m_fileKind = CFirmwareFile::GetFileKind(file);
        if (!loaded) {
            SetResult(BLRESULT_FILE);
            ReportStatus();
        } else if (!StartStepTimer()) {
            SetResult(BLRESULT_TIMER);
            ReportStatus();
        } else {
            *m_station.busy = true;
            if (StartBoot() != 0 || !m_inBootLoader) {
                SetResult(BLRESULT_START);
                ReportStatus();
            } else {
                // Kinds 0 and 2 need m_inLoader false, kind 1 needs it true. The check waits until
                // here because the launch inside StartBoot sets m_inLoader. A kind 1 file with a
                // sensor launched from the startup monitor finds it false, so nothing is
                // programmed.
                const bool fits = ((m_fileKind == 0 || m_fileKind == 2) && !m_inLoader)
                    || (m_fileKind == 1 && m_inLoader);
                if (fits) {
                    platform::debugOutputF("Cn2kWxBootLoader::UpdateFlash: using %s\n", file);
                    Program(firmware);
                    if (StopBoot() != 0) {
                        SetResult(BLRESULT_STOP);
                        ReportStatus();
                    }
                } else {
                    // The sensor must leave its boot loader even though nothing was programmed.
                    // Reporting after StopBoot lets one report cover both outcomes.
                    SetResult(BLRESULT_FILE);
                    if (StopBoot() != 0)
                        SetResult(BLRESULT_STOP);
                    ReportStatus();
                }
            }
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::UpdateFlash\n");
    }
    StopStepTimer();
    ClearData();
}

// The order is fixed: the gateway thread must run and the notification must be set before the
// first query, since answers are decoded on that thread and only then reach m_bootState. A result
// of 0 does not prove that the boot loader was entered, so callers check m_inBootLoader as well.
int Cn2kWxBootLoader::StartBoot()
{
    m_stepBusy = true;
    m_inBootLoader = false;
    int result = 0;
    // A thread left from an earlier step is taken down first, so that this step starts with a
    // fresh one.
    if (m_thread.isRunning()) {
        SetJobNotify(false);
        CleanGatewayThread();
    }
    if (!StartGatewayThread() || !m_gatewayEvent) {
        result = ErrNoAnswer;
    } else if (!SetJobNotify(true)) {
        result = ErrNoAnswer;
    } else if (QueryBootState() != 0) {
        result = ErrNoAnswer;
    } else if (!BusFailed()) {
        switch (m_bootState.load()) {
        case Proto::StateStartupMonitor:
            result = InitiateBootLoader();
            break;
        case Proto::StateBootLoader:
            // No launch is needed here, but an earlier session may have left frames queued. Both
            // buffers are flushed before the next query so that old answers are not taken for new
            // ones.
            if (!SetAccessLevel5()) {
                platform::debugOutput("Cn2kWxBootLoader::StartBoot: Accesslevel set?\n");
                result = ErrNoAnswer;
                break;
            }
            platform::debugOutput("Cn2kWxBootLoader::StartBoot: Accesslevel SET\n");
            m_link.WithGateway([&](Cn2kGateway &gateway) {
                gateway.n2kFlushTransmitBuffer(m_link.Bound().handle);
            });
            platform::pumpMessages();
            m_link.WithGateway([&](Cn2kGateway &gateway) {
                gateway.n2kFlushReceiveBuffer(m_link.Bound().handle);
            });
            platform::pumpMessages();
            m_inBootLoader = true;
            // m_replyMode comes from the sensor's status answer, so it is tested only after
            // QueryRegion succeeded. A sensor still in program or verify mode is brought out of it
            // before the step goes on.
            if (QueryRegion() != 0)
                result = ErrNoAnswer;
            else if (m_replyMode == Proto::ModeProgram || m_replyMode == Proto::ModeVerify)
                result = CancelProgramMode();
            break;
        case Proto::StateApplication:
            result = InitiateReset();
            break;
        case Proto::StateBootLoaderLoader:
            if (m_station.loaderAllowed)
                result = InitiateBootLoader();
            break;
        default:
            break;
        }
    }
    // A bus that failed late in a sequence overrides its success, so it is tested once more before
    // the codes are merged into one.
    if (result == 0 && BusFailed())
        result = ErrNoAnswer;
    if (result != 0)
        result = ErrNoAnswer;
    m_stepBusy = false;
    return result;
}

// Launches from the startup monitor or from the boot loader's loader and keeps in m_inLoader which
// of the two it was. UpdateFlash later accepts or refuses a file by that.
int Cn2kWxBootLoader::InitiateBootLoader()
{
    if (!SetAccessLevel5()) {
        platform::debugOutput("Cn2kWxBootLoader::InitiateBootLoader: Accesslevel set?\n");
        return ErrAccess;
    }
    platform::debugOutput("Cn2kWxBootLoader::InitiateBootLoader: Accesslevel SET\n");
    QueryBootState();
    // The state is copied because LaunchBootLoader queries again and overwrites m_bootState. The
    // result of the query above is not used, so without an answer the last decoded state decides.
    const int state = m_bootState;
    platform::debugOutputF("Cn2kWxBootLoader::InitiateBootLoader: BootState %d\n", state);
    // A failure here does not prevent the launch, but it wins in the end: the launch result is
    // taken over only when this one is 0.
    int result = CommandFunction4(Function4Value);
    switch (state) {
    case Proto::StateStartupMonitor: {
        platform::debugOutput("Cn2kWxBootLoader::InitiateBootLoader: Launching Bootloader\n");
        m_inLoader = false;
        const int launched = LaunchBootLoader();
        if (result == 0)
            result = launched;
        break;
    }
    case Proto::StateBootLoaderLoader:
        platform::debugOutput("Cn2kWxBootLoader::InitiateBootLoader: In BootLoaderLoader\n");
        if (m_station.loaderAllowed) {
            platform::debugOutput("Cn2kWxBootLoader::InitiateBootLoader: BootLoaderLoader "
                                  "Present, Launching Bootloader\n");
            m_inLoader = true;
            const int launched = LaunchBootLoader();
            if (result == 0)
                result = launched;
        }
        break;
    case Proto::StateBootLoader:
        m_inLoader = false;
        break;
    default:
        m_inLoader = false;
        result = ErrBootState;
        break;
    }
    if (result == 0)
        m_inBootLoader = true;
    platform::debugOutput(m_inBootLoader
            ? "Cn2kWxBootLoader::InitiateBootLoader: IN Bootloader\n"
            : "Cn2kWxBootLoader::InitiateBootLoader: NOT in Bootloader\n");
    return result;
}

// Each of up to three attempts sets the access level, resets the sensor, checks the state it comes
// up in and, from the startup monitor, launches the boot loader. A refused access level uses up an
// attempt.
int Cn2kWxBootLoader::InitiateReset()
{
    int result = ErrReset;
    for (int attempt = 1; attempt <= Attempts && result != 0 && !BusFailed(); ++attempt) {
        platform::debugOutputF("Cn2kWxBootLoader::InitiateReset: SetAccessLevel %d\n", attempt);
        const bool level = SetAccessLevel5();
        platform::debugOutputF(
            "Cn2kWxBootLoader::InitiateReset: Accesslevel set? %s\n", level ? "YES" : "NO");
        if (!level) {
            result = ErrAccess;
            continue;
        }
        if (BusFailed()) {
            // Zero only ends the loop here. The return below tests the bus again and still gives
            // ErrReset.
            result = 0;
            break;
        }
        platform::debugOutputF("Cn2kWxBootLoader::InitiateReset: MasterReset %d\n", attempt);
        const uint32_t before = platform::wallSeconds();
        MasterReset();
        // The extra wait applies only when MasterReset returned within the same clock second:
        // readings of 100 and 100 wait 7 ticks, while 100 and 101 go straight on.
        if (platform::wallSeconds() == before)
            Delay(ResetSettleTicks);
        QueryBootState();
        result = CommandFunction4(Function4Value);
        const int state = m_bootState;
        platform::debugOutputF("Cn2kWxBootLoader::InitiateReset: BootState %d\n", state);
        if (result == 0 && !BusFailed()) {
            if (state == Proto::StateStartupMonitor) {
                platform::debugOutput("Cn2kWxBootLoader::InitiateReset: Launching Bootloader\n");
                m_inLoader = false;
                result = LaunchBootLoader();
            } else if (state == Proto::StateBootLoader) {
                m_inLoader = false;
            } else {
                m_inLoader = false;
                // A sensor that comes up in another state, such as its application, cannot be
                // launched from here; the nonzero code asks for a further reset.
                result = ErrNoAnswer;
            }
        }
        if (result == 0 && !BusFailed())
            m_inBootLoader = true;
    }
    platform::debugOutput(m_inBootLoader ? "Cn2kWxBootLoader::InitiateReset: IN Bootloader\n"
                                         : "Cn2kWxBootLoader::InitiateReset: NOT in Bootloader\n");
    return result == 0 && !BusFailed() ? 0 : ErrReset;
}

// Success is read from the state and not from the sending: the query must be answered, and with
// StateBootLoader. Without the first condition, m_bootState could still hold a value from before
// the launch.
int Cn2kWxBootLoader::LaunchBootLoader()
{
    if (!SetAccessLevel5()) {
        platform::debugOutput("Cn2kWxBootLoader::LaunchBootLoader: access level NOT set\n");
        return ErrNoAnswer;
    }
    int result = 0;
    if (!BusFailed()) {
        platform::debugOutput("Cn2kWxBootLoader::LaunchBootLoader: Access Level Set\n");
        SendPgn(Proto::PgnProprietary, Proto::LaunchBootLoader());
        if (QueryBootState() != 0)
            result = ErrNoAnswer;
        platform::debugOutputF(
            "Cn2kWxBootLoader::LaunchBootLoader: BootState %d\n", m_bootState.load());
        if (m_bootState != Proto::StateBootLoader)
            result = ErrNoAnswer;
    }
    return result == 0 && !BusFailed() ? 0 : ErrNoAnswer;
}

int Cn2kWxBootLoader::LaunchApplication()
{
    platform::debugOutput("Cn2kWxBootLoader::LaunchApplication: Setting access level\n");
    bool level = SetAccessLevel5();
    // The first try was made above, so counting from 2 to Repeats gives four in all.
    for (int attempt = 2; attempt <= Repeats && !level && !BusFailed(); ++attempt) {
        platform::debugOutputF(
            "Cn2kWxBootLoader::LaunchApplication: Setting access level attempt %d\n", attempt);
        level = SetAccessLevel5();
    }
    if (!level)
        return ErrAccess;
    platform::debugOutput("Cn2kWxBootLoader::LaunchApplication: access level set\n");
    platform::debugOutput("Cn2kWxBootLoader::LaunchApplication: transmitting launch command\n");
    SendPgn(Proto::PgnProprietary, Proto::LaunchApplication());
    Delay(LaunchTicks);
    int rc = ErrNoAnswer;
    for (int i = 1; i <= Repeats && rc != 0 && !BusFailed(); ++i) {
        platform::debugOutputF("Cn2kWxBootLoader::LaunchApplication: QueryBootState %d\n", i);
        rc = QueryBootState();
    }
    if (BusFailed())
        return ErrNoAnswer;
    platform::debugOutputF(
        "Cn2kWxBootLoader::LaunchApplication: boot state %d received\n", m_bootState.load());
    // An answer from the boot loader means that the launch did not take. Any other state passes,
    // even the startup monitor, for which StopBoot allows some more time.
    if (rc == 0 && m_bootState == Proto::StateBootLoader)
        return ErrNoAnswer;
    return rc;
}

// The notification and the thread are taken down at the end even when the sensor was not in the
// boot loader or the bus has failed; only the attempts are then skipped or cut short.
int Cn2kWxBootLoader::StopBoot()
{
    m_stepBusy = true;
    platform::debugOutput("StopBoot: Stopping bootloader\n");
    int result = m_inBootLoader ? ErrNoAnswer : 0;
    for (int attempt = 1; attempt <= Attempts && result != 0 && m_inBootLoader && !BusFailed();
         ++attempt) {
        // Set anew so that an ErrRegion or ErrAccess from the previous attempt does not stay.
        // Paths that leave it nonzero ask for another attempt.
        result = ErrNoAnswer;
        platform::debugOutputF("Cn2kWxBootLoader::StopBoot: Attempt %d\n", attempt);
        if (QueryBootStateRepeated(Repeats, "QueryBootState1") == 0) {
            platform::debugOutputF(
                "Cn2kWxBootLoader::StopBoot: BootState %d\n", m_bootState.load());
            if (m_bootState == Proto::StateApplication) {
                m_inBootLoader = false;
                result = 0;
                break;
            }
        }
        int region = 0;
        // SetRegion is judged by the region it returns, not by zero: only 1 counts as done, and
        // any other value is retried up to four times.
        for (int i = 1; i <= Repeats && region != 1 && !BusFailed(); ++i) {
            platform::debugOutputF("Cn2kWxBootLoader::StopBoot: Setting region %d\n", i);
            region = SetRegion(1);
        }
        if (region != 1) {
            result = ErrRegion;
            continue;
        }
        bool level = false;
        for (int i = 1; i <= Repeats && !level && !BusFailed(); ++i) {
            platform::debugOutputF("Cn2kWxBootLoader::StopBoot: AccessLevel %d\n", i);
            level = SetAccessLevel5();
        }
        if (!level) {
            result = ErrAccess;
            continue;
        }
        if (BusFailed())
            break;
        platform::debugOutput("Cn2kWxBootLoader::StopBoot: Master Reset\n");
        MasterReset();
        platform::debugOutput("Cn2kWxBootLoader::StopBoot: MasterReset?\n");
        Delay(AfterResetTicks);
        if (QueryBootStateRepeated(Repeats, "QueryBootState2") != 0)
            continue;
        const int state = m_bootState;
        if (state == Proto::StateApplication) {
            platform::debugOutput("Cn2kWxBootLoader::StopBoot: in application\n");
            m_inBootLoader = false;
            result = 0;
        } else if (state == Proto::StateStartupMonitor) {
            platform::debugOutput("Cn2kWxBootLoader::StopBoot: In startup monitor\n");
            platform::debugOutputF("Cn2kWxBootLoader::StopBoot: LaunchApp %d\n", attempt);
            if (LaunchApplication() != 0)
                continue;
            m_inBootLoader = false;
            Delay(AfterResetTicks);
            // LaunchApplication has already succeeded, so these queries do not decide the result.
            // They refresh m_bootState to see whether a sensor still in the startup monitor needs
            // a longer wait.
            QueryBootStateRepeated(Repeats, nullptr);
            if (m_bootState == Proto::StateStartupMonitor)
                Delay(MonitorTicks);
            result = 0;
        } else {
            platform::debugOutput("Cn2kWxBootLoader::StopBoot: in bootloader?\n");
        }
    }
    if (result != 0 && !m_stopRequested)
        SetResult(BLRESULT_STOP);
    if (result != 0 || BusFailed())
        Delay(FailureTicks);
    // The notification goes first, so that the gateway no longer signals the event while the
    // thread is being ended.
    if (m_gatewayEvent) {
        SetJobNotify(false);
        CleanGatewayThread();
    }
    m_stepBusy = false;
    return result;
}
