/*
 * Keeps a table of numbered handles, each standing for one shared port object, and turns every
 * public call into a lookup followed by a call on that port. Command functions check and pack
 * their arguments into a payload and send it under a command id. The decoders later read the
 * latest response the port holds for the matching response id, so a read command has to be
 * answered before its decoder finds anything new. The table's mutex covers only the table itself,
 * not the work done on a port.
 */
#include "gatewaylink/gatewaylink.h"

#include "gatewaylink/gatewayport.h"
#include "gatewaylink/responsedecoders.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace gatewaylink {

namespace {

// Limits the handles in the table, open or not; only cleanUp takes them out again.
constexpr int kMaxHandles = 64;

// The mutex guards both the map and the counter.
struct HandleTable
{
    std::mutex mutex;
    std::map<int, std::shared_ptr<GatewayPort>> ports;
    // Numbering starts at 1, so 0 and negative numbers are not handed out as handles.
    int next = 1;
};

// The table is built on first use, which the language makes safe against several threads arriving
// at once.
HandleTable &table()
{
    static HandleTable t;
    return t;
}

// Returns a shared pointer copied under the lock, so the port object outlives the call that uses
// it even if cleanUp empties the table meanwhile. An unknown handle gives null.
std::shared_ptr<GatewayPort> portOf(int handle)
{
    auto &t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.ports.find(handle);
    return it == t.ports.end() ? nullptr : it->second;
}

using Restart = GatewayPort::Restart;

// Common path of all commands. An empty payload is how the read functions ask for a value; the
// restart argument matters only to reinitialise and reboot, which send the same command id.
int sendCommand(
    int handle, uint8_t id, std::span<const uint8_t> data = {}, Restart restart = Restart::None)
{
    auto port = portOf(handle);
    if (!port)
        return StatusInvalidHandle;
    return port->sendCommand(id, data, restart);
}

// Common path of the decoders with a fixed response id; the record's type selects the decodeInto
// overload. On any status but StatusOk the record is left untouched.
template <typename Record> int decodeLatest(int handle, int responseId, Record *record)
{
    if (!record)
        return StatusParameter;
    auto port = portOf(handle);
    if (!port)
        return StatusInvalidHandle;
    auto response = port->latestResponse(responseId);
    if (!response)
        return StatusNoResponse;
    decodeInto(*response, *record);
    return StatusOk;
}

// Command 0x10, for instance, is answered under 0xA010.
constexpr int responseId(uint8_t commandId)
{
    return (kIdResponse << 8) | commandId;
}

} // namespace

int newHandle(int *handle)
{
    if (!handle)
        return StatusParameter;
    auto &t = table();
    std::lock_guard lock(t.mutex);
    // This check also guarantees that the search below finds a free number.
    if (t.ports.size() >= size_t(kMaxHandles))
        return StatusNoHandles;
    // Passes over numbers still in the table. cleanUp does not reset the counter, so handles made
    // after it carry on with new numbers.
    while (t.ports.count(t.next) || t.next <= 0)
        t.next = t.next <= 0 ? 1 : t.next + 1;
    *handle = t.next++;
    t.ports[*handle] = std::make_shared<GatewayPort>();
    return StatusOk;
}

int openPort(int handle, int comPort, int baud)
{
    auto port = portOf(handle);
    return port ? port->open(comPort, baud) : StatusInvalidHandle;
}

// The handle stays in the table after closing and still counts towards kMaxHandles.
int closePort(int handle)
{
    auto port = portOf(handle);
    return port ? port->close() : StatusInvalidHandle;
}

// The map is swapped out under the lock, which makes every old handle invalid at once. The ports
// are closed after the lock is released, so a callback that calls into the link meanwhile can
// still take the mutex.
int cleanUp()
{
    std::map<int, std::shared_ptr<GatewayPort>> ports;
    {
        auto &t = table();
        std::lock_guard lock(t.mutex);
        ports.swap(t.ports);
    }
    for (auto &[handle, port] : ports)
        port->close();
    return StatusOk;
}

int flush(int handle)
{
    auto port = portOf(handle);
    return port ? port->flush() : StatusInvalidHandle;
}

int setReceiveCallback(int handle, ReceiveCallback callback, void *user)
{
    auto port = portOf(handle);
    return port ? port->setReceiveCallback(callback, user) : StatusInvalidHandle;
}

int messageCount(int handle, int *count)
{
    auto port = portOf(handle);
    return port ? port->messageCount(count) : StatusInvalidHandle;
}

int readMessage(int handle, ReceivedMessageRecord *record)
{
    auto port = portOf(handle);
    return port ? port->readMessage(record) : StatusInvalidHandle;
}

