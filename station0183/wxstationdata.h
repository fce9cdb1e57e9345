#pragma once

#include "station0183/commandset.h"
#include "station0183/proprietarycommandset.h"
#include "station0183/sentencereader.h"
#include "station0183/standardcommandset.h"
#include "station0183/wxnotifycallback.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class SerialPort;
}

class CNotifyJsonWriter;

// The NMEA 0183 station library: reads a weather instrument's sentences on a serial port and
// reports them through IWxNotifyCallback, and sends the instrument's commands through its command
// set. One reader thread per open port makes every callback; none comes after CleanUp.
// The object forwards its own IWxNotifyCallback operations to the callback given to Init.
class CWxStationData : public IWxNotifyCallback
{
public:
    // Baud rates the library opens.
    static constexpr int SupportedBauds[] = { 4800, 9600, 19200, 38400, 57600, 115200 };
    // Bytes without a valid sentence after which what arrives counts as invalid data.
    static constexpr uint64_t InvalidDataBytes = 3 * nmea0183::MaxSentenceLength;
    static constexpr int ReadTimeoutMs = 250;
    // Distinct queries held back while the command set is not yet known.
    static constexpr size_t MaxHeldQueries = 32;

    CWxStationData();
    ~CWxStationData() override;
    CWxStationData(const CWxStationData &) = delete;
    CWxStationData &operator=(const CWxStationData &) = delete;

    // window: unused on this platform; directory: where relative log paths go; noThreads: never
    // start the reader thread (nothing is read then).
    virtual bool Init(
        void *window, IWxNotifyCallback *callback, const char *directory, bool noThreads);
    virtual void CleanUp();

    // Data stream. StartWxDataStream opens (or reopens) the port and starts reading; attempts is
    // accepted for the caller's retry loop and not used here.
    bool StartWxDataStream(int port, int baud, bool combiner, int attempts);
    bool StartWxDataStream(const std::string &devicePath, int baud, bool combiner, int attempts);
    // Whether the last start failed because another program holds the port.
    bool PortInUse() const { return m_portInUse; }
    bool StopWxDataStream();
    bool DataStreamInitiated() const { return m_streamInitiated; }
    bool CombinerStreamInitiated() const { return m_combinerInitiated; }
    bool InvalidCommData() const { return m_invalidData; }
    bool TransmissionEnabled() const;
    bool GetCommStatus() const { return m_commStatus; }
    long GetCommDataTime() const { return m_lastDataTime; }
    int GetCommBaud() const { return m_baud; }
    // Until what was sent is on the line, at most milliseconds; the caller's messages are
    // handled meanwhile.
    void WaitTransmit(int milliseconds);
    // raw (kind 0): the received bytes, into RawLogName inside the folder named, or into the file
    // named when it is there already; decoded (kind 1): one JSON line per operation. False when
    // the log was asked for and its file cannot be opened, or the raw log's path is not there:
    // nothing is logged then, and nothing is made in the place of a folder that is gone.
    static constexpr const char *RawLogName = "STELVANE_0183.LOG";
    bool EnableLogging(int kind, bool on, const char *path);

