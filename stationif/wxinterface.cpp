/*
 * Builds up and tears down the object that stands between the program and the two station
 * libraries. Init creates the helpers, each library with its log switch and command binding, then
 * clears the tables and starts the threads last. Clean undoes this in the opposite sense:
 * libraries are silenced first, then the threads end, then bindings and objects are freed. The
 * rest stores what the program says about itself, empties the shared tables and swaps the
 * non-owning pointers through which other methods reach the libraries. Init leaves no bus
 * selected, so one has to be chosen afterwards.
 */
#include "stationif/wxinterface.h"

#include "station0183/wxstationdata.h"
#include "station2000/n2kwxstationdata.h"
#include "stationif/briselcommands.h"
#include "stationif/stationcommands0183.h"
#include "stationif/stationlogswitch.h"
#include "stationif/wxifcallbackserver.h"
#include "stationif/wxifutility.h"
#include "stationif/wxregistry.h"

#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/thread.h"

#include "stationif/guarded_p.h"

#include <algorithm>
#include <cstring>

using stationif_detail::guarded;

namespace {

// At most 259 characters of a text, as the fixed fields the program reads them from.
constexpr size_t MaxTextLength = 259;

// Reads no further than 259 characters, so a longer or unterminated text is cut rather than
// overrun: 300 characters give the first 259. Null gives an empty string.
std::string boundedText(const char *text)
{
    return text ? std::string(text, strnlen(text, MaxTextLength)) : std::string();
}

// What the program tells other NMEA 2000 nodes about itself.
constexpr uint16_t ProductDatabaseVersion = 1200;
constexpr uint16_t ProductCode = 100;
constexpr const char *ProductModelId = "TOLVEK Nimbrel";
constexpr const char *ProductModelVersion = "xx-xxxx-xx-x";
constexpr uint8_t ProductCertificationLevel = 1;

constexpr const char *Unable0183 = "UNABLE TO INITIALIZE TOLVEK NIMBREL NMEA 0183 INTERFACE";
constexpr const char *Unable2000 = "UNABLE TO INITIALIZE TOLVEK NIMBREL NMEA 2000 INTERFACE";

} // namespace

CWxInterface::CWxInterface()
{
    for (size_t i = 1; i < m_events.size(); ++i)
        m_events[i] = std::make_unique<platform::Event>(false, false);
    m_notifyThread = std::make_unique<platform::Thread>();
    m_storeThread = std::make_unique<platform::Thread>();
    m_highLowThread = std::make_unique<platform::Thread>();
    // Lets another thread leave a sensor request to the window thread; wParam carries the sensor's
    // table index.
    m_windowTarget = std::make_unique<platform::MessageTarget>(
        [this](uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
            if (message == LateSensorMessage)
                requestLateSensorInfo(int(wParam));
            return 0;
        });
    // The role addresses have no initialiser that marks them empty; this call gives them
    // NO_ADDRESS before any handler can compare a sender with them.
    clearTables();
    clearSensorInfo();
}

// m_cleaned starts false, so Clean also runs for an object that was never initialised and has to
// cope with null members. The two stops after it matter when Clean was skipped or threw part-way:
// a thread may still be running then, or have been started on its own since.
CWxInterface::~CWxInterface()
{
    platform::debugOutput("Destructing CWxInterface\n");
    m_commBus = WxBusNone;
    if (!m_cleaned)
        Clean();
    StopDataStoreThreads();
    StopNotifyThread();
    platform::debugOutput("CWxInterface::~CWxInterface: Done\n");
}

