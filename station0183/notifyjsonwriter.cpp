/*
 * Turns each notification into one line of JSON, an object with the method's name under "op" and
 * its arguments, in order, under "args". The notification methods build the argument text from the
 * small helpers at the top and hand it to emit, which wraps it and passes it to the sink on the
 * calling thread. Record pointers may be null and are then written as a single null argument.
 * Nothing is kept between calls, and the records are only read, so they need to live no longer
 * than the call.
 */
#include "station0183/notifyjsonwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using J = CNotifyJsonWriter;

// The overloads choose the JSON form by argument type: a double goes through number() and may come
// out as null, while integers are printed exactly. A uint8_t or bool argument promotes to int.
std::string n(double v)
{
    return J::number(v);
}

std::string n(int v)
{
    return std::to_string(v);
}

std::string n(uint32_t v)
{
    return std::to_string(v);
}

std::string list(std::initializer_list<std::string> items)
{
    std::string s;
    for (const std::string &i : items) {
        // The separator depends on text already being there, so an item must not be an empty
        // string. The callers keep to this, as even an empty text arrives as a pair of quotes.
        if (!s.empty())
            s += ", ";
        s += i;
    }
    return s;
}

// The caller vouches for count, since only a pointer arrives here. Elements go through n(), so a
// NaN inside an array of doubles becomes null and the later elements keep their positions.
template <typename T> std::string array(const T *values, int count)
{
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ", ";
        s += n(values[i]);
    }
    return s + "]";
}

// For fixed-size character fields: strnlen stops at max, so a field filled to its end without a
// terminating zero is not read past that limit.
std::string text(const char *t, size_t max)
{
    return J::quote(std::string_view(t, strnlen(t, max)));
}

} // namespace

// Returns the text with its surrounding quotes, ready to be placed as a JSON value; a"b comes back
// as "a\"b".
std::string CNotifyJsonWriter::quote(std::string_view t)
{
    std::string s = "\"";
    for (unsigned char c : t) {
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                s += buf;
            } else {
                s.push_back(char(c));
            }
        }
    }
    return s + "\"";
}

std::string CNotifyJsonWriter::number(double v)
{
    // JSON has no form for NaN or infinity, so a value that is not finite is written as null.
    if (!std::isfinite(v))
        return "null";
    // As "%.10g" in the C locale, whatever the process's locale is.
    char buf[32];
    // Ten significant digits: 1013.25 stays 1013.25 and one third becomes 0.3333333333. The
    // longest result, with sign and exponent, fits well within the buffer.
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return std::string(buf, written.ptr);
}

void CNotifyJsonWriter::emit(const char *op, const std::string &args)
{
    // Without a sink the call is dropped silently. op and args go in unescaped, so args must
    // already be valid JSON; "90.5, null" for NotifyHeading gives {"op": "NotifyHeading", "args":
    // [90.5, null]}.
    if (m_sink)
        m_sink(std::string("{\"op\": \"") + op + "\", \"args\": [" + args + "]}");
}

