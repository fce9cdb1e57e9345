// The firmware job's gateway thread: the channel's notifications, reading the sensor's messages
// and decoding its answers into the reply fields that the step polls.

#include "station2000/n2kwxbootloader.h"

#include <algorithm>
#include <array>

#include "gateway/n2kgateway.h"
#include "platform/debugoutput.h"
#include "station2000/n2kbootloaderprotocol.h"
#include "station2000/n2kwxaddress.h"
#include "station2000/n2kwxutilityparse.h"

namespace {

using Proto = Cn2kBootLoaderProtocol;
constexpr int ReadBufferSize = 512;
constexpr int JoinMs = 3000;
constexpr int NotifyMask = 0x5F;
constexpr uint8_t HighestNodeAddress = 251;
constexpr int AddressClaimLength = 8;

// Gateway status bits and the bus-error flags they set.
constexpr int StatusBusError = 1;
// This bit sets no flag; ReadDeviceStatus only logs it.
constexpr int StatusOffBus = 4;
constexpr int StatusOverrun = 32;
constexpr int StatusTransmitError = 128;

} // namespace

// A call while the thread runs starts no second one. The event must exist before the start because
// the thread puts its raw pointer into a wait list. m_threadStopped is cleared before the start
// too, since ReadDevice tests it on the new thread, and is set again when the start fails.
bool Cn2kWxBootLoader::StartGatewayThread()
{
    try {
        if (m_thread.isRunning())
            return bool(m_gatewayEvent);
        if (!m_gatewayEvent)
            m_gatewayEvent = std::make_unique<platform::Event>();
        m_threadStopped = false;
        if (!m_thread.start([this](platform::Event &stop) { BootLoaderGatewayThread(stop); },
                platform::ThreadPriority::AboveNormal, "Brisel boot loader")) {
            m_threadStopped = true;
            return false;
        }
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::StartGatewayThread\n");
        m_threadStopped = true;
        return false;
    }
}

// m_threadStopped is set first so that a thread busy in ReadDevice leaves its loop; requestStop
// then wakes one that is waiting. The first join is limited only to log a slow end. The second has
// no limit, so this must not be called on the gateway thread itself.
void Cn2kWxBootLoader::CleanGatewayThread()
{
    m_threadStopped = true;
    if (m_thread.isRunning()) {
        m_thread.requestStop();
        if (!m_thread.join(JoinMs)) {
            platform::debugOutput("Cn2kWxBootLoader::CleanGatewayThread: thread still busy\n");
            m_thread.join(platform::kInfinite);
        }
    }
    // The event stays with the job: a driver that still held it must not set a freed one.
}

bool Cn2kWxBootLoader::SetJobNotify(bool on)
{
    bool ok = false;
    m_link.WithGateway([&](Cn2kGateway &gateway) {
        const int handle = m_link.Bound().handle;
        ok = on ? gateway.n2kSetNotify(handle, nullptr, m_gatewayEvent.get(), NotifyMask) == 0
                : gateway.n2kSetNotify(handle, nullptr, nullptr, 0) == 0;
    });
    // A failed switch-on leaves m_notifyOn as it was, while switching off clears it even when the
    // gateway call fails.
    if (ok || !on)
        m_notifyOn = on && ok;
    return ok;
}

void Cn2kWxBootLoader::BootLoaderGatewayThread(platform::Event &stop)
{
    try {
        std::array<platform::Event *, 2> waitList { &stop, m_gatewayEvent.get() };
        for (;;) {
            const int which = platform::waitForAny(waitList, platform::kInfinite);
            if (which == 1) {
                ProcessGatewayEvent();
                continue;
            }
            // Index 0 is the stop event and ends the thread. Any other result here means that the
            // wait gave neither event, so the thread pauses briefly on stop before it waits again
            // instead of spinning.
            if (which != 0 && !stop.wait(10))
                continue;
            break;
        }
        platform::debugOutput("Cn2kWxBootLoader::BootLoaderGatewayThread: Exiting\n");
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::BootLoaderGatewayThread\n");
    }
}

// Events and handle are fetched inside WithGateway but handled after it returns, because the
// handlers call WithGateway themselves. One wake-up may bring several bits, hence separate tests
// and no else branches. The handle is passed on so that a handler can drop the event if the link
// has been bound anew in between.
void Cn2kWxBootLoader::ProcessGatewayEvent()
{
    int events = 0;
    int handle = -1;
    const bool bound = m_link.WithGateway([&](Cn2kGateway &gateway) {
        const auto &b = m_link.Bound();
        if (b.channel < 0 || gateway.n2kGetEvents(b.channel, &events) != 0)
            events = 0;
        handle = b.handle;
    });
    if (!bound)
        return;
    if (events & GW_EVENT_RX) {
        platform::debugOutput("Cn2kWxBootLoader::ProcessGatewayEvents:  Processing n2kNOTIFY_RX\n");
        RxNotify(handle);
    }
    if (events & GW_EVENT_TX)
        TxNotify(handle);
    if (events & (GW_EVENT_ERROR | GW_EVENT_N2KERROR))
        ErrorNotify(handle);
    if (events & GW_EVENT_STATUS)
        platform::debugOutput("Cn2kWxBootLoader::StatusNotify\n");
    if (events & GW_EVENT_ADDRESS)
        platform::debugOutput("Cn2kWxBootLoader::AddressNotify\n");
    if (events & GW_EVENT_LOG)
        platform::debugOutput("Cn2kWxBootLoader::LogNotify\n");
}

