#pragma once

// The seam between the driver and the gateway vendor's library: the calls the driver makes and
// the callbacks it registers. The plug-in binds it to gatewaylink/; tests put a fake behind it.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// Called on the vendor's own thread when received messages wait.
using VendorReceiveCallback = void (*)(void *user);
// Called on the vendor's own thread when the gateway answers a command.
using VendorResponseCallback = void (*)(void *user, int responseId, int error);

// A record read from or handed to the vendor library, read and written at fixed byte offsets
// (little-endian).
template <std::size_t Size> struct VendorRecord
{
    std::array<std::uint8_t, Size> bytes {};

    template <typename T> T get(std::size_t offset) const
    {
        T value {};
        if (offset + sizeof(T) <= Size)
            std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    template <typename T> void set(std::size_t offset, T value)
    {
        if (offset + sizeof(T) <= Size)
            std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }
    // A NUL-terminated text of at most maxLength characters at offset.
    std::string text(std::size_t offset, std::size_t maxLength) const
    {
        std::string out;
        for (std::size_t i = 0; i < maxLength && offset + i < Size && bytes[offset + i]; ++i)
            out.push_back(char(bytes[offset + i]));
        return out;
    }
};

// The latest decoded response of one response id; the gateway's status is the int at 8.
struct VendorResponse : VendorRecord<2048>
{
    static constexpr std::size_t kStatusOffset = 8;
    int status() const { return get<std::int32_t>(kStatusOffset); }
};

// A received message: u32 PGN at 4, u8 priority at 8, u8 source at 9, u32 length at 12, data
// from 16.
struct VendorRxMessage : VendorRecord<1804>
{
};

// A message to send: u32 PGN at 0, u8 priority at 4, u8 0 at 5, u8 destination at 6, u32 length
// at 8, data from 12.
struct VendorTxMessage : VendorRecord<1804>
{
};

// One gateway command: its ordinal and the values that follow the handle (a text for the
// configuration texts).
struct VendorCommand
{
    int ordinal = 0;
    std::vector<std::int64_t> values;
    std::string text;
};

// What the vendor library has counted on one handle's port.
struct VendorLinkCounts
{
    std::uint64_t messages = 0;
    std::uint64_t queueDropped = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t malformed = 0;
    std::uint64_t discardedBytes = 0;
};

class VendorLink
{
public:
    virtual ~VendorLink() = default;

    virtual int newHandle(int *handle) = 0;
    virtual int openPort(int handle, int comNumber, int baud) = 0;
    virtual int closePort(int handle) = 0;
    virtual int cleanUp() = 0;
    virtual int flush(int handle) = 0;
    // A null callback removes the registration.
    virtual int setReceiveCallback(int handle, VendorReceiveCallback callback, void *user) = 0;
    virtual int messageCount(int handle, int *count) = 0;
    virtual int readMessage(int handle, VendorRxMessage *message) = 0;
    virtual int sendMessage(int handle, const VendorTxMessage &message) = 0;
    // A null callback removes the registration of that response id.
    virtual int setResponseCallback(
        int handle, int responseId, VendorResponseCallback callback, void *user)
        = 0;
    virtual int command(int handle, const VendorCommand &command) = 0;
    // Fills the record with the latest response of the id through the given decoder.
    virtual int decodeResponse(int handle, int decoder, int responseId, VendorResponse *record) = 0;
    // What the library has counted on the handle's port; nothing when it counts nothing.
    virtual std::optional<VendorLinkCounts> linkCounts(int handle) const
    {
        (void)handle;
        return std::nullopt;
    }
    // The vendor library's product version; nothing when it has none.
    virtual std::optional<std::string> libraryVersion() const { return std::nullopt; }
};

} // namespace pelorin
