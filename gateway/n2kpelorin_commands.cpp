/*
 * Sends configuration commands to the gateway through the vendor link and pairs each answer with
 * the command it belongs to. Public calls such as RestartGW and SetGWBaud build on one-command
 * wrappers, which go through Exchange. Exchange lists a PendingCommand, waits for its turn on the
 * wire, sends, and pumps the host until OnVendorResponse stores an answer or the deadline passes.
 * Callbacks and waiting code share m_pending, the send counter and the answer times under
 * m_responseLock. A command that timed out stays listed while its answer may still come, so that a
 * late answer is not credited to a different command.
 */
#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <array>

using pelorin::ChannelRecord;
using pelorin::CommandResult;
using pelorin::kMaxChannels;
using pelorin::VendorCommand;
using pelorin::VendorResponse;

namespace {

// How the vendor library decodes each response id, and whether a command may wait for it.
struct ResponseKind
{
    int id;
    // Passed to the link's decodeResponse in StoreResponse; ids that have no row use
    // kGenericDecoder instead.
    int decoder;
    // When false, TakersOf hands the answer to nobody, even if a pending command lists the id.
    bool awaited;
};

// An id that a command waits for needs a row here with awaited set. Without one TakersOf returns
// nothing, and the command times out although the gateway answered.
constexpr std::array kResponseKinds {
    ResponseKind { Cn2kPelorin::RESP_REBOOT, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_STARTUP, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_REINITIALISE, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_SAVE_SETTINGS, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_A002, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_HARDWARE_INFO, 1100, true },
    ResponseKind { Cn2kPelorin::RESP_OPERATING_MODE, 1120, true },
    ResponseKind { Cn2kPelorin::RESP_BAUDS, 1140, true },
    ResponseKind { Cn2kPelorin::RESP_OPTIONS, 1160, true },
    ResponseKind { Cn2kPelorin::RESP_A014, 1150, false },
    ResponseKind { Cn2kPelorin::RESP_GATEWAY_SETTING, 1240, true },
    ResponseKind { Cn2kPelorin::RESP_PRODUCT_INFO, 1170, true },
    ResponseKind { Cn2kPelorin::RESP_ADDRESS_CLAIM, 1030, true },
    ResponseKind { Cn2kPelorin::RESP_CONFIG_TEXT_1, 1040, true },
    ResponseKind { Cn2kPelorin::RESP_CONFIG_TEXT_2, 1050, true },
    ResponseKind { Cn2kPelorin::RESP_CONFIG_TEXT_3, 1060, true },
    ResponseKind { Cn2kPelorin::RESP_ADD_RX_PGN, 1180, true },
    ResponseKind { Cn2kPelorin::RESP_ADD_TX_PGN, 1250, true },
    ResponseKind { Cn2kPelorin::RESP_RX_PGN_SETTINGS, 1190, true },
    ResponseKind { Cn2kPelorin::RESP_TX_PGN_SETTINGS, 1260, true },
    ResponseKind { Cn2kPelorin::RESP_CLEAR_PGN_LIST, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_USE_PGN_SETTINGS, 1220, true },
    ResponseKind { Cn2kPelorin::RESP_RESTORE_DEFAULT_PGNS, 1220, true },
};
constexpr int kGenericDecoder = 1220;

// Returns a pointer into the constant table, or null for an id without a row. Callers must handle
// null: StoreResponse falls back to the generic decoder and TakersOf ignores the answer.
const ResponseKind *kindOf(int responseId)
{
    for (const ResponseKind &kind : kResponseKinds) {
        if (kind.id == responseId)
            return &kind;
    }
    return nullptr;
}

// Vendor ordinals of the gateway commands.
enum Ordinal : int {
    ORD_USE_PGN_SETTINGS = 300,
    ORD_CLEAR_RX_LIST = 310,
    ORD_CLEAR_TX_LIST = 315,
    ORD_SAVE_SETTINGS = 320,
    ORD_READ_ADDRESS_CLAIM = 330,
    ORD_READ_CONFIG_TEXT_1 = 335,
    ORD_READ_CONFIG_TEXT_2 = 340,
    ORD_READ_CONFIG_TEXT_3 = 345,
    ORD_READ_HARDWARE_INFO = 355,
    ORD_READ_BAUDS = 370,
    ORD_READ_OPTIONS = 380,
    ORD_READ_PRODUCT_INFO = 385,
    ORD_READ_RX_SETTINGS = 395,
    ORD_READ_TX_SETTINGS = 415,
    ORD_REINITIALISE = 450,
    ORD_REBOOT = 455,
    ORD_DEFINE_GATEWAY_ADDRESS = 700,
    ORD_DEFINE_CONFIG_TEXT_1 = 710,
    ORD_DEFINE_CONFIG_TEXT_2 = 720,
    ORD_RESTORE_DEFAULT_PGNS = 740,
    ORD_OPERATING_MODE = 770,
    ORD_SET_BAUDS = 780,
    ORD_SET_OPTIONS = 800,
    ORD_ADD_RX_PGN = 820,
    ORD_GATEWAY_SETTING = 840,
    // AddTxPgn picks between this command and the next one: a rate below 1 uses this one, which
    // carries no rate values.
    ORD_ADD_TX_PGN_NO_RATE = 850,
    ORD_ADD_TX_PGN = 860,
};

// TakeTheWire adds one second to these waits, so 4 gives at least 5000 ms before a command counts
// as unanswered.
constexpr int kWait = 4; // seconds, most commands
constexpr int kWaitClearList = 5;
constexpr int kWaitPgnSettings = 15;
constexpr int kWaitRestart = 6;
// Upper limit on sends for adding a PGN; Exchange stops repeating as soon as any of the sends is
// answered.
constexpr int kPgnAddSends = 3;
constexpr int kUsePgnSettingsClaimWait = 4;
constexpr int kRestoreDefaultsClaimWait = 10;
constexpr int kRestartSettleMs = 2500;
// What a wait gets beyond the time the gateway took for its latest answer.
constexpr std::int64_t kLateAnswerSlackMs = 1000;

// Response fields.
constexpr std::size_t kBaudsCountOffset = 32;
// The two index bytes are read only as far as the count at kBaudsCountOffset covers them, see
// ReadBauds.
constexpr std::size_t kBaudsCanIndexOffset = 52;
constexpr std::size_t kBaudsSerialIndexOffset = 53;
constexpr std::size_t kOptionsFirstOffset = 36;
constexpr std::size_t kOptionsSecondOffset = 37;
constexpr std::size_t kClaimedFlagOffset = 43;

// Gateway statuses that some commands take differently from the map.
constexpr int kStatusListEmpty = -989;
// Compared with the raw status in the response, before mapVendorStatus has translated it.
constexpr int kStatusLibraryFunction = -996;

// The restore-default-PGNs command's list that leaves the receive list alone.
constexpr int kRestoreTransmitList = 1;

} // namespace

