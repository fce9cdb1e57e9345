#include "wxifjsonwriter.h"

#include "station0183/notifyjsonwriter.h"

#include <string>

namespace {

std::string n(double v)
{
    return CNotifyJsonWriter::number(v);
}

std::string n(int v)
{
    return std::to_string(v);
}

std::string n(uint32_t v)
{
    return std::to_string(v);
}

template <class T> std::string list(const T *values, size_t count)
{
    std::string text = "[";
    for (size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + n(values[i]);
    return text + "]";
}

std::string offsets(const T_N2KOFFSETS *o)
{
    return "{\"validBits\": " + n(o->validBits) + ", \"value\": " + list(o->value, 3) + "}";
}

} // namespace

void CWxIFJsonWriter::emit(const char *op, const std::string &args)
{
    m_sink(std::string("{\"op\": \"") + op + "\", \"args\": [" + args + "]}");
}

#define ONE_DOUBLE(Name)                                                                           \
    void CWxIFJsonWriter::Name(double v)                                                           \
    {                                                                                              \
        emit(#Name, n(v));                                                                         \
    }

ONE_DOUBLE(NotifyAirTempC)
ONE_DOUBLE(NotifyAttPitchD)
ONE_DOUBLE(NotifyAttRollD)
ONE_DOUBLE(NotifyBarometricPressureIn)
ONE_DOUBLE(NotifyBarometricPressureBars)
ONE_DOUBLE(NotifyDewpointC)
ONE_DOUBLE(NotifyGPSSogKts)
ONE_DOUBLE(NotifyHeatIndexC)
ONE_DOUBLE(NotifyHumidityRel)
ONE_DOUBLE(NotifyMagneticVar)
ONE_DOUBLE(NotifyRateOfTurnD)
ONE_DOUBLE(NotifyWaterTempC)
ONE_DOUBLE(NotifyWindChillAppC)
ONE_DOUBLE(NotifyWindChillTrueC)
ONE_DOUBLE(NotifyWindDirAppTBow)
ONE_DOUBLE(NotifyWindSpeedAppKts)
ONE_DOUBLE(NotifyWindSpeedTrueKts)
#undef ONE_DOUBLE

#define ONE_INT(Name)                                                                              \
    void CWxIFJsonWriter::Name(int v)                                                              \
    {                                                                                              \
        emit(#Name, n(v));                                                                         \
    }

ONE_INT(NotifyBootLoaderDone)
ONE_INT(NotifyFormatCodeApp)
ONE_INT(NotifyFormatCodeEE)
ONE_INT(NotifyGPSMode)
ONE_INT(NotifyGPSNumSatsInView)
ONE_INT(NotifyGPSNumSatsUsed)
#undef ONE_INT

void CWxIFJsonWriter::NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *i)
{
    emit("NotifyBootLoaderInfo",
        n(result) + ", {\"firstVersion\": " + list(i->firstVersion, 4) + ", \"secondVersion\": "
            + list(i->secondVersion, 4) + ", \"imageId\": " + list(i->imageId, 4) + "}");
}

void CWxIFJsonWriter::NotifyBootLoaderProgram(double percent, int result)
{
    emit("NotifyBootLoaderProgram", n(percent) + ", " + n(result));
}

void CWxIFJsonWriter::NotifyCompassCal(const T_N2KCOMPASSCAL *c)
{
    emit("NotifyCompassCal",
        "{\"state\": " + n(c->state) + ", \"failureReason\": " + n(c->failureReason)
            + ", \"gain\": [" + n(c->gain1) + ", " + n(c->gain2) + ", " + n(c->gain3)
            + "], \"linear\": [" + n(c->linear1) + ", " + n(c->linear2) + ", " + n(c->linear3)
            + "], \"angular\": " + n(c->angular) + ", \"dampPitchRoll\": " + n(c->dampPitchRoll)
            + ", \"dampRateGyro\": " + n(c->dampRateGyro) + ", \"statusByte\": " + n(c->statusByte)
            + "}");
}

void CWxIFJsonWriter::NotifyGPSCog(double t, double m)
{
    emit("NotifyGPSCog", n(t) + ", " + n(m));
}

void CWxIFJsonWriter::NotifyGPSPosition(double latitude, double longitude, int method)
{
    emit("NotifyGPSPosition", n(latitude) + ", " + n(longitude) + ", " + n(method));
}

void CWxIFJsonWriter::NotifyHeading(double m, double t)
{
    emit("NotifyHeading", n(m) + ", " + n(t));
}

void CWxIFJsonWriter::NotifyHeater(int first, int second, bool on)
{
    emit("NotifyHeater", n(first) + ", " + n(second) + (on ? ", true" : ", false"));
}

void CWxIFJsonWriter::NotifyInfoModel()
{
    emit("NotifyInfoModel", "");
}

void CWxIFJsonWriter::NotifyInfoNumber()
{
    emit("NotifyInfoNumber", "");
}

void CWxIFJsonWriter::NotifyInfoVersion()
{
    emit("NotifyInfoVersion", "");
}

void CWxIFJsonWriter::NotifyOffsetAttitude(const T_N2KOFFSETS *o)
{
    emit("NotifyOffsetAttitude", offsets(o));
}

void CWxIFJsonWriter::NotifyOffsetTemperature(const T_N2KOFFSETS *o)
{
    emit("NotifyOffsetTemperature", offsets(o));
}

void CWxIFJsonWriter::NotifyPgnPassthru(
    uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length, const uint8_t *data)
{
    std::string bytes = "[";
    for (uint32_t i = 0; i < length && i < WXIF_PASSTHRU_BYTES; ++i)
        bytes += (i ? ", " : "") + std::to_string(data[i]);
    emit("NotifyPgnPassthru",
        n(id) + ", " + n(pgn) + ", " + n(timeStamp) + ", " + n(length) + ", " + bytes + "]");
}

void CWxIFJsonWriter::NotifyPOSTResult(const T_N2KPOSTRESULT *r)
{
    std::string bytes = "[";
    for (size_t i = 0; i < sizeof r->result; ++i)
        bytes += (i ? ", " : "") + std::to_string(r->result[i]);
    emit("NotifyPOSTResult", bytes + "]");
}

void CWxIFJsonWriter::NotifyRain(const T_WXIFRAINDATA *r)
{
    std::string items = "[";
    for (size_t i = 0; i < std::size(r->item); ++i)
        items += std::string(i ? ", " : "") + "{\"value\": " + n(r->item[i].value)
            + ", \"time\": " + n(r->item[i].time) + "}";
    emit("NotifyRain", items + "]");
}

void CWxIFJsonWriter::NotifyRSense(const uint8_t *states)
{
    std::string bytes = "[";
    for (int i = 0; i < WXIF_ROLE_COUNT; ++i)
        bytes += (i ? ", " : "") + std::to_string(states[i]);
    emit("NotifyRSense", bytes + "]");
}

void CWxIFJsonWriter::NotifySettingsAltitude(int altitude, int use2d, int pressureSetting)
{
    emit("NotifySettingsAltitude", n(altitude) + ", " + n(use2d) + ", " + n(pressureSetting));
}

void CWxIFJsonWriter::NotifySettingsEnable(const void *)
{
    // The table's kind depends on the bus; its contents are for the setup pages.
    emit("NotifySettingsEnable", "");
}

void CWxIFJsonWriter::NotifySettingsOption(const T_N2KOPTIONS *o)
{
    emit("NotifySettingsOption",
        "{\"validBits\": " + n(o->validBits) + ", \"trueWindOption\": " + n(o->trueWindOption)
            + ", \"gnssMode\": " + n(o->gnssMode) + ", \"dgnssMode\": " + n(o->dgnssMode) + "}");
}

void CWxIFJsonWriter::NotifyWaterDepth(const T_N2KWATERDEPTH *d)
{
    emit("NotifyWaterDepth",
        "{\"validBits\": " + n(d->validBits) + ", \"sequenceId\": " + n(int(d->sequenceId))
            + ", \"depthFeet\": " + n(d->depthFeet) + ", \"depthMetres\": " + n(d->depthMetres)
            + ", \"offsetMetres\": " + n(d->offsetMetres) + "}");
}

void CWxIFJsonWriter::NotifyWaterSpeedCal(const T_N2KSPEEDCAL *c)
{
    const size_t pairs = std::min<size_t>(c->pairCount, std::size(c->frequency));
    emit("NotifyWaterSpeedCal",
        "{\"pairCount\": " + n(c->pairCount) + ", \"frequency\": " + list(c->frequency, pairs)
            + ", \"speed\": " + list(c->speed, pairs) + "}");
}

void CWxIFJsonWriter::NotifyWaterSpeedKts(double knots, uint8_t sequenceId)
{
    emit("NotifyWaterSpeedKts", n(knots) + ", " + n(int(sequenceId)));
}

void CWxIFJsonWriter::NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *p)
{
    emit("NotifyWaterSpeedPulse",
        "{\"sequence\": " + n(int(p->sequence)) + ", \"first\": " + n(p->first)
            + ", \"second\": " + n(p->second) + "}");
}

void CWxIFJsonWriter::NotifyWindDirTrueTNorth(double t, double m)
{
    emit("NotifyWindDirTrueTNorth", n(t) + ", " + n(m));
}

void CWxIFJsonWriter::NotifyWindDirSpeedTrueTBow(double degrees, double knots)
{
    emit("NotifyWindDirSpeedTrueTBow", n(degrees) + ", " + n(knots));
}
