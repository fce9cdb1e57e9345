/*
 * Carries the calls of the VendorLink interface over to the functions of the gatewaylink library.
 * Port, message and callback calls pass straight through, while commands and response decoders are
 * chosen by number in two switches. Records cross the border as raw bytes: the library's typed
 * record is copied into or out of a byte array, with its size checked at compile time. Library
 * statuses are returned unchanged, so turning them into gateway codes is left to the caller.
 */
#include "gateway/gatewaylinkbinding.h"

#include "gatewaylink/gatewaylink.h"
#include "platform/buildversion.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pelorin {
namespace {

using namespace gatewaylink;

// Clears the whole response first, so the bytes behind a shorter record are zero and not left from
// an earlier decode. The record is copied whatever the status says, so a caller has to look at the
// status before using the bytes.
template <typename Record> int decodeInto(int status, const Record &record, VendorResponse *out)
{
    static_assert(sizeof(Record) <= sizeof(out->bytes));
    *out = {};
    std::memcpy(out->bytes.data(), &record, sizeof record);
    return status;
}

// Record is named at the call, since it cannot be deduced, and Decode is deduced from the lambda.
// The lambda receives a pointer to a local record, so the library works on its real type and not
// on the byte array.
template <typename Record, typename Decode> int decodeWith(Decode decode, VendorResponse *out)
{
    Record record;
    const int status = decode(&record);
    return decodeInto(status, record, out);
}

// A command may carry fewer values than its ordinal uses; a missing one reads as 0.
std::uint32_t u32(const VendorCommand &command, std::size_t i)
{
    return i < command.values.size() ? std::uint32_t(command.values[i]) : 0;
}
// Goes through u32, so a missing value is 0 here too, and a value of 0xFFFFFFFF arrives as -1.
int i32(const VendorCommand &command, std::size_t i)
{
    return int(u32(command, i));
}

// Holds no fields; the library tells links apart by the handle passed to each call. Library
// functions that share a name with a method are called with gatewaylink:: in front, because the
// bare name would find the method itself and recurse.
class GatewayLinkBinding final : public VendorLink
{
public:
    int newHandle(int *handle) override { return gatewaylink::newHandle(handle); }
    int openPort(int handle, int comNumber, int baud) override
    {
        return gatewaylink::openPort(handle, comNumber, baud);
    }
    int closePort(int handle) override { return gatewaylink::closePort(handle); }
    int cleanUp() override { return gatewaylink::cleanUp(); }
    int flush(int handle) override { return gatewaylink::flush(handle); }
    int setReceiveCallback(int handle, VendorReceiveCallback callback, void *user) override
    {
        return gatewaylink::setReceiveCallback(handle, callback, user);
    }
    int messageCount(int handle, int *count) override
    {
        return gatewaylink::messageCount(handle, count);
    }
    int readMessage(int handle, VendorRxMessage *message) override
    {
        // The sizes must be equal here, so the copy below overwrites the whole message and no
        // clearing is needed, unlike in decodeInto.
        static_assert(sizeof(ReceivedMessageRecord) == sizeof(message->bytes));
        ReceivedMessageRecord record;
        const int status = gatewaylink::readMessage(handle, &record);
        std::memcpy(message->bytes.data(), &record, sizeof record);
        return status;
    }
    int sendMessage(int handle, const VendorTxMessage &message) override
    {
        // The record may be shorter than the message's byte array; bytes beyond it are not passed
        // on.
        static_assert(sizeof(SendMessageRecord) <= sizeof(message.bytes));
        SendMessageRecord record;
        std::memcpy(&record, message.bytes.data(), sizeof record);
        return gatewaylink::sendMessage(handle, &record);
    }
    int setResponseCallback(
        int handle, int responseId, VendorResponseCallback callback, void *user) override
    {
        return gatewaylink::setResponseCallback(handle, responseId, callback, user);
    }

