// The gateway drivers: bound by file name at run time, their channels numbered over all drivers,
// and the one connected channel with what the station defines to it.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/waitcancel.h"

namespace {

// What the station receives on a connected channel. A gateway takes only the first 31 into its
// own list (the rest filter only in monitor mode), so the three that no decoder reads come last.
constexpr uint32_t RxPgns[]
    = { 59392, 60928, 65280, 126208, 126464, 126720, 126992, 126996, 126998, 127250, 127251, 127257,
          127258, 128259, 128267, 129025, 129026, 129029, 129033, 129538, 129539, 129540, 129541,
          130306, 130310, 130311, 130323, 130816, 130312, 130313, 130314, 128275, 129044, 129045 };
// What the boot loader receives while it owns the channel.
constexpr uint32_t BootLoaderRxPgns[]
    = { 59392, 60928, 65280, 126208, 126464, 126720, 126996, 126998, 130816 };

// defineRxList pairs the first mask with a PGN defined alone and the second with the first PGN of
// a proprietary range.
constexpr uint32_t SingleRxPgnMask = 0xFFFFFFFE;
constexpr uint32_t RangeRxPgnMask = 0x3FF0000;
struct RxRange
{
    // Both ends belong to the range.
    uint32_t first;
    uint32_t last;
};
// Proprietary ranges: the first PGN of a range is defined for the whole range.
constexpr RxRange RxRanges[] = { { 65280, 65535 }, { 130816, 131071 } };

constexpr int StateAddressClaimed = 2;
// The states reported by n2kBusOn that SetDeviceOnBus counts as being on the bus.
constexpr int OnBusStates[] = { StateAddressClaimed, 4, 5 };
constexpr int NotifyMask = 0x5F;
constexpr int SoftwareNodeTarget = 1;
constexpr int DefinePgnAttempts = 3;
constexpr int CommandReinitialize = 1;
constexpr int CommandReboot = 2;
// GetMode returns these two in place of a driver's mode: ModeNone when nothing is connected or the
// call threw, NoGateway when the connected flag is set without a gateway or handle.
constexpr int ModeNone = -996;
constexpr int NoGateway = -998;
constexpr uint8_t NoAddress = 254;
constexpr uint8_t HighestClaimableAddress = 251;
// These limits count characters without the terminator, which copyText adds; a smaller destination
// cuts the text further.
constexpr size_t ProductTextMax = 32;
constexpr size_t ConfigTextMax = 70;
constexpr size_t VersionPartMax = 49;
constexpr size_t HardwareTextMax = 19;

// Where each channel-information item lands in a channel record.
struct ItemField
{
    int item;
    size_t offset;
    // Both the number of bytes asked of the driver and the number copied into the record, so it
    // must not exceed the field at offset or the read buffer in GetDeviceChannelData.
    int size;
};
// Items 18 to 22 lie in the nested block, so their offsets from the start of the record are the
// sum of two.
constexpr size_t BlockOffset = offsetof(T_DEVICE_PROP, block);
constexpr ItemField ItemFields[] = {
    { 1, offsetof(T_DEVICE_PROP, value1), 4 },
    { 2, offsetof(T_DEVICE_PROP, value2), 4 },
    { 3, offsetof(T_DEVICE_PROP, value3), 4 },
    { 4, offsetof(T_DEVICE_PROP, value4), 4 },
    { 5, offsetof(T_DEVICE_PROP, value5), 4 },
    { 6, offsetof(T_DEVICE_PROP, value6), 4 },
    { 7, offsetof(T_DEVICE_PROP, serial), 30 },
    { 8, offsetof(T_DEVICE_PROP, part), 30 },
    { 9, offsetof(T_DEVICE_PROP, text9), 50 },
    { 10, offsetof(T_DEVICE_PROP, versions), 20 },
    { 11, offsetof(T_DEVICE_PROP, hardwareText), 20 },
    { 12, offsetof(T_DEVICE_PROP, libraryVersions), 20 },
    { 13, offsetof(T_DEVICE_PROP, driverVersion), 20 },
    { 14, offsetof(T_DEVICE_PROP, value14), 4 },
    { 15, offsetof(T_DEVICE_PROP, location), 50 },
    { 16, offsetof(T_DEVICE_PROP, manufacturer), 100 },
    { 17, offsetof(T_DEVICE_PROP, model), 100 },
    { 18, BlockOffset + offsetof(T_DEVICE_PROPBLOCK, hardwareNumber1), 4 },
    { 19, BlockOffset + offsetof(T_DEVICE_PROPBLOCK, hardwareNumber2), 4 },
    { 20, BlockOffset + offsetof(T_DEVICE_PROPBLOCK, hardwareNumber3), 4 },
    { 21, BlockOffset + offsetof(T_DEVICE_PROPBLOCK, productInfo), 138 },
    { 22, BlockOffset + offsetof(T_DEVICE_PROPBLOCK, addressClaim), 16 },
};
// Items a channel must give to be offered, then the others, whose failures are ignored.
constexpr int StrictItems[] = { 4, 15, 7, 8, 16, 17 };
constexpr int OtherItems[] = { 5, 10, 11, 13, 1, 20, 18, 19, 3, 6, 2, 9, 14, 12, 21, 22 };

// Copies at most max characters of text into a buffer of size bytes, always terminated.
void copyText(char *out, size_t size, const char *text, size_t max)
{
    // Besides guarding the write, this keeps size - 1 below from wrapping round when size is zero.
    if (!out || size == 0)
        return;
    // The smaller of max and size - 1 wins: a 20-byte buffer with max 49 takes 19 characters. A
    // null text gives an empty string, and strnlen does not look beyond the limit, so an
    // unterminated source is accepted.
    const size_t n = text ? strnlen(text, std::min(max, size - 1)) : 0;
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

template <size_t N> void copyText(char (&out)[N], const char *text, size_t max)
{
    copyText(out, N, text, max);
}

// Connect runs once at a time in the process; the flag's owner is the thread running it.
std::atomic<bool> connectBusy = false;
// Meaningful while connectBusy is true. Connect compares it with its own thread to tell a nested
// call, which it refuses, from another thread's connect, which it waits for.
std::atomic<std::thread::id> connectOwner {};

} // namespace

// Loads the drivers under the mutex, starts the gateway thread with the mutex released, then puts
// the connection in its empty state. The mutex must be re-entrant, since several methods here call
// others that lock it again, as Connect does with Disconnect.
void Cn2kWxStationData::InitializeGateway()
{
    {
        std::lock_guard lock(d->gw.mutex);
        d->gw.softwareClaim = T_ADDRESSCLAIM_DATA {};
        d->gw.softwareProduct = T_N2KGATEWAYPRODUCTINFO {};
        d->gw.configTexts = {};
        for (int kind = 0; kind < GatewayKindCount; ++kind)
            InitializeKind(kind);
    }
    InitializeGatewayThread();
    std::lock_guard lock(d->gw.mutex);
    ResetConnection();
}

// Forgets the connection without calling the driver, so an open channel has to be closed before
// this. Callers hold the mutex. With the gateway already null, the final publish puts out an empty
// view.
void Cn2kWxStationData::ResetConnection()
{
    d->gw.connectedGateway = nullptr;
    d->gw.connectedIndex = -1;
    d->gw.connectedHandle = -1;
    d->gw.connectedGlobal = -1;
    d->gw.connected = false;
    d->gw.monitorMode = false;
    d->gw.setUpGivenUp = false;
    d->connectedChannel = -1;
    PublishReadView();
}

// Copies what readers need of the connection into a view of its own, guarded by readLock, so that
// they need not wait for the mutex during a long set-up. Callers hold the mutex and have set
// gateway, index and handle; with no matching loaded driver, the published view is empty.
void Cn2kWxStationData::PublishReadView()
{
    GatewayReadView view;
    Cn2kGateway *gateway = d->gw.connectedGateway;
    const int index = d->gw.connectedIndex;
    for (int kind = 0; kind < GatewayKindCount && gateway; ++kind) {
        const GatewayKind &k = d->gw.kinds[size_t(kind)];
        if (k.gateway != gateway || !k.loaded || index < 0 || index >= MaxGatewayChannels)
            continue;
        view.gateway = gateway;
        view.handle = d->gw.connectedHandle;
        // The index in the list and the driver's own number can differ, because GetDeviceChannels
        // leaves out incomplete channels. If driver channels 0 and 2 were kept, index 1 stands for
        // channel 2.
        view.driverChannel = k.records[size_t(index)].channel;
        view.pelorin = kind == KindPelorin;
    }
    std::lock_guard lock(d->gw.readLock);
    d->gw.readView = view;
}

// Taking readLock waits for a reader that is calling the driver under it; later readers find no
// gateway. That is why DisconnectDevice calls this before it closes the channel.
void Cn2kWxStationData::WithdrawReadView()
{
    std::lock_guard lock(d->gw.readLock);
    d->gw.readView = GatewayReadView {};
}

// Takes one driver from file to usable gateway: load, find the factory, create, initialize. A step
// that fails goes through CleanKind, which leaves the kind unloaded with no channels, and the
// other drivers are unaffected. Channels are counted later, by GetChannels.
void Cn2kWxStationData::InitializeKind(int kind)
{
    const GatewayKindText &text = GatewayKindTexts[size_t(kind)];
    GatewayKind &k = d->gw.kinds[size_t(kind)];
    try {
        // A driver loaded earlier is freed first, as its gateway object must be gone before its
        // library is replaced.
        if (k.library.isLoaded())
            CleanKind(kind);
        if (!k.library.load(text.fileName)) {
            CleanKind(kind);
            platform::debugOutput(text.notLoaded);
            return;
        }
        platform::debugOutput(text.loaded);
        const auto create = k.library.resolveAs<T_CREATE_N2KGATEWAY>(N2K_GATEWAY_FACTORY_NAME);
        // A library without the factory and a factory that returns null are treated alike.
        k.gateway = create ? create() : nullptr;
        if (!k.gateway) {
            platform::debugOutput(text.noEntryPoint);
            CleanKind(kind);
            return;
        }
        k.loaded = true;
        if (k.gateway->n2kInitialize() != 0)
            CleanKind(kind);
    } catch (...) {
        platform::debugOutputF("Cn2kWxStationData::%s: EXCEPTION THROWN\n", text.initializeName);
    }
}

// Undoes InitializeKind and also works on a kind that got only part of the way, since each step
// tests what is there. Callers hold the mutex.
void Cn2kWxStationData::CleanKind(int kind)
{
    GatewayKind &k = d->gw.kinds[size_t(kind)];
    try {
        // The connection is dropped just when it belongs to this driver; one held through another
        // driver goes on.
        if (k.gateway && d->gw.connectedGateway == k.gateway) {
            if (kind == KindPelorin)
                k.gateway->n2kDefineMode(d->gw.connectedHandle, GW_MODE_NORMAL, -1, nullptr);
            // The result is not looked at: the driver is about to go, so ResetConnection forgets
            // the handle even if the close failed.
            DisconnectDevice();
            ResetConnection();
        }
        if (k.gateway) {
            // The order matters: the boot loader lets go of the gateway, the driver frees its
            // resources, the object is deleted, and then the library is unloaded. The object's
            // code lies in that library, so unloading earlier would make the delete run code that
            // is gone.
            StopBootLoaderOn(k.gateway);
            k.gateway->n2kFree();
            delete k.gateway;
            k.gateway = nullptr;
        }
        k.library.unload();
        k.loaded = false;
        // With no channels this kind takes up no numbers, and the channels of the kinds after it
        // move down.
        k.count = 0;
    } catch (...) {
        platform::debugOutputF(
            "Cn2kWxStationData::%s: EXCEPTION THROWN\n", GatewayKindTexts[size_t(kind)].cleanName);
    }
}

void Cn2kWxStationData::CleanGateway()
{
    // The gateway thread ends first: it must not be inside a driver that is freed here.
    d->gw.stop = true;
    d->gw.thread.requestStop();
    if (!d->gw.thread.join(3000)) {
        platform::debugOutput("Cn2kWxStationData: gateway thread still busy; waiting for it\n");
        d->gw.thread.join(platform::kInfinite);
    }
    std::lock_guard lock(d->gw.mutex);
    d->gw.totalChannels = 0;
    d->gw.softwareClaim = T_ADDRESSCLAIM_DATA {};
    d->gw.softwareProduct = T_N2KGATEWAYPRODUCTINFO {};
    d->gw.configTexts = {};
    // Drivers go in the reverse of the order in which they were loaded.
    for (int kind = GatewayKindCount - 1; kind >= 0; --kind)
        CleanKind(kind);
    ResetConnection();
}

// Records the wanted log and passes it on if a channel is open. The result is false when the
// driver refused to switch the log on; with no channel open, or when switching off, it is true.
bool Cn2kWxStationData::EnableGatewayLogging(bool on, const char *fileName)
{
    std::lock_guard lock(d->gw.mutex);
    // A driver keeps a channel's log only while the channel is open: the log asked for is kept
    // here, so that a channel connected later (after start-up's page, a device search, a bus
    // error) logs as well. Until one is connected, no driver has refused it.
    d->gw.trafficLogOn = on;
    d->gw.trafficLogFile = on && fileName ? fileName : "";
    // The caller tells what this returns: a refusal found by an earlier connect is told with it.
    d->gw.trafficLogRefusalUntold = false;
    d->gw.trafficLogRefused = false;
    if (!d->gw.connectedGateway || d->gw.connectedHandle < 0)
        return true;
    const bool written = PassTrafficLog();
    d->gw.trafficLogRefused = on && !written;
    return written;
}

// Reads and clears in one step, so a refusal is reported once and the next call gives false until
// another connect is newly refused.
bool Cn2kWxStationData::TakeTrafficLogRefusal()
{
    std::lock_guard lock(d->gw.mutex);
    return std::exchange(d->gw.trafficLogRefusalUntold, false);
}

// Sends the stored log setting to the connected channel. It does not test the gateway, so callers
// make sure one is connected and hold the mutex.
bool Cn2kWxStationData::PassTrafficLog()
{
    Cn2kGateway *gateway = d->gw.connectedGateway;
    const bool on = d->gw.trafficLogOn;
    const int rc
        = gateway->n2kEnableLogging(d->gw.connectedHandle, on, true, d->gw.trafficLogFile.c_str());
    if (rc == 0)
        return true;
    char text[199] = {};
    if (gateway->n2kGetErrorText(rc, text, int(sizeof text)) == 0)
        platform::debugOutputF("Cn2kInterface::EnableLogging: Error: %s\n", text);
    else
        platform::debugOutput("Cn2kInterface::EnableLogging: Unknown Error: \n");
    // A log switched off is off whatever the driver says; one switched on writes nothing.
    return !on;
}

// Turns a channel number counted over all drivers into a driver, with start as that driver's first
// number. With counts 2, 0 and 3, channel 3 belongs to the third driver with start 2, so its index
// there is 1. If no driver has the channel the result is -1 and start is left untouched.
int Cn2kWxStationData::KindOfChannel(int channel, int *start) const
{
    int first = 0;
    for (int kind = 0; kind < GatewayKindCount; ++kind) {
        const GatewayKind &k = d->gw.kinds[size_t(kind)];
        // An unloaded driver or a negative count adds nothing, which keeps the numbering free of
        // gaps.
        const int count = k.loaded ? std::max(k.count, 0) : 0;
        if (channel >= first && channel < first + count) {
            if (start)
                *start = first;
            return kind;
        }
        first += count;
    }
    return -1;
}

// Rebuilds the channel lists of all drivers and drops a running connection, so the caller has to
// connect again. Channel numbers from before this call may mean other channels afterwards.
int Cn2kWxStationData::GetChannels()
{
    try {
        std::lock_guard lock(d->gw.mutex);
        // Re-reading resets every driver, which closes its channels: let go of ours first.
        if (d->gw.connectedGateway) {
            DisconnectDevice();
            ResetConnection();
        }
        int total = 0;
        bool inUse = false;
        for (GatewayKind &k : d->gw.kinds) {
            for (T_DEVICE_PROP &r : k.records)
                r = T_DEVICE_PROP {};
            k.count = k.loaded ? GetDeviceChannels(k.gateway, k.records.data(), inUse) : 0;
            total += std::max(k.count, 0);
        }
        // The cap holds for the sum over all drivers. GetChannelProp and Connect compare with this
        // total, so channels past it cannot be reached even though they have a record.
        d->gw.totalChannels = std::min(total, MaxGatewayChannels);
        // A gateway held elsewhere (another copy of the program) is then named as the reason
        // that nothing was found; beside a free one it is simply not offered.
        if (d->gw.totalChannels == 0 && inUse)
            return N2KERR_PORT_IN_USE;
        return d->gw.totalChannels;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::GetChannels\n");
        return 0;
    }
}

// Fills records without gaps and returns how many were kept. Each record remembers its driver
// channel, which its position no longer tells.
int Cn2kWxStationData::GetDeviceChannels(Cn2kGateway *gateway, T_DEVICE_PROP *records, bool &inUse)
{
    if (!gateway || gateway->n2kInitialize() != 0)
        return 0;
    int count = 0;
    if (gateway->n2kGetNumberOfChannels(&count) != 0 || count <= 0)
        return 0;
    int kept = 0;
    for (int channel = 0; channel < std::min(count, MaxGatewayChannels); ++channel) {
        // The slot moves on just when a channel is kept, so a rejected one is overwritten by the
        // next. As kept does not exceed channel, it stays within the array.
        T_DEVICE_PROP &r = records[kept];
        r = T_DEVICE_PROP {};
        r.channel = channel;
        // A driver that cannot gather a channel's data on request still describes it item by
        // item; a request that failed otherwise leaves the channel out.
        const int requested = gateway->n2kRequestChannelData(channel);
        // Once true this stays true, across channels and, through the reference, across drivers.
        inUse = inUse || requested == N2KERR_PORT_IN_USE;
        bool complete = requested == N2KERR_NONE || requested == N2KERR_NOT_IMPLEMENTED;
        // After a failure the short-circuit skips the remaining strict reads.
        for (int item : StrictItems)
            complete = complete && GetDeviceChannelData(gateway, channel, item, r, true) == 0;
        if (!complete) {
            // Clears what was read so far; if no later channel takes the slot, no half-filled
            // record is left behind.
            r = T_DEVICE_PROP {};
            continue;
        }
        for (int item : OtherItems)
            GetDeviceChannelData(gateway, channel, item, r, false);
        ++kept;
    }
    return kept;
}

// Reads one item into the place in the record that ItemFields gives it, and derives the block's
// version and hardware texts from two of the items. A strict read reports an item the driver does
// not implement; otherwise that counts as success.
int Cn2kWxStationData::GetDeviceChannelData(
    Cn2kGateway *gateway, int channel, int item, T_DEVICE_PROP &record, bool strict)
{
    const auto field = std::find_if(std::begin(ItemFields), std::end(ItemFields),
        [item](const ItemField &f) { return f.item == item; });
    if (field == std::end(ItemFields) || !gateway)
        return N2KERR_NOT_IMPLEMENTED;
    // Read into an aligned buffer: several fields of the packed block are not aligned.
    alignas(8) unsigned char buffer[160] = {};
    // The buffer's 160 bytes must cover the largest size in ItemFields, now 138. The size asked
    // for is the size of the record's field, so the driver is told how much room there is.
    int result = gateway->n2kGetChannelData(channel, item, buffer, field->size);
    if (result == 0) {
        // These two items are binary records longer than four bytes; ending them like a text would
        // overwrite their last byte.
        const bool isRecord
            = item == GW_CHANNELDATA_PRODUCT_INFO || item == GW_CHANNELDATA_ADDRESS_CLAIM;
        if (field->size > 4 && !isRecord)
            buffer[field->size - 1] = 0; // texts stay terminated whatever the driver wrote
        std::memcpy(reinterpret_cast<unsigned char *>(&record) + field->offset, buffer,
            size_t(field->size));
    }
    if (result == 0 && item == GW_CHANNELDATA_HW_VERSIONS) {
        const char *text = record.versions;
        const char *slash = std::strchr(text, '/');
        // The text can hold two versions with a slash between them: "1.2/3.4" gives versionA
        // "1.2", from the three characters before the slash, and versionB "3.4". Without a slash
        // the whole text is versionA and versionB is emptied.
        if (slash) {
            copyText(record.block.versionA, sizeof record.block.versionA, text,
                std::min(size_t(slash - text), VersionPartMax));
            copyText(record.block.versionB, slash + 1, VersionPartMax);
        } else {
            copyText(record.block.versionA, text, VersionPartMax);
            record.block.versionB[0] = '\0';
        }
    } else if (result == 0 && item == GW_CHANNELDATA_HW_TEXT) {
        copyText(record.block.hardwareText, record.hardwareText, HardwareTextMax);
    }
    if (!strict && result == N2KERR_NOT_IMPLEMENTED)
        result = 0;
    return result;
}

// Copies one property of a listed channel to the caller's buffer. Properties 1 to 5 are texts, cut
// to fit and terminated; 6 is the binary block.
void Cn2kWxStationData::GetChannelProp(int channel, int property, void *out, int size)
{
    try {
        if (!out || size < 1)
            return;
        // Done before the other checks, so an unknown channel or property leaves an empty string
        // rather than old content.
        static_cast<char *>(out)[0] = '\0';
        std::lock_guard lock(d->gw.mutex);
        int start = 0;
        if (channel < 0 || channel >= d->gw.totalChannels)
            return;
        const int kind = KindOfChannel(channel, &start);
        if (kind < 0)
            return;
        const T_DEVICE_PROP &r = d->gw.kinds[size_t(kind)].records[size_t(channel - start)];
        const char *text = nullptr;
        switch (property) {
        case 1:
            text = r.location;
            break;
        case 2:
            text = r.manufacturer;
            break;
        case 3:
            text = r.part;
            break;
        case 4:
            text = r.serial;
            break;
        case 5:
            text = r.model;
            break;
        case 6:
            // The block is copied whole or not at all; in a buffer that is too small just the
            // first byte has been cleared.
            if (size_t(size) >= sizeof(T_DEVICE_PROPBLOCK))
                std::memcpy(out, &r.block, sizeof(T_DEVICE_PROPBLOCK));
            return;
        default:
            return;
        }
        copyText(static_cast<char *>(out), size_t(size), text, size_t(size) - 1);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::GetChannelProp\n");
    }
}

// Connects a channel given by its number over all drivers, closing another one first. The busy
// flag is taken before the mutex, so connects run one after the other in the process, and message
// boxes are shown after the mutex is released. A channel already connected gives true at once,
// without a new set-up.
bool Cn2kWxStationData::Connect(int channel)
{
    const std::thread::id self = std::this_thread::get_id();
    if (connectBusy.load() && connectOwner.load() == self) {
        // A message dispatched while this thread connects cannot wait for that connect to end.
        platform::debugOutput("Cn2kWxStationData::Connect: refused while a connect runs\n");
        return false;
    }
    platform::pumpUntil(
        [] {
            // Must be set anew on each try, because a failed exchange writes the current value
            // into it.
            bool expected = false;
            return connectBusy.compare_exchange_strong(expected, true);
        },
        platform::kInfinite);
    connectOwner = self;
    struct Release
    {
        // Runs on every way out, including the early returns and exceptions. The owner is cleared
        // before the flag: the other way round, a thread that took the flag in between could have
        // its own id wiped.
        ~Release()
        {
            connectOwner = std::thread::id {};
            connectBusy = false;
        }
    } release;

    ConnectResult result = ConnectResult::OpenFailed;
    bool outcome = false;
    try {
        {
            std::lock_guard lock(d->gw.mutex);
            if (d->gw.connected && d->gw.connectedGlobal >= 0) {
                if (d->gw.connectedGlobal == channel)
                    return true;
                // If the old channel does not close, it stays the connected one and the new one is
                // not tried.
                if (!Disconnect(d->gw.connectedGlobal))
                    return false;
            }
            int start = 0;
            // A negative channel passes the comparison but is found in no driver, so it also ends
            // as -1.
            const int kind = channel < d->gw.totalChannels ? KindOfChannel(channel, &start) : -1;
            if (kind < 0) {
                d->gw.connected = false;
                return false;
            }
            result = ConnectDevice(d->gw.kinds[size_t(kind)].gateway, channel - start, kind);
            outcome = result == ConnectResult::Connected;
            if (outcome) {
                d->gw.connectedGlobal = channel;
                d->connectedChannel = channel;
            }
            d->gw.connected = outcome;
        }
        // Asked without the binding's lock: the gateway thread goes on while the box is up. A
        // search the user gave up failed because its waits ended: nothing to tell.
        if (result != ConnectResult::Connected && platform::waitsCancelled())
            platform::debugOutput("Cn2kWxStationData::Connect: given up by the user\n");
        else if (result == ConnectResult::OpenFailed)
            platform::messageBox("ConnectDevice: Unable to open handle", "ERROR");
        else if (result == ConnectResult::NotOnBus)
            platform::messageBox("ConnectDevice: Unable to go on bus", "ERROR");
        return outcome;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::Connect\n");
        return false;
    }
}

// Opens the channel and sets it up in a fixed order: off the bus, PGN lists, the station's
// identity, notification, on the bus, normal mode. A failure to open or to set up notification
// ends it early; one in the lists or the identity does not. Called with the mutex held.
Cn2kWxStationData::ConnectResult Cn2kWxStationData::ConnectDevice(
    Cn2kGateway *gateway, int index, int kind)
{
    if (!gateway || index < 0 || index >= MaxGatewayChannels)
        return ConnectResult::OpenFailed;
    const int driverChannel = d->gw.kinds[size_t(kind)].records[size_t(index)].channel;
    const int handle = gateway->n2kOpenChannel(driverChannel, 0, nullptr);
    if (handle < 0) {
        d->gw.connectedIndex = -1;
        return ConnectResult::OpenFailed;
    }
    d->gw.connectedGateway = gateway;
    d->gw.connectedIndex = index;
    d->gw.connectedHandle = handle;
    // Needs the gateway, index and handle set just above; from here on readers can use the
    // channel.
    PublishReadView();
    if (d->gw.trafficLogOn) {
        // Told once per refusal: the same log refused again at the next connect (a gateway that
        // keeps dropping off the bus) is the refusal the person has already been told of.
        const bool refused = !PassTrafficLog();
        if (refused && !d->gw.trafficLogRefused)
            d->gw.trafficLogRefusalUntold = true;
        d->gw.trafficLogRefused = refused;
    }
    SetDeviceOffBus(gateway);
    // Up to three tries, ending at the first success. Each try clears the lists and starts over,
    // so a partial failure leaves no duplicates for the next.
    for (int attempt = 0; attempt < DefinePgnAttempts && !DefineDevicePgns(gateway); ++attempt) { }
    SetSoftwareAddressParams(gateway);
    SetSoftwareProductInfo(gateway);
    SetSoftwareConfigInfo(gateway);
    if (!SetGatewayNotify(gateway, kind)) {
        // The channel was taken off the bus above, so it is put back before the failure is
        // returned.
        SetDeviceOnBus(gateway);
        return ConnectResult::NotifyFailed;
    }
    const bool onBus = SetDeviceOnBus(gateway);
    DefineDeviceMode(gateway, GW_MODE_NORMAL);
    // A full set-up; one given up is done again at the next mode change.
    d->gw.setUpGivenUp = platform::waitsCancelled();
    return onBus ? ConnectResult::Connected : ConnectResult::NotOnBus;
}

// A channel that is not the connected one counts as already disconnected and gives true. If the
// driver refuses to close, the number and the connected flag are kept, so the call can be
// repeated.
bool Cn2kWxStationData::Disconnect(int channel)
{
    try {
        std::lock_guard lock(d->gw.mutex);
        if (d->gw.connectedGlobal < 0 || channel != d->gw.connectedGlobal)
            return true;
        const bool done = DisconnectDevice();
        if (done) {
            d->gw.connectedGlobal = -1;
            d->connectedChannel = -1;
        }
        d->gw.connected = !done;
        return done;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::Disconnect\n");
        return false;
    }
}

// Closes the driver's channel and clears gateway, index and handle. The channel number and the
// connected flag are left to the callers, which hold the mutex.
bool Cn2kWxStationData::DisconnectDevice()
{
    if (!d->gw.connectedGateway)
        return true;
    StopBootLoaderOn(d->gw.connectedGateway);
    // Readers must have let go of the handle before it is closed.
    WithdrawReadView();
    if (d->gw.connectedGateway->n2kCloseChannel(d->gw.connectedHandle) != 0) {
        // The channel is still open, so readers get their view back.
        PublishReadView();
        return false;
    }
    d->gw.connectedGateway = nullptr;
    d->gw.connectedIndex = -1;
    d->gw.connectedHandle = -1;
    d->gw.monitorMode = false;
    return true;
}

// Does not take the mutex, so it answers at once even while a connect holds it.
bool Cn2kWxStationData::GetCommStatus()
{
    return d->gw.connected;
}

// Clears both lists, fills them and puts them in use. The chain stops at the first failure, so the
// last step is reached just with complete lists; the callers then start again from the clearing.
bool Cn2kWxStationData::DefineDevicePgns(Cn2kGateway *gateway)
{
    const int handle = d->gw.connectedHandle;
    if (!gateway || handle < 0)
        return false;
    return gateway->n2kClearRxPgns(handle) == 0 && gateway->n2kClearTxPgns(handle) == 0
        && DefineDeviceRxPgns(gateway) == 0 && DefineDeviceTxPgns(gateway) == 0
        && gateway->n2kUsePgnSettings(handle) == 0;
}

namespace {

// Defines a receive list, a proprietary range once for all its PGNs; the first failure, else 0.
int defineRxList(Cn2kGateway *gateway, int handle, std::span<const uint32_t> pgns)
{
    if (!gateway || handle < 0 || pgns.empty())
        return N2KERR_PARAMETER;
    // One flag for each range: the first PGN from a range defines it and later ones are skipped.
    // With 65280 in the list, a further 65300 would cause no second definition.
    bool rangeDefined[std::size(RxRanges)] = {};
    int result = 0;
    for (uint32_t pgn : pgns) {
        uint32_t mask = SingleRxPgnMask;
        uint32_t defined = pgn;
        bool skip = false;
        for (size_t r = 0; r < std::size(RxRanges); ++r) {
            if (pgn >= RxRanges[r].first && pgn <= RxRanges[r].last) {
                skip = rangeDefined[r];
                rangeDefined[r] = true;
                defined = RxRanges[r].first;
                mask = RangeRxPgnMask;
            }
        }
        if (skip)
            continue;
        const int rc = gateway->n2kDefineRxPgn(handle, defined, mask);
        // Keeps the first failure but goes on, so that one refused PGN does not cost the station
        // the rest.
        if (result == 0)
            result = rc;
    }
    return result;
}

} // namespace

int Cn2kWxStationData::DefineDeviceRxPgns(Cn2kGateway *gateway)
{
    return defineRxList(gateway, d->gw.connectedHandle, RxPgns);
}

// Replaces the receive list with the boot loader's and leaves the transmit list alone. The flush
// drops messages still waiting from the old list, and the settings are put in use just when all
// definitions succeeded.
bool Cn2kWxStationData::DefineDeviceBLPgns(Cn2kGateway *gateway)
{
    const int handle = d->gw.connectedHandle;
    if (!gateway || handle < 0 || gateway->n2kClearRxPgns(handle) != 0)
        return false;
    const int defined = defineRxList(gateway, handle, BootLoaderRxPgns);
    gateway->n2kFlushReceiveBuffer(handle);
    return defined == 0 && gateway->n2kUsePgnSettings(handle) == 0;
}

int Cn2kWxStationData::DefineDeviceTxPgns(Cn2kGateway *gateway)
{
    const int handle = d->gw.connectedHandle;
    if (!gateway || handle < 0)
        return N2KERR_PARAMETER;
    int result = 0;
    for (const TxPgnEntry &e : TxPgns) {
        const int rc = gateway->n2kDefineTxPgn(handle, e.pgn, e.rate, e.priority, false, false);
        // As with the receive list, the first failure is reported and the remaining PGNs are still
        // defined.
        if (result == 0)
            result = rc;
    }
    return result;
}

// Accepts a null gateway, which CommandDevice passes when nothing is connected.
void Cn2kWxStationData::SetDeviceOffBus(Cn2kGateway *gateway)
{
    int state = 0;
    if (gateway && d->gw.connectedHandle >= 0)
        gateway->n2kBusOff(d->gw.connectedHandle, &state);
}

// True needs three things: the lists were accepted, the bus call succeeded, and the reported state
// is one of OnBusStates. A false result can therefore also come from a gateway that is on the bus
// without its lists.
bool Cn2kWxStationData::SetDeviceOnBus(Cn2kGateway *gateway)
{
    const int handle = d->gw.connectedHandle;
    if (!gateway || handle < 0)
        return false;
    // On the bus even when the gateway did not take its lists: it passes what it has rather
    // than nothing.
    const bool listsInUse = gateway->n2kUsePgnSettings(handle) == 0;
    int state = 0;
    // The bus call stands first in the condition so that it runs even when the lists failed;
    // swapping the two would leave such a gateway off the bus.
    if (gateway->n2kBusOn(handle, &state) != 0 || !listsInUse)
        return false;
    return std::find(std::begin(OnBusStates), std::end(OnBusStates), state)
        != std::end(OnBusStates);
}

// Registers the event that belongs to this driver kind. Without the events there is nothing to
// signal, and ConnectDevice then reports NotifyFailed.
bool Cn2kWxStationData::SetGatewayNotify(Cn2kGateway *gateway, int kind)
{
    if (!gateway || !d->gw.kindEvents)
        return false;
    return gateway->n2kSetNotify(
               d->gw.connectedHandle, nullptr, &(*d->gw.kindEvents)[size_t(kind)], NotifyMask)
        == 0;
}

// Sends what DefineAddressParams stored. That method does not call the driver, so a change reaches
// the gateway at the next ConnectDevice; the product and configuration texts work the same way.
void Cn2kWxStationData::SetSoftwareAddressParams(Cn2kGateway *gateway)
{
    const T_ADDRESSCLAIM_DATA &c = d->gw.softwareClaim;
    gateway->n2kDefineAddressClaimParams(d->gw.connectedHandle, SoftwareNodeTarget, c.sourceAddress,
        c.systemInstance, c.deviceInstance, c.uniqueNumber, c.manufacturerCode, c.deviceFunction,
        c.deviceClass, c.industryGroup);
}

void Cn2kWxStationData::SetSoftwareProductInfo(Cn2kGateway *gateway)
{
    const T_N2KGATEWAYPRODUCTINFO &p = d->gw.softwareProduct;
    gateway->n2kDefineProductInfo(d->gw.connectedHandle, p.databaseVersion, p.productCode,
        p.modelId, p.softwareVersion, p.modelVersion, p.serialCode, p.certificationLevel,
        p.loadEquivalency);
}

void Cn2kWxStationData::SetSoftwareConfigInfo(Cn2kGateway *gateway)
{
    // Text kinds count from 1 and the array from 0. A driver that does not implement one kind is
    // still asked for the next, while another error ends the loop.
    for (int kind = 1; kind <= 3; ++kind) {
        const int rc = gateway->n2kDefineConfigInfo(d->gw.connectedHandle, SoftwareNodeTarget, kind,
            d->gw.configTexts[size_t(kind - 1)].data());
        if (rc != 0 && rc != N2KERR_NOT_IMPLEMENTED)
            break;
    }
}

// Changes the mode of the connected channel, and on a Pelorin gateway first repeats the whole
// set-up when it comes back to normal mode or when an earlier set-up was given up. The result
// tells whether the mode was taken, not whether the lists or the bus were.
bool Cn2kWxStationData::DefineMode(int mode)
{
    try {
        std::unique_lock lock(d->gw.mutex);
        if (!d->gw.connectedGateway || d->gw.connectedGlobal < 0)
            return false;
        Cn2kGateway *gateway = d->gw.connectedGateway;
        const bool pelorin = gateway == d->gw.kinds[KindPelorin].gateway;
        // Redone only where the person can give it up again (on a gateway that still answers
        // late it lasts minutes) and its waits can run.
        const bool redo
            = d->gw.setUpGivenUp && platform::waitsCancellable() && !platform::waitsCancelled();
        // Other gateways just get the new mode. On this one, asking for normal mode when it is
        // already normal starts nothing afresh unless a redo is due.
        const bool afresh = pelorin
            && (redo
                || (mode == GW_MODE_NORMAL
                    && gateway->n2kGetMode(d->gw.connectedHandle) != GW_MODE_NORMAL));
        bool defined = false;
        bool onBus = false;
        if (afresh) {
            // Back from spy or monitor mode: the gateway starts afresh with the station's lists.
            const int channel = d->gw.connectedGlobal;
            ReinitializeDevice(channel);
            FlushBuffers();
            // Connect waits for the busy flag, and the thread holding that flag needs this mutex;
            // keeping it here could leave both waiting for each other.
            lock.unlock();
            // If the channel is still the connected one this returns at once, so the lists and the
            // bus are set again below rather than left to it.
            Connect(channel);
            lock.lock();
            // While the mutex was free the connection may have changed, so the gateway read
            // earlier cannot be used further.
            gateway = d->gw.connectedGateway;
            if (!gateway)
                return false;
            SetDeviceOffBus(gateway);
            for (int attempt = 0; attempt < DefinePgnAttempts && !defined; ++attempt)
                defined = DefineDevicePgns(gateway);
            // Back on the bus whatever the lists gave: the values keep coming.
            onBus = SetDeviceOnBus(gateway);
            // The driver's own idea of the mode came from answers that may not have come: the
            // gateway is told normal mode first, so that the mode asked for is sent whatever the
            // driver believed.
            if (redo && mode != GW_MODE_NORMAL)
                DefineDeviceMode(gateway, GW_MODE_NORMAL);
        }
        const bool modeDefined = DefineDeviceMode(gateway, mode);
        if (platform::waitsCancelled()) {
            if (!d->gw.setUpGivenUp)
                platform::debugOutput("Cn2kWxStationData::DefineMode: the gateway's set-up was "
                                      "given up; it is set up afresh at the next mode change\n");
            // Remembered so that a later call takes the redo path; SetUpGivenUp reports it.
            d->gw.setUpGivenUp = true;
        } else if (redo) {
            d->gw.setUpGivenUp = false;
            platform::debugOutputF("Cn2kWxStationData::DefineMode: the gateway set up afresh: "
                                   "lists %s, bus %s, mode %s\n",
                defined ? "taken" : "NOT taken", onBus ? "on" : "NOT on",
                modeDefined ? "taken" : "NOT taken");
            // What the person gave up has been done again: a gateway that still did not take it
            // is told, as a connect that fails is.
            lock.unlock();
            // The mutex is free while a box waits for an answer. Being off the bus comes first, so
            // at most one box is shown.
            if (!onBus)
                platform::messageBox("ConnectDevice: Unable to go on bus", "ERROR");
            else if (!defined || !modeDefined)
                platform::messageBox(
                    "The NMEA 2000 gateway did not take its settings: the values may not come.",
                    "ERROR");
        }
        return modeDefined;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::DefineMode\n");
        return false;
    }
}

// Sends the mode and, for monitor mode on a Pelorin gateway, the addresses to listen to. A count
// of -1 with a null list stands for no list and also replaces an empty one. monitorMode changes
// just when the driver accepted the mode.
bool Cn2kWxStationData::DefineDeviceMode(Cn2kGateway *gateway, int mode)
{
    if (!gateway || d->gw.connectedHandle < 0)
        return false;
    std::array<T_ADDRESSCLAIM_DATA, 8> list {};
    int count = -1;
    if (mode == GW_MODE_MONITOR && gateway == d->gw.kinds[KindPelorin].gateway) {
        count = GetMonitorAddresses(list.data());
        if (count == 0)
            count = -1;
    }
    if (gateway->n2kDefineMode(
            d->gw.connectedHandle, mode, count, count > 0 ? list.data() : nullptr)
        != 0)
        return false;
    d->gw.monitorMode = mode == GW_MODE_MONITOR;
    return true;
}

// Collects the devices chosen for the roles from RoleAttitude to RoleWind, without duplicates. A
// role adds at most one entry, so the callers' arrays of eight must hold as many entries as there
// are roles in that range.
int Cn2kWxStationData::GetMonitorAddresses(T_ADDRESSCLAIM_DATA *list) const
{
    std::lock_guard lock(d->roleMutex);
    int count = 0;
    for (int role = RoleAttitude; role <= RoleWind; ++role) {
        for (const T_N2KROLEENTRY &entry : d->roles) {
            // Addresses from 254 up name no device that could be listened to.
            if (!(entry.roleBits & (1u << role)) || entry.sensor.sourceAddress >= NoAddress)
                continue;
            // A device with two roles is listed once: if address 35 serves both attitude and wind,
            // the second role adds nothing.
            const bool seen = std::any_of(list, list + count, [&](const T_ADDRESSCLAIM_DATA &c) {
                return c.sourceAddress == entry.sensor.sourceAddress;
            });
            if (!seen)
                list[count++] = entry.sensor;
            // Ends the search for this role at its first usable entry, whether or not it was
            // added.
            break;
        }
    }
    return count;
}

void Cn2kWxStationData::UpdateMonitorAddresses()
{
    try {
        // Also on the gateway thread, for each address claim: through the read view.
        if (!d->gw.connected || !d->gw.monitorMode)
            return;
        std::array<T_ADDRESSCLAIM_DATA, 8> list {};
        // Gathered before readLock is taken, so the role mutex and readLock are not held together
        // here.
        const int found = GetMonitorAddresses(list.data());
        std::lock_guard lock(d->gw.readLock);
        const GatewayReadView &view = d->gw.readView;
        if (!view.gateway)
            return;
        const int count = view.pelorin && found > 0 ? found : -1;
        // The driver is called with readLock held, which makes WithdrawReadView wait and keeps the
        // handle open during the call.
        view.gateway->n2kUpdateMonitorAddresses(
            view.handle, count, count > 0 ? list.data() : nullptr);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::UpdateMonitorAddresses\n");
    }
}

bool Cn2kWxStationData::SetUpGivenUp()
{
    std::lock_guard lock(d->gw.mutex);
    return d->gw.connected && d->gw.setUpGivenUp;
}

int Cn2kWxStationData::GetMode()
{
    try {
        std::lock_guard lock(d->gw.mutex);
        if (!d->gw.connected)
            return ModeNone;
        if (!d->gw.connectedGateway || d->gw.connectedHandle < 0)
            return NoGateway;
        return d->gw.connectedGateway->n2kGetMode(d->gw.connectedHandle);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::GetMode\n");
        return ModeNone;
    }
}

// Gives the address the gateway claimed, or 254 when it cannot be told. The channel number must
// equal the index within the driver, which holds for a driver whose numbers start at 0; number 3
// in a driver starting at 2 has index 1 and gives 254.
int Cn2kWxStationData::GetClaimedAddress()
{
    try {
        std::lock_guard lock(d->gw.mutex);
        if (!d->gw.connected || !d->gw.connectedGateway
            || d->gw.connectedGlobal != d->gw.connectedIndex)
            return NoAddress;
        uint8_t address = NoAddress;
        if (d->gw.connectedGateway->n2kReadAddressClaimParams(d->gw.connectedHandle, 0, &address,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
            != 0)
            return NoAddress;
        // Addresses 252 and up are returned but not kept, so the next connect proposes the last
        // claimable one.
        if (address <= HighestClaimableAddress)
            d->gw.softwareClaim.sourceAddress = address;
        return address;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::GetClaimedAddress\n");
        return NoAddress;
    }
}

// Sends a command to a Pelorin channel; other channels are ignored. The connected gateway is off
// the bus during the command and put back afterwards. Exceptions are left to the two callers,
// which catch them.
void Cn2kWxStationData::CommandDevice(int channel, int command)
{
    std::lock_guard lock(d->gw.mutex);
    int start = 0;
    if (KindOfChannel(channel, &start) != KindPelorin)
        return;
    GatewayKind &k = d->gw.kinds[KindPelorin];
    const int driverChannel = k.records[size_t(channel - start)].channel;
    if (driverChannel < 0)
        return;
    Cn2kGateway *connected = d->gw.connectedGateway;
    SetDeviceOffBus(connected);
    k.gateway->n2kCommandDevice(driverChannel, command, nullptr);
    SetDeviceOnBus(connected);
}

void Cn2kWxStationData::RebootDevice(int channel)
{
    try {
        CommandDevice(channel, CommandReboot);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::RebootDevice\n");
    }
}

void Cn2kWxStationData::ReinitializeDevice(int channel)
{
    try {
        CommandDevice(channel, CommandReinitialize);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::ReinitializeDevice\n");
    }
}

void Cn2kWxStationData::DefineAddressParams(uint8_t address, uint32_t uniqueNumber,
    uint16_t manufacturerCode, uint8_t deviceInstance, uint8_t function, uint8_t deviceClass,
    uint8_t systemInstance, uint8_t industryGroup)
{
    std::lock_guard lock(d->gw.mutex);
    T_ADDRESSCLAIM_DATA &c = d->gw.softwareClaim;
    c.sourceAddress = address;
    c.uniqueNumber = uniqueNumber;
    c.manufacturerCode = manufacturerCode;
    c.deviceInstance = deviceInstance;
    c.deviceFunction = function;
    c.deviceClass = deviceClass;
    c.systemInstance = systemInstance;
    c.industryGroup = industryGroup;
}

// Stores the product data for the next connect, with texts cut to 32 characters and null taken as
// empty. The load equivalency is not a parameter and keeps its reset value.
void Cn2kWxStationData::DefineProductInfo(uint16_t databaseVersion, uint16_t productCode,
    const char *modelId, const char *softwareVersion, const char *modelVersion,
    const char *serialCode, uint8_t certificationLevel)
{
    std::lock_guard lock(d->gw.mutex);
    T_N2KGATEWAYPRODUCTINFO &p = d->gw.softwareProduct;
    p.databaseVersion = databaseVersion;
    p.productCode = productCode;
    copyText(p.modelId, modelId, ProductTextMax);
    copyText(p.softwareVersion, softwareVersion, ProductTextMax);
    copyText(p.modelVersion, modelVersion, ProductTextMax);
    copyText(p.serialCode, serialCode, ProductTextMax);
    p.certificationLevel = certificationLevel;
}

// The three texts go into slots 0 to 2, which SetSoftwareConfigInfo sends as kinds 1 to 3. A null
// text empties its slot instead of keeping the old one.
void Cn2kWxStationData::DefineConfigInfo(const char *text1, const char *text2, const char *text3)
{
    std::lock_guard lock(d->gw.mutex);
    const char *texts[] = { text1, text2, text3 };
    for (size_t i = 0; i < 3; ++i)
        copyText(d->gw.configTexts[i].data(), d->gw.configTexts[i].size(), texts[i], ConfigTextMax);
}