// Gives the latest time at which an answer to this command may still arrive, or 0 when none is
// due. Sends whose time has passed do not count: with expiries at 9000 and 12000 and now at 10000,
// the result is 12000. Call it with m_responseLock held, since the callbacks shorten the owed
// list.
std::int64_t Cn2kPelorin::OwedUntil(const PendingCommand &command, std::int64_t nowMs)
{
    std::int64_t until = 0;
    for (const PendingCommand::Send &send : command.owed) {
        if (send.owedUntilMs > nowMs)
            until = std::max(until, send.owedUntilMs);
    }
    return until;
}

bool Cn2kPelorin::Owes(const PendingCommand &command, std::int64_t nowMs)
{
    return OwedUntil(command, nowMs) != 0;
}

// True when one answer could be taken for either command. ClearRxPgnList and ClearTxPgnList are
// such a pair, as both wait for RESP_CLEAR_PGN_LIST.
bool Cn2kPelorin::SharesResponse(const PendingCommand &a, const PendingCommand &b)
{
    return std::any_of(a.responseIds.begin(), a.responseIds.end(), [&](int id) {
        return std::find(b.responseIds.begin(), b.responseIds.end(), id) != b.responseIds.end();
    });
}

// Equal channel, ordinal, values and text make two commands interchangeable, so one answer may
// serve both. Adding the same PGN with another mask is a different command and has to wait for the
// debt of the first.
bool Cn2kPelorin::SameCommand(const PendingCommand &a, const PendingCommand &b)
{
    return a.channel == b.channel && a.command.ordinal == b.command.ordinal
        && a.command.values == b.command.values && a.command.text == b.command.text;
}

// Finds the commands that an answer completes and settles the sends it accounts for. The caller
// must hold m_responseLock, and keep holding it while using the returned pointers, because the
// commands belong to m_pending. An empty result means that nobody waits for the answer any more or
// that it was not expected.
std::vector<Cn2kPelorin::PendingCommand *> Cn2kPelorin::TakersOf(int channel, int responseId)
{
    const ResponseKind *kind = kindOf(responseId);
    if (!kind || !kind->awaited)
        return {};
    const std::int64_t now = m_host->nowMs();
    // The send this answer is for: the first still owed one of its id.
    PendingCommand *owner = nullptr;
    // Points into a command's owed list, so it must not be used after the erase_if below.
    const PendingCommand::Send *answeredSend = nullptr;
    for (const std::shared_ptr<PendingCommand> &command : m_pending) {
        if (command->channel != channel
            || std::find(command->responseIds.begin(), command->responseIds.end(), responseId)
                == command->responseIds.end())
            continue;
        for (const PendingCommand::Send &send : command->owed) {
            // The lowest order number wins, not the position in m_pending. With sends 5 and 7 both
            // owed this id, the answer is for send 5 and send 7 stays owed.
            if (send.owedUntilMs > now && (!answeredSend || send.order < answeredSend->order)) {
                owner = command.get();
                answeredSend = &send;
            }
        }
    }
    if (!owner)
        return {};
    const std::uint64_t order = answeredSend->order;
    // TakeTheWire stretches the next wait by this. A send at 1000 answered at 8500 records 7500
    // ms, so a following kWait command gets 8500 ms instead of 5000. It is recorded even when the
    // answer came too late for its own command.
    m_answerTimeMs[std::size_t(channel)] = now - answeredSend->sentAtMs;
    std::vector<PendingCommand *> takers;
    for (const std::shared_ptr<PendingCommand> &command : m_pending) {
        if (command->channel != channel)
            continue;
        // The gateway answers in order: what was sent before will not be answered any more.
        std::erase_if(command->owed,
            [order](const PendingCommand::Send &send) { return send.order <= order; });
        if (command.get() != owner && !SameCommand(*command, *owner))
            continue;
        // A finished command has already returned its result, and an answered one keeps its first
        // answer. A repeat of the owner that is still waiting can therefore be completed by the
        // owner's late answer.
        if (!command->finished && !command->answered)
            takers.push_back(command.get());
    }
    if (takers.empty()) {
        platform::debugOutputF("Cn2kPelorin: answer %04X to command %d came after its wait ran "
                               "out: dropped\n",
            unsigned(responseId), owner->command.ordinal);
    }
    return takers;
}

