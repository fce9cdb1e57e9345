// The firmware job's exchanges with the sensor's boot loader: each sends one kind of frame and
// waits, in ticks of the job's countdown, for the answer it needs.

#include "station2000/n2kwxbootloader.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "station2000/n2kbootloaderprotocol.h"

namespace {

using Proto = Cn2kBootLoaderProtocol;

constexpr int QueryTicks = 20;
constexpr int QueryResendTicks = 4;
constexpr int ReplyTicks = 20;
constexpr int DataReplyTicks = 30;
constexpr int AcknowledgeTicks = 10;
constexpr int Attempts = 3;
constexpr int VersionAttempts = 4;
constexpr int RecordAttempts = 5;
constexpr int NoReply = 254;
constexpr int NotRead = -2;

constexpr int ErrNoAnswer = -996;
constexpr int ErrNoReply = -995;
constexpr int ErrCancel = -993;
constexpr int ErrDataReply = -990;
constexpr int ErrErase = -989;
constexpr int ErrTooLong = -988;
constexpr int ErrIdentifier = -983;
constexpr int ErrRegion = -978;
constexpr int ErrStatus = -979;
constexpr int ErrRecord = -975;
constexpr int ErrUnlock = -974;
constexpr int ErrVersion = -972;

// Both 0 and anything from 65534 up become 0xFFFFFFFF, so 0 and 65535 read the same while 513
// stays 513. NotRead is negative and passes through as 0xFFFFFFFE.
uint32_t bootInfoWord(int value)
{
    return (value == 0 || value >= 65534) ? 0xFFFFFFFFu : uint32_t(value);
}

} // namespace

// The target is looked up for each frame because the sensor's address can change during the job.
// The pumping lets waiting messages run on the caller's thread, and one of them may close the
// channel, so the bus state can differ on return.
bool Cn2kWxBootLoader::SendPgn(uint32_t pgn, const std::vector<uint8_t> &frame)
{
    const bool sent = m_link.SendPgn(pgn, Target(), frame);
    platform::pumpMessages();
    return sent;
}

// Must run before the frame goes out: the gateway thread fills these fields, and clearing them
// later could wipe a quick answer. m_replyStatus keeps its old value, so it means something only
// after m_replyReceived is set again.
void Cn2kWxBootLoader::ClearReply()
{
    m_replySequence = NoReply;
    m_replyMode = NoReply;
    m_replyReceived = false;
    m_replyRegion = 0;
}

int Cn2kWxBootLoader::QueryBootState()
{
    m_bootStateReceived = false;
    m_bootState = 255;
    SendPgn(Proto::PgnBootStateQuery, Proto::BootStateQuery());
    // The query goes again whenever four more ticks have passed without an answer.
    const int64_t deadline = platform::monotonicMs() + QueryTicks * TickMs * 2 + 1000;
    // The countdown is nominally 20 x 100 ms = 2 s. The deadline is 2 x 2000 + 1000 = 5000 ms and
    // ends the loop even if the ticks come late or not at all.
    StartCountdown(QueryTicks);
    // Counting down from 20, the first repeat is due with 16 ticks left, then with 12, 8 and 4.
    int nextResend = QueryTicks - QueryResendTicks;
    const auto answered = [&] { return m_bootStateReceived.load() || BusFailed(); };
    while (!answered() && !m_timedOut && platform::monotonicMs() < deadline) {
        platform::pumpUntil(
            [&] { return answered() || m_timedOut.load() || m_countdown.load() <= nextResend; },
            int(std::max<int64_t>(0, deadline - platform::monotonicMs())));
        if (!answered() && !m_timedOut && m_countdown <= nextResend) {
            nextResend -= QueryResendTicks;
            SendPgn(Proto::PgnBootStateQuery, Proto::BootStateQuery());
        }
    }
    StopCountdown();
    return m_bootStateReceived && !BusFailed() ? 0 : ErrNoAnswer;
}

void Cn2kWxBootLoader::MasterReset()
{
    SendPgn(Proto::PgnProprietary, Proto::MasterReset());
}

