// Finding the gateway devices and the sensors on the bus, and asking each sensor who it is.
#include "stationif/wxinterface.h"

#include "stationif/stationcommands2000.h"
#include "stationif/wxifutility.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/waitcancel.h"

#include "stationif/guarded_p.h"
#include "stationif/wxiftext_p.h"

#include <algorithm>
#include <strings.h>

using stationif_detail::copyText;
using stationif_detail::guarded;

namespace {

// Gateways are listed first, the chosen one is connected, and the sensors behind it are asked for
// their address, product data and PGN lists. Questions go out through m_station2000, and the
// answers arrive in the tables while the waiting loops here pump messages and watch for them.
// m_tableMutex guards those tables and is released before the library is called, because its
// threads report into them. IdentifyDevices has to fill the gateway table before Connect can match
// the chosen gateway, and IdentifySensors connects before it asks anything.
constexpr uint32_t ProductInfoPgn = 126996;
constexpr uint32_t ConfigInfoPgn = 126998;
constexpr uint32_t PgnListPgn = 126464;
// SetBusAck compares this with the group function in an acknowledgement to tell whether it belongs
// to the question asked here.
constexpr uint8_t AnyGroupFunction = 255;
constexpr int PumpSliceMs = 20;
// Buffers are one byte larger than this, so a terminating zero remains.
constexpr int PropertyBuffer = 99;

bool sameText(const char *a, const char *b)
{
    // A null text equals an empty one, so a gateway without a part number still matches.
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}

// Whether the sensor of claim c is the one looked for: the NAME without the system instance.
bool sameSensor(const T_ADDRESSCLAIM_DATA &a, const T_ADDRESSCLAIM_DATA &b)
{
    // The source address is left out as well: a node can claim another one, and the search is
    // there to find its present address.
    return a.uniqueNumber == b.uniqueNumber && a.manufacturerCode == b.manufacturerCode
        && a.deviceInstance == b.deviceInstance && a.deviceFunction == b.deviceFunction
        && a.deviceClass == b.deviceClass && a.industryGroup == b.industryGroup;
}

// The PGNs whose senders tell what a sensor can serve.
constexpr uint32_t FunctionPgns[]
    = { 127250, 127257, 128267, 128259, 129025, 129026, 130310, 130311, 130306 };

} // namespace

// Copies the chosen gateway under the lock and looks it up without it, since the lookup may start
// a whole search. The result can be negative or the port-in-use code instead of an index.
int CWxInterface::findSelectedDevice()
{
    T_IFN2KDEVICE selected;
    {
        std::lock_guard lock(m_tableMutex);
        selected = m_commDevice;
    }
    return FindCommDevice(selected.location, selected.model, selected.part, selected.serial);
}

// The deadline is a clock time in whole seconds, not a duration. The condition is tested before
// the first wait, so an answer already there costs no time.
template <class Done> void CWxInterface::pumpUntilSeconds(uint32_t deadline, Done &&done)
{
    // A search the user gave up waits no longer for answers.
    while (platform::wallSeconds() < deadline && !done() && !platform::waitsCancelled())
        PumpWait(PumpSliceMs);
}

bool CWxInterface::deviceBusError(int channel) const
{
    std::lock_guard lock(m_tableMutex);
    // A channel outside the table reports no error. The channel serves as index because
    // IdentifyDevices puts channel i in slot i.
    return channel >= 0 && channel < MaxDevices && m_devices[size_t(channel)].busError != 0;
}

void CWxInterface::ClearDevices()
{
    guarded("CWxInterface::ClearDevices", [&] {
        // The library is called without the table lock: its own threads report into the tables.
        std::vector<int> connected;
        {
            std::lock_guard lock(m_tableMutex);
            m_deviceCount = 0;
            for (T_IFN2KDEVICE &d : m_devices) {
                // The channels are noted before the entries are wiped, as the wiped entry no
                // longer tells what has to be disconnected.
                if (d.connected)
                    connected.push_back(d.channel);
                d = T_IFN2KDEVICE {};
            }
        }
        for (int channel : connected) {
            if (!m_station2000)
                break;
            platform::debugOutput("ClearDevices: Disconnecting\n");
            m_station2000->Disconnect(channel);
        }
    });
}

