#pragma once

// The driver of the maker's NMEA 2000 to USB gateway: up to 20 gateways, one per channel, each
// reached through the vendor link on its serial port.

#include "gateway/n2kgateway.h"
#include "gateway/n2kpelorinregistry.h"
#include "gateway/pelorinhost.h"
#include "gateway/receivering.h"
#include "gateway/trafficlog.h"
#include "gateway/vendorlink.h"
#include "pgntable/pgntable.h"
#include "platform/event.h"
#include "platform/messages.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Cn2kPelorin;

namespace pelorin {

inline constexpr int kMaxChannels = 20;
inline constexpr int kReceiveRingSize = 5120;
inline constexpr int kMonitorListSize = 20;
inline constexpr int kConfigTextSize = 71;
inline constexpr int kProductTextSize = 33;
inline constexpr int kLogPathSize = 530;
inline constexpr int kPgnListSize = 200;
// Receive PGNs beyond this many stay in the channel's list and are not sent to the gateway.
inline constexpr int kGatewayReceivePgns = 31;
inline constexpr int kMaxTransmitLength = 222;
inline constexpr int kTransmitQueueSlots = 20; // one always stays free
inline constexpr int kTransmitSpacingMs = 25;

// Channel flag bits.
inline constexpr std::uint32_t kChannelOnBus = 1u << 0;
inline constexpr std::uint32_t kChannelPortOpen = 1u << 1;
inline constexpr std::uint32_t kChannelLogOn = 1u << 6;
inline constexpr std::uint32_t kChannelLogDated = 1u << 7;
inline constexpr std::uint32_t kChannelOptionFlag = 1u << 8;
inline constexpr int kChannelModeShift = 9;
inline constexpr std::uint32_t kChannelModeMask = 7u << kChannelModeShift;

struct ChannelProductInfo
{
    std::uint16_t databaseVersion = 0;
    std::uint16_t productCode = 0;
    char modelId[kProductTextSize] = {};
    char softwareVersion[kProductTextSize] = {};
    char modelVersion[kProductTextSize] = {};
    char serialCode[kProductTextSize] = {};
    std::uint8_t certificationLevel = 0;
    std::uint8_t loadEquivalency = 0;
};

struct ChannelClaimParams
{
    std::uint8_t sourceAddress = 0;
    std::uint32_t uniqueNumber = 0;
    std::uint16_t manufacturerCode = 0;
    std::uint8_t deviceInstance = 0;
    std::uint8_t function = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t systemInstance = 0;
    std::uint8_t industryGroup = 0;
};

// One entry of a channel's PGN list: receive and transmit definitions share the list.
struct PgnEntry
{
    static constexpr std::uint32_t kAddressed = 1u << 0;
    static constexpr std::uint32_t kSingleFrame = 1u << 1;
    static constexpr std::uint32_t kFlagA = 1u << 2;
    static constexpr std::uint32_t kFlagB = 1u << 3;
    static constexpr std::uint32_t kReceive = 1u << 4;
    static constexpr std::uint32_t kTransmit = 1u << 5;
    // The gateway was sent this receive PGN since its receive list was last emptied (a clear
    // command, a restart, the port opened afresh or lost). The channel's own list outlives the
    // gateway's: this bit says which of its entries must be sent again.
    static constexpr std::uint32_t kSentToGateway = 1u << 6;