// A return of 0 only says that the sensor answered this very command. Whether it obeyed is in
// m_replyRegion, m_replyMode and m_replyStatus, which the caller must check. The sequence number
// keeps a late answer to an earlier attempt from counting.
int Cn2kWxBootLoader::SendBootLoaderCommand(uint8_t command, uint8_t parameter)
{
    m_commandSequence = Proto::NextSequence(m_commandSequence);
    const int sequence = m_commandSequence;
    ClearReply();
    SendPgn(Proto::PgnProprietary, Proto::BootLoaderCommand(m_commandSequence, command, parameter));
    WaitTicks(ReplyTicks, [&] { return m_replyReceived && m_replySequence == sequence; });
    return m_replyReceived && m_replySequence == sequence ? 0 : ErrNoReply;
}

int Cn2kWxBootLoader::SendData(std::string_view text)
{
    if (text.size() > size_t(Proto::MaxRecordLength))
        return ErrTooLong;
    m_dataSequence = Proto::NextSequence(m_dataSequence);
    const int sequence = m_dataSequence;
    ClearReply();
    SendPgn(Proto::PgnProprietary, Proto::DataRecord(m_dataSequence, text));
    // The first wait covers only the sending, so a record that is slow to leave does not use up
    // the 30 ticks allowed for the answer. Its outcome is not tested; the second wait starts
    // either way.
    WaitTicks(ReplyTicks, [&] { return m_link.TransmitDone(); });
    WaitTicks(DataReplyTicks, [&] { return m_replyReceived && m_replySequence == sequence; });
    return m_replyReceived && m_replySequence == sequence ? 0 : ErrDataReply;
}

int Cn2kWxBootLoader::QueryRegion()
{
    {
        std::lock_guard lock(m_sensorMutex);
        if (!m_sensor)
            return ErrTooLong;
    }
    m_replyRegion = NoReply;
    m_replyMode = NoReply;
    m_replyReceived = false;
    SendPgn(Proto::PgnGroupFunction, Proto::StatusRequest());
    // Any reply ends this wait, unlike the wait for a command; the sequence test below then turns
    // a late command reply into ErrNoReply.
    WaitTicks(ReplyTicks, [&] { return m_replyReceived.load(); });
    return m_replyReceived && m_replySequence == Proto::RequestSequence ? 0 : ErrNoReply;
}

// Needs m_currentRegion to be right, which SetRegion sees to: an answer for another region does
// not end the wait. The fields go back to NotRead first so that GetVersionData can tell which ones
// the answer filled.
int Cn2kWxBootLoader::RequestVersion()
{
    m_versionFirst = NotRead;
    m_versionSecond = NotRead;
    m_versionIdentifier = NotRead;
    m_versionReceived = false;
    m_versionRegion = NoReply;
    SendPgn(Proto::PgnGroupFunction, Proto::VersionRequest());
    WaitTicks(ReplyTicks, [&] { return m_versionReceived && m_versionRegion == m_currentRegion; });
    return m_versionReceived && m_versionRegion == m_currentRegion ? 0 : ErrVersion;
}

int Cn2kWxBootLoader::CommandFunction4(uint16_t value)
{
    m_ackReceived = false;
    m_ackClean = false;
    SendPgn(Proto::PgnGroupFunction, Proto::Function4Command(value));
    WaitTicks(AcknowledgeTicks, [&] { return m_ackReceived.load(); });
    return m_ackReceived && m_ackClean && !BusFailed() ? 0 : ErrNoAnswer;
}

// Returns the region the sensor reports, or 0 when that is unknown or the argument is not 1 to 4.
// A sensor that is already in the region gets a query but no command.
int Cn2kWxBootLoader::SetRegion(int region)
{
    if (region < 1 || region > 4)
        return 0;
    int sensorRegion = QueryRegion() == 0 ? m_replyRegion.load() : 0;
    if (sensorRegion == region) {
        if (sensorRegion >= 1 && sensorRegion <= 253)
            m_currentRegion = sensorRegion;
        return sensorRegion;
    }
    // Other regions are entered by way of region 1: from region 2 to 3 the sensor is sent to 1 and
    // then to 3. The nested call asks for 1, so it cannot nest again.
    if (region != 1)
        sensorRegion = SetRegion(1);
    for (int attempt = 1; attempt <= Attempts && sensorRegion != region && !BusFailed();
         ++attempt) {
        platform::debugOutputF("Cn2kWxBootLoader::SetRegion: SendBootLoaderCommand %d\n", attempt);
        if (SendBootLoaderCommand(Proto::CmdSetRegion, uint8_t(region)) == 0)
            sensorRegion = m_replyRegion;
    }
    // Where the sensor ended up is where the job now is, even when it is not the region asked
    // for; the caller compares.
    if (sensorRegion >= 1 && sensorRegion <= 253) {
        // RequestVersion matches answers against m_currentRegion, so it has to follow the sensor.
        // The range leaves out 0 and NoReply (254).
        m_currentRegion = sensorRegion;
        return sensorRegion;
    }
    return 0;
}

