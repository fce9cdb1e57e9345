#pragma once

// The station's side of the gateway drivers: the bound drivers, their channels, the connected
// channel and the gateway thread. Internal to the station library.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gateway/n2kgateway.h"
#include "platform/event.h"
#include "platform/library.h"
#include "platform/thread.h"
#include "station2000/n2krecords.h"

inline constexpr int MaxGatewayChannels = 20;

// The driver kinds in the order they are bound and their channels numbered.
enum GatewayKindId : int { KindPelorin, KindTamsel, KindVirelo, GatewayKindCount };

struct GatewayKindText
{
    const char *fileName;
    const char *notLoaded;
    const char *loaded;
    const char *noEntryPoint;
    const char *initializeName; // the name in exception lines
    const char *cleanName;
};

inline constexpr std::array<GatewayKindText, GatewayKindCount> GatewayKindTexts = { {
    { "Pelorin.dll", "Could not load Tolvek Gateway API\n", "Loaded Tolvek Gateway API\n",
        "Cn2kWxStationData::InitializePelorin: Could not find library entry point\n",
        "InitializePelorin", "CleanPelorin" },
    { "Tamsel.dll", "Could not load KVaser n2kGateway\n", "Loaded KVaser Gateway\n",
        "Cn2kWxStationData::InitializeKVaser: Could not find library entry point\n",
        "InitializeKVaser", "CleanKVaser" },
    { "Virelo.dll", "Could not load GridConnect API\n", "Loaded GridConnect API\n",
        "Cn2kWxStationData::InitializeGrid: Could not find library entry point\n", "InitializeGrid",
        "CleanGrid" },
} };

struct GatewayKind
{
    bool loaded = false;
    platform::Library library;
    Cn2kGateway *gateway = nullptr;
    std::array<T_DEVICE_PROP, MaxGatewayChannels> records {};
    int count = 0;
};

// One entry of the transmit list.
struct TxPgnEntry
{
    uint32_t pgn;
    int rate;
    bool flagA;
    int priority;
    bool flagB;
};

// What the station may send: anything else is refused before it reaches a driver.
inline constexpr TxPgnEntry TxPgns[] = {
    { 59904, -1, false, 6, false },
    { 60928, -1, false, 6, false },
    { 65286, -1, false, 6, false },
    { 126208, -1, false, 6, true },
    { 126720, -1, false, 6, true },
    { 126996, -1, false, 6, true },
    { 126998, -1, false, 6, true },
};

// The connected channel as the gateway thread reads it.
struct GatewayReadView
{
    Cn2kGateway *gateway = nullptr;
    int handle = -1;
    int driverChannel = -1; // the channel's number within its driver
    bool pelorin = false;
};

struct GatewayBinding
{
    // Held by the window thread while it binds, connects, commands, flushes or transmits; a
    // gateway command holds it for as long as the gateway takes to answer.
    std::recursive_mutex mutex;
    // The gateway thread reads through readView instead, under readLock, which it holds around
    // each driver call. The window thread takes readLock only to change the view: to publish a
    // channel, or to withdraw one before it closes it or frees its driver. So a driver is never
    // freed, nor the channel closed, while the gateway thread is inside it, and a slow gateway
    // command never holds up the reading.
    std::mutex readLock;
    GatewayReadView readView; // under readLock

    std::array<GatewayKind, GatewayKindCount> kinds {};
    int totalChannels = 0;

    // The connected channel (guarded by mutex).
    Cn2kGateway *connectedGateway = nullptr;
    int connectedIndex = -1; // record index within its driver
    int connectedHandle = -1;
    int connectedGlobal = -1;
    std::atomic<bool> connected = false;
    std::atomic<bool> monitorMode = false;
    // A set-up of the gateway whose waits the person gave up (guarded by mutex): its commands
    // went out unconfirmed, so whether it restarted, what it receives and sends, whether it is on
    // the bus and in which mode are all unknown; the next mode change sets it up afresh.
    bool setUpGivenUp = false;

    // The traffic log asked for, handed to every channel as it connects (guarded by mutex).
    bool trafficLogOn = false;
    std::string trafficLogFile;
    // The driver refused the log at the last handing (a connect's or the person's own switch).
    bool trafficLogRefused = false;
    // A connect found the log refused that had been written: nobody asked, so nobody was told.
    bool trafficLogRefusalUntold = false;

    // The software node that the gateway announces for the station (guarded by mutex).
    T_ADDRESSCLAIM_DATA softwareClaim;
    T_N2KGATEWAYPRODUCTINFO softwareProduct;
    std::array<std::array<char, 71>, 3> configTexts {};

    // Gateway thread. One auto-reset event per driver kind, given to the drivers; null when they
    // could not be made.
    std::unique_ptr<std::array<platform::Event, GatewayKindCount>> kindEvents;
    platform::Thread thread;
    std::atomic<bool> stop = false;
    std::atomic<bool> reading = false;
    std::atomic<bool> transmitDone = false;
};