// Returns false only when something threw or the registry step failed; a library that cannot
// initialise still gives true. A library object kept from an earlier Init is not initialised
// again, so a new window, directory or connection reaches it only after Clean.
bool CWxInterface::Init(void *window, const char *startDirectory, WxIFCallbacks *callbacks,
    int connection, bool noThreads, bool dataStore, const char *productKeyName)
{
    return guarded("CWxInterface::Init", false, [&] {
        // Before the new callbacks go in: the notify thread checks the life after reading them.
        ++m_notifyLife;
        SetCallbackServer(callbacks);
        if (!m_utility)
            m_utility = std::make_unique<CWxIFUtility>();
        if (!InitRegistry(productKeyName ? productKeyName : ""))
            return false;
        // A null window keeps the one given earlier.
        if (window)
            m_window = window;
        setStartDirectory(boundedText(startDirectory));
        // Set before the libraries are created, so that if a later step throws the destructor
        // still runs Clean on what exists.
        m_cleaned = false;

        if (!m_nmea0183) {
            m_nmea0183 = std::make_unique<CWxStationData>();
            m_nmea0183Switch
                = std::make_unique<StationLogSwitchOf<CWxStationData>>(m_nmea0183.get());
            m_nmea0183Ready = InitStationLibrary(WxBus0183, connection, noThreads);
            if (!m_nmea0183Ready)
                platform::debugOutputF("CWxInterface::Init: %s\n", Unable0183);
        }
        if (!m_nmea2000) {
            m_nmea2000 = std::make_unique<Cn2kWxStationData>();
            m_nmea2000Switch
                = std::make_unique<StationLogSwitchOf<Cn2kWxStationData>>(m_nmea2000.get());
            m_nmea2000Ready = InitStationLibrary(WxBus2000, connection, noThreads);
            if (!m_nmea2000Ready)
                platform::debugOutputF("CWxInterface::Init: %s\n", Unable2000);
        }
        // Done on each Init, because Clean unbinds. On a first Init the command bindings appear
        // only after the libraries' own Init, so a handler reporting before that finds none.
        BindStationLogging(m_nmea0183Switch.get(), m_nmea2000Switch.get());
        if (!m_station0183Binding)
            m_station0183Binding
                = std::make_unique<StationCommands0183Of<CWxStationData>>(m_nmea0183.get());
        if (!m_station2000Binding)
            m_station2000Binding = std::make_unique<BriselCommands>(m_nmea2000.get());
        BindStationCommands(m_station0183Binding.get(), m_station2000Binding.get());

        // A repeated Init drops the bus selection too, even though the libraries are kept.
        m_commBus = WxBusNone;
        clearTables();
        if (!noThreads)
            StartNotifyThread();
        if (dataStore && !noThreads)
            StartDataStoreThreads();
        return true;
    });
}

// Can be called repeatedly or without Init, since each library is checked for null. The window,
// start directory, own NAME, application texts and log settings survive it.
void CWxInterface::Clean()
{
    guarded("CWxInterface::Clean", [&] {
        platform::debugOutput("CWxInterface::Clean: entered\n");
        m_commBus = WxBusNone;
        // The libraries' handlers use the command bindings and the tables: no report may come
        // in once those go, so both libraries are stopped first.
        if (m_nmea2000)
            m_nmea2000->CleanUp();
        if (m_nmea0183) {
            m_nmea0183->StopWxDataStream();
            m_nmea0183->CleanUp();
        }
        // The threads read the callback holder, the cache and the tables: they end before these go.
        StopDataStoreThreads();
        StopNotifyThread();
        // Bindings and switches hold raw pointers to the libraries. They are detached here, and
        // the command bindings freed, before the libraries go, so no member is left pointing at a
        // freed object.
        BindStationLogging(nullptr, nullptr);
        BindStationCommands(nullptr, nullptr);
        m_station0183Binding.reset();
        m_station2000Binding.reset();
        m_nmea2000.reset();
        m_nmea2000Switch.reset();
        m_nmea2000Ready = false;
        m_nmea0183.reset();
        m_nmea0183Switch.reset();
        m_nmea0183Ready = false;
        m_callbackServer.reset();
        m_utility.reset();
        m_registry.reset();
        // Reached only if nothing above threw; otherwise the flag stays false and the destructor
        // tries again.
        m_cleaned = true;
        platform::debugOutput("CWxInterface::Clean: exiting\n");
    });
}

bool CWxInterface::InitStationLibrary(int bus, int connection, bool noThreads)
{
    if (bus == WxBus0183 && m_nmea0183)
        return m_nmea0183->Init(m_window, this, m_startDirectory.c_str(), noThreads);
    if (bus == WxBus2000 && m_nmea2000)
        return m_nmea2000->Init(m_window, connection, this, m_startDirectory.c_str(), noThreads);
    return false;
}

// Tells how the library's Init ended, not whether a port or gateway is connected now.
bool CWxInterface::StationInitialized(int bus) const
{
    if (bus == WxBus0183)
        return m_nmea0183 && m_nmea0183Ready;
    if (bus == WxBus2000)
        return m_nmea2000 && m_nmea2000Ready;
    return false;
}

// True even for null, which leaves the callbacks installed before in place.
bool CWxInterface::SetCallbackServer(WxIFCallbacks *callbacks)
{
    if (!m_callbackServer)
        m_callbackServer = std::make_unique<CWxIFCallbackServer>();
    m_callbackServer->SetCallbackServer(callbacks);
    return true;
}