int Cn2kWxBootLoader::Unlock(int region)
{
    m_stepBusy = true;
    int result = ErrUnlock;
    for (int attempt = 1; attempt <= Attempts && result != 0 && !BusFailed(); ++attempt) {
        UpdateProgress(m_lineCounter);
        platform::debugOutputF("Cn2kWxBootLoader::Unlock: Send UNLOCK %d\n", attempt);
        result = SendBootLoaderCommand(Proto::CmdUnlock, Proto::NoParameter);
        if (result != 0)
            continue;
        // GetVersionData leaves the sensor in region 1, so when region 2 is to be unlocked the
        // first answer can come from region 1. SetRegion then moves the sensor, and the non-zero
        // result makes the loop send the command again.
        if (m_replyRegion != region) {
            result = ErrRegion;
            if (SetRegion(region) != region)
                break;
        } else if (m_replyStatus == 0 && m_replyMode != Proto::ModeIdle) {
            platform::debugOutput("Cn2kBootLoader::Unlock: UNLOCKED\n");
        } else {
            result = ErrStatus;
        }
    }
    m_stepBusy = false;
    return result == 0 && !BusFailed() ? 0 : ErrUnlock;
}

int Cn2kWxBootLoader::Erase(int region)
{
    m_stepBusy = true;
    int result = ErrErase;
    // A stop request ends this loop, which it does not do in Unlock. If one is already there, no
    // erase command is sent and ErrErase is returned.
    for (int attempt = 1; attempt <= Attempts && result != 0 && !BusFailed() && !m_stopRequested;
         ++attempt) {
        UpdateProgress(m_lineCounter);
        platform::debugOutputF("Cn2kWxBootLoader::Erase: Erase Command %d\n", attempt);
        result = SendBootLoaderCommand(Proto::CmdErase, Proto::NoParameter);
        if (result != 0)
            continue;
        if (m_replyRegion != region) {
            result = ErrRegion;
            if (SetRegion(region) != region)
                break;
        } else if (m_replyStatus == 0 && m_replyMode != Proto::ModeIdle) {
            platform::debugOutput("Cn2kBootLoader::Erase: ERASED\n");
        } else {
            result = ErrStatus;
        }
    }
    m_stepBusy = false;
    return result == 0 && !BusFailed() ? 0 : ErrErase;
}

// RunFile depends on the flag handled here: it is raised only after the sensor has answered a
// cancel with mode 0 and status 0, and it sends the file loop back to the header.
int Cn2kWxBootLoader::CancelProgramMode()
{
    m_restartRequested = false;
    int result = ErrStatus;
    for (int attempt = 1; attempt <= Attempts && result != 0 && !BusFailed(); ++attempt) {
        platform::debugOutputF("Cn2kWxBootLoader::CancelProgramMode: Cancel Command %d\n", attempt);
        result = SendBootLoaderCommand(Proto::CmdCancel, Proto::NoParameter);
        if (result == 0 && (m_replyMode != 0 || m_replyStatus != 0))
            result = ErrStatus;
    }
    if (result == 0)
        m_restartRequested = true;
    // -993 tells a failed bus; a cancel that the sensor did not take keeps the code of its last
    // attempt.
    if (BusFailed())
        return ErrCancel;
    return result;
}