void Cn2kWxBootLoader::RxNotify(int handle)
{
    if (handle < 0 || handle != m_link.Bound().handle) {
        platform::debugOutput("Cn2kWxBootLoader::RxNotify: Channel not open\n");
        return;
    }
    ReadDevice();
}

// The event does not say whose message went out, so both the link and the access level object are
// told.
void Cn2kWxBootLoader::TxNotify(int handle)
{
    if (handle < 0 || handle != m_link.Bound().handle) {
        platform::debugOutput("Cn2kWxBootLoader::TxNotify: Channel not open\n");
        return;
    }
    platform::debugOutput("Cn2kWxBootLoader::TxNotify: Transmitted PGM\n");
    m_link.SetTransmitDone();
    m_access->SetTransmitDone();
}

void Cn2kWxBootLoader::ErrorNotify(int handle)
{
    if (handle < 0 || handle != m_link.Bound().handle) {
        platform::debugOutput("Cn2kWxBootLoader::ErrorNotify: Channel not open\n");
        return;
    }
    platform::debugOutput("Notified of Gateway error\n");
    ReadDeviceStatus();
}

// One event can stand for several queued messages, so reading goes on until the gateway returns a
// nonzero status, the bus fails or the thread is to stop. Messages from other nodes are dropped
// here.
void Cn2kWxBootLoader::ReadDevice()
{
    try {
        std::array<uint8_t, ReadBufferSize> buffer {};
        int rc = 0;
        while (rc == 0 && !BusFailed() && !m_threadStopped) {
            T_N2KMSG_ID id = 0;
            int length = 0;
            const bool bound = m_link.WithGateway([&](Cn2kGateway &gateway) {
                rc = gateway.n2kReadPgn(
                    m_link.Bound().handle, &id, &length, ReadBufferSize, buffer.data());
            });
            if (!bound)
                break;
            if (rc != 0) {
                platform::debugOutputF("Cn2kWxBootLoader::ReadDevice: Read Status %d\n", rc);
                break;
            }
            // The clamp keeps the length within the buffer: 600 becomes 512 and -1 becomes 0.
            if (n2kMsgIdSource(id) == Target())
                ParsePgn(id, std::clamp(length, 0, ReadBufferSize), buffer.data());
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::ReadDevice\n");
    }
}

void Cn2kWxBootLoader::ReadDeviceStatus()
{
    int status = 0;
    // Starts nonzero so that a call that did not reach the gateway is not taken for a status that
    // was read.
    int rc = -1;
    m_link.WithGateway(
        [&](Cn2kGateway &gateway) { rc = gateway.n2kReadStatus(m_link.Bound().handle, &status); });
    if (rc != 0)
        return;
    // The flags add up and are not cleared here: a status of 33 (32 + 1) gives m_busError 3, and a
    // later status without errors still reports the bus error.
    if (status & StatusBusError)
        m_busError |= 1u;
    if (status & StatusOverrun)
        m_busError |= 2u;
    if (status & StatusOffBus)
        platform::debugOutput("Cn2kWxBootLoader::ReadDeviceStatus: Channel OFF bus ?\n");
    if (status & StatusTransmitError)
        m_busError |= 4u;
    if (m_busError != 0) {
        // Any of the flags ends the step's waits, so the bus is what failed the step: a gateway
        // that is lost often reports the failed send before the lost port.
        SetResult(BLRESULT_BUS);
        Report(T_BOOTLOADERREPORT::BusError, "ReadDeviceStatus");
    }
}

void Cn2kWxBootLoader::ParsePgn(uint32_t id, int length, const uint8_t *data)
{
    try {
        if (!data || length < 0)
            return;
        uint32_t pgn = n2kMsgIdPgn(id);
        // In an addressed PGN the low byte can hold the destination, so it is masked off to match
        // the constants below: 0x1EF23 becomes 0x1EF00, which is 126720. In a broadcast PGN that
        // byte is part of the number and must stay.
        if (!m_pgnTable.IsBroadcast(int(pgn)))
            pgn &= 0x1FF00;
        const uint8_t source = n2kMsgIdSource(id);
        if (source != Target())
            return;
        m_link.LogTraffic(Cn2kWxBootLoaderLink::Received, id, length, pgn, data);
        switch (pgn) {
        case Proto::PgnIsoAcknowledgement:
            ParsePgn_059392(source, length, data);
            break;
        case Proto::PgnAddressClaim:
            ParsePgn_060928(source, length, data);
            break;
        case Proto::PgnBootState:
            ParsePgn_065285(source, length, data);
            break;
        case Proto::PgnAccessLevel:
            m_access->ParsePgn_065287(source, length, data);
            break;
        case Proto::PgnGroupFunction:
            ParsePgn_126208(source, length, data);
            break;
        case Proto::PgnProprietary:
            ParsePgn_126720(source, length, data);
            break;
        case Proto::PgnDebugText:
            platform::debugOutput("Cn2kWxBootLoader::ParsePgn_130945\n");
            break;
        default:
            break;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::ParsePgn\n");
    }
}

void Cn2kWxBootLoader::ParsePgn_059392(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress || length < 2)
        return;
    std::lock_guard lock(m_isoAckMutex);
    m_isoAck.sender = source;
    m_isoAck.control = data[0];
    m_isoAck.groupFunction = data[1];
    // The PGN comes low byte first: 00 EF 01 in bytes 5 to 7 gives 0x01EF00, or 126720. A shorter
    // message leaves the PGN of an earlier one in place.
    if (length >= 8)
        m_isoAck.pgn = uint32_t(data[5]) | uint32_t(data[6]) << 8 | uint32_t(data[7]) << 16;
}

void Cn2kWxBootLoader::ParsePgn_060928(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress || length < AddressClaimLength)
        return;
    const uint32_t identity = Cn2kWxUtilityParse::Get32(data);
    T_ADDRESSCLAIM_DATA claim;
    claim.sourceAddress = source;
    // The low 21 bits are the unique number and the 11 above them the manufacturer code:
    // 0x00200005 splits into 5 and 1.
    claim.uniqueNumber = identity & 0x1FFFFF;
    claim.manufacturerCode = uint16_t(identity >> 21);
    claim.deviceInstance = data[4];
    claim.deviceFunction = data[5];
    claim.deviceClass = uint8_t(data[6] >> 1);
    claim.systemInstance = data[7] & 0x0F;
    claim.industryGroup = (data[7] >> 4) & 0x07;
    {
        std::lock_guard lock(m_sensorMutex);
        // The lock covers both the comparison and the write, and the address is taken over only
        // when the names match. It is released before the address table is updated.
        if (m_sensor && Cn2kWxAddress::IsSameName(&claim, m_sensor))
            m_sensor->sourceAddress = source;
    }
    if (m_station.addressTable)
        m_station.addressTable->UpdateClaimedAddresses(source, &claim);
}