// Cancels what the channel's earlier commands are still owed, so that they no longer delay new
// ones. A command that is on the wire keeps its debts, because its answer is still being waited
// for.
void Cn2kPelorin::ForgetOwedAnswers(int channel)
{
    {
        std::lock_guard lock(m_responseLock);
        for (const std::shared_ptr<PendingCommand> &command : m_pending) {
            if (command->channel == channel && !command->onWire)
                command->owed.clear();
        }
        // Another port, maybe another gateway: its answers' time is not known yet.
        m_answerTimeMs[std::size_t(channel)] = 0;
    }
    // Called after the block above has released m_responseLock, which this method takes itself.
    DropSettledCommands();
}

// Moves finished commands that are owed nothing out of m_pending and returns them. The caller
// holds m_responseLock, and must then release one hold for each response id of each returned
// command, or the callback stays registered.
Cn2kPelorin::PendingList Cn2kPelorin::TakeSettledCommands()
{
    const std::int64_t now = m_host->nowMs();
    PendingList settled;
    std::erase_if(m_pending, [&](const std::shared_ptr<PendingCommand> &command) {
        if (!command->finished || Owes(*command, now))
            return false;
        settled.push_back(command);
        return true;
    });
    return settled;
}

void Cn2kPelorin::DropSettledCommands()
{
    PendingList settled;
    {
        std::lock_guard lock(m_responseLock);
        settled = TakeSettledCommands();
    }
    // The holds are released after m_responseLock is given up, so a response callback can take
    // that lock while HoldResponse is busy with the link.
    for (const std::shared_ptr<PendingCommand> &command : settled) {
        for (int id : command->responseIds)
            HoldResponse(command->channel, id, false);
    }
}

// Counts the pending commands that need a callback for this channel and id, and touches the link
// only on the first hold and the last release. Two overlapping commands take the count through 1,
// 2, 1, 0: the callback is registered at the first 1 and removed at 0.
void Cn2kPelorin::HoldResponse(int channel, int responseId, bool hold)
{
    // Kept across the link call as well, so that registering and removing happen in the same order
    // as the counting.
    std::lock_guard lock(m_registrationLock);
    // A missing entry is created with 0, which makes the first hold count as 1.
    int &holders = m_responseHolds[{ channel, responseId }];
    holders += hold ? 1 : -1;
    if (hold && holders == 1)
        RegisterResponse(channel, responseId, true);
    else if (!hold && holders == 0)
        RegisterResponse(channel, responseId, false);
    // The reference to the count is invalid after this erase.
    if (holders <= 0)
        m_responseHolds.erase({ channel, responseId });
}

// Returns false for a channel out of range, for a channel without a handle, or when the link
// reports an error. The channel record travels as the user pointer, which is how OnVendorResponse
// finds the channel and its owner.
bool Cn2kPelorin::RegisterResponse(int channel, int responseId, bool on)
{
    if (channel < 0 || channel >= kMaxChannels)
        return false;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    const int handle = record.handle;
    if (handle < 0)
        return false;
    return m_link->setResponseCallback(
               handle, responseId, on ? &OnVendorResponse : nullptr, on ? &record : nullptr)
        == 0;
}

void Cn2kPelorin::OnVendorResponse(void *user, int responseId, int error)
{
    auto *channel = static_cast<ChannelRecord *>(user);
    if (!channel)
        return;
    // Loaded once, so that the check and the calls below use the same owner even if the record's
    // value changes in between.
    Cn2kPelorin *owner = channel->owner.load();
    if (!owner || channel->handle <= 0)
        return;
    // A refusal (or the port failing under the command) ends the wait: it will not be followed
    // by an answer, and a command that counts silence as success must not count it so.
    if (error != 0)
        owner->StoreRefusal(*channel, responseId, error);
    else
        owner->StoreResponse(*channel, responseId);
}

// Completes the waiting commands with an error instead of a decoded answer. The response is
// cleared first, so nothing but the status field is filled in. The separate refusal value lets
// Exchange tell this apart from an answer that itself carries an error status.
void Cn2kPelorin::StoreRefusal(const ChannelRecord &channel, int responseId, int error)
{
    {
        std::lock_guard lock(m_responseLock);
        for (PendingCommand *command : TakersOf(channel.index, responseId)) {
            command->record = {};
            command->record.set<std::int32_t>(VendorResponse::kStatusOffset, error);
            command->refusal = error;
            command->answered = true;
        }
    }
    // Also when nobody takes it: a command may wait for the debt it settled.
    m_host->wake();
}

void Cn2kPelorin::StoreResponse(ChannelRecord &channel, int responseId)
{
    const ResponseKind *kind = kindOf(responseId);
    VendorResponse decoded;
    // Decoding runs before m_responseLock is taken, so the lock covers just the matching and the
    // copying.
    const int decodeStatus = m_link->decodeResponse(
        channel.handle, kind ? kind->decoder : kGenericDecoder, responseId, &decoded);
    // A response that could not be decoded must not pass for an accepted one.
    if (decodeStatus != 0)
        decoded.set<std::int32_t>(VendorResponse::kStatusOffset, decodeStatus);
    {
        std::lock_guard lock(m_responseLock);
        for (PendingCommand *command : TakersOf(channel.index, responseId)) {
            command->record = decoded;
            command->refusal = 0;
            command->answered = true;
        }
    }
    // Wakes the host even when no command took the answer, because a settled debt may be what
    // TakeTheWire is waiting for in another command.
    m_host->wake();
}