    std::uint32_t pgn = 0;
    std::uint32_t flags = 0;
    int rate = 0; // ms
    std::uint8_t priority = 0;
    std::uint32_t mask = 0; // receive mask as defined
};

// How a channel tells its caller of received and transmitted messages and of errors.
struct NotifySettings
{
    std::uint16_t notifyMask = 0;
    platform::MessageHandle window;
    platform::Event *event = nullptr;
    std::uint16_t callbackMask = 0;
    T_N2KGATEWAYCALLBACK callback = nullptr;
    int callbackUser = 0;
};

// One message on its way out.
struct TransmitMessage
{
    std::uint32_t pgn = 0;
    T_N2KMSG_ID id = 0;
    std::uint8_t destination = 255;
    int length = 0;
    std::array<std::uint8_t, kMaxTransmitLength> data {};
};

// The messages a channel sends. The caller whose message finds the channel idle sends it and
// then every message that other calls queued meanwhile, oldest first.
struct TransmitState
{
    std::mutex lock;
    bool inProgress = false;
    std::array<TransmitMessage, kTransmitQueueSlots> queue {};
    int write = 0;
    int read = 0;
    std::int64_t lastSendMs = 0;
    bool sentBefore = false;
    int currentRow = -1; // PGN table row of the message being sent
};

// One gateway channel. The input thread and the vendor's threads read it while callers change
// it: what they share is atomic or behind the channel's locks.
struct ChannelRecord
{
    int index = 0;
    std::atomic<int> handle = -1; // vendor handle; -1 none
    std::atomic<int> port = 0; // COM number the port was opened with
    int serialBaud = 115200;
    int canBitRate = 250000;
    int claimState = 0; // 2 = the gateway claimed an address
    char configTexts[3][kConfigTextSize] = {};
    ChannelProductInfo productInfo;
    std::uint8_t ownAddress = 0;
    ChannelClaimParams claimParams;

    std::mutex notifyLock;
    NotifySettings notify; // under notifyLock
    std::atomic<std::uint16_t> pendingBits = 0;

    std::atomic<Cn2kPelorin *> owner = nullptr;
    std::atomic<bool> receiveCallbackOn = false;
    ReceiveRing ring;
    // Set by the reader each time it takes a record, and when the reading stops: what a full
    // ring waits for.
    platform::Event roomMade;
    std::atomic<std::uint64_t> receiveDropped = 0; // did not fit into the ring
    bool overflowing = false; // input thread only: the overflow trace is written once a run
    std::atomic<int> statusWord = 0;
    // Input thread: the port went away while open; reported once until the port opens again.
    std::atomic<bool> portLost = false;

    // The monitor list and the PGN list feed the input thread's filters.
    std::mutex filterLock;
    std::array<T_ADDRESSCLAIM_DATA, kMonitorListSize> monitorList {};
    int monitorCount = 0;
    std::array<PgnEntry, kPgnListSize> pgnList {};
    int pgnCount = 0;

    TransmitState transmit;
    std::atomic<std::uint32_t> flags = 0;

    // The traffic log: its path is set by the caller and read by the input thread and by
    // senders; the lock also keeps the lines of one file whole.
    std::mutex logLock;
    char logPath[kLogPathSize] = {}; // under logLock
    bool logFailing = false; // under logLock: the last line could not be written
    std::atomic<std::uint64_t> logLinesLost = 0;

    void reset(int channelIndex);
    int mode() const { return int((flags.load() & kChannelModeMask) >> kChannelModeShift); }
    void setMode(int mode)
    {
        flags = (flags.load() & ~kChannelModeMask)
            | ((std::uint32_t(mode) << kChannelModeShift) & kChannelModeMask);
    }
    bool onBus() const { return flags.load() & kChannelOnBus; }
    bool portOpen() const { return flags.load() & kChannelPortOpen; }
};

// What a channel's gateway reported about itself.
struct GatewayInfo
{
    bool claimValid = false;
    bool hardwareValid = false;
    bool productValid = false;
    std::string serialText;
    std::array<std::uint32_t, 3> hardwareNumbers {};
    std::string versionB;
    std::string versionC;
    std::string hardwareD;
    ChannelProductInfo product;
    T_ADDRESSCLAIM_DATA claim;
};

// The outcome of one gateway command: the gateway status code, whether the gateway answered,
// and a copy of its decoded response.
struct CommandResult
{
    int status = N2KERR_TIMEOUT;
    bool tried = false; // the command's ordinal was called
    bool sent = false; // the vendor link accepted the command
    bool answered = false;
    bool refused = false; // the gateway refused the command, or its port failed meanwhile
    VendorResponse response;
};

// What the receive path of the channels on one COM port has counted and thrown away.
struct ReceiveCounts
{
    std::uint64_t messages = 0; // taken in by the vendor link
    std::uint64_t linkDropped = 0; // the vendor link's queue was full
    std::uint64_t badFrames = 0; // frames with a wrong checksum, length or escape, or cut short
    std::uint64_t malformed = 0; // whole frames whose content did not fit their kind
    std::uint64_t discardedBytes = 0; // bytes outside any frame
    std::uint64_t ringDropped = 0; // the channel's receive ring was full
    bool portLost = false;
};

// The gateway's own address claim from an address-claim response.
T_ADDRESSCLAIM_DATA decodeAddressClaim(const VendorResponse &response);

} // namespace pelorin