int CWxInterface::IdentifyDevices()
{
    return guarded("CWxInterface::IdentifyDevices", 0, [&] {
        {
            std::lock_guard lock(m_tableMutex);
            m_deviceCount = 0;
        }
        if (!m_station2000)
            return 0;
        ClearDevices();
        platform::debugOutput("CWxInterface::IdentifyDevices: Searching...\n");
        const int channels = m_station2000->GetChannels();
        // A search the user gave up described its gateways without their answers, with empty
        // texts that match no stored gateway: it found nothing, and the next look-up for the
        // stored gateway (the window's, once the search is over) searches afresh and connects it.
        const bool givenUp = platform::waitsCancelled();
        // GetChannels may return an error code instead of a count; the clamp also keeps the loop
        // inside the table.
        const int count = givenUp ? 0 : std::clamp(channels, 0, MaxDevices);
        if (count == 0) {
            std::lock_guard lock(m_tableMutex);
            m_commDevice.connected = 0;
            // The port-in-use code is passed on so that FindCommDevice can tell it from "no
            // gateway".
            return channels == N2KERR_PORT_IN_USE && !givenUp ? channels : 0;
        }
        for (int i = 0; i < count; ++i) {
            // Filled as a local copy and stored under the lock when complete, so no reader meets a
            // half-filled entry.
            T_IFN2KDEVICE d;
            d.channel = i;
            auto text = [&](int property, char *out, size_t size) {
                // The zero fill leaves an empty text when the library supplies nothing.
                char buffer[PropertyBuffer + 1] = {};
                m_station2000->GetChannelProp(i, property, buffer, PropertyBuffer);
                copyText(out, size, buffer);
            };
            text(1, d.location, sizeof d.location);
            text(5, d.model, sizeof d.model);
            text(3, d.part, sizeof d.part);
            text(4, d.serial, sizeof d.serial);
            m_station2000->GetChannelProp(i, 6, d.properties, int(sizeof d.properties));
            std::lock_guard lock(m_tableMutex);
            m_devices[size_t(i)] = d;
            // Raised entry by entry, after the entry is stored, so the count covers filled slots
            // only.
            m_deviceCount = i + 1;
        }
        // The device count is above 0 by now, so this lookup does not come back into
        // IdentifyDevices.
        if (findSelectedDevice() < 0) {
            std::lock_guard lock(m_tableMutex);
            m_commDevice.connected = 0;
        }
        return count;
    });
}

int CWxInterface::FindCommDevice(
    const char *location, const char *model, const char *part, const char *serial)
{
    return guarded("CWxInterface::FindCommDevice", -1, [&] {
        int count = 0;
        {
            std::lock_guard lock(m_tableMutex);
            count = m_deviceCount;
        }
        // An empty table starts the search by itself, so callers need not call IdentifyDevices
        // first.
        if (count == 0) {
            // A gateway that another program holds is not missing: the caller tells the user so.
            if (IdentifyDevices() == N2KERR_PORT_IN_USE)
                return int(N2KERR_PORT_IN_USE);
            std::lock_guard lock(m_tableMutex);
            count = m_deviceCount;
        }
        std::lock_guard lock(m_tableMutex);
        // Remembers a gateway with the same model, part and serial at another location, as when it
        // was plugged in elsewhere. An exact match found later in the loop still wins.
        int moved = -1;
        for (int i = 0; i < count; ++i) {
            const T_IFN2KDEVICE &d = m_devices[size_t(i)];
            const bool sameUnit
                = sameText(d.model, model) && sameText(d.part, part) && sameText(d.serial, serial);
            if (sameUnit && sameText(d.location, location))
                return i;
            if (sameUnit)
                moved = i;
        }
        return moved;
    });
}