// Returns 0 when the command may be sent now, otherwise the latest time that currently blocks it.
// Needs m_responseLock. A command on the wire blocks every channel, while a debt blocks its own
// channel alone. Example: ClearTxPgnList sent at 0 times out at 6000 but is owed an answer until
// 12000, so a ClearRxPgnList that follows on that channel waits until 12000 unless the answer
// comes earlier.
std::int64_t Cn2kPelorin::WireBusyUntil(const PendingCommand &command)
{
    const std::int64_t now = m_host->nowMs();
    std::int64_t until = 0;
    for (const std::shared_ptr<PendingCommand> &other : m_pending) {
        // A command never blocks itself, which is what allows Exchange to repeat a send while the
        // earlier one is still owed an answer.
        if (other.get() == &command)
            continue;
        // One command on the wire at a time.
        if (other->onWire && !other->answered && other->deadlineMs > now)
            until = std::max(until, other->deadlineMs);
        // A command whose wait ran out may still be answered: an answer of the same id would
        // then pass for this one's. A repeat of it may go: the answer is as good for both.
        if (other->channel == command.channel && SharesResponse(*other, command)
            && !SameCommand(*other, command))
            until = std::max(until, OwedUntil(*other, now));
    }
    return until;
}

// Waits until the command may be sent and books the send. True means either that the wire is taken
// or that an answer to an earlier send has arrived, so the caller must check Answered before
// sending. False means that the host gave up while the wire was busy.
bool Cn2kPelorin::TakeTheWire(PendingCommand &command, int waitSeconds)
{
    bool told = false;
    for (;;) {
        {
            std::lock_guard lock(m_responseLock);
            // An answer of this command came meanwhile: nothing to send.
            if (command.answered)
                return true;
            if (WireBusyUntil(command) == 0) {
                // The commands before this one have their answers or had their time: a response
                // that comes now is this one's.
                for (const std::shared_ptr<PendingCommand> &other : m_pending)
                    other->onWire = false;
                // With waitSeconds 4, wait is 5000 ms and lateBound 10000 ms. If the last answer
                // took 7000 ms the deadline is 8000 ms away; if no time is known it is 5000. The
                // send stays owed for the full 10000 ms, so a late answer is still recognised
                // after the command has given up.
                const std::int64_t now = m_host->nowMs();
                const std::int64_t wait = (std::int64_t(waitSeconds) + 1) * 1000;
                const std::int64_t lateBound = 2 * wait;
                command.refusal = 0;
                command.onWire = true;
                command.deadlineMs = now
                    + std::clamp(m_answerTimeMs[std::size_t(command.channel)] + kLateAnswerSlackMs,
                        wait, lateBound);
                // Owed before the send goes out: the answer may come before the link returns.
                command.owed.push_back({ ++m_sends, now, now + lateBound });
                return true;
            }
        }
        if (m_host->searchGivenUp())
            return false;
        if (!told) {
            platform::debugOutputF("Cn2kPelorin::Exchange: command %d waits for the gateway's "
                                   "answer to the one before\n",
                command.command.ordinal);
            told = true;
        }
        std::int64_t until = 0;
        {
            std::lock_guard lock(m_responseLock);
            until = WireBusyUntil(command);
        }
        // The lock must not be held here: the condition takes it, and so do the callbacks that
        // store the answers being waited for.
        m_host->pumpUntil(until, [&] {
            std::lock_guard lock(m_responseLock);
            return command.answered || WireBusyUntil(command) == 0;
        });
        // Debts may have expired during the wait; this removes the commands behind them before the
        // wire is checked again.
        DropSettledCommands();
    }
}

bool Cn2kPelorin::Answered(const PendingCommand &command)
{
    std::lock_guard lock(m_responseLock);
    return command.answered;
}

// Pumps the host until an answer is stored or the deadline set by TakeTheWire passes. A refusal
// also counts as answered here; Exchange separates the two afterwards.
bool Cn2kPelorin::ResponseWait(PendingCommand &command)
{
    std::int64_t deadline = 0;
    {
        std::lock_guard lock(m_responseLock);
        deadline = command.deadlineMs;
    }
    m_host->pumpUntil(deadline, [&] { return Answered(command); });
    std::lock_guard lock(m_responseLock);
    // Over: a late answer is no longer this command's.
    command.onWire = false;
    return command.answered;
}

