/*
 * Separates code that drives an NMEA 0183 station from the concrete library object by putting an
 * abstract set of operations between them. Calls made through the abstract class reach either the
 * forwarding template, which hands them with unchanged arguments to the station it points at, or
 * another implementation such as a test's. The commands and queries return nothing, so a caller
 * learns about delivery separately, by asking LastCommandSent after the call. The only state here
 * is the template's station pointer; port, stream and instrument state stay with the bound object.
 */
#pragma once

#include "station0183/wxrecords.h"

#include <cstdint>

// What the station interface asks of the NMEA 0183 station library: the data stream and the
// instrument's commands. The interface holds one while the library object exists; tests put a
// fake in its place.
class StationCommands0183
{
public:
    // Virtual so that an implementation can be destroyed through a pointer to this class.
    virtual ~StationCommands0183() = default;

    // A false result does not say why the start failed. PortInUse has to be asked afterwards,
    // before another start replaces its answer.
    virtual bool StartWxDataStream(int port, int baud, bool combiner, int attempts) = 0;
    // Whether the last start failed because another program holds the port.
    virtual bool PortInUse() const = 0;
    virtual bool StopWxDataStream() = 0;
    virtual bool DataStreamInitiated() const = 0;
    virtual bool CombinerStreamInitiated() const = 0;
    virtual bool InvalidCommData() const = 0;
    virtual bool TransmissionEnabled() const = 0;
    // Also the default answer of LastCommandSent, so a change in its meaning reaches
    // implementations that do not override that one.
    virtual bool GetCommStatus() const = 0;
    virtual long GetCommDataTime() const = 0;
    virtual int GetCommBaud() const = 0;
    virtual void WaitTransmit(int milliseconds) = 0;
    // Whether the last command went out to the instrument. A library that cannot tell answers
    // whether its port is open and read.
    virtual bool LastCommandSent() const { return GetCommStatus(); }

    // From here on the operations return void, so a failure to send cannot be seen in the call
    // itself. LastCommandSent speaks of the last command only, so ask it before sending the next
    // one.
    virtual void BootLoaderProgram(const char *file, int baud, int connection) = 0;
    virtual void BootLoaderQueryVersion(int regionMask, int connection) = 0;
    virtual void BootLoaderStop() = 0;
    virtual void BootLoaderVerify(const char *file, int baud, int connection) = 0;
    virtual void ClearOffsetInfo(int kind) = 0;
    virtual void ClearOptions() = 0;
    virtual void CompassCalCommand(int command) = 0;
    virtual void CompassCalDampPitchRoll(uint32_t damping) = 0;
    virtual void CompassCalDampRateGyro(int damping) = 0;
    // Arguments of one type can be swapped without a compile error, so the order matters: gains 1
    // to 3 (unsigned), linear 1 to 3 (signed), then the unsigned angular value.
    virtual void CompassCalSetAll(uint32_t gain1, uint32_t gain2, uint32_t gain3, int linear1,
        int linear2, int linear3, uint32_t angular)
        = 0;
    virtual void CompassCalSetAngular(uint32_t angular) = 0;
    virtual void CompassCalSetGain(uint32_t gain1, uint32_t gain2, uint32_t gain3) = 0;
    virtual void CompassCalSetLinear(int linear1, int linear2, int linear3) = 0;
    virtual void DisableAllWxData() = 0;
    virtual void EnableAutoHeatLamp(bool on) = 0;
    virtual void EnableSentence(const EN_SENTENCE_T *sentence) = 0;
    virtual void EnableTransmission(bool on) = 0;
    virtual void LoadEnables(int set) = 0;
    virtual void QueryEnables() = 0;
    virtual void QueryFixedAltitude() = 0;
    virtual void QueryFormatCode() = 0;
    virtual void QueryHeater(bool flag) = 0;
    virtual void QueryInfo() = 0;
    virtual void QueryNumberInfo() = 0;
    virtual void QueryOffsetInfo(uint32_t kind, uint32_t value) = 0;
    virtual void QueryOption(int option) = 0;
    virtual void QueryPOST() = 0;
    virtual void QueryVersionInfo() = 0;
    virtual void ResetEE() = 0;
    virtual void ResetRain(const char *which) = 0;
    virtual void SaveEnables() = 0;
    virtual void SendCommand(const char *text) = 0;
    // use2d is an int, not a bool, so values other than 0 and 1 reach the implementation as they
    // are.
    virtual void SetFixedAltitude(int altitude, int use2d, int pressureSetting) = 0;
    virtual void SetOffsetAttitude(int azimuth, int pitch, int roll) = 0;
    // Whole millimetres: an offset of 0.25 m is passed as 250.
    virtual void SetOffsetDepth(int millimetres) = 0;
    virtual void SetOffsetTemperature(int instance, int offset) = 0;
    virtual void SetOption(int option, int value) = 0;
    virtual void UpdateEEFormat(int format, bool versionKnown, int connection) = 0;
};