class Cn2kPelorin : public Cn2kGateway
{
public:
    // The response ids the gateway answers commands with.
    enum ResponseId : int {
        RESP_REBOOT = 0x11FE,
        RESP_STARTUP = 0xA0F3,
        RESP_REINITIALISE = 0xA000,
        RESP_SAVE_SETTINGS = 0xA001,
        RESP_A002 = 0xA002,
        RESP_HARDWARE_INFO = 0xA010,
        RESP_OPERATING_MODE = 0xA011,
        RESP_BAUDS = 0xA012,
        RESP_OPTIONS = 0xA013,
        RESP_A014 = 0xA014,
        RESP_GATEWAY_SETTING = 0xA015,
        RESP_PRODUCT_INFO = 0xA041,
        RESP_ADDRESS_CLAIM = 0xA042,
        RESP_CONFIG_TEXT_1 = 0xA043,
        RESP_CONFIG_TEXT_2 = 0xA044,
        RESP_CONFIG_TEXT_3 = 0xA045,
        RESP_ADD_RX_PGN = 0xA046,
        RESP_ADD_TX_PGN = 0xA047,
        RESP_RX_PGN_SETTINGS = 0xA048,
        RESP_TX_PGN_SETTINGS = 0xA049,
        RESP_CLEAR_PGN_LIST = 0xA04A,
        RESP_USE_PGN_SETTINGS = 0xA04B,
        RESP_RESTORE_DEFAULT_PGNS = 0xA04C,
    };

    Cn2kPelorin();
    // For tests and for a caller that brings its own link and host.
    Cn2kPelorin(
        std::unique_ptr<pelorin::VendorLink> link, std::shared_ptr<pelorin::PelorinHost> host);
    ~Cn2kPelorin() override;

    Cn2kPelorin(const Cn2kPelorin &) = delete;
    Cn2kPelorin &operator=(const Cn2kPelorin &) = delete;