// Runs one command from start to end, and every wrapper below relies on its result fields. tried
// means that the link was asked to send, sent that the latest such request was accepted, answered
// that a real answer came, and refused that an error came in its place. An unusable channel
// returns before any of this, so a wrapper that sees tried set may index m_channels.
CommandResult Cn2kPelorin::Exchange(int channel, const VendorCommand &command,
    std::initializer_list<int> responseIds, int waitSeconds, int sends, Silence silence)
{
    CommandResult result;
    if (channel < 0 || channel >= kMaxChannels || m_channels[std::size_t(channel)].handle < 0) {
        result.status = N2KERR_INVALID_HANDLE;
        return result;
    }
    const int handle = m_channels[std::size_t(channel)].handle;

    DropSettledCommands();
    // Shared with m_pending, because the command can outlive this call while a late answer is
    // still possible.
    const auto owned = std::make_shared<PendingCommand>();
    PendingCommand &pending = *owned;
    pending.channel = channel;
    pending.command = command;
    pending.responseIds.assign(responseIds.begin(), responseIds.end());
    pending.silenceIsSuccess = silence == Silence::Succeeds;
    // Held until the command leaves the list: an answer that comes after its wait still
    // settles what it owes.
    for (int id : responseIds)
        HoldResponse(channel, id, true);
    {
        std::lock_guard lock(m_responseLock);
        m_pending.push_back(owned);
    }

    int sendStatus = 0;
    bool answered = false;
    bool wireFree = true;
    // Each repeat goes through TakeTheWire again and adds another owed send. An answer to any of
    // them ends the loop, so a late answer to the first send prevents a third one.
    for (int attempt = 0; attempt < sends && !answered; ++attempt) {
        wireFree = TakeTheWire(pending, waitSeconds);
        if (!wireFree)
            break;
        if (Answered(pending)) {
            answered = true;
            break;
        }
        std::uint64_t sendOrder = 0;
        {
            std::lock_guard lock(m_responseLock);
            // This is the number TakeTheWire just gave to the send, as a command on the wire keeps
            // others from booking one until its deadline. It identifies the single entry to remove
            // if the link rejects the send; older sends may still be answered.
            sendOrder = m_sends;
        }
        // Set before the link's status is known, so callers that forget the receive list do so
        // even when the send fails.
        result.tried = true;
        sendStatus = m_link->command(handle, command);
        if (sendStatus == 0) {
            answered = ResponseWait(pending);
        } else {
            // Nothing went out, nothing comes back for it.
            std::lock_guard lock(m_responseLock);
            pending.onWire = false;
            std::erase_if(pending.owed,
                [&](const PendingCommand::Send &send) { return send.order == sendOrder; });
        }
    }

    int refusal = 0;
    {
        std::lock_guard lock(m_responseLock);
        // What still comes for this command is absorbed; it stays listed while an answer of its
        // may come, so that the next command waiting for the same answer is not sent before.
        pending.finished = true;
        pending.onWire = false;
        // A send that went unanswered for all its time: this gateway takes the command without
        // a word, and the other sends are not answered either. Otherwise a refusal may still
        // come, and must not pass for the next command's.
        const std::int64_t now = m_host->nowMs();
        // Three unanswered sends at 0, 5000 and 10000 end at 15000. The first was owed until
        // 10000, so its time is over and the whole debt is cleared. A single send that ends at
        // 5000 is still owed until 10000, so the debt stays and a different operating mode has to
        // wait for it.
        if (pending.silenceIsSuccess && !pending.answered
            && std::any_of(pending.owed.begin(), pending.owed.end(),
                [now](const PendingCommand::Send &send) { return send.owedUntilMs <= now; }))
            pending.owed.clear();
        result.answered = pending.answered;
        result.response = pending.record;
        refusal = pending.refusal;
    }
    DropSettledCommands();

    if (!wireFree) {
        platform::debugOutputF("Cn2kPelorin::Exchange: command %d not sent, the gateway did not "
                               "answer the one before\n",
            command.ordinal);
        result.status = N2KERR_TIMEOUT;
        return result;
    }
    // An answer outranks a failed send: if the last repeat was rejected but an earlier one was
    // answered, the answer decides the status.
    result.sent = sendStatus == 0;
    if (result.answered && refusal != 0) {
        // Clearing answered keeps a refusal away from acceptEmptyList and
        // keepLibraryFunctionStatus, and refused keeps it away from acceptSilence, so its mapped
        // error stands.
        result.answered = false;
        result.refused = true;
        result.status = pelorin::mapVendorStatus(refusal);
    } else if (result.answered)
        result.status = pelorin::mapVendorStatus(result.response.status());
    else if (sendStatus != 0)
        result.status = pelorin::mapVendorStatus(sendStatus);
    else
        result.status = N2KERR_TIMEOUT;
    return result;
}

CommandResult Cn2kPelorin::UsePgnSettings(int channel)
{
    CommandResult result
        = Exchange(channel, { ORD_USE_PGN_SETTINGS, {}, {} }, { RESP_USE_PGN_SETTINGS }, kWait);
    if (result.status == N2KERR_NONE)
        ClaimWait(kUsePgnSettingsClaimWait, channel);
    return result;
}

namespace {

// An empty list reported by the gateway is what clearing it was for.
void acceptEmptyList(CommandResult &result)
{
    // Tests the raw status, since result.status already holds the mapped value.
    if (result.answered && result.response.status() == kStatusListEmpty)
        result.status = N2KERR_NONE;
}

// The gateway's own "library function" status passes through as it is.
void keepLibraryFunctionStatus(CommandResult &result)
{
    if (result.answered && result.response.status() == kStatusLibraryFunction)
        result.status = kStatusLibraryFunction;
}

// Gateways that take a mode or a transmit PGN without answering: a command that was sent and
// met only silence has done its work.
void acceptSilence(CommandResult &result)
{
    // A send that the link rejected has sent unset and keeps its error; just the timeout after an
    // accepted send becomes success.
    if (result.sent && !result.answered && !result.refused)
        result.status = N2KERR_NONE;
}

} // namespace

CommandResult Cn2kPelorin::ClearRxPgnList(int channel)
{
    CommandResult result
        = Exchange(channel, { ORD_CLEAR_RX_LIST, {}, {} }, { RESP_CLEAR_PGN_LIST }, kWaitClearList);
    // Even unanswered, the gateway may have emptied its list.
    if (result.tried)
        ForgetGatewayReceiveList(m_channels[std::size_t(channel)]);
    acceptEmptyList(result);
    return result;
}