int sendMessage(int handle, const SendMessageRecord *record)
{
    auto port = portOf(handle);
    return port ? port->sendMessage(record) : StatusInvalidHandle;
}

int setResponseCallback(int handle, int id, ResponseCallback callback, void *user)
{
    auto port = portOf(handle);
    return port ? port->setResponseCallback(id, callback, user) : StatusInvalidHandle;
}

int linkStats(int handle, LinkStats *stats)
{
    // The pointer is written through here, not handed on to the port as in messageCount, so null
    // has to be refused first.
    if (!stats)
        return StatusParameter;
    auto port = portOf(handle);
    if (!port)
        return StatusInvalidHandle;
    *stats = port->stats();
    return StatusOk;
}

// Commands.

int usePgnSettings(int handle)
{
    return sendCommand(handle, command::kActivateLists);
}

// Both clear functions send the same command; the single payload byte picks the list, 0 for
// receive and 1 for transmit.
int clearReceiveList(int handle)
{
    const uint8_t list = 0;
    return sendCommand(handle, command::kDeleteLists, { &list, 1 });
}

int clearTransmitList(int handle)
{
    const uint8_t list = 1;
    return sendCommand(handle, command::kDeleteLists, { &list, 1 });
}

int saveSettings(int handle)
{
    return sendCommand(handle, command::kCommitToEeprom);
}

// Shares its command id with defineGatewayAddress: no payload asks for the values, three bytes set
// them.
int readAddressClaim(int handle)
{
    return sendCommand(handle, command::kCanConfig);
}

int readConfigText(int handle, int kind)
{
    if (kind < 1 || kind > 3)
        return StatusParameter;
    // The three texts have consecutive command ids, so kind 3 becomes kConfigText1 + 2.
    return sendCommand(handle, uint8_t(command::kConfigText1 + kind - 1));
}

int readHardwareInfo(int handle)
{
    return sendCommand(handle, command::kHardwareInfo);
}

int readBauds(int handle)
{
    return sendCommand(handle, command::kBauds);
}

int readOptions(int handle)
{
    return sendCommand(handle, command::kPortOptions);
}

int readProductInfo(int handle)
{
    return sendCommand(handle, command::kProductInfo);
}

int readReceiveList(int handle)
{
    return sendCommand(handle, command::kReceiveList);
}

int readTransmitList(int handle)
{
    return sendCommand(handle, command::kTransmitList);
}

// The restart argument tells the port which of the two restarts was asked for, since the command
// bytes are the same as for reboot.
int reinitialise(int handle)
{
    return sendCommand(handle, command::kReinitialise, {}, Restart::Reinitialise);
}

// The public protocol knows one restart command; a reboot is that command, told apart by the id
// its acknowledgement is delivered under.
int reboot(int handle)
{
    return sendCommand(handle, command::kReinitialise, {}, Restart::Reboot);
}

int defineGatewayAddress(int handle, int address, int systemInstance, int deviceInstance)
{
    // Each value is cut to its low byte without a range check, so callers must pass 0 to 255.
    const uint8_t data[] = { uint8_t(address), uint8_t(systemInstance), uint8_t(deviceInstance) };
    return sendCommand(handle, command::kCanConfig, data);
}

int defineConfigText(int handle, int kind, const char *text)
{
    // Kind 3 can be read but not defined.
    if ((kind != 1 && kind != 2) || !text)
        return StatusParameter;
    // Longer texts are cut at 70 characters, and no byte beyond the 70th is read.
    const size_t length = strnlen(text, 70);
    // The length byte counts itself and the 1 after it: "BOAT" is sent as 6, 1 and the four
    // characters, an empty text as 2, 1.
    std::vector<uint8_t> data { uint8_t(length + 2), 1 };
    data.insert(data.end(), text, text + length);
    return sendCommand(handle, uint8_t(command::kConfigText1 + kind - 1), data);
}

int restoreDefaultLists(int handle, int which)
{
    if (which < 0 || which > 2)
        return StatusParameter;
    const uint8_t list = uint8_t(which);
    return sendCommand(handle, command::kRestoreDefaultLists, { &list, 1 });
}

int setOperatingMode(int handle, int mode)
{
    // Values that don't fit 16 bits are refused, not cut.
    if (mode < 0 || mode > 0xFFFF)
        return StatusParameter;
    std::vector<uint8_t> data;
    putU16(data, uint16_t(mode));
    return sendCommand(handle, command::kOperatingMode, data);
}

int setBauds(int handle, int count, const uint8_t *indices)
{
    // Null indices are allowed only with count 0.
    if (count < 0 || count > 8 || (count > 0 && !indices))
        return StatusParameter;
    // The count leads the payload, so indices 1 and 4 go out as 2, 1, 4. Count 0 still sends one
    // byte, which keeps it distinct from the empty request of readBauds.
    std::vector<uint8_t> data { uint8_t(count) };
    data.insert(data.end(), indices, indices + count);
    return sendCommand(handle, command::kBauds, data);
}