void Cn2kWxBootLoader::ParsePgn_065285(uint8_t, int length, const uint8_t *data)
{
    const auto state = Proto::DecodeBootState(data, length);
    if (!state)
        return;
    // The state is stored before the flag, since the step polls the flag and then reads the state;
    // the other way round it could pick up an old one.
    m_bootState = *state;
    m_bootStateReceived = true;
}

void Cn2kWxBootLoader::ParsePgn_126208(uint8_t source, int length, const uint8_t *data)
{
    const auto ack = Proto::DecodeAcknowledgement(data, length);
    if (!ack)
        return;
    // The acknowledged PGN decides who gets the answer: the access level object, or this job's own
    // proprietary command. Acknowledgements of other PGNs are only logged.
    if (ack->pgn == Proto::PgnAccessLevel) {
        m_access->ParsePgn_126208(source, length, data);
    } else if (ack->pgn == Proto::PgnProprietary) {
        m_ackClean = ack->clean();
        m_ackReceived = true;
    }
    platform::debugOutputF("ParsePgn_126208: PGN %06X PgnErr %d ParamErr %d\n", unsigned(ack->pgn),
        ack->pgnError, int(ack->parameterError));
}

void Cn2kWxBootLoader::ParsePgn_126720(uint8_t, int length, const uint8_t *data)
{
    // Both kinds of answer share this PGN, so the version decoder is tried only when the status
    // decoder declines, and what neither accepts is ignored. The received flag is set last in both
    // branches because the step polls it before reading the fields.
    if (const auto status = Proto::DecodeStatus(data, length)) {
        m_replySequence = status->sequence;
        m_replyRegion = status->region;
        m_replyMode = status->mode;
        m_replyStatus = status->status;
        m_replyReceived = true;
    } else if (const auto version = Proto::DecodeVersion(data, length)) {
        m_versionIdentifier = version->identifier;
        m_versionSecond = version->secondVersion;
        m_versionFirst = version->firstVersion;
        m_versionRegion = version->region;
        m_versionReceived = true;
    }
}