// Unlike ClearRxPgnList this leaves the driver's record of the receive list alone, as only the
// transmit list is cleared.
CommandResult Cn2kPelorin::ClearTxPgnList(int channel)
{
    CommandResult result
        = Exchange(channel, { ORD_CLEAR_TX_LIST, {}, {} }, { RESP_CLEAR_PGN_LIST }, kWaitClearList);
    acceptEmptyList(result);
    return result;
}

CommandResult Cn2kPelorin::SaveSettings(int channel)
{
    return Exchange(channel, { ORD_SAVE_SETTINGS, {}, {} }, { RESP_SAVE_SETTINGS }, kWait);
}

CommandResult Cn2kPelorin::ReadAddressClaim(int channel)
{
    return Exchange(channel, { ORD_READ_ADDRESS_CLAIM, {}, {} }, { RESP_ADDRESS_CLAIM }, kWait);
}

CommandResult Cn2kPelorin::ReadConfigText(int channel, int kind)
{
    static constexpr std::array<std::pair<int, int>, 3> kTexts { {
        { ORD_READ_CONFIG_TEXT_1, RESP_CONFIG_TEXT_1 },
        { ORD_READ_CONFIG_TEXT_2, RESP_CONFIG_TEXT_2 },
        { ORD_READ_CONFIG_TEXT_3, RESP_CONFIG_TEXT_3 },
    } };
    // Kinds run from 1 to 3 and map to table entries 0 to 2, so kind 2 sends
    // ORD_READ_CONFIG_TEXT_2. Other kinds are rejected without contacting the gateway.
    if (kind < 1 || kind > 3) {
        CommandResult refused;
        refused.status = N2KERR_PARAMETER;
        return refused;
    }
    const auto [ordinal, response] = kTexts[std::size_t(kind - 1)];
    return Exchange(channel, { ordinal, {}, {} }, { response }, kWait);
}

CommandResult Cn2kPelorin::ReadHardwareInfo(int channel)
{
    return Exchange(channel, { ORD_READ_HARDWARE_INFO, {}, {} }, { RESP_HARDWARE_INFO }, kWait);
}

// Also stores the reported rates in the channel record, which SetGWBaud depends on. A rate that
// the count does not cover keeps its old value: a count of 1 updates the CAN bit rate and leaves
// the serial baud as it was.
CommandResult Cn2kPelorin::ReadBauds(int channel)
{
    CommandResult result = Exchange(channel, { ORD_READ_BAUDS, {}, {} }, { RESP_BAUDS }, kWait);
    if (result.status == N2KERR_NONE) {
        ChannelRecord &record = m_channels[std::size_t(channel)];
        const int count = result.response.get<std::int32_t>(kBaudsCountOffset);
        if (count >= 1)
            record.canBitRate = pelorin::canBitRateFromIndex(
                result.response.get<std::uint8_t>(kBaudsCanIndexOffset));
        if (count >= 2)
            record.serialBaud = pelorin::serialBaudFromIndex(
                result.response.get<std::uint8_t>(kBaudsSerialIndexOffset));
    }
    return result;
}

CommandResult Cn2kPelorin::ReadOptions(int channel)
{
    return Exchange(channel, { ORD_READ_OPTIONS, {}, {} }, { RESP_OPTIONS }, kWait);
}

CommandResult Cn2kPelorin::ReadProductInfo(int channel)
{
    return Exchange(channel, { ORD_READ_PRODUCT_INFO, {}, {} }, { RESP_PRODUCT_INFO }, kWait);
}

CommandResult Cn2kPelorin::ReadRxPgnSettings(int channel)
{
    return Exchange(
        channel, { ORD_READ_RX_SETTINGS, {}, {} }, { RESP_RX_PGN_SETTINGS }, kWaitPgnSettings);
}

CommandResult Cn2kPelorin::ReadTxPgnSettings(int channel)
{
    return Exchange(
        channel, { ORD_READ_TX_SETTINGS, {}, {} }, { RESP_TX_PGN_SETTINGS }, kWaitPgnSettings);
}

// Waits for the same response id as ReadAddressClaim, so either one holds back the other while an
// answer is still owed.
CommandResult Cn2kPelorin::DefineGatewayAddress(int channel, std::uint8_t sourceAddress,
    std::uint8_t systemInstance, std::uint8_t deviceInstance)
{
    return Exchange(channel,
        { ORD_DEFINE_GATEWAY_ADDRESS, { sourceAddress, systemInstance, deviceInstance }, {} },
        { RESP_ADDRESS_CLAIM }, kWait);
}

// Kinds 1 and 2 can be written, although ReadConfigText also reads kind 3. A null text is rejected
// before the command is built from it.
CommandResult Cn2kPelorin::DefineConfigText(int channel, int kind, const char *text)
{
    if ((kind != 1 && kind != 2) || !text) {
        CommandResult refused;
        refused.status = N2KERR_PARAMETER;
        return refused;
    }
    const bool first = kind == 1;
    return Exchange(channel,
        { first ? ORD_DEFINE_CONFIG_TEXT_1 : ORD_DEFINE_CONFIG_TEXT_2, {}, text },
        { first ? RESP_CONFIG_TEXT_1 : RESP_CONFIG_TEXT_2 }, kWait);
}