    // Cn2kGateway
    int n2kBusOff(int handle, int *state) override;
    int n2kBusOn(int handle, int *state) override;
    int n2kClearRxPgns(int handle) override;
    int n2kClearTxPgns(int handle) override;
    int n2kCloseChannel(int handle) override;
    int n2kCommandDevice(int channel, int command, int *value) override;
    int n2kDefineAddressClaimParams(int handle, int target, std::uint8_t address,
        std::uint8_t systemInstance, std::uint8_t deviceInstance, std::uint32_t uniqueNumber,
        std::uint16_t manufacturerCode, std::uint8_t function, std::uint8_t deviceClass,
        std::uint8_t industryGroup) override;
    int n2kDefineMode(int handle, int mode, int count, T_ADDRESSCLAIM_DATA *list) override;
    int n2kDefineRxPgn(int handle, std::uint32_t pgn, std::uint32_t mask) override;
    int n2kDefineTxPgn(
        int handle, std::uint32_t pgn, int rate, int priority, bool flagA, bool flagB) override;
    int n2kDefineConfigInfo(int handle, int target, int kind, const char *text) override;
    int n2kDefineProductInfo(int handle, std::uint16_t databaseVersion, std::uint16_t productCode,
        const char *modelId, const char *softwareVersion, const char *modelVersion,
        const char *serialCode, std::uint8_t certificationLevel,
        std::uint8_t loadEquivalency) override;
    int n2kDeletePgn(int handle) override;
    int n2kEnableLogging(int handle, bool enable, bool dateStamp, const char *path) override;
    int n2kFlushReceiveBuffer(int handle) override;
    int n2kFlushTransmitBuffer(int handle) override;
    int n2kFree() override;
    int n2kGetAvailableChannel(int first, int second) override;
    int n2kGetChannelData(int channel, int item, void *buffer, int size) override;
    int n2kGetEvents(int channel, int *events) override;
    int n2kGetErrorText(int code, char *buffer, int size) override;
    int n2kGetMode(int handle) override;
    int n2kGetNumberOfChannels(int *count) override;
    int n2kGetRxPgnSettings(int handle, int max, int *count, int *list1, int *list2) override;
    int n2kGetTxPgnSettings(
        int handle, int max, int *count, int *list1, int *list2, int *list3) override;
    int n2kInitialize() override;
    int n2kOpenChannel(int channel, int baud, int *unused) override;
    int n2kReadAddressClaimParams(int handle, int target, std::uint8_t *address,
        std::uint8_t *systemInstance, std::uint8_t *deviceInstance, std::uint32_t *uniqueNumber,
        std::uint16_t *manufacturerCode, std::uint8_t *function, std::uint8_t *deviceClass,
        std::uint8_t *industryGroup) override;
    int n2kReadConfigInfo(int handle, int target, int kind, int size, char *text) override;
    int n2kReadProductInfo(int handle, int target, int modelIdSize, int softwareVersionSize,
        int modelVersionSize, int serialCodeSize, std::uint16_t *databaseVersion,
        std::uint16_t *productCode, char *modelId, char *softwareVersion, char *modelVersion,
        char *serialCode, std::uint8_t *certificationLevel, std::uint8_t *loadEquivalency) override;
    int n2kReadLogMessage(int first, int second, int third) override;
    int n2kReadPgn(int handle, T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data) override;
    int n2kReadStatus(int handle, int *status) override;
    int n2kRequestChannelData(int channel) override;
    int n2kRestoreDefaultPgns(int handle, int which) override;
    int n2kSaveSettings(int handle) override;
    int n2kSetCallback(int handle, int mask, T_N2KGATEWAYCALLBACK callback, int userValue) override;
    int n2kSetNotify(
        int handle, platform::MessageTarget *window, platform::Event *event, int mask) override;
    int n2kSetSourceAddress(int handle, int unused, std::uint8_t *address) override;
    int n2kTransmitPgn(int handle, std::uint32_t pgn, std::uint8_t destination, int priority,
        int length, const std::uint8_t *data) override;
    int n2kUpdateMonitorAddresses(int handle, int count, T_ADDRESSCLAIM_DATA *list) override;
    int n2kUsePgnSettings(int handle) override;

    // Gateway commands. Each sends one command to the channel's gateway and waits, pumping the
    // caller's messages, for its response. The gateway is asked one thing at a time: a command
    // issued while another waits for its response (from a message handled during that wait, or
    // on another thread) waits, pumping, until that response is in or its wait has run out, and
    // is sent then; each command gets the response meant for it.
    pelorin::CommandResult UsePgnSettings(int channel);
    pelorin::CommandResult ClearRxPgnList(int channel);
    pelorin::CommandResult ClearTxPgnList(int channel);
    pelorin::CommandResult SaveSettings(int channel);
    pelorin::CommandResult ReadAddressClaim(int channel);
    pelorin::CommandResult ReadConfigText(int channel, int kind); // kind 1..3
    pelorin::CommandResult ReadHardwareInfo(int channel);
    pelorin::CommandResult ReadBauds(int channel); // also stores them in the channel record
    pelorin::CommandResult ReadOptions(int channel);
    pelorin::CommandResult ReadProductInfo(int channel);
    pelorin::CommandResult ReadRxPgnSettings(int channel);
    pelorin::CommandResult ReadTxPgnSettings(int channel);
    pelorin::CommandResult DefineGatewayAddress(int channel, std::uint8_t sourceAddress,
        std::uint8_t systemInstance, std::uint8_t deviceInstance);
    pelorin::CommandResult DefineConfigText(int channel, int kind, const char *text); // 1..2
    pelorin::CommandResult RestoreDefaultPgnList(int channel, int which);
    pelorin::CommandResult SetOperatingMode(int channel, int mode); // 1 normal, 2 receive all
    pelorin::CommandResult SetBaudIndices(int channel, int canIndex, int serialIndex);
    pelorin::CommandResult SetOptions(int channel, int first, int second);
    pelorin::CommandResult AddRxPgn(int channel, std::uint32_t pgn, std::uint32_t mask);
    pelorin::CommandResult GatewaySetting(int channel, int value);
    pelorin::CommandResult AddTxPgn(int channel, std::uint32_t pgn, int rate);