// Binds the NMEA 0183 station object (or anything with the same operations).
template <class Station> class StationCommands0183Of final : public StationCommands0183
{
public:
    // Stores the pointer without taking ownership; nothing here deletes it. The station must be
    // non-null and must outlive this object, since the overrides dereference the pointer without a
    // check.
    explicit StationCommands0183Of(Station *station)
        : m_s(station)
    {
    }

    // Because the overrides are virtual, creating this object makes the compiler build them, so
    // Station needs a matching member for each one, even for operations its user never calls.
    bool StartWxDataStream(int port, int baud, bool combiner, int attempts) override
    {
        return m_s->StartWxDataStream(port, baud, combiner, attempts);
    }
    // The const covers the pointer and not the object behind it, so Station may implement these
    // status questions as non-const members.
    bool PortInUse() const override { return m_s->PortInUse(); }
    bool StopWxDataStream() override { return m_s->StopWxDataStream(); }
    bool DataStreamInitiated() const override { return m_s->DataStreamInitiated(); }
    bool CombinerStreamInitiated() const override { return m_s->CombinerStreamInitiated(); }
    bool InvalidCommData() const override { return m_s->InvalidCommData(); }
    bool TransmissionEnabled() const override { return m_s->TransmissionEnabled(); }
    bool GetCommStatus() const override { return m_s->GetCommStatus(); }
    long GetCommDataTime() const override { return m_s->GetCommDataTime(); }
    int GetCommBaud() const override { return m_s->GetCommBaud(); }
    void WaitTransmit(int milliseconds) override { m_s->WaitTransmit(milliseconds); }
    // Replaces the interface's fallback: the station must have its own LastCommandSent, and that
    // answer counts even where it differs from GetCommStatus.
    bool LastCommandSent() const override { return m_s->LastCommandSent(); }

    void BootLoaderProgram(const char *file, int baud, int connection) override
    {
        m_s->BootLoaderProgram(file, baud, connection);
    }
    void BootLoaderQueryVersion(int regionMask, int connection) override
    {
        m_s->BootLoaderQueryVersion(regionMask, connection);
    }
    void BootLoaderStop() override { m_s->BootLoaderStop(); }
    void BootLoaderVerify(const char *file, int baud, int connection) override
    {
        m_s->BootLoaderVerify(file, baud, connection);
    }
    void ClearOffsetInfo(int kind) override { m_s->ClearOffsetInfo(kind); }
    void ClearOptions() override { m_s->ClearOptions(); }
    void CompassCalCommand(int command) override { m_s->CompassCalCommand(command); }
    void CompassCalDampPitchRoll(uint32_t damping) override
    {
        m_s->CompassCalDampPitchRoll(damping);
    }
    void CompassCalDampRateGyro(int damping) override { m_s->CompassCalDampRateGyro(damping); }
    // The override keyword makes the compiler reject this signature if it drifts from the
    // interface's, but the order of arguments in the forwarding call is not checked.
    void CompassCalSetAll(uint32_t gain1, uint32_t gain2, uint32_t gain3, int linear1, int linear2,
        int linear3, uint32_t angular) override
    {
        m_s->CompassCalSetAll(gain1, gain2, gain3, linear1, linear2, linear3, angular);
    }
    void CompassCalSetAngular(uint32_t angular) override { m_s->CompassCalSetAngular(angular); }
    void CompassCalSetGain(uint32_t gain1, uint32_t gain2, uint32_t gain3) override
    {
        m_s->CompassCalSetGain(gain1, gain2, gain3);
    }
    void CompassCalSetLinear(int linear1, int linear2, int linear3) override
    {
        m_s->CompassCalSetLinear(linear1, linear2, linear3);
    }
    void DisableAllWxData() override { m_s->DisableAllWxData(); }
    void EnableAutoHeatLamp(bool on) override { m_s->EnableAutoHeatLamp(on); }
    // The pointer goes on as received, null included; no copy of the sentence is made here.
    void EnableSentence(const EN_SENTENCE_T *sentence) override { m_s->EnableSentence(sentence); }
    void EnableTransmission(bool on) override { m_s->EnableTransmission(on); }
    void LoadEnables(int set) override { m_s->LoadEnables(set); }
    void QueryEnables() override { m_s->QueryEnables(); }
    void QueryFixedAltitude() override { m_s->QueryFixedAltitude(); }
    void QueryFormatCode() override { m_s->QueryFormatCode(); }
    void QueryHeater(bool flag) override { m_s->QueryHeater(flag); }
    void QueryInfo() override { m_s->QueryInfo(); }
    void QueryNumberInfo() override { m_s->QueryNumberInfo(); }
    void QueryOffsetInfo(uint32_t kind, uint32_t value) override
    {
        m_s->QueryOffsetInfo(kind, value);
    }
    void QueryOption(int option) override { m_s->QueryOption(option); }
    void QueryPOST() override { m_s->QueryPOST(); }
    void QueryVersionInfo() override { m_s->QueryVersionInfo(); }
    void ResetEE() override { m_s->ResetEE(); }
    void ResetRain(const char *which) override { m_s->ResetRain(which); }
    void SaveEnables() override { m_s->SaveEnables(); }
    void SendCommand(const char *text) override { m_s->SendCommand(text); }
    void SetFixedAltitude(int altitude, int use2d, int pressureSetting) override
    {
        m_s->SetFixedAltitude(altitude, use2d, pressureSetting);
    }
    void SetOffsetAttitude(int azimuth, int pitch, int roll) override
    {
        m_s->SetOffsetAttitude(azimuth, pitch, roll);
    }
    void SetOffsetDepth(int millimetres) override { m_s->SetOffsetDepth(millimetres); }
    void SetOffsetTemperature(int instance, int offset) override
    {
        m_s->SetOffsetTemperature(instance, offset);
    }
    void SetOption(int option, int value) override { m_s->SetOption(option, value); }
    void UpdateEEFormat(int format, bool versionKnown, int connection) override
    {
        m_s->UpdateEEFormat(format, versionKnown, connection);
    }

private:
    // Set by the constructor and not reassigned afterwards, so one adapter serves one station for
    // its whole life.
    Station *m_s = nullptr;
};