CommandResult Cn2kPelorin::RestoreDefaultPgnList(int channel, int which)
{
    CommandResult result = Exchange(
        channel, { ORD_RESTORE_DEFAULT_PGNS, { which }, {} }, { RESP_RESTORE_DEFAULT_PGNS }, kWait);
    // The gateway's receive list became its default one.
    if (result.tried && which != kRestoreTransmitList)
        ForgetGatewayReceiveList(m_channels[std::size_t(channel)]);
    // Any real answer starts the claim wait, even one with an error status, whereas UsePgnSettings
    // waits only after success. A refusal or silence skips it.
    if (result.answered)
        ClaimWait(kRestoreDefaultsClaimWait, channel);
    return result;
}

// Silence::Succeeds only lets Exchange drop the debt of an unanswered send; acceptSilence is what
// turns the timeout into success. Both are needed for a gateway that takes the mode without a
// word.
CommandResult Cn2kPelorin::SetOperatingMode(int channel, int mode)
{
    CommandResult result = Exchange(channel, { ORD_OPERATING_MODE, { mode }, {} },
        { RESP_OPERATING_MODE }, kWait, 1, Silence::Succeeds);
    acceptSilence(result);
    return result;
}

// Does not update the channel record, although the answer has the same id as the one ReadBauds
// evaluates; SetGWBaud therefore calls ReadBauds afterwards.
CommandResult Cn2kPelorin::SetBaudIndices(int channel, int canIndex, int serialIndex)
{
    return Exchange(
        channel, { ORD_SET_BAUDS, { 2, canIndex, serialIndex }, {} }, { RESP_BAUDS }, kWait);
}

CommandResult Cn2kPelorin::SetOptions(int channel, int first, int second)
{
    return Exchange(
        channel, { ORD_SET_OPTIONS, { 2, first, second }, {} }, { RESP_OPTIONS }, kWait);
}

// Sent up to three times. Silence remains a timeout here, in contrast to AddTxPgn.
CommandResult Cn2kPelorin::AddRxPgn(int channel, std::uint32_t pgn, std::uint32_t mask)
{
    CommandResult result = Exchange(channel, { ORD_ADD_RX_PGN, { pgn, 1, mask }, {} },
        { RESP_ADD_RX_PGN }, kWait, kPgnAddSends);
    keepLibraryFunctionStatus(result);
    return result;
}

CommandResult Cn2kPelorin::GatewaySetting(int channel, int value)
{
    // Negative values are sent as 0.
    return Exchange(channel, { ORD_GATEWAY_SETTING, { std::max(value, 0), 0 }, {} },
        { RESP_GATEWAY_SETTING }, kWait);
}

CommandResult Cn2kPelorin::AddTxPgn(int channel, std::uint32_t pgn, int rate)
{
    // A rate of 100 sends 100 and 195, and a rate of 1 sends 1 and -3. The multiplication is done
    // in 64 bits, so a large rate cannot overflow int.
    const VendorCommand command = rate >= 1
        ? VendorCommand { ORD_ADD_TX_PGN, { pgn, 1, rate, 2 * std::int64_t(rate) - 5 }, {} }
        : VendorCommand { ORD_ADD_TX_PGN_NO_RATE, { pgn, 1 }, {} };
    CommandResult result
        = Exchange(channel, command, { RESP_ADD_TX_PGN }, kWait, kPgnAddSends, Silence::Succeeds);
    keepLibraryFunctionStatus(result);
    acceptSilence(result);
    return result;
}

// Reports 2 when the gateway's claimed flag is set and 0 otherwise, and stores the same value in
// the channel record. state may be null. A channel out of range leaves state untouched, while a
// channel without a usable handle sets it to 0.
int Cn2kPelorin::ReadClaimState(int channel, int *state)
{
    if (channel < 0 || channel >= kMaxChannels)
        return N2KERR_INVALID_REQUEST;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (record.handle <= 0) {
        if (state)
            *state = 0;
        return N2KERR_INVALID_HANDLE;
    }
    int claim = 0;
    int status = N2KERR_TIMEOUT;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CommandResult result = ReadAddressClaim(channel);
        status = result.status;
        claim = 0;
        if (result.answered && result.status == N2KERR_NONE)
            claim = result.response.get<std::uint8_t>(kClaimedFlagOffset) ? 2 : 0;
        // A second read follows when the first was sent but gave no claim, whether through
        // silence, an error or a cleared flag. The returned status is that of the last read.
        if (!result.sent || claim == 2)
            break;
    }
    record.claimState = claim;
    if (state)
        *state = claim;
    return status;
}

// Reboot and re-initialise differ only in their command, responses and trace texts.
namespace {
// The trace texts for timeout and exit may be null, in which case RestartGW prints nothing at that
// point.
struct Restart
{
    int ordinal;
    int firstResponse;
    const char *enterTrace;
    const char *timeoutTrace;
    const char *exitTrace;
    const char *exceptionTrace;
    // Makes a successful restart put the channel record back to GW_MODE_NORMAL.
    bool clearsMode;
};
constexpr Restart kReinitialise { ORD_REINITIALISE, Cn2kPelorin::RESP_REINITIALISE,
    "Cn2kPelorin::ReinitializeGW\n", nullptr, nullptr,
    "EXCEPTION THROWN: Cn2kPelorin::ReinitializeGW\n", true };
constexpr Restart kReboot { ORD_REBOOT, Cn2kPelorin::RESP_REBOOT,
    "Cn2kPelorin::RebootGW: Rebooting\n", "Cn2kPelorin::RebootGW: Response Timed Out\n",
    "Cn2kPelorin::RebootGW: Exiting\n", "EXCEPTION THROWN: Cn2kPelorin::RebootGW\n", false };
} // namespace