    int ReinitializeGW(int handle);
    int RebootGW(int handle);
    int SetGWBaud(int handle, int canBitRate, int serialBaud);
    int SetGWOptionFlag(int handle, bool flag);
    // The gateway's address-claim state (2 claimed, 0 not) and the read's status code.
    int ReadClaimState(int channel, int *state);

    // Pumped waits.
    void PumpMessages();
    // Pumps for n + 100 ms while the timer runs; returns at once when it does not.
    void PumpedSleep(int milliseconds);
    // Pumps until the gateway has claimed an address or n + 1 seconds have passed.
    void ClaimWait(int seconds, int channel);
    // Milliseconds since the object was made.
    std::int64_t Milliseconds();

    // The timer's callback; acts only for the timer of the object that the timer is serving.
    static void OnTimer(int id);
    bool TimerRunning() const { return m_timerId.load() != 0; }

    // Response callback of the vendor link (user pointer: the channel record).
    static void OnVendorResponse(void *user, int responseId, int error);

    // The counts of the open channels on a COM port, over every driver object of the process;
    // false when no channel has that port open.
    static bool ReceiveCountsOfPort(int comPort, pelorin::ReceiveCounts *counts);

    int ChannelCount() const { return m_channelCount.load(); }
    // Takes these COM ports as the channels, as a discovery would; for tests.
    void AssumePorts(const std::vector<int> &comNumbers);
    int PortOfChannel(int channel) const;
    const pelorin::GatewayInfo &GatewayInformation(int channel) const
    {
        return m_gatewayInfo[std::size_t(channel)];
    }

    // The receive path.
    // Registers or removes the vendor's receive callback of one channel.
    void EnableReceiveCallback(int channel, bool on);
    // A channel that a command took off the bus, and that could not go on again the proper way
    // (the gateway did not confirm its address claim, or the command failed), is put back as
    // the command found it: what its gateway receives keeps coming.
    void ResumeReceiving(int channel);
    static void OnVendorReceive(void *user);
    // Raises a notification kind (GW_EVENT_RX, _TX, _ERROR) of a channel.
    void Notify(int kind, pelorin::ChannelRecord &channel);
    // Has the input thread run a pass over every channel's waiting messages and waits for it;
    // false when it did not run in time. For tests.
    bool ReadNow();
    bool InputBusy() const { return m_inputBusy.load(); }

    // Appends one line to the channel's traffic log when its log is on.
    void LogMessage(int channel, pelorin::TrafficDirection direction, T_N2KMSG_ID id, int length,
        std::uint32_t pgn, const std::uint8_t *data);

