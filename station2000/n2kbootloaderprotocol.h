#pragma once

// The frames a firmware job sends to a sensor's boot loader and the decoders of the sensor's
// answers. Pure functions over bytes: no gateway, no clock.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class Cn2kBootLoaderProtocol
{
public:
    using Frame = std::vector<uint8_t>;

    static constexpr uint32_t PgnIsoAcknowledgement = 59392;
    static constexpr uint32_t PgnAddressClaim = 60928;
    static constexpr uint32_t PgnBootState = 65285;
    static constexpr uint32_t PgnBootStateQuery = 65286;
    static constexpr uint32_t PgnAccessLevel = 65287;
    static constexpr uint32_t PgnGroupFunction = 126208;
    static constexpr uint32_t PgnProprietary = 126720;
    static constexpr uint32_t PgnDebugText = 130945;

    static constexpr uint16_t ManufacturerCode = 1211;
    static constexpr uint8_t IndustryGroup = 4;
    // Manufacturer code in bits 0-10, reserved bits 11-12 set, industry group in bits 13-15.
    static constexpr uint16_t HeaderWord = ManufacturerCode | 0x1800 | (IndustryGroup << 13);

    // Byte 2 of the maker's 126720 frames.
    enum Function : uint8_t {
        FnMasterReset = 1,
        FnLaunchBootLoader = 2,
        FnLaunchApplication = 3,
        FnVersion = 5,
        FnStatus = 6,
        FnCommand = 10,
        FnData = 11,
    };
    // Byte 4 of a boot-loader command.
    enum Command : uint8_t {
        CmdUnlock = 1,
        CmdErase = 2,
        CmdProgramMode = 3,
        CmdVerifyMode = 4,
        CmdCancel = 5,
        CmdSetRegion = 6,
    };
    enum BootState : int {
        StateStartupMonitor = 0,
        StateBootLoader = 1,
        StateApplication = 2,
        StateBootLoaderLoader = 7,
    };
    enum Mode : int { ModeIdle = 0, ModeProgram = 2, ModeVerify = 3 };
    // The group-function field 4 values that select what a request of 126720 asks for.
    static constexpr uint8_t QueryVersion = 5;
    static constexpr uint8_t QueryStatus = 6;
    static constexpr uint8_t Function4 = 4;
    // The sequence a status reply to a request (not to a command) carries.
    static constexpr uint8_t RequestSequence = 255;
    static constexpr uint8_t NoParameter = 0xFF;
    // A data frame carries one firmware-file line of at most this many characters.
    static constexpr int MaxRecordLength = 250;
    static constexpr int SequenceModulus = 253;

    // 252 and above (no address, or the null and global addresses) become the global address.
    static uint8_t Destination(uint32_t address);
    // The next value of a command or data sequence: 1, 2, ... 252, 0, 1, ...
    static uint8_t NextSequence(uint8_t previous);

    static Frame BootStateQuery();
    static Frame MasterReset() { return ShortFunction(FnMasterReset); }
    static Frame LaunchBootLoader() { return ShortFunction(FnLaunchBootLoader); }
    static Frame LaunchApplication() { return ShortFunction(FnLaunchApplication); }
    static Frame BootLoaderCommand(uint8_t sequence, uint8_t command, uint8_t parameter);
    // Empty when the line is longer than MaxRecordLength.
    static Frame DataRecord(uint8_t sequence, std::string_view line);
    static Frame StatusRequest() { return Request126720(QueryStatus); }
    static Frame VersionRequest() { return Request126720(QueryVersion); }
    static Frame Function4Command(uint16_t value);

    struct StatusReply
    {
        uint8_t sequence = 0;
        uint8_t region = 0;
        uint8_t mode = 0;
        uint8_t status = 0;
    };
    struct VersionReply
    {
        uint16_t identifier = 0;
        uint8_t region = 0;
        uint16_t secondVersion = 0;
        uint16_t firstVersion = 0;
    };
    struct Acknowledgement
    {
        uint32_t pgn = 0;
        int pgnError = 254; // 254: the message ended before the field
        bool parameterError = false;
        bool clean() const { return pgnError == 0 && !parameterError; }
    };

    // Whether bytes 0-1 carry the maker's manufacturer code (and, when asked, its industry group).
    static bool IsMakersHeader(const uint8_t *data, int length, bool checkIndustry);
    // 65285: the boot state, bits 0-2 of byte 2.
    static std::optional<int> DecodeBootState(const uint8_t *data, int length);
    // 126720 function 6.
    static std::optional<StatusReply> DecodeStatus(const uint8_t *data, int length);
    // 126720 function 5.
    static std::optional<VersionReply> DecodeVersion(const uint8_t *data, int length);
    // 126208 function 2 (acknowledge); parameter codes as far as the message carries them.
    static std::optional<Acknowledgement> DecodeAcknowledgement(const uint8_t *data, int length);

private:
    static Frame ShortFunction(uint8_t function);
    static Frame Request126720(uint8_t what);
    static void PutHeader(Frame &frame);
    static void PutProprietaryPairs(Frame &frame);
};
