#pragma once

// One firmware job for one sensor: brings the sensor from its application into its boot loader,
// programs or verifies a firmware file or reads the versions of its flash regions, and brings it
// back. The step runs on the caller's thread, which keeps its messages flowing in every wait; the
// sensor's answers arrive on the job's own gateway thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "pgntable/pgntable.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "station2000/firmwarefile.h"
#include "station2000/n2kaddressclaim.h"
#include "station2000/n2krecords.h"
#include "station2000/n2kwxbootloaderlink.h"
#include "station2000/n2kwxjobaccess.h"

class Cn2kGateway;
class Cn2kWxAddress;

// The job's result codes, reported with every progress report and with the end of the job.
enum T_ENUM_BOOTLOADERRESULT : int {
    BLRESULT_OK = 0,
    BLRESULT_FILE = -79,
    BLRESULT_IMAGE_MISMATCH = -80,
    BLRESULT_TIMER = -82,
    BLRESULT_START = -83,
    BLRESULT_STOP = -84,
    BLRESULT_RECORD = -85,
    BLRESULT_FIRST_RECORD = -86,
    BLRESULT_LAST_RECORD = -88,
    BLRESULT_SHORT_HEADER = -89,
    BLRESULT_ERASE = -91,
    BLRESULT_UNLOCK = -92,
    BLRESULT_REGION = -93,
    BLRESULT_BUS = -94,
    BLRESULT_VERSION_REGION1 = -97,
    BLRESULT_VERSION_REGION = -98,
    BLRESULT_MODE = -99,
    BLRESULT_STOPPED = -299,
};

// Where a job's reports go: the station stores them and wakes its notify thread.
struct T_BOOTLOADERREPORT
{
    enum Kind { Progress, Info, BusError };
    Kind kind = Progress;
    uint8_t address = 254;
    double progress = 0.0;
    int result = 0;
    T_N2KBOOTINFO info;
    uint32_t busErrorBits = 0;
};
// False when the report could not be signalled.
using BootLoaderReportSink = std::function<bool(const T_BOOTLOADERREPORT &report)>;

// The station's side of a job.
struct T_BOOTLOADERSTATION
{
    std::atomic<bool> *busy = nullptr; // the station's job-busy flag
    BootLoaderReportSink report;
    Cn2kWxAddress *addressTable = nullptr;
    bool loaderAllowed = false;
};

// The connection a job uses.
struct T_BOOTLOADERCONNECTION
{
    Cn2kWxBootLoaderLink::Binding link;
    T_ADDRESSCLAIM_DATA *sensor = nullptr; // the caller's record; its address is the target
};

class Cn2kWxBootLoader
{
public:
    static constexpr int TickMs = 100;
    static constexpr int MaxStatus7Answers = 20;
    static constexpr const char *LogBaseName = "BootLoader_2000";

    // The access level may be given (tests); by default the job makes its own.
    explicit Cn2kWxBootLoader(std::unique_ptr<Cn2kWxJobAccess> access = {});
    virtual ~Cn2kWxBootLoader();
    Cn2kWxBootLoader(const Cn2kWxBootLoader &) = delete;
    Cn2kWxBootLoader &operator=(const Cn2kWxBootLoader &) = delete;

    void Setup(const T_BOOTLOADERSTATION &station, const T_BOOTLOADERCONNECTION &connection);

    // The steps; the outcome is in Result().
    void UpdateFlash(const char *file);
    void VerifyFlash(const char *file);
    void QueryVersion(int regions);

    // Any thread: the step ends at its next check and reports -299.
    void RequestStop() { m_stopRequested = true; }
    // The station is about to close the job's channel or free its driver (on the caller's thread,
    // from a message handled during one of the step's waits): the job stops, calls the gateway no
    // more, and every wait and loop ends at once.
    void ChannelLost(const Cn2kGateway *gateway);
    int Result() const { return m_result; }
    double Progress() const { return m_progress; }
    T_N2KBOOTINFO BootInfo() const;
    bool InBootLoader() const { return m_inBootLoader; }
    // Bits 0 to 2 as the station's own bus-error word has them (0 the channel failed, 1 overrun,
    // 2 transmit error); JobChannelClosed when the station closed the channel under the job.
    static constexpr uint32_t JobChannelClosed = 1u << 8;
    uint32_t BusErrorFlags() const { return m_busError; }
    Cn2kWxBootLoaderLink &Link() { return m_link; }

    // The gateway thread's entry for one received message (public for the tests).
    void ParsePgn(uint32_t id, int length, const uint8_t *data);

private:
    friend class Cn2kWxBootLoaderTestAccess;

    bool IsReady() const;
    void ClearData();
    void BeginStep();
    bool StartStepTimer();
    void StopStepTimer();

    // Job gateway thread.
    bool StartGatewayThread();
    void CleanGatewayThread();
    void BootLoaderGatewayThread(platform::Event &stop);
    void ProcessGatewayEvent();
    void RxNotify(int handle);
    void TxNotify(int handle);
    void ErrorNotify(int handle);
    void ReadDevice();
    void ReadDeviceStatus();
    bool SetJobNotify(bool on);