// Call it after Init: without a library the values are only kept, and Init does not pass them on.
// The casts keep the low bits, so address 300 becomes 44 and -1 becomes all ones, the value
// m_ownName starts with.
void CWxInterface::InitAddressInfo(int preferredAddress, int uniqueNumber, int manufacturerCode,
    int deviceInstance, int deviceFunction, int deviceClass, int systemInstance, int industryGroup)
{
    m_ownName.sourceAddress = uint8_t(preferredAddress);
    m_ownName.uniqueNumber = uint32_t(uniqueNumber);
    m_ownName.manufacturerCode = uint16_t(manufacturerCode);
    m_ownName.deviceInstance = uint8_t(deviceInstance);
    m_ownName.deviceFunction = uint8_t(deviceFunction);
    m_ownName.deviceClass = uint8_t(deviceClass);
    m_ownName.systemInstance = uint8_t(systemInstance);
    m_ownName.industryGroup = uint8_t(industryGroup);
    guarded("CWxInterface::InitAddressInfo", [&] {
        if (m_nmea2000)
            m_nmea2000->DefineAddressParams(m_ownName.sourceAddress, m_ownName.uniqueNumber,
                m_ownName.manufacturerCode, m_ownName.deviceInstance, m_ownName.deviceFunction,
                m_ownName.deviceClass, m_ownName.systemInstance, m_ownName.industryGroup);
    });
}

// Needs the library to exist, as InitAddressInfo does. The array order is fixed: 0 software
// version, 1 serial code, 2 to 4 configuration texts. The pointers passed on point into this
// member, and the next call replaces its strings.
void CWxInterface::InitApplicationInfo(const char *softwareVersion, const char *serialCode,
    const char *config1, const char *config2, const char *config3)
{
    m_applicationInfo = { boundedText(softwareVersion), boundedText(serialCode),
        boundedText(config1), boundedText(config2), boundedText(config3) };
    guarded("CWxInterface::InitApplicationInfo", [&] {
        if (!m_nmea2000)
            return;
        m_nmea2000->DefineProductInfo(ProductDatabaseVersion, ProductCode, ProductModelId,
            m_applicationInfo[0].c_str(), ProductModelVersion, m_applicationInfo[1].c_str(),
            ProductCertificationLevel);
        m_nmea2000->DefineConfigInfo(m_applicationInfo[2].c_str(), m_applicationInfo[3].c_str(),
            m_applicationInfo[4].c_str());
    });
}

// Leaves the value cache, the sensor information and the log settings as they are.
void CWxInterface::clearTables()
{
    {
        std::lock_guard lock(m_tableMutex);
        m_deviceCount = 0;
        m_devices.fill(T_IFN2KDEVICE {});
        m_commDevice = T_IFN2KDEVICE {};
        for (auto &role : m_sensorRoles) {
            role = T_IFN2KSENSOR {};
            role.sensor = T_ADDRESSCLAIM_DATA {};
            role.sensor.sourceAddress = NO_ADDRESS;
            role.sensorIndex = -1;
        }
        m_sourceRole = WxRoleNone;
        publishRoleAddresses();
        m_pending = PendingRequest {};
    }
    ClearSensors();
    m_commPort = 0;
    m_commBaud = 0;
    m_commDetect = 0;
    m_ftdiPorts.fill(FtdiPort {});
    m_ftdiPortCount = 0;
    m_pendingGateway = m_pendingConverter = m_pendingCombiner = false;
    m_identifying = false;
    m_addressClaimed = false;
    m_connecting = false;
}

// Copies the roles' addresses into atomics, so handlers can check a sender without taking the
// table lock. Call it after changing an address in m_sensorRoles, or reports are still judged by
// the old node.
void CWxInterface::publishRoleAddresses()
{
    for (size_t i = 0; i < m_roleAddress.size(); ++i)
        m_roleAddress[i].store(m_sensorRoles[i].sensor.sourceAddress);
}

void CWxInterface::SetCommDetect(int mode)
{
    m_commDetect = mode == 1 || mode == 2 ? mode : 0;
}

// An empty name keeps the key name set before. An exception is turned into false here, which makes
// Init stop before it creates any library.
bool CWxInterface::InitRegistry(std::string_view productKeyName)
{
    return guarded("CWxInterface::Init", false, [&] {
        if (!m_registry)
            m_registry = std::make_unique<CWxRegistry>();
        if (!productKeyName.empty())
            m_registry->SetProductKeyName(productKeyName);
        return true;
    });
}

// Takes no ownership: the switches must outlive the binding, and null detaches them.
void CWxInterface::BindStationLogging(StationLogSwitch *nmea0183, StationLogSwitch *nmea2000)
{
    m_nmea0183Logging = nmea0183;
    m_nmea2000Logging = nmea2000;
}

void CWxInterface::BindStationCommands(StationCommands0183 *nmea0183, StationCommands2000 *nmea2000)
{
    m_station0183 = nmea0183;
    m_station2000 = nmea2000;
}