    // Gateway information reads: the result of the command; on success the information is
    // stored and marked valid.
    int ReadGatewayClaim(int channel);
    int ReadGatewayHardware(int channel);
    int ReadGatewayProduct(int channel);
    int ReadGatewayConfigText(int channel, int kind);
    // Bits 8 claim, 1 hardware, 2 product, 4 configuration texts 1 and 2; opens the port for the
    // time of the reads when it is closed.
    int RequestGatewayData(int channel, int mask);
    pelorin::ChannelRecord &Channel(int index) { return m_channels[std::size_t(index)]; }
    const pelorin::ChannelRecord &Channel(int index) const
    {
        return m_channels[std::size_t(index)];
    }
    int ChannelOfHandle(int handle) const;

private:
    // A command of Exchange, from the moment it is issued until no answer of it can come any
    // more. The gateway's answer names only the command id, and the gateway answers every send
    // once, in order: each send is owed one answer, and an answer settles the send of its channel
    // still owed on its id that went out first, and every send before it (theirs will not come
    // any more). The command of that send takes it, and so does a repeat of that command still
    // waiting (the same question: an answer to either is an answer to both); a command that has
    // returned absorbs it, so that it is never taken as the answer of another command. A resend
    // owes an answer of its own, which the command it repeats absorbs.
    struct PendingCommand
    {
        // One send whose answer has not come.
        struct Send
        {
            std::uint64_t order = 0; // among all sends
            std::int64_t sentAtMs = 0;
            // An answer later than its wait still counts as this send's until then (its wait as
            // long again); later it is taken as lost.
            std::int64_t owedUntilMs = 0;
        };
        int channel = -1;
        pelorin::VendorCommand command;
        std::vector<int> responseIds;
        // The gateway may take the command without answering: one send unanswered past its time
        // shows the gateway does, and the command owes nothing more.
        bool silenceIsSuccess = false;
        bool onWire = false; // sent, and its wait for the response still runs
        std::int64_t deadlineMs = 0; // with onWire: when its wait ends
        std::vector<Send> owed;
        bool finished = false; // Exchange has returned: what still comes for it is absorbed
        bool answered = false;
        pelorin::VendorResponse record;
        int refusal = 0; // with answered: the gateway refused the command with this vendor status
    };
    using PendingList = std::vector<std::shared_ptr<PendingCommand>>;

    void CleanLibrary();
    int RestartGW(int handle, bool reboot);
    void ResetChannels();
    void StopInputThread();
    void InputThreadMain();
    void SignalReceive();
    // Input thread only: the ring of each channel has this one writer.
    void ReadPass();
    // Stops the input thread's reading and wakes it where it waits for a reader; whether it was
    // stopped already.
    bool StopReading();
    // Tells the channel's caller, through its status word and an error notification, that the
    // gateway's port is gone (unplugged).
    void ReportPortLost(pelorin::ChannelRecord &channel);
    // Input thread: how many messages wait on the channel's port; false when it cannot tell,
    // with the port's loss reported when that is why.
    bool CheckPort(pelorin::ChannelRecord &channel, int handle, int &waiting);
    // The gateway's receive list is empty or unknown: every receive PGN is sent again when it is
    // next defined.
    static void ForgetGatewayReceiveList(pelorin::ChannelRecord &channel);
    // Appends to the channel's ring, waiting for the reader to take a record when the ring is
    // full; false when the message still does not fit.
    bool AppendForReader(
        pelorin::ChannelRecord &channel, T_N2KMSG_ID id, int length, const std::uint8_t *data);
    void ReadOneMessage(
        pelorin::ChannelRecord &channel, int handle, pelorin::VendorRxMessage &message);
    // The two filters of monitor mode: the traffic log sees what passes the first.
    bool PassesSourceFilter(
        pelorin::ChannelRecord &channel, std::uint32_t pgn, std::uint8_t source);
    bool PassesPgnFilter(pelorin::ChannelRecord &channel, std::uint32_t pgn);
    int SendNow(int channel, const pelorin::TransmitMessage &message);
    int TextItem(int channel, int item, std::string &text);
    int AddReceivePgnCommand(int channel, std::uint32_t pgn, std::uint32_t mask);