bool CWxInterface::Connect(int channel)
{
    // A connect started from a message handled while another one waits is refused.
    if (m_connecting.exchange(true))
        return false;
    const bool connected = guarded("CWxInterface::Connect", false, [&] {
        if (channel < 0 || channel >= MaxDevices || !m_station2000)
            return false;
        // Looked up before the table entry is touched, as the lookup can trigger a search that
        // rewrites the table.
        const int selected = findSelectedDevice();
        {
            std::lock_guard lock(m_tableMutex);
            T_IFN2KDEVICE &d = m_devices[size_t(channel)];
            // Cleared before connecting, so a bus error reported during the connect survives and
            // is copied to the chosen gateway below.
            d.busError = d.connected = 0;
        }
        platform::debugOutput("CWxInterface::Connect: Connecting\n");
        const bool result = m_station2000->Connect(channel);
        handOnLogRefusal();
        std::lock_guard lock(m_tableMutex);
        T_IFN2KDEVICE &d = m_devices[size_t(channel)];
        d.connected = result ? 1 : 0;
        // m_commDevice is a separate copy of the chosen gateway and has to be kept in step with
        // the table by hand.
        if (selected == channel) {
            m_commDevice.connected = d.connected;
            m_commDevice.busError = d.busError;
        }
        platform::debugOutput("CWxInterface::Connect: Exiting\n");
        return result;
    });
    // Reached after a refused channel as well, or every later connect would be turned away.
    m_connecting = false;
    return connected;
}

// A negative channel means every listed gateway. Returns true when none of those looked at is
// still connected, which includes gateways that were not connected to begin with.
bool CWxInterface::Disconnect(int channel)
{
    bool kept = false;
    try {
        if (!m_station2000)
            return false;
        const int selected = findSelectedDevice();
        int first = channel, last = channel;
        {
            std::lock_guard lock(m_tableMutex);
            if (channel < 0) {
                first = 0;
                last = m_deviceCount - 1;
            }
        }
        bool anyConnected = false;
        for (int i = std::max(first, 0); i <= last && i < MaxDevices; ++i) {
            T_IFN2KDEVICE copy;
            {
                std::lock_guard lock(m_tableMutex);
                // Works on a copy, because the lock must be free while the library disconnects.
                copy = m_devices[size_t(i)];
            }
            if (copy.connected)
                kept = m_station2000->Disconnect(copy.channel);
            std::lock_guard lock(m_tableMutex);
            T_IFN2KDEVICE &d = m_devices[size_t(i)];
            // The flags change only after a successful disconnect, so a gateway that refused still
            // shows as connected.
            if (kept)
                d.connected = d.busError = 0;
            if (i == selected)
                m_commDevice.connected = d.connected;
            anyConnected = anyConnected || d.connected;
        }
        return !anyConnected;
    } catch (...) {
        stationif_detail::reportException("CWxInterface::Disconnect");
        return kept;
    }
}

bool CWxInterface::DefineMode(int mode)
{
    // The bus type is checked too, as the mode applies to NMEA 2000 gateways only.
    return guarded("CWxInterface::DefineMode", false,
        [&] { return m_commBus == WxBus2000 && m_station2000 && m_station2000->DefineMode(mode); });
}

bool CWxInterface::GatewaySetUpGivenUp()
{
    return guarded("CWxInterface::GatewaySetUpGivenUp", false,
        [&] { return m_commBus == WxBus2000 && m_station2000 && m_station2000->SetUpGivenUp(); });
}

void CWxInterface::EnablePassthru(bool on)
{
    guarded("CWxInterface::EnablePassthru", [&] {
        if (m_commBus == WxBus2000 && m_station2000)
            m_station2000->EnablePassthru(on);
    });
}

void CWxInterface::FilterSensor(int channel, const T_ADDRESSCLAIM_DATA *claim)
{
    guarded("CWxInterface::FilterSensor", [&] {
        if (channel >= 0 && claim && m_station2000)
            m_station2000->FilterSensorAdd(channel, claim);
    });
}

bool CWxInterface::GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool full)
{
    return guarded("CWxInterface::GetPGNHelp", false,
        [&] { return m_station2000 && m_station2000->GetPGNHelp(pgn, subId, help, full); });
}