    // Maps a command ordinal to one library call and takes the arguments from c.values by
    // position. The ordinals are numbers agreed with the caller, so a case must not be renumbered
    // on its own. An ordinal without a case returns StatusParameter and does not reach the
    // library.
    int command(int handle, const VendorCommand &c) override
    {
        switch (c.ordinal) {
        case 300:
            return usePgnSettings(handle);
        case 310:
            return clearReceiveList(handle);
        case 315:
            return clearTransmitList(handle);
        case 320:
            return saveSettings(handle);
        case 330:
            return readAddressClaim(handle);
        // Ordinals 335, 340 and 345 read config texts 1, 2 and 3. The defining commands, 710 and
        // 720, cover texts 1 and 2.
        case 335:
            return readConfigText(handle, 1);
        case 340:
            return readConfigText(handle, 2);
        case 345:
            return readConfigText(handle, 3);
        case 355:
            return readHardwareInfo(handle);
        case 370:
            return readBauds(handle);
        case 380:
            return readOptions(handle);
        case 385:
            return readProductInfo(handle);
        case 395:
            return readReceiveList(handle);
        case 415:
            return readTransmitList(handle);
        case 450:
            return reinitialise(handle);
        case 455:
            return reboot(handle);
        case 700:
            return defineGatewayAddress(handle, i32(c, 0), i32(c, 1), i32(c, 2));
        case 710:
            return defineConfigText(handle, 1, c.text.c_str());
        case 720:
            return defineConfigText(handle, 2, c.text.c_str());
        case 740:
            return restoreDefaultLists(handle, i32(c, 0));
        case 770:
            return setOperatingMode(handle, i32(c, 0));
        case 780:
        case 800: {
            // Both commands carry a count in value 0 and up to two bytes in values 1 and 2, each
            // cut to its low 8 bits.
            const std::array<std::uint8_t, 2> pair { std::uint8_t(u32(c, 1)),
                std::uint8_t(u32(c, 2)) };
            // Capped at the size of the pair, so that the library is not told to read past it: a
            // count of 5 becomes 2.
            const int count = std::min(i32(c, 0), int(pair.size()));
            return c.ordinal == 780 ? setBauds(handle, count, pair.data())
                                    : setOptions(handle, count, pair.data());
        }
        case 820:
            return addReceivePgn(handle, u32(c, 0), i32(c, 1), u32(c, 2));
        case 840:
            return gatewaySetting(handle, u32(c, 0), u32(c, 1));
        case 850:
            return addTransmitPgn(handle, u32(c, 0), i32(c, 1));
        case 860:
            // The same library function as for 850, called with two more values.
            return addTransmitPgn(handle, u32(c, 0), i32(c, 1), u32(c, 2), u32(c, 3));
        default:
            return StatusParameter;
        }
    }

    std::optional<VendorLinkCounts> linkCounts(int handle) const override
    {
        LinkStats stats;
        // On failure there is no result at all, so a caller cannot mistake unfilled counters for
        // real zeros.
        if (linkStats(handle, &stats) != StatusOk)
            return std::nullopt;
        return VendorLinkCounts { stats.messages, stats.queueDropped, stats.framesDropped,
            stats.malformed, stats.discardedBytes };
    }

    // The gateway link is built with the driver and carries its version.
    std::optional<std::string> libraryVersion() const override { return NIMBREL_PRODUCT_VERSION; }

    // The decoder number selects the record type and the library function that fills it.
    // responseId matters just for the default case, where the generic decoder needs it to know
    // which response is meant.
    int decodeResponse(int handle, int decoder, int responseId, VendorResponse *out) override
    {
        switch (decoder) {
        case 1030:
            return decodeWith<AddressClaimRecord>(
                [&](auto *r) { return decodeAddressClaim(handle, r); }, out);
        case 1040:
        case 1050:
        case 1060: {
            // Gives the text number that readConfigText also uses: 1040 becomes 1, 1050 becomes 2
            // and 1060 becomes 3.
            const int kind = (decoder - 1030) / 10;
            return decodeWith<ConfigTextRecord>(
                [&](auto *r) { return decodeConfigText(handle, kind, r); }, out);
        }
        case 1100:
            return decodeWith<HardwareInfoRecord>(
                [&](auto *r) { return decodeHardwareInfo(handle, r); }, out);
        case 1120:
            return decodeWith<OperatingModeRecord>(
                [&](auto *r) { return decodeOperatingMode(handle, r); }, out);
        case 1140:
            return decodeWith<BaudsRecord>([&](auto *r) { return decodeBauds(handle, r); }, out);
        case 1160:
            return decodeWith<OptionsRecord>(
                [&](auto *r) { return decodeOptions(handle, r); }, out);
        case 1170:
            return decodeWith<ProductInfoRecord>(
                [&](auto *r) { return decodeProductInfo(handle, r); }, out);
        case 1180:
            return decodeWith<AddReceivePgnRecord>(
                [&](auto *r) { return decodeAddReceivePgn(handle, r); }, out);
        case 1190:
            return decodeWith<ReceiveListRecord>(
                [&](auto *r) { return decodeReceiveList(handle, r); }, out);
        case 1240:
            return decodeWith<GatewaySettingRecord>(
                [&](auto *r) { return decodeGatewaySetting(handle, r); }, out);
        case 1250:
            return decodeWith<AddTransmitPgnRecord>(
                [&](auto *r) { return decodeAddTransmitPgn(handle, r); }, out);
        case 1260:
            return decodeWith<TransmitListRecord>(
                [&](auto *r) { return decodeTransmitList(handle, r); }, out);
        default:
            // Written with gatewaylink:: because the bare name would find this method, not the
            // library's function.
            return decodeWith<GenericResponseRecord>(
                [&](auto *r) { return gatewaylink::decodeResponse(handle, responseId, r); }, out);
        }
    }
};

} // namespace

// Hands the caller sole ownership through the interface type, so the binding class stays private
// to this file.
std::unique_ptr<VendorLink> makeGatewayLinkBinding()
{
    return std::make_unique<GatewayLinkBinding>();
}

} // namespace pelorin