// Takes the channel off the bus if needed, restarts the gateway, and lets it settle before going
// back on the bus. If the restart fails or the channel cannot go back on, ResumeReceiving is
// called instead. Exceptions end here and become N2KERR_UNKNOWN_LIBRARY.
int Cn2kPelorin::RestartGW(int handle, bool reboot)
{
    const Restart &restart = reboot ? kReboot : kReinitialise;
    try {
        const int channel = ChannelOfHandle(handle);
        if (channel < 0)
            return N2KERR_INVALID_HANDLE;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        platform::debugOutput(restart.enterTrace);

        // Remembered before n2kBusOff, so that the end of the method knows whether to restore the
        // bus state.
        const bool wasOnBus = record.flags & pelorin::kChannelOnBus;
        if (wasOnBus)
            n2kBusOff(handle, nullptr);
        m_link->flush(handle);
        PumpMessages();

        // Either the command's own response or RESP_STARTUP completes the wait, whichever arrives
        // first.
        const CommandResult result = Exchange(channel, { restart.ordinal, {}, {} },
            { restart.firstResponse, RESP_STARTUP }, kWaitRestart);
        // A gateway that restarts starts with a receive list this driver did not send.
        if (result.tried)
            ForgetGatewayReceiveList(record);
        int status = result.status;
        if (result.answered && result.status == N2KERR_NONE) {
            PumpedSleep(kRestartSettleMs);
            // The flush after the settling time decides the final status: if it fails, the restart
            // is reported as failed and the record's pending bits and mode stay as they were.
            status = pelorin::mapVendorStatus(m_link->flush(handle));
            if (status == N2KERR_NONE) {
                record.pendingBits = 0;
                if (restart.clearsMode)
                    record.setMode(GW_MODE_NORMAL);
            }
        } else if (!result.answered && !result.refused && restart.timeoutTrace) {
            platform::debugOutput(restart.timeoutTrace);
        }

        // What the gateway receives keeps coming whatever the restart gave.
        if (wasOnBus && (status != N2KERR_NONE || n2kBusOn(handle, nullptr) != N2KERR_NONE))
            ResumeReceiving(channel);
        if (restart.exitTrace)
            platform::debugOutput(restart.exitTrace);
        return status;
    } catch (...) {
        platform::debugOutput(restart.exceptionTrace);
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

int Cn2kPelorin::ReinitializeGW(int handle)
{
    return RestartGW(handle, false);
}

int Cn2kPelorin::RebootGW(int handle)
{
    return RestartGW(handle, true);
}

// Writes the new rates, reads them back, restarts the gateway, and reopens the port when the
// serial baud changed. Each step runs only if the one before it that yields a status succeeded;
// the result of reading back is not checked.
int Cn2kPelorin::SetGWBaud(int handle, int canBitRate, int serialBaud)
{
    try {
        const int channel = ChannelOfHandle(handle);
        if (channel < 0)
            return N2KERR_INVALID_HANDLE;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        const int canIndex = pelorin::canBitRateIndex(canBitRate);
        const int serialIndex = pelorin::serialBaudIndex(serialBaud);
        // Must be saved before ReadBauds, which overwrites the record's serial baud with what the
        // gateway reports.
        const int oldSerialBaud = record.serialBaud;

        const bool wasOnBus = record.flags & pelorin::kChannelOnBus;
        int offStatus = N2KERR_NONE;
        if (wasOnBus)
            offStatus = n2kBusOff(handle, nullptr);

        int status = SetBaudIndices(channel, canIndex, serialIndex).status;
        if (status == N2KERR_NONE) {
            ReadBauds(channel);
            status = ReinitializeGW(handle);
            if (status == N2KERR_NONE && record.serialBaud != oldSerialBaud) {
                // The caller goes on using its handle, so a reopened channel that comes back under
                // another handle is reported as an error.
                const int reopened = n2kOpenChannel(channel, record.serialBaud, nullptr);
                if (reopened < 0)
                    status = reopened;
                else if (reopened != handle)
                    status = N2KERR_INVALID_HANDLE;
            }
        }

        // The bus is restored only if this method took the channel off it successfully. A failure
        // here is returned only when everything before it succeeded, so the first error is the one
        // the caller sees.
        if (wasOnBus && offStatus == N2KERR_NONE) {
            const int onStatus = n2kBusOn(handle, nullptr);
            if (onStatus != N2KERR_NONE) {
                ResumeReceiving(channel);
                platform::debugOutput("Cn2kPelorin::SetGWBaud: GateError\n");
                if (status == N2KERR_NONE)
                    status = onStatus;
            }
        }
        return status;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::SetGWBaud\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// Sets both option bytes to the same value, and sends nothing when they already hold it. With flag
// true and stored bytes 1 and 0, the second one differs, so 1 and 1 are sent. If the options
// cannot be read, nothing is changed.
int Cn2kPelorin::SetGWOptionFlag(int handle, bool flag)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    const CommandResult options = ReadOptions(channel);
    if (options.status != N2KERR_NONE)
        return options.status;
    const int wanted = flag ? 1 : 0;
    if (options.response.get<std::uint8_t>(kOptionsFirstOffset) == wanted
        && options.response.get<std::uint8_t>(kOptionsSecondOffset) == wanted)
        return N2KERR_NONE;
    return SetOptions(channel, wanted, wanted).status;
}