void CWxInterface::IdentifySensors(int channel)
{
    if (!m_station2000 || channel < 0)
        return;
    guarded("CWxInterface::IdentifySensors", [&] {
        // While set, RequestSensorInfo leaves the PGN filter alone and newly claimed addresses
        // start no questions of their own, as each sensor is asked below.
        m_identifying = true;
        ClearSensors();
        m_station2000->FlushBuffers();
        ProcessEvents();
        // Kept on for the whole search and switched off at its end, also when no connection was
        // made.
        m_station2000->FilterCommonPGNs(true);
        ProcessEvents();
        const bool connected = Connect(channel);
        // Looked at separately, since a connect may succeed and the bus still have reported an
        // error.
        const bool busError = deviceBusError(channel);
        if (connected && !busError) {
            platform::debugOutput("CWxInterface::IdentifySensors: Requesting BootStates\n");
            m_station2000->QueryBootStates();
            ProcessEvents();
            platform::debugOutput("CWxInterface::IdentifySensors: Requesting Addresses\n");
            m_station2000->QueryAddresses();
            ProcessEvents();
            // Each time the number of sensors passes its highest value so far, two seconds are
            // added. If one sensor appears and later two more together, the wait is 4 + 2 + 2 = 8
            // seconds.
            uint32_t deadline = platform::wallSeconds() + 4;
            int extendedAt = 0;
            while (platform::wallSeconds() < deadline && !platform::waitsCancelled()) {
                PumpWait(PumpSliceMs);
                const int count = GetNumSensors();
                if (count >= 1 && count > extendedAt) {
                    deadline += 2;
                    extendedAt = count;
                }
            }
            std::string line = "CWxInterface::IdentifySensors: Identified "
                + std::to_string(GetNumSensors()) + " sensors";
            {
                std::lock_guard lock(m_tableMutex);
                for (int i = 0; i < m_sensorCount; ++i) {
                    char part[8];
                    std::snprintf(part, sizeof part, i == 0 ? "\t%03d" : " %03d",
                        int(m_sensors[size_t(i)].def.sensor.sourceAddress));
                    // Stops adding addresses before the log line reaches 995 characters; the
                    // sensors themselves are not affected.
                    if (line.size() + std::strlen(part) >= 995)
                        break;
                    line += part;
                }
            }
            platform::debugOutput(line + "\n");
            // Read once the wait is over; a sensor that turns up during the questions below is not
            // asked in this loop.
            const int count = GetNumSensors();
            if (count > 0) {
                platform::debugOutput(
                    "CWxInterface::IdentifySensors: Requesting Product Information\n");
                for (int i = 0; i < count; ++i)
                    RequestSensorInfo(channel, i);
            } else {
                platform::debugOutput("CWxInterface::IdentifySensors: NO Sensors Defined\n");
            }
        } else {
            platform::debugOutput("CWxInterface::IdentifySensors: NOT Connected\n");
        }
        m_station2000->FilterCommonPGNs(false);
        m_identifying = false;
        platform::debugOutput("CWxInterface::IdentifySensors: Exiting\n");
    });
    // Cleared again outside, so the flag does not stay set when the block above ends early.
    m_identifying = false;
}