// Defines a method that takes one double. The "op" text comes from the same macro argument as the
// method's name, so the two cannot drift apart.
#define NIMBREL_JSON_1D(name)                                                                      \
    void CNotifyJsonWriter::name(double v)                                                         \
    {                                                                                              \
        emit(#name, n(v));                                                                         \
    }
NIMBREL_JSON_1D(NotifyAirTempC)
NIMBREL_JSON_1D(NotifyAttPitchD)
NIMBREL_JSON_1D(NotifyAttRollD)
NIMBREL_JSON_1D(NotifyBarometricPressureIn)
NIMBREL_JSON_1D(NotifyBarometricPressureBars)
NIMBREL_JSON_1D(NotifyDewPointC)
NIMBREL_JSON_1D(NotifyGPSSogKts)
NIMBREL_JSON_1D(NotifyHeatIndexC)
NIMBREL_JSON_1D(NotifyHumidityRel)
NIMBREL_JSON_1D(NotifyMagneticVar)
NIMBREL_JSON_1D(NotifyRateOfTurnD)
NIMBREL_JSON_1D(NotifyWaterTempC)
NIMBREL_JSON_1D(NotifyWindChillAppC)
NIMBREL_JSON_1D(NotifyWindChillTrueC)
NIMBREL_JSON_1D(NotifyWindDirAppTBow)
NIMBREL_JSON_1D(NotifyWindSpeedAppKts)
NIMBREL_JSON_1D(NotifyWindSpeedTrueKts)
#undef NIMBREL_JSON_1D

void CNotifyJsonWriter::NotifyBootLoaderDone(int result)
{
    emit("NotifyBootLoaderDone", n(result));
}

void CNotifyJsonWriter::NotifyBootLoaderInfo(int result, const T_WX0183_BOOTINFO *i)
{
    // The null test guards the whole expression, so no member is read without a record. The result
    // code is still sent beside the null.
    const std::string rec = i ? "{\"firstVersion\": " + array(i->firstVersion, 4)
            + ", \"secondVersion\": " + array(i->secondVersion, 4)
            + ", \"imageId\": " + array(i->imageId, 4) + "}"
                              : "null";
    emit("NotifyBootLoaderInfo", list({ n(result), rec }));
}

void CNotifyJsonWriter::NotifyBootLoaderProgram(double percent, int result)
{
    emit("NotifyBootLoaderProgram", list({ n(percent), n(result) }));
}

void CNotifyJsonWriter::NotifyCompassCal(const T_WX0183_COMPASSCAL *c)
{
    const std::string rec = c ? "{\"state\": " + n(c->state)
            + ", \"failureReason\": " + n(c->failureReason) + ", \"gain\": " + array(c->gain, 3)
            + ", \"linear\": " + array(c->linear, 3) + ", \"angular\": " + n(c->angular)
            + ", \"dampPitchRoll\": " + n(c->dampPitchRoll) + ", \"dampRateGyro\": "
            + n(c->dampRateGyro) + ", \"statusByte\": " + n(c->statusByte) + "}"
                              : "null";
    emit("NotifyCompassCal", rec);
}

void CNotifyJsonWriter::NotifyFormatCodeApp(int code)
{
    emit("NotifyFormatCodeApp", n(code));
}

void CNotifyJsonWriter::NotifyFormatCodeEE(int code)
{
    emit("NotifyFormatCodeEE", n(code));
}

void CNotifyJsonWriter::NotifyGPSCog(double t, double m)
{
    emit("NotifyGPSCog", list({ n(t), n(m) }));
}

void CNotifyJsonWriter::NotifyGPSPosition(double lat, double lon, int method)
{
    emit("NotifyGPSPosition", list({ n(lat), n(lon), n(method) }));
}

void CNotifyJsonWriter::NotifyGPSNumSatsUsed(int satellites, int mode)
{
    emit("NotifyGPSNumSatsUsed", list({ n(satellites), n(mode) }));
}

void CNotifyJsonWriter::NotifyGPSNumSatsInView(int satellites)
{
    emit("NotifyGPSNumSatsInView", n(satellites));
}

void CNotifyJsonWriter::NotifyHeading(double m, double t)
{
    emit("NotifyHeading", list({ n(m), n(t) }));
}

void CNotifyJsonWriter::NotifyHeater(int a, int b, bool on)
{
    // The flag is spelled out because n(on) would promote it to int and write 1 or 0.
    emit("NotifyHeater", list({ n(a), n(b), on ? "true" : "false" }));
}

void CNotifyJsonWriter::NotifyInfoModel(const char *model)
{
    // A null pointer becomes an empty string here, unlike a null record, so the reader of the JSON
    // cannot tell a missing model from an empty one.
    emit("NotifyInfoModel", quote(model ? model : ""));
}

void CNotifyJsonWriter::NotifyInfoNumber(uint8_t mask, const char *a, const char *b, const char *c)
{
    emit("NotifyInfoNumber",
        list({ n(int(mask)), quote(a ? a : ""), quote(b ? b : ""), quote(c ? c : "") }));
}

void CNotifyJsonWriter::NotifyInfoVersion(const T_WX0183_VERSIONINFO *v)
{
    if (!v) {
        emit("NotifyInfoVersion", "null");
        return;
    }
    // Both lists stay open during the loop; their closing brackets are added in the emit call
    // below.
    std::string first = "[", second = "[";
    for (int i = 0; i < 4; ++i) {
        first += (i ? ", " : "") + text(v->firmwareFirst[i], 260);
        second += (i ? ", " : "") + text(v->firmwareSecond[i], 260);
    }
    emit("NotifyInfoVersion",
        "{\"validBits\": " + n(v->validBits) + ", \"firmwareValid\": " + array(v->firmwareValid, 4)
            + ", \"textA\": " + text(v->textA, 260) + ", \"textB\": " + text(v->textB, 260)
            + ", \"textC\": " + text(v->textC, 260) + ", \"textD\": " + text(v->textD, 260)
            + ", \"firmwareFirst\": " + first + "], \"firmwareSecond\": " + second + "]}");
}

void CNotifyJsonWriter::NotifyOffsetAttitude(const T_WX0183_OFFSETS *o)
{
    // validBits is written as it stands and filters nothing, so the reader of the JSON must apply
    // it to the values itself.
    emit("NotifyOffsetAttitude",
        o ? "{\"validBits\": " + n(o->validBits) + ", \"value\": " + array(o->value, 3) + "}"
          : "null");
}

void CNotifyJsonWriter::NotifyPOSTResult(const uint8_t *r)
{
    // A non-null r must point to at least POST_RESULT_SIZE_0183 bytes, as the loop below reads
    // that many.
    if (!r) {
        emit("NotifyPOSTResult", "null");
        return;
    }
    int values[POST_RESULT_SIZE_0183];
    for (int i = 0; i < POST_RESULT_SIZE_0183; ++i)
        values[i] = r[i];
    emit("NotifyPOSTResult", array(values, POST_RESULT_SIZE_0183));
}

void CNotifyJsonWriter::NotifyRain(const T_WX0183_RAIN *r)
{
    if (!r) {
        emit("NotifyRain", "null");
        return;
    }
    std::string items = "[";
    // std::string is needed around the separator because two character pointers cannot be joined
    // with +.
    for (int i = 0; i < 4; ++i)
        items += std::string(i ? ", " : "") + "{\"value\": " + n(r->item[i].value)
            + ", \"time\": " + n(r->item[i].time) + "}";
    emit("NotifyRain", "{\"item\": " + items + "]}");
}

void CNotifyJsonWriter::NotifySettingsAltitude(int a, int b, int c)
{
    emit("NotifySettingsAltitude", list({ n(a), n(b), n(c) }));
}

void CNotifyJsonWriter::NotifySettingsEnable(const T_WX0183_ENABLES *e)
{
    if (!e) {
        emit("NotifySettingsEnable", "null");
        return;
    }
    std::string records = "[";
    // The clamp keeps the loop inside the record array: a count of -1 gives an empty list. The
    // "count" member below still carries the number as received.
    const int count = std::clamp(e->count, 0, T_WX0183_ENABLES::MaxRecords);
    for (int i = 0; i < count; ++i) {
        const EN_SENTENCE_T &r = e->record[i];
        records += std::string(i ? ", " : "") + "{\"name\": " + text(r.name, sizeof r.name)
            + ", \"flags\": " + n(r.flags) + ", \"interval\": " + n(r.interval)
            + ", \"fineInterval\": " + n(r.fineInterval) + "}";
    }
    emit("NotifySettingsEnable",
        "{\"count\": " + n(e->count) + ", \"flags\": " + n(e->flags) + ", \"record\": " + records
            + "]}");
}

void CNotifyJsonWriter::NotifySettingsOption(const T_WX0183_OPTIONS *o)
{
    emit("NotifySettingsOption",
        o ? "{\"validBits\": " + n(o->validBits) + ", \"value\": " + array(o->value, 5) + "}"
          : "null");
}

void CNotifyJsonWriter::NotifyWaterDepth(const T_WX0183_WATERDEPTH *d)
{
    // Feet and metres are both copied from the record; nothing is converted here, and the offset
    // is not applied to the depth.
    emit("NotifyWaterDepth",
        d ? "{\"validBits\": " + n(d->validBits) + ", \"sequenceId\": " + n(int(d->sequenceId))
                + ", \"depthFeet\": " + n(d->depthFeet) + ", \"depthMetres\": " + n(d->depthMetres)
                + ", \"offsetMetres\": " + n(d->offsetMetres) + "}"
          : "null");
}

void CNotifyJsonWriter::NotifyWaterSpeedKts(double v, uint8_t sequenceId)
{
    emit("NotifyWaterSpeedKts", list({ n(v), n(int(sequenceId)) }));
}

void CNotifyJsonWriter::NotifyWindDirTrueTNorth(double t, double m)
{
    emit("NotifyWindDirTrueTNorth", list({ n(t), n(m) }));
}

void CNotifyJsonWriter::NotifyWindDirSpeedTrueTBow(double d, double s)
{
    emit("NotifyWindDirSpeedTrueTBow", list({ n(d), n(s) }));
}