    enum class Silence { Fails, Succeeds };
    pelorin::CommandResult Exchange(int channel, const pelorin::VendorCommand &command,
        std::initializer_list<int> responseIds, int waitSeconds, int sends = 1,
        Silence silence = Silence::Fails);
    // Pumps until no other command waits for its response, and no command of the channel owes
    // an answer of the same id, then marks this one as sent with its wait of n + 1 seconds (as
    // long as the gateway took for its latest answer and a second more, when that is longer, up
    // to twice that); false when the caller's search was given up first. True without sending when
    // an answer of this command (an earlier send's, or a repeat's) came meanwhile.
    bool TakeTheWire(PendingCommand &command, int waitSeconds);
    // Under m_responseLock: the latest end of what keeps the command off the wire (the other
    // commands' waits that still run, the time the channel's commands of the same answer still
    // owe it); 0 when nothing does.
    std::int64_t WireBusyUntil(const PendingCommand &command);
    // Until when the command still owes an answer of one of its sends; 0 when it owes none.
    static std::int64_t OwedUntil(const PendingCommand &command, std::int64_t nowMs);
    static bool Owes(const PendingCommand &command, std::int64_t nowMs);
    static bool SharesResponse(const PendingCommand &a, const PendingCommand &b);
    // The same command again (a retry, or the same question asked from a message handled during
    // the wait): an answer to either is an answer to both.
    static bool SameCommand(const PendingCommand &a, const PendingCommand &b);
    // Pumps until the command's response is in or its wait has run out; true when it came.
    bool ResponseWait(PendingCommand &command);
    bool Answered(const PendingCommand &command);
    // Registers the response callback of an id while any listed command of the channel may be
    // answered with it. Never on the vendor's thread, nor under m_responseLock: the vendor's
    // thread holds the link's callback lock while it hands over an answer.
    void HoldResponse(int channel, int responseId, bool hold);
    bool RegisterResponse(int channel, int responseId, bool on);
    void StoreResponse(pelorin::ChannelRecord &channel, int responseId);
    void StoreRefusal(const pelorin::ChannelRecord &channel, int responseId, int error);
    // Under m_responseLock: settles the debts an answer of this id on this channel settles, and
    // gives the commands still waiting that take it as theirs (none: it is dropped).
    std::vector<PendingCommand *> TakersOf(int channel, int responseId);
    // No answer comes any more for what was sent on the channel's port before (it was closed or
    // opened afresh).
    void ForgetOwedAnswers(int channel);
    // The returned commands that owe nothing any more leave the list, and their response
    // callbacks are taken back when no other command holds them.
    void DropSettledCommands();
    // Under m_responseLock: takes the settled commands out of the list.
    PendingList TakeSettledCommands();

    std::unique_ptr<pelorin::VendorLink> m_link;
    std::shared_ptr<pelorin::PelorinHost> m_host;
    std::int64_t m_clockOriginMs = 0;

    std::atomic<int> m_channelCount = 0;
    std::array<int, pelorin::kMaxChannels> m_ports {};

    // Stop and receive signals of the input thread (auto-reset; stop wins).
    std::mutex m_inputLock;
    std::condition_variable m_inputWake;
    bool m_stopSignal = false;
    bool m_receiveSignal = false;
    bool m_inputEventsOpen = false;
    std::uint64_t m_passStarts = 0; // under m_inputLock
    std::uint64_t m_passEnds = 0; // under m_inputLock
    std::thread m_inputThread;

    int m_currentMode = 0;
    bool m_libraryOpen = false;
    CPgnTable m_pgnTable;
    Cn2kPelorinRegistry m_registry;
    std::array<pelorin::ChannelRecord, pelorin::kMaxChannels> m_channels;
    std::array<pelorin::GatewayInfo, pelorin::kMaxChannels> m_gatewayInfo;
    std::atomic<bool> m_stopReading = false;
    std::atomic<bool> m_inputBusy = false;
    std::atomic<int> m_timerId = 0;
    std::atomic<int> m_sleepCountdown = 0;

    // Responses are decoded on the vendor's thread and handed over under this lock.
    std::mutex m_responseLock;
    PendingList m_pending; // oldest first
    std::uint64_t m_sends = 0; // every send so far, for the order of the answers
    // How long after its send each channel's latest answer came: a gateway that answers late gets
    // that long (and a second more) for the next waits, up to the time a late answer counts.
    std::array<std::int64_t, pelorin::kMaxChannels> m_answerTimeMs {};
    // How many commands wait for each response id of each channel; the vendor's thread never
    // takes this lock.
    std::mutex m_registrationLock;
    std::map<std::pair<int, int>, int> m_responseHolds;
};