// Asks one sensor for product data, configuration and PGN lists in turn, skipping what is already
// known. Each answer sets bits in infoBits, which the waits watch. A sensor that stays silent
// costs up to about 5 + 2 + 2 = 9 seconds.
void CWxInterface::RequestSensorInfo(int channel, int index)
{
    guarded("CWxInterface::RequestSensorInfo", [&] {
        if (!m_station2000 || channel < 0 || index < 0 || index >= GetNumSensors())
            return;
        // Remembered at the start, so the filter is switched off at the end exactly when it was
        // switched on here.
        const bool fromIdentify = m_identifying;
        if (!fromIdentify) {
            if (m_utility)
                m_utility->DelaySeconds();
            m_station2000->FilterCommonPGNs(true);
        }
        // Taken under the lock on each call, because the bits are set while this method waits.
        auto infoBits = [&] {
            std::lock_guard lock(m_tableMutex);
            return m_sensors[size_t(index)].def.infoBits;
        };
        uint8_t address = NO_ADDRESS;
        {
            std::lock_guard lock(m_tableMutex);
            address = m_sensors[size_t(index)].def.sensor.sourceAddress;
        }
        // Notes the question before it is sent, so that a quick refusal finds it. The refusal code
        // starts at 0, which clears that of the question before.
        auto ask = [&](uint32_t pgn) {
            std::lock_guard lock(m_tableMutex);
            m_pending = PendingRequest { address, pgn, AnyGroupFunction, 0 };
        };
        auto refused = [&] {
            std::lock_guard lock(m_tableMutex);
            return m_pending.refusal != 0;
        };
        // All the given bits must be set; part of the product data is not enough.
        auto has = [&](uint32_t bits) { return (infoBits() & bits) == bits; };
        constexpr uint32_t Product = SENSORINFO_MODEL | SENSORINFO_NUMBERS | SENSORINFO_VERSIONS;
        if (!has(Product)) {
            ask(ProductInfoPgn);
            // Old traffic is dropped before the question goes out.
            m_station2000->FlushBuffers();
            ProcessEvents();
            m_station2000->QueryProductInfo(address);
            ProcessEvents();
            pumpUntilSeconds(platform::wallSeconds() + 5, [&] {
                // The address claim is awaited too. A bus error or a refusal ends the wait early,
                // as no answer will follow.
                return has(Product | SENSORINFO_CLAIM) || deviceBusError(channel) || refused();
            });
        }
        // Asked even when the product data did not come, since a sensor may answer one question
        // and not the other.
        if (!has(SENSORINFO_CONFIG)) {
            ask(ConfigInfoPgn);
            if (!deviceBusError(channel))
                m_station2000->QueryConfigInfo(address);
            ProcessEvents();
            pumpUntilSeconds(platform::wallSeconds() + 2,
                [&] { return has(SENSORINFO_CONFIG) || deviceBusError(channel) || refused(); });
        }
        constexpr uint32_t Lists = SENSORINFO_RXPGNS | SENSORINFO_TXPGNS;
        // Both the receive and the transmit list are needed; with one of them missing, both are
        // requested again.
        if (!has(Lists)) {
            ask(PgnListPgn);
            if (!deviceBusError(channel))
                m_station2000->QueryPgns(address, false);
            ProcessEvents();
            pumpUntilSeconds(platform::wallSeconds() + 2,
                [&] { return has(Lists) || deviceBusError(channel) || refused(); });
        }
        {
            std::lock_guard lock(m_tableMutex);
            // No question is open any more.
            m_pending = PendingRequest {};
        }
        const uint32_t bits = infoBits();
        platform::debugOutputF("CWxInterface::IdentifySensors: Done requesting info for %d (%d) "
                               "received %s%s%s%s%s%s\n",
            index, int(address), bits & SENSORINFO_MODEL ? "Model " : "",
            bits & SENSORINFO_NUMBERS ? "Numbers " : "",
            bits & SENSORINFO_VERSIONS ? "Version " : "",
            bits & SENSORINFO_CONFIG ? "Configuration " : "",
            bits & SENSORINFO_RXPGNS ? "RxPGNs " : "", bits & SENSORINFO_TXPGNS ? "TxPGNs " : "");
        if (!fromIdentify)
            m_station2000->FilterCommonPGNs(false);
    });
}

int CWxInterface::FindSensors(int channel)
{
    return guarded("CWxInterface::FindSensors", 0, [&] {
        IdentifySensors(channel);
        // A gateway that shows no sensors is reinitialized and searched once more; the second
        // result stands, even if it is empty.
        if (GetNumSensors() == 0 && m_station2000) {
            m_station2000->ReinitializeDevice(channel);
            IdentifySensors(channel);
        }
        return GetNumSensors();
    });
}

