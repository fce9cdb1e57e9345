/*
 * Opens and closes gateway channels on COM ports, puts them on and off the bus, switches their
 * receive mode and runs numbered device commands. Callers pass a channel index or a handle, and
 * both lead to the same ChannelRecord, whose flags say whether the port is open and the channel is
 * on the bus. AssumePorts has to supply the COM numbers before n2kOpenChannel accepts a channel.
 * The calls nest: reopening closes first, closing goes off the bus first, and going on the bus
 * opens a closed port.
 */
#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"
#include "platform/debugoutput.h"

#include <algorithm>

using pelorin::ChannelRecord;
using pelorin::kMaxChannels;

namespace {

// An unassigned channel has port 0, which falls below this minimum and is therefore refused on
// opening.
constexpr int kMinComNumber = 1;
constexpr int kMaxComNumber = 256;
constexpr int kResetCanBitRate = 250000;
// Retries come on top of the first read, so n2kBusOn reads the claim state at most three times.
constexpr int kBusOnClaimRetries = 2;
constexpr int kModeClaimWait = 5;
constexpr int kClaimed = 2;

// The gateway's operating mode for a channel mode: 1 passes the receive list, 2 everything.
constexpr int kGatewayNormal = 1;
constexpr int kGatewayReceiveAll = 2;

// These values arrive as the plain int command of n2kCommandDevice, so renumbering them changes
// what existing callers trigger.
enum DeviceCommand : int {
    CMD_OPTION_FLAG = 0,
    CMD_REINITIALISE = 1,
    CMD_REBOOT = 2,
    CMD_SERIAL_BAUD = 3,
    CMD_CAN_BIT_RATE = 4,
    CMD_GATEWAY_SETTING = 5,
    CMD_REFRESH_PRODUCT = 6,
    CMD_REFRESH_HARDWARE = 7,
    CMD_REFRESH_CONFIG_TEXTS = 8,
    CMD_MODE = 9,
};

// Unknown commands yield false, so they pass the missing-value check and end as
// N2KERR_NOT_IMPLEMENTED instead of a parameter error.
bool needsValue(int command)
{
    switch (command) {
    case CMD_OPTION_FLAG:
    case CMD_SERIAL_BAUD:
    case CMD_CAN_BIT_RATE:
    case CMD_GATEWAY_SETTING:
    case CMD_MODE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Position in the list becomes the channel index: {7} gives channel 0 port 7, leaves the other
// channels at 0 and sets the count to 1. Entries beyond kMaxChannels are dropped.
void Cn2kPelorin::AssumePorts(const std::vector<int> &comNumbers)
{
    m_ports.fill(0);
    const int count = std::min(int(comNumbers.size()), kMaxChannels);
    for (int i = 0; i < count; ++i)
        m_ports[std::size_t(i)] = comNumbers[std::size_t(i)];
    // Stored after the ports are filled in, because n2kOpenChannel uses this count to decide which
    // channels exist.
    m_channelCount = count;
}

// Returns 0 both for an index out of range and for a channel with no port assigned.
int Cn2kPelorin::PortOfChannel(int channel) const
{
    return channel >= 0 && channel < kMaxChannels ? m_ports[std::size_t(channel)] : 0;
}

// Returns the handle on success and an N2KERR code otherwise; callers here take anything below 1
// as failure. A channel that was already open is closed first, which also takes it off the bus,
// and it stays off until n2kBusOn is called.
int Cn2kPelorin::n2kOpenChannel(int channel, int baud, int *)
{
    if (channel < 0 || channel >= m_channelCount.load())
        return N2KERR_CHANNEL_NOT_FOUND;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    // The handle is requested once and then kept in the record, so closing and reopening the port
    // reuses it.
    if (record.handle < 0) {
        int handle = -1;
        if (m_link->newHandle(&handle) == 0 && handle >= 0)
            record.handle = handle;
        if (record.handle < 0)
            return N2KERR_INVALID_HANDLE;
    }
    const int handle = record.handle;
    if (record.portOpen()) {
        const int closed = n2kCloseChannel(handle);
        if (closed != N2KERR_NONE)
            return closed;
    }
    // Checked after the old port has been closed, so a bad COM number leaves the channel closed.
    const int comNumber = m_ports[std::size_t(channel)];
    if (comNumber < kMinComNumber || comNumber > kMaxComNumber)
        return N2KERR_CHANNEL_NOT_FOUND;
    // A baud of 0 means the rate of the last successful opening; if there is none either, the
    // request is refused.
    if (baud == 0)
        baud = record.serialBaud;
    if (baud == 0)
        return N2KERR_INVALID_REQUEST;

    const int status = m_link->openPort(handle, comNumber, baud);
    if (status != 0) {
        record.flags &= ~pelorin::kChannelPortOpen;
        return pelorin::mapVendorStatus(status);
    }
    ForgetOwedAnswers(channel);
    // Remembered only once the port has opened, so a failed attempt does not replace the rate that
    // later reopenings fall back on.
    record.serialBaud = baud;
    record.port = comNumber;
    record.canBitRate = kResetCanBitRate;
    m_libraryOpen = true;
    record.flags |= pelorin::kChannelPortOpen;
    // Each opening of the port counts afresh, as the vendor link does.
    record.portLost = false;
    record.receiveDropped = 0;
    // Whatever stands behind the port now, this driver has not told it what to receive.
    ForgetGatewayReceiveList(record);
    // The option flag outlives closing the port, so the remembered setting is sent again on each
    // opening.
    SetGWOptionFlag(handle, record.flags & pelorin::kChannelOptionFlag);
    return handle;
}

// Closing a channel whose port is already closed succeeds and does nothing. The handle stays in
// the record for the next opening.
int Cn2kPelorin::n2kCloseChannel(int handle)
{
    try {
        if (handle < 1)
            return N2KERR_INVALID_HANDLE;
        const int channel = ChannelOfHandle(handle);
        if (channel < 0)
            return N2KERR_CHANNEL_NOT_FOUND;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        if (record.portOpen()) {
            // Must come before closePort, since going off the bus still flushes buffers through
            // the handle. If it fails, the port is left open.
            if (n2kBusOff(handle, nullptr) != N2KERR_NONE)
                return N2KERR_UNKNOWN_LIBRARY;
            const int status = m_link->closePort(handle);
            // Returning here keeps the port-open flag set, so the channel still counts as open and
            // the close can be tried again.
            if (status != 0)
                return pelorin::mapVendorStatus(status);
            record.flags &= ~pelorin::kChannelPortOpen;
            ForgetOwedAnswers(channel);
        }
        return N2KERR_NONE;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::n2kCloseChannel\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// Writes 0 to state only if the channel was on the bus; otherwise state is left untouched and the
// call still succeeds.
int Cn2kPelorin::n2kBusOff(int handle, int *state)
{
    try {
        const int channel = ChannelOfHandle(handle);
        if (channel < 0)
            return N2KERR_INVALID_HANDLE;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        if (record.onBus()) {
            // Receiving is switched off before the flush, so the callback is not active while the
            // buffers are emptied.
            EnableReceiveCallback(channel, false);
            n2kFlushTransmitBuffer(handle);
            n2kFlushReceiveBuffer(handle);
            record.flags &= ~pelorin::kChannelOnBus;
            record.claimState = 0;
            if (state)
                *state = 0;
        }
        return N2KERR_NONE;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::n2kBusOff\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// Going on the bus depends on an address claim. A channel already on the bus is taken off and put
// through the whole sequence again, which discards what its buffers held.
int Cn2kPelorin::n2kBusOn(int handle, int *state)
{
    try {
        const int channel = ChannelOfHandle(handle);
        if (channel < 0)
            return N2KERR_INVALID_HANDLE;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        const bool wasOnBus = record.onBus();
        if (wasOnBus) {
            const int off = n2kBusOff(handle, nullptr);
            if (off != N2KERR_NONE)
                return off;
        }
        if (!record.portOpen()) {
            const int opened = n2kOpenChannel(channel, record.serialBaud, nullptr);
            if (opened < 1)
                return N2KERR_INVALID_HANDLE;
            handle = opened;
        }

        int claim = 0;
        int status = ReadClaimState(channel, &claim);
        // Only a timeout with no claim state is retried; any other error, or a nonzero claim, ends
        // the loop at once.
        for (int retry = 0; retry < kBusOnClaimRetries && status == N2KERR_TIMEOUT && claim == 0;
             ++retry) {
            platform::debugOutput("Cn2kPelorin::n2kBusOn: Retry\n");
            status = ReadClaimState(channel, &claim);
        }
        // Written before the status is judged, so the caller gets the claim state on failure too.
        if (state)
            *state = claim;
        // A read that succeeds but reports claim 0 counts as a timeout, so the channel does not go
        // on the bus without a claim state.
        if (status == N2KERR_NONE && claim == 0)
            status = N2KERR_TIMEOUT;
        if (status != N2KERR_NONE) {
            // A channel that was receiving before the call goes on receiving, although the caller
            // still gets the error.
            if (wasOnBus)
                ResumeReceiving(channel);
            return status;
        }

        // Both buffers are emptied before the callback is enabled, so nothing left from before
        // reaches the receiver.
        n2kFlushTransmitBuffer(handle);
        n2kFlushReceiveBuffer(handle);
        EnableReceiveCallback(channel, true);
        record.flags |= pelorin::kChannelOnBus;
        return N2KERR_NONE;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::n2kBusOn\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// Restores the callback and the on-bus flag that n2kBusOff removed. It does nothing if the port is
// closed or the channel is already on the bus.
void Cn2kPelorin::ResumeReceiving(int channel)
{
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (record.onBus() || !record.portOpen())
        return;
    platform::debugOutputF("Cn2kPelorin::ResumeReceiving: channel %d back on the bus without its "
                           "address claim confirmed\n",
        channel);
    EnableReceiveCallback(channel, true);
    record.flags |= pelorin::kChannelOnBus;
}

int Cn2kPelorin::n2kDefineMode(int handle, int mode, int count, T_ADDRESSCLAIM_DATA *list)
{
    try {
        const int channel = ChannelOfHandle(handle);
        if (channel < 0)
            return N2KERR_INVALID_HANDLE;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        // Asking for the current mode ends here, before the list is looked at;
        // n2kUpdateMonitorAddresses replaces the list without a mode change.
        if (mode == record.mode())
            return N2KERR_NONE;
        const bool wasOnBus = record.onBus();

        int status = N2KERR_NONE;
        switch (mode) {
        case GW_MODE_NORMAL:
            status = SetOperatingMode(channel, kGatewayNormal).status;
            break;
        // Spy and monitor put the gateway in the same receive-all mode; they differ in the
        // recorded mode and the monitor list.
        case GW_MODE_SPY:
            status = SetOperatingMode(channel, kGatewayReceiveAll).status;
            break;
        case GW_MODE_MONITOR:
            // The list is in place before the gateway starts passing everything.
            n2kUpdateMonitorAddresses(handle, count, list);
            status = SetOperatingMode(channel, kGatewayReceiveAll).status;
            break;
        default:
            return N2KERR_INVALID_REQUEST;
        }
        // The mode is recorded only after the gateway accepted it, so a failed switch can be
        // requested again without hitting the early return above.
        if (status == N2KERR_NONE) {
            m_currentMode = mode;
            record.setMode(mode);
            ClaimWait(kModeClaimWait, channel);
        }
        // Runs even when the switch failed. The result of n2kBusOn replaces the status only if
        // claim stayed 0; otherwise the caller gets the result of the switch.
        if (wasOnBus) {
            int claim = 0;
            const int on = n2kBusOn(handle, &claim);
            if (claim == 0)
                status = on;
        }
        return status;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::n2kDefineMode\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// Replaces the monitor list under filterLock. A null list or a count below 1 clears it, and
// entries beyond kMonitorListSize are cut off.
int Cn2kPelorin::n2kUpdateMonitorAddresses(int handle, int count, T_ADDRESSCLAIM_DATA *list)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    std::lock_guard lock(record.filterLock);
    if (count < 1 || !list) {
        T_ADDRESSCLAIM_DATA none;
        none.sourceAddress = 254;
        record.monitorList.fill(none);
        record.monitorCount = 0;
        return N2KERR_NONE;
    }
    const int kept = std::min(count, pelorin::kMonitorListSize);
    std::copy(list, list + kept, record.monitorList.begin());
    // Slots past this count may still hold entries of an earlier, longer list, so readers must
    // stop at monitorCount.
    record.monitorCount = kept;
    return N2KERR_NONE;
}

// Runs one command on a channel, opening its port for the duration if it was closed. The command's
// own status is returned, not that of the closing.
int Cn2kPelorin::n2kCommandDevice(int channel, int command, int *value)
{
    try {
        if (channel < 0 || channel >= kMaxChannels)
            return N2KERR_CHANNEL_NOT_FOUND;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        if (record.handle < 0) {
            int handle = -1;
            if (m_link->newHandle(&handle) == 0 && handle >= 0)
                record.handle = handle;
        }
        bool openedHere = false;
        if (record.handle >= 0 && !record.portOpen()) {
            const int opened = n2kOpenChannel(channel, record.serialBaud, nullptr);
            if (opened < 1)
                return N2KERR_CHANNEL_NOT_FOUND;
            openedHere = true;
        }
        const int handle = record.handle;

        int status = N2KERR_NONE;
        if (command < 0)
            status = N2KERR_PARAMETER;
        else if (needsValue(command) && !value)
            status = command == CMD_MODE ? N2KERR_UNKNOWN_LIBRARY : N2KERR_PARAMETER;
        else {
            switch (command) {
            case CMD_OPTION_FLAG:
                status = SetGWOptionFlag(handle, *value != 0);
                // Remembered only after the gateway took it, because n2kOpenChannel sends this
                // flag again on each opening.
                if (status == N2KERR_NONE) {
                    if (*value != 0)
                        record.flags |= pelorin::kChannelOptionFlag;
                    else
                        record.flags &= ~pelorin::kChannelOptionFlag;
                }
                break;
            case CMD_REINITIALISE:
                status = ReinitializeGW(handle);
                break;
            case CMD_REBOOT:
                status = RebootGW(handle);
                break;
            case CMD_SERIAL_BAUD:
            case CMD_CAN_BIT_RATE: {
                // The rates are read before comparing. SetGWBaud takes both, so the one not being
                // changed is passed from the record; a value equal to the recorded rate sends
                // nothing and succeeds.
                status = ReadBauds(channel).status;
                if (status != N2KERR_NONE)
                    break;
                if (*value <= 0) {
                    status = N2KERR_INVALID_REQUEST;
                    break;
                }
                if (command == CMD_SERIAL_BAUD && *value != record.serialBaud)
                    status = SetGWBaud(handle, record.canBitRate, *value);
                else if (command == CMD_CAN_BIT_RATE && *value != record.canBitRate)
                    status = SetGWBaud(handle, *value, record.serialBaud);
                break;
            }
            case CMD_GATEWAY_SETTING:
                status = GatewaySetting(channel, *value).status;
                break;
            case CMD_REFRESH_PRODUCT:
                status = RequestGatewayData(channel, 2);
                break;
            case CMD_REFRESH_HARDWARE:
                status = RequestGatewayData(channel, 1);
                break;
            case CMD_REFRESH_CONFIG_TEXTS:
                status = RequestGatewayData(channel, 4);
                break;
            case CMD_MODE:
                // The count of -1 with no list means that switching to monitor mode this way
                // clears the monitor list.
                status = n2kDefineMode(handle, *value, -1, nullptr);
                break;
            default:
                status = N2KERR_NOT_IMPLEMENTED;
                break;
            }
        }
        // Reached by rejected commands as well, so a port opened just for this call does not stay
        // open; one that was open before is left alone.
        if (openedHere)
            n2kCloseChannel(record.handle);
        return status;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::n2kCommandDevice\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}
