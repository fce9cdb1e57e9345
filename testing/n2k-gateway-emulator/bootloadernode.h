#pragma once

#include "busnode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace n2kemu {

// One of the maker's sensors with its boot loader: it answers the boot-state query, raises its
// access level for a host that answers its seed with the right key, moves between its application,
// its startup monitor and its boot loader, and programs or verifies its flash regions from
// S-record text, record by record. Tests read back the image and the traffic it saw.
class BootLoaderNode : public BusNode
{
public:
    // Loader: the loader that replaces the boot loader itself, waiting for the host.
    enum BootState : int { StartupMonitor = 0, BootLoader = 1, Application = 2, Loader = 7 };
    enum Mode : int { Idle = 0, Unlocked = 1, Program = 2, Verify = 3 };
    // Reply statuses (bits 3-7 of the status byte).
    enum Status : uint8_t {
        Ok = 0,
        LastRecordOk = 1,
        Refused = 2, // not allowed in this state, or a verify mismatch
        NotErased = 3,
        NoSuchRegion = 4,
        BadRecord = 5, // checksum or syntax: the host may send it again
        WrongImage = 8,
    };

    struct Region
    {
        uint16_t imageId = 0;
        uint16_t firstVersion = 0;
        uint16_t secondVersion = 0;
    };

    struct Config
    {
        uint8_t address = 40;
        gatewaylink::N2kName name;
        int bootState = Application;
        int mode = Idle; // a program or verify mode left open by an earlier host
        // The key the node expects for a seed; without one it accepts none.
        std::function<uint32_t(uint32_t)> makeKey;
        // After a reset the startup monitor starts the application unless the host holds it
        // within this time.
        int monitorHoldMs = 900;
        std::array<Region, 4> regions {};
        uint32_t firstSeed = 0x5EED0001;
        // A faulty sensor: its version answers name the next region instead of its own.
        bool versionNamesOtherRegion = false;
        // Regions 1 to this one exist; setting a higher one is refused.
        int regionCount = 4;
    };

    BootLoaderNode();
    explicit BootLoaderNode(Config config);

    uint8_t address() const override;
    gatewaylink::N2kMessage addressClaim() const override;
    void onMessage(const gatewaylink::N2kMessage &message, int64_t nowMs,
        std::vector<gatewaylink::N2kMessage> &out) override;
    int64_t tick(int64_t nowMs, std::vector<gatewaylink::N2kMessage> &out) override;

    // What the node holds and saw.
    int bootState() const;
    int region() const;
    int mode() const;
    int accessLevel() const;
    // A level granted elsewhere: the application of the same sensor, which owns the handshake
    // while it runs.
    void setAccessLevel(int level);
    // The bytes programmed into a region (1-4), by address.
    std::map<uint32_t, uint8_t> flash(int region) const;
    void setFlash(int region, std::map<uint32_t, uint8_t> bytes);
    int resets() const;
    int dataRecords() const; // data frames received
    int erases() const;
    // The next n data frames are answered with this status instead of being processed.
    void failDataRecords(int count, uint8_t status = BadRecord);

private:
    gatewaylink::N2kMessage reply(uint32_t pgn, std::vector<uint8_t> data) const;
    gatewaylink::N2kMessage statusReply(uint8_t sequence, uint8_t status) const;
    gatewaylink::N2kMessage acknowledgement(
        uint32_t pgn, int parameters, int failedParameter) const;
    void groupFunction(const gatewaylink::N2kMessage &m, std::vector<gatewaylink::N2kMessage> &out);
    void proprietary(
        const gatewaylink::N2kMessage &m, int64_t nowMs, std::vector<gatewaylink::N2kMessage> &out);
    uint8_t command(uint8_t command, uint8_t parameter);
    uint8_t dataRecord(const std::string &text);

    mutable std::mutex m_mutex;
    Config m_config;
    int m_state = Application;
    int m_level = 0;
    uint32_t m_seed = 0;
    uint32_t m_nextSeed = 0;
    int m_region = 1;
    int m_mode = Idle;
    bool m_erased = false;
    bool m_held = false;
    int64_t m_monitorEndsMs = -1;
    std::array<std::map<uint32_t, uint8_t>, 4> m_flash {};
    int m_resets = 0;
    int m_dataRecords = 0;
    int m_erases = 0;
    int m_failData = 0;
    uint8_t m_failStatus = BadRecord;
};

} // namespace n2kemu