// Matches by the fields of the address claim. Model, part and serial appear in the log alone and
// do not influence the result. The first match wins, and -1 means none.
int CWxInterface::findSensor(const char *caller, int channel, const T_ADDRESSCLAIM_DATA &claim,
    const char *model, const char *part, const char *serial, bool search)
{
    // Searches only when the table is empty, before the lock is taken, as a search takes seconds
    // and fills the table itself.
    if (search && GetNumSensors() == 0 && m_station2000) {
        platform::debugOutputF("CWxInterface::%s: Searching for sensors\n", caller);
        FindSensors(channel);
        platform::debugOutputF("CWxInterface::%s: Search for sensors completed.\n", caller);
    }
    std::lock_guard lock(m_tableMutex);
    int found = -1;
    if (m_sensorCount == 0) {
        platform::debugOutputF("CWxInterface::%s: could not find any sensor\n", caller);
    } else {
        platform::debugOutputF(
            "CWxInterface::%s: %d Sensors found, searching...\n", caller, m_sensorCount);
        platform::debugOutputF("CWxInterface::%s: Searching for %d %d %d %d %d %d\n", caller,
            int(claim.uniqueNumber), int(claim.manufacturerCode), int(claim.deviceInstance),
            int(claim.deviceFunction), int(claim.deviceClass), int(claim.industryGroup));
        for (int i = 0; i < m_sensorCount && found < 0; ++i) {
            const T_ADDRESSCLAIM_DATA &s = m_sensors[size_t(i)].def.sensor;
            platform::debugOutputF("CWxInterface::%s: Checking %d %d %d %d %d %d\n", caller,
                int(s.uniqueNumber), int(s.manufacturerCode), int(s.deviceInstance),
                int(s.deviceFunction), int(s.deviceClass), int(s.industryGroup));
            if (sameSensor(s, claim))
                found = i;
        }
    }
    // Compares the text, not the pointer. It affects only a closing bracket in the log line.
    const bool num = std::string_view(caller) == "FindSensorNum";
    platform::debugOutputF("CWxInterface::%s: UNum: %08X Man: %03d Fn: %03d Class: %03d Ind: %03d "
                           "Ins: %03d Sys: %d Model: %s Part: %s Serial: %s%s %sFOUND\n",
        caller, unsigned(claim.uniqueNumber), int(claim.manufacturerCode),
        int(claim.deviceFunction), int(claim.deviceClass), int(claim.industryGroup),
        int(claim.deviceInstance), int(claim.systemInstance), model ? model : "", part ? part : "",
        serial ? serial : "", num ? ")" : "", found < 0 ? "NOT " : "");
    return found;
}

int CWxInterface::FindSensorAddress(
    int channel, T_ADDRESSCLAIM_DATA claim, const char *model, const char *part, const char *serial)
{
    return guarded("CWxInterface::FindSensorAddress", int(NO_ADDRESS), [&] {
        const int i = findSensor("FindSensorAddress", channel, claim, model, part, serial, true);
        // findSensor released the lock on return, so it is taken again to read the address.
        std::lock_guard lock(m_tableMutex);
        return i < 0 ? int(NO_ADDRESS) : int(m_sensors[size_t(i)].def.sensor.sourceAddress);
    });
}

int CWxInterface::FindSensorNum(
    int channel, T_ADDRESSCLAIM_DATA claim, const char *model, const char *part, const char *serial)
{
    return guarded("CWxInterface::FindSensorNum", -1,
        [&] { return findSensor("FindSensorNum", channel, claim, model, part, serial, true); });
}