int Cn2kWxBootLoader::GetVersionData(int region)
{
    if (region < 1 || region > 4)
        return 0;
    const size_t slot = size_t(region - 1);
    {
        std::lock_guard lock(m_infoMutex);
        m_info.firstVersion[slot] = 0;
        m_info.secondVersion[slot] = 0;
    }
    int result = 0;
    if (SetRegion(region) != region) {
        result = ErrRegion;
    } else {
        result = RequestVersion();
        for (int attempt = 2;
             attempt <= VersionAttempts && result != 0 && !m_stopRequested && !BusFailed();
             ++attempt) {
            // Frames of the previous try that are still queued in the gateway are dropped, so the
            // new request does not wait behind them.
            m_link.WithGateway([&](Cn2kGateway &gateway) {
                gateway.n2kFlushTransmitBuffer(m_link.Bound().handle);
            });
            result = RequestVersion();
        }
        if (result == 0) {
            std::lock_guard lock(m_infoMutex);
            m_info.firstVersion[slot] = bootInfoWord(m_versionFirst);
            m_info.secondVersion[slot] = bootInfoWord(m_versionSecond);
            m_info.imageId[slot] = bootInfoWord(m_versionIdentifier);
        }
        if (result == 0 && (m_versionFirst == NotRead || m_versionSecond == NotRead))
            result = ErrVersion;
        if (result == 0 && m_versionIdentifier == NotRead)
            result = ErrIdentifier;
        // A good read leaves the sensor in region 1, whichever region was asked for. The region
        // checks in Unlock and in PrepMode's mode loop bring it back to the wanted one.
        if (result == 0 && !m_stopRequested && !BusFailed() && SetRegion(1) != 1)
            result = ErrRegion;
    }
    if (result != 0 && !m_stopRequested)
        SetResult(region == 1 ? BLRESULT_VERSION_REGION1 : BLRESULT_VERSION_REGION);
    return result;
}

int Cn2kWxBootLoader::SendSRecord(std::string_view line, bool last)
{
    int result = ErrRecord;
    int sevens = 0;
    for (int attempt = 1; attempt <= RecordAttempts && result != 0 && m_inBootLoader; ++attempt) {
        // The copy is taken under the lock because the gateway thread may update the address;
        // AccessLevelTimeout then works on the copy with the mutex free.
        T_ADDRESSCLAIM_DATA sensor;
        {
            std::lock_guard lock(m_sensorMutex);
            if (m_sensor)
                sensor = *m_sensor;
        }
        if (m_access->AccessLevelTimeout(true, &sensor))
            break;
        result = SendData(line);
        if (result != 0) {
            // A reply with another number means that job and sensor are out of step, so the record
            // is not repeated. With no reply at all, the region is queried before the next
            // attempt.
            if (BusFailed() || (m_replyReceived && m_replySequence != m_dataSequence))
                break;
            if (!m_replyReceived)
                QueryRegion();
            continue;
        }
        const int status = m_replyStatus;
        bool stop = false;
        // The result is 0 at this point, so a case that merely breaks accepts the record. Status 0
        // or 12 accepts any record but the last, and 1 accepts only the last.
        switch (status) {
        case 0:
        case 12:
            if (last) {
                result = ErrStatus;
                stop = true;
            }
            break;
        case 1:
            if (!last) {
                result = ErrStatus;
                stop = true;
            }
            break;
        case 2:
        case 3:
        case 4:
        case 8:
        case 10:
        case 11:
        case 30:
        case 31:
            result = ErrStatus;
            stop = true;
            break;
        case 5:
        case 9:
            result = ErrStatus;
            break;
        case 7:
            if (last && m_fileKind == 2)
                break;
            // Sent again with a fresh count, but not for ever.
            if (++sevens >= MaxStatus7Answers) {
                platform::debugOutput("Cn2kWxBootLoader::SendSRecord: the sensor keeps asking for "
                                      "the record again\n");
                result = ErrStatus;
                stop = true;
                break;
            }
            result = ErrStatus;
            // The loop's increment makes the next attempt number 1 again. Other answers do not
            // reset sevens, so the record goes out again after each of the first 19 such answers
            // and is given up at the 20th.
            attempt = 0;
            break;
        default: // 6 and 13 to 29
            break;
        }
        if (stop)
            break;
    }
    return result;
}