int setOptions(int handle, int count, const uint8_t *options)
{
    // At least one option is required, because an empty payload under this id is what readOptions
    // sends. Unlike setBauds, no count byte is sent; the payload length tells the count.
    if (count < 1 || count > 8 || !options)
        return StatusParameter;
    return sendCommand(handle, command::kPortOptions, { options, size_t(count) });
}

// The payload order is PGN, enable, mask. Only the low byte of enable is sent.
int addReceivePgn(int handle, uint32_t pgn, int enable, uint32_t mask)
{
    std::vector<uint8_t> data;
    putU32(data, pgn);
    data.push_back(uint8_t(enable));
    putU32(data, mask);
    return sendCommand(handle, command::kAddReceivePgn, data);
}

// The answer comes under the id that decodeGatewaySetting reads.
int gatewaySetting(int handle, uint32_t value, uint32_t passkey)
{
    std::vector<uint8_t> data;
    putU32(data, value);
    putU32(data, passkey);
    return sendCommand(handle, command::kTotalTime, data);
}

int addTransmitPgn(int handle, uint32_t pgn, int enable, uint32_t rate, uint32_t timeout)
{
    std::vector<uint8_t> data;
    putU32(data, pgn);
    data.push_back(uint8_t(enable));
    putU32(data, rate);
    putU32(data, timeout);
    return sendCommand(handle, command::kAddTransmitPgn, data);
}

// Leaves rate and timeout out of the payload instead of sending zeros. The command id is the same
// as in the longer form, so decodeAddTransmitPgn serves both.
int addTransmitPgn(int handle, uint32_t pgn, int enable)
{
    std::vector<uint8_t> data;
    putU32(data, pgn);
    data.push_back(uint8_t(enable));
    return sendCommand(handle, command::kAddTransmitPgn, data);
}

// Decoders.

int decodeResponse(int handle, int id, GenericResponseRecord *record)
{
    if (!record)
        return StatusParameter;
    auto port = portOf(handle);
    if (!port)
        return StatusInvalidHandle;
    auto response = port->latestResponse(id);
    if (!response)
        return StatusNoResponse;
    // The generic record fits any response, so the id is passed along here; that is why
    // decodeLatest is not used.
    decodeInto(*response, id, *record);
    return StatusOk;
}

int decodeHardwareInfo(int handle, HardwareInfoRecord *record)
{
    return decodeLatest(handle, responseId(command::kHardwareInfo), record);
}

int decodeOperatingMode(int handle, OperatingModeRecord *record)
{
    return decodeLatest(handle, responseId(command::kOperatingMode), record);
}

int decodeBauds(int handle, BaudsRecord *record)
{
    return decodeLatest(handle, responseId(command::kBauds), record);
}

int decodeOptions(int handle, OptionsRecord *record)
{
    return decodeLatest(handle, responseId(command::kPortOptions), record);
}

int decodeGatewaySetting(int handle, GatewaySettingRecord *record)
{
    return decodeLatest(handle, responseId(command::kTotalTime), record);
}

int decodeProductInfo(int handle, ProductInfoRecord *record)
{
    return decodeLatest(handle, responseId(command::kProductInfo), record);
}

// Reads the latest answer to either readAddressClaim or defineGatewayAddress, as both come under
// one id.
int decodeAddressClaim(int handle, AddressClaimRecord *record)
{
    return decodeLatest(handle, responseId(command::kCanConfig), record);
}

int decodeConfigText(int handle, int kind, ConfigTextRecord *record)
{
    // Checked before the id is computed, since another kind would land on the id of a different
    // command.
    if (kind < 1 || kind > 3)
        return StatusParameter;
    return decodeLatest(handle, responseId(uint8_t(command::kConfigText1 + kind - 1)), record);
}

int decodeAddReceivePgn(int handle, AddReceivePgnRecord *record)
{
    return decodeLatest(handle, responseId(command::kAddReceivePgn), record);
}

int decodeAddTransmitPgn(int handle, AddTransmitPgnRecord *record)
{
    return decodeLatest(handle, responseId(command::kAddTransmitPgn), record);
}

// Works on a whole response only; while the parts of a new list are still arriving, the result is
// the previous list or StatusNoResponse.
int decodeReceiveList(int handle, ReceiveListRecord *record)
{
    return decodeLatest(handle, responseId(command::kReceiveList), record);
}

int decodeTransmitList(int handle, TransmitListRecord *record)
{
    return decodeLatest(handle, responseId(command::kTransmitList), record);
}

} // namespace gatewaylink