// Works out from the known identities and PGN lists which roles each sensor can serve, then asks
// the whole bus for the PGNs that show it. Each role is one bit, at the position of its number.
void CWxInterface::GetSensorFunctions(int channel)
{
    guarded("CWxInterface::GetSensorFunctions", [&] {
        if (!m_station2000)
            return;
        {
            std::lock_guard lock(m_tableMutex);
            for (int i = 0; i < m_sensorCount; ++i) {
                T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
                const T_ADDRESSCLAIM_DATA &c = d.sensor;
                // The same device class also covers other functions, so class, function and
                // industry group are tested together.
                const bool sounder
                    = c.deviceClass == 60 && c.deviceFunction == 130 && c.industryGroup == 4;
                uint32_t ability = 0;
                // This one product is not credited with depth for its class, but still gets the
                // bit if its list contains 128267.
                if (sounder && !(c.manufacturerCode == 1211 && d.productCode == 17462))
                    ability |= 1u << WxRoleWaterDepth;
                if (c.manufacturerCode == 137 && d.productCode == 3563 && c.industryGroup == 4)
                    ability |= 1u << WxRoleWaterSpeed | 1u << WxRoleWaterTemp;
                if (c.deviceClass == 60 && c.deviceFunction == 145)
                    ability |= 1u << WxRoleGPS;
                if (c.deviceClass == 40 && c.deviceFunction == 40)
                    ability |= 1u << WxRoleCompass;
                // The list ends at its first 0 or at the size of the array, whichever comes first.
                for (int k = 0; k < WXIF_SENSOR_PGNS && d.txPgns[k] != 0; ++k) {
                    switch (d.txPgns[k]) {
                    case 127250:
                        ability |= 1u << WxRoleCompass;
                        break;
                    case 127251:
                    case 127257:
                        ability |= 1u << WxRoleAttitude;
                        break;
                    case 128259:
                        // Speed is credited to depth sounders only, although other nodes may list
                        // the same PGN.
                        if (sounder)
                            ability |= 1u << WxRoleWaterSpeed;
                        break;
                    case 128267:
                        ability |= 1u << WxRoleWaterDepth;
                        break;
                    case 127258:
                    case 129025:
                    case 129026:
                    case 129029:
                    case 129538:
                    case 129539:
                    case 129540:
                    case 129541:
                        ability |= 1u << WxRoleGPS;
                        break;
                    case 130310:
                    case 130311:
                    case 130312:
                        // The same environmental PGNs mean water temperature from a sounder and
                        // weather from anything else.
                        ability |= sounder ? 1u << WxRoleWaterTemp : 1u << WxRoleWeather;
                        break;
                    case 130306:
                        ability |= 1u << WxRoleWind;
                        break;
                    default:
                        break;
                    }
                }
                // Replaces the old bits rather than adding to them, so an ability no longer
                // supported disappears.
                d.abilityBits = ability;
            }
        }
        // Notification is on just for the questions and the wait below, and is switched off again
        // at the end.
        m_station2000->EnablePgnNotification(true);
        m_station2000->FilterSensorClear();
        for (uint32_t pgn : FunctionPgns) {
            if (deviceBusError(channel))
                break;
            // 255 is the bus's global address, so every node is asked at once.
            m_station2000->QueryPgn(255, pgn);
            ProcessEvents();
        }
        m_station2000->QueryBootStates();
        ProcessEvents();
        for (uint32_t pgn : FunctionPgns) {
            if (deviceBusError(channel))
                break;
            m_station2000->RequestPgn(255, pgn, 0xFFFFFFFFu, 0xFFFF);
            ProcessEvents();
        }
        platform::debugOutput("CWxInterface::GetSensorFunctions: ****** WAITING ******\n");
        // How many nodes will answer is unknown, so the full six seconds are used unless the bus
        // fails or the user cancels.
        pumpUntilSeconds(platform::wallSeconds() + 6, [&] { return deviceBusError(channel); });
        if (deviceBusError(channel))
            platform::debugOutput("CWxInterface::GetSensorFunctions: Bus Error\n");
        platform::debugOutput("CWxInterface::GetSensorFunctions: ****** WAIT COMPLETE ******\n");
        m_station2000->FilterSensorClear();
        m_station2000->EnablePgnNotification(false);
        platform::debugOutput("CWxInterface::GetSensorFunctions: Exiting\n");
    });
}

void CWxInterface::SetBusAck(uint8_t address, uint32_t pgn, uint8_t groupFunction, uint8_t control)
{
    std::lock_guard lock(m_tableMutex);
    // Counts only when the sender is in the sensor table and the PGN is the one being asked for: a
    // reply about 126998 is ignored while 126996 is open.
    if (LocateSensor(address, nullptr) >= 0 && m_pending.pgn == pgn) {
        m_pending.address = address;
        // A control of 0 means accepted and leaves the refusal at 0, so the waiting loop goes on
        // until the data arrives.
        if (address != 0 && groupFunction == m_pending.groupFunction)
            m_pending.refusal = control;
    }
    platform::debugOutputF("SetBusAck: %d -> %d (%06X) %s\n", int(address), int(pgn), unsigned(pgn),
        control == 0 ? "Accepted" : "Denied");
}