    // Decoders of the sensor's answers.
    void ParsePgn_059392(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_060928(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_065285(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126208(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126720(uint8_t source, int length, const uint8_t *data);

    // Reports.
    void UpdateProgress(int line);
    void ReportStatus();
    void ReportVersion();
    void SetResult(int code); // only while no other code is set
    void Report(T_BOOTLOADERREPORT::Kind kind, const char *name);

    // Time base.
    void StartCountdown(int ticks);
    void StopCountdown();
    void OnTimer();
    void Delay(int ticks);
    // Pumps until done(), the countdown runs out or the bus fails.
    void WaitTicks(int ticks, const std::function<bool()> &done);
    // The bus failed or the channel is gone: every wait and loop ends.
    bool BusFailed() const { return m_busError.load() != 0 || m_channelLost.load(); }

    // Exchanges.
    bool SendPgn(uint32_t pgn, const std::vector<uint8_t> &frame);
    uint8_t Target() const;
    int QueryBootState();
    void MasterReset();
    int SendBootLoaderCommand(uint8_t command, uint8_t parameter);
    int SendData(std::string_view text);
    int QueryRegion();
    int RequestVersion();
    int CommandFunction4(uint16_t value);
    int SetRegion(int region);
    int Unlock(int region);
    int Erase(int region);
    int CancelProgramMode();
    int GetVersionData(int region);
    int SendSRecord(std::string_view line, bool last);
    void ClearReply();

    // Steps.
    int StartBoot();
    int StopBoot();
    int InitiateBootLoader();
    int InitiateReset();
    int LaunchBootLoader();
    int LaunchApplication();
    bool SetAccessLevel5();
    int QueryBootStateRepeated(int times, const char *trace);

    // Firmware loops.
    bool LoadFile(const char *file, CFirmwareFile &out);
    int Program(const CFirmwareFile &file);
    int Verify(const CFirmwareFile &file);
    int RunFile(const CFirmwareFile &file, bool program);
    int PrepProgram(std::string_view header, bool *inMode);
    int PrepVerify(std::string_view header, bool *inMode);
    int PrepMode(std::string_view header, bool *inMode, bool program);
    int ClearRegion1();

    // Connection.
    T_BOOTLOADERSTATION m_station;
    T_ADDRESSCLAIM_DATA *m_sensor = nullptr;
    Cn2kWxBootLoaderLink m_link;
    std::unique_ptr<Cn2kWxJobAccess> m_access;
    CPgnTable m_pgnTable;
    mutable std::mutex m_sensorMutex; // the sensor record: the gateway thread updates its address

    std::atomic<bool> m_logFirstWrite = true; // shared by the job's and the access level's log

    // Job gateway thread.
    std::unique_ptr<platform::Event> m_gatewayEvent;
    platform::Thread m_thread;
    std::atomic<bool> m_threadStopped = true;
    bool m_notifyOn = false; // the gateway notifies the job's event

    // Step state.
    std::atomic<bool> m_inBootLoader = false;
    std::atomic<bool> m_timedOut = true;
    std::atomic<int> m_countdown = 0;
    uint32_t m_timerId = 0;
    std::atomic<bool> m_stepBusy = false;
    std::atomic<bool> m_restartRequested = false;
    std::atomic<bool> m_stopRequested = false;
    int m_lineCounter = 0;
    int m_lineTotal = 1;
    std::atomic<uint32_t> m_busError = 0;
    std::atomic<bool> m_channelLost = false;
    std::atomic<int> m_result = 0;
    std::atomic<double> m_progress = 0.0;
    mutable std::mutex m_infoMutex;
    T_N2KBOOTINFO m_info;
    bool m_inLoader = false;
    int m_fileKind = 0;

    // Sensor replies, written by the gateway thread.
    std::atomic<bool> m_bootStateReceived = false;
    std::atomic<int> m_bootState = 255;
    std::atomic<bool> m_ackReceived = false;
    std::atomic<bool> m_ackClean = false;
    uint8_t m_commandSequence = 0;
    uint8_t m_dataSequence = 0;
    int m_currentRegion = 0;
    std::atomic<bool> m_versionReceived = false;
    std::atomic<int> m_versionIdentifier = -2;
    std::atomic<int> m_versionRegion = 254;
    std::atomic<int> m_versionFirst = -2;
    std::atomic<int> m_versionSecond = -2;
    std::atomic<bool> m_replyReceived = false;
    std::atomic<int> m_replySequence = 254;
    std::atomic<int> m_replyRegion = 0;
    std::atomic<int> m_replyMode = 254;
    std::atomic<int> m_replyStatus = 0;
    struct IsoAck
    {
        uint8_t sender = 0, control = 0, groupFunction = 0;
        uint32_t pgn = 0;
    };
    std::mutex m_isoAckMutex;
    IsoAck m_isoAck;
};