    // Instrument commands; replies come later through IWxNotifyCallback. Each gives, and
    // LastCommandSent tells afterwards, whether the command went out on the port: false when the
    // port is not open (the instrument is gone) or a write failed.
    void BootLoaderProgram(const char *file, int baud, int connection);
    void BootLoaderQueryVersion(int regionMask, int connection);
    void BootLoaderStop();
    void BootLoaderVerify(const char *file, int baud, int connection);
    // Nothing is sent: these clear cached copies, and the library keeps none between reports.
    void ClearOffsetInfo(int kind);
    void ClearOptions();
    bool CompassCalCommand(int command);
    bool CompassCalDampPitchRoll(uint32_t damping);
    bool CompassCalDampRateGyro(int damping);
    bool CompassCalSetAll(uint32_t gain1, uint32_t gain2, uint32_t gain3, int linear1, int linear2,
        int linear3, uint32_t angular);
    bool CompassCalSetAngular(uint32_t angular);
    bool CompassCalSetGain(uint32_t gain1, uint32_t gain2, uint32_t gain3);
    bool CompassCalSetLinear(int linear1, int linear2, int linear3);
    bool DisableAllWxData();
    bool EnableAutoHeatLamp(bool on);
    bool EnableSentence(const EN_SENTENCE_T *sentence);
    bool EnableTransmission(bool on);
    bool LoadEnables(int set);
    bool QueryEnables();
    bool QueryFixedAltitude();
    bool QueryFormatCode();
    bool QueryHeater(bool flag);
    bool QueryInfo();
    bool QueryNumberInfo();
    bool QueryOffsetInfo(uint32_t kind, uint32_t value);
    bool QueryOption(int option);
    bool QueryPOST();
    bool QueryVersionInfo();
    bool ResetEE();
    bool ResetRain(const char *which);
    bool SaveEnables();
    // Sends the text as it is (a line end is added when it has none), whatever the command set.
    bool SendCommand(const char *text);
    bool SetFixedAltitude(int altitudeDecimetres, int use2d, int pressureSetting);
    bool SetOffsetAttitude(int azimuth, int pitch, int roll);
    bool SetOffsetDepth(int millimetres);
    bool SetOffsetTemperature(int instance, int offset);
    bool SetOption(int option, int value);
    bool UpdateEEFormat(int format, bool versionKnown, int connection);

    // Command set: the standard one until told otherwise, or until the instrument sends a
    // sentence of our proprietary set while automatic selection is on (the default).
    // NIMBREL_NMEA0183_COMMANDS=standard|proprietary chooses at Init and switches the automatic
    // selection off. The queries that the standard set could not send while the choice was still
    // open go out once the instrument turns out to speak our set: whoever asked still gets the
    // reply. They belong to the instrument on the port they were asked for: a stop, or a start on
    // the same port, keeps them; a start on another port drops them.
    void SetCommandSet(CCommandSet::Kind kind);
    bool LastCommandSent() const { return m_lastCommandSent; }
    void SetAutomaticCommandSet(bool on) { m_automaticCommandSet = on; }
    CCommandSet::Kind CommandSetKind() const;
    void SetXdrIds(const CSentenceReader::XdrIds &ids);
    CSentenceReader::Counters Counters() const;

    // IWxNotifyCallback: forwards to the callback of Init (and the decoded log).
    void NotifyAirTempC(double v) override;
    void NotifyAttPitchD(double v) override;
    void NotifyAttRollD(double v) override;
    void NotifyBarometricPressureIn(double v) override;
    void NotifyBarometricPressureBars(double v) override;
    void NotifyBootLoaderDone(int result) override;
    void NotifyBootLoaderInfo(int result, const T_WX0183_BOOTINFO *info) override;
    void NotifyBootLoaderProgram(double percent, int result) override;
    void NotifyCompassCal(const T_WX0183_COMPASSCAL *cal) override;
    void NotifyDewPointC(double v) override;
    void NotifyFormatCodeApp(int code) override;
    void NotifyFormatCodeEE(int code) override;
    void NotifyGPSCog(double t, double m) override;
    void NotifyGPSPosition(double lat, double lon, int method) override;
    void NotifyGPSNumSatsUsed(int satellites, int mode) override;
    void NotifyGPSNumSatsInView(int satellites) override;
    void NotifyGPSSogKts(double v) override;
    void NotifyHeading(double m, double t) override;
    void NotifyHeater(int a, int b, bool on) override;
    void NotifyHeatIndexC(double v) override;
    void NotifyHumidityRel(double v) override;
    void NotifyInfoModel(const char *model) override;
    void NotifyInfoNumber(uint8_t mask, const char *a, const char *b, const char *c) override;
    void NotifyInfoVersion(const T_WX0183_VERSIONINFO *version) override;
    void NotifyMagneticVar(double v) override;
    void NotifyOffsetAttitude(const T_WX0183_OFFSETS *offsets) override;
    void NotifyPOSTResult(const uint8_t *results) override;
    void NotifyRain(const T_WX0183_RAIN *rain) override;
    void NotifyRateOfTurnD(double v) override;
    void NotifySettingsAltitude(int a, int b, int c) override;
    void NotifySettingsEnable(const T_WX0183_ENABLES *enables) override;
    void NotifySettingsOption(const T_WX0183_OPTIONS *options) override;
    void NotifyWaterDepth(const T_WX0183_WATERDEPTH *depth) override;
    void NotifyWaterSpeedKts(double v, uint8_t sequenceId) override;
    void NotifyWaterTempC(double v) override;
    void NotifyWindChillAppC(double v) override;
    void NotifyWindChillTrueC(double v) override;
    void NotifyWindDirAppTBow(double v) override;
    void NotifyWindDirTrueTNorth(double t, double m) override;
    void NotifyWindDirSpeedTrueTBow(double d, double s) override;
    void NotifyWindSpeedAppKts(double v) override;
    void NotifyWindSpeedTrueKts(double v) override;

private:
    class ProprietaryRouter;