void CWxInterface::SaveDeviceAddressClaimInfo(const T_ADDRESSCLAIM_DATA *claim)
{
    if (!claim)
        return;
    guarded("CWxInterface::SaveDeviceAddressClaimInfo", [&] {
        m_addressClaimed = true;
        platform::debugOutputF("CWxInterface::SaveDeviceAddressClaimInfo: Attempting to "
                               "save/update %d %d %d %d %d %d %d %d\n",
            int(claim->sourceAddress), int(claim->uniqueNumber), int(claim->manufacturerCode),
            int(claim->deviceClass), int(claim->deviceFunction), int(claim->industryGroup),
            int(claim->deviceInstance), int(claim->systemInstance));
        // Stays -1 when the sensor has no place in the table, and then no questions are sent.
        int index = -1;
        std::vector<std::pair<uint32_t, T_ADDRESSCLAIM_DATA>> moved;
        {
            std::lock_guard lock(m_tableMutex);
            index = LocateSensor(claim->sourceAddress, claim);
            if (index >= 0)
                m_sensors[size_t(index)].def.infoBits |= SENSORINFO_CLAIM;
            // One sensor can hold several roles, so the loop does not stop at the first match.
            for (uint32_t role = 0; role < uint32_t(WxRoleCount); ++role) {
                T_IFN2KSENSOR &record = m_sensorRoles[role];
                if (!sameName(record.sensor, *claim))
                    continue;
                record.sensor.sourceAddress = claim->sourceAddress;
                // Copies are collected here because the library is told only after the lock is
                // released.
                moved.emplace_back(role, record.sensor);
            }
            // Called under the same lock, so the published addresses match the roles just changed.
            publishRoleAddresses();
        }
        const bool held = !moved.empty();
        for (const auto &[role, sensor] : moved) {
            if (!m_station2000)
                break;
            m_station2000->SetSensor(&sensor, int(role));
            // The role that is the present source is also registered under -1.
            if (role == m_sourceRole.load())
                m_station2000->SetSensor(&sensor, -1);
        }
        // A node that shows up later is asked who it is. The questions wait for answers that
        // this library's own thread delivers, so they are asked from the window thread.
        if (!held && !m_identifying && index >= 0) {
            // Without a window target, or when already on its thread, the questions are asked
            // directly.
            if (m_windowTarget && !m_windowTarget->isOwnThread())
                m_windowTarget->post(LateSensorMessage, uintptr_t(index));
            else
                requestLateSensorInfo(index);
        }
    });
}

void CWxInterface::requestLateSensorInfo(int index)
{
    // Tested again, because a posted message may be handled after a search has begun, and that
    // search asks the sensors itself.
    if (m_identifying)
        return;
    const int device = findSelectedDevice();
    if (device >= 0)
        RequestSensorInfo(device, index);
}

void CWxInterface::SetBusError(int channel)
{
    guarded("CWxInterface::SetDevice", [&] {
        if (!m_station2000)
            return;
        const int d = LocateDevice(channel);
        if (d >= 0) {
            {
                std::lock_guard lock(m_tableMutex);
                // The entry is marked before reconnecting, so others see the gateway as down
                // meanwhile.
                m_devices[size_t(d)].busError = 1;
                m_devices[size_t(d)].connected = 0;
            }
            if (m_station2000->Disconnect(channel)) {
                // Goes to the library directly instead of through this class's Connect, so the
                // error mark just set is not cleared by a successful reconnect.
                const bool again = m_station2000->Connect(channel);
                handOnLogRefusal();
                std::lock_guard lock(m_tableMutex);
                m_devices[size_t(d)].connected = again ? 1 : 0;
            }
        }
        bool selected = false;
        {
            std::lock_guard lock(m_tableMutex);
            // The chosen gateway is compared by channel, so its own copy gets the error even when
            // the table has no entry for it.
            selected = channel == m_commDevice.channel;
            if (selected)
                m_commDevice.busError = 1;
        }
        // Reconnects here only when the channel was not in the table; otherwise the block above
        // has already done it.
        if (selected && d < 0 && m_station2000->Disconnect(channel)) {
            m_station2000->Connect(channel);
            handOnLogRefusal();
        }
    });
}