    bool openAndStart(const std::string &device,
        const std::function<bool(platform::SerialPort &)> &open, int baud, bool combiner);
    void closeAll();
    void stopReader();
    void stopJob();
    void readerLoop();
    void runLocalReplies();
    bool runCommand(const CCommandSet::Command &command);
    bool runCommand(CCommandSet::Op op, std::initializer_list<int64_t> numbers = {});
    void switchToProprietary();
    void runFirmwareJob(CCommandSet::Op op, const char *file, int baud, int connection);
    bool sendText(const std::string &text);
    void reportJobNotSent();
    template <typename F> void forward(F &&call);

    std::unique_ptr<platform::SerialPort> m_port;
    std::unique_ptr<CSentenceReader> m_reader;
    std::unique_ptr<ProprietaryRouter> m_router;
    // Both sets live as long as the object, so switching is one atomic store; a set's reply
    // decoding state is touched only by the reader thread.
    CStandardCommandSet m_standardSet;
    CProprietaryCommandSet m_proprietarySet;
    std::atomic<CCommandSet *> m_commandSet = &m_standardSet;
    std::atomic<bool> m_automaticCommandSet = true;
    // Taken to choose a set for a command and to switch sets, so that a query is either held
    // back for the switch or sent through the new set, never lost in between.
    std::mutex m_commandSetMutex;
    // Queries asked of the standard set while automatic selection is on, each once, and the
    // port whose instrument they were asked of: the last one started.
    std::vector<CCommandSet::Command> m_heldQueries;
    std::string m_heldFor;
    std::mutex m_xdrMutex;
    std::unique_ptr<CSentenceReader::XdrIds> m_pendingXdrIds; // applied by the reader thread

    std::atomic<IWxNotifyCallback *> m_callback = nullptr;
    std::atomic<bool> m_cleanedUp = false;
    std::atomic<bool> m_portInUse = false;
    bool m_noThreads = false;
    std::string m_directory;

    std::thread m_readerThread;
    std::atomic<bool> m_stopReader = false;
    std::mutex m_streamMutex; // start and stop of the stream

    std::atomic<bool> m_streamInitiated = false;
    std::atomic<bool> m_combinerInitiated = false;
    std::atomic<bool> m_combiner = false;
    std::atomic<bool> m_invalidData = false;
    std::atomic<bool> m_commStatus = false;
    std::atomic<long> m_lastDataTime = 0;
    std::atomic<int> m_baud = 0;
    std::atomic<bool> m_transmissionEnabled = true;
    std::atomic<bool> m_lastCommandSent = true;

    mutable std::mutex m_countersMutex;
    CSentenceReader::Counters m_counters;

    std::mutex m_localMutex;
    std::deque<std::function<void(IWxNotifyCallback &)>> m_localReplies;

    std::mutex m_writeMutex;
    std::chrono::steady_clock::time_point m_transmitDone {};

    std::thread m_jobThread;
    std::atomic<bool> m_stopJob = false;

    std::mutex m_logMutex;
    FILE *m_rawLog = nullptr;
    std::unique_ptr<CNotifyJsonWriter> m_decodedLog;
    FILE *m_decodedFile = nullptr;
};
