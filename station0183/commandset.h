#pragma once

#include "station0183/sentencereader.h"
#include "station0183/wxrecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The instrument-specific calls of the station library: identity, sentence enables, self-test,
// offsets, options, altitude, heater, compass calibration, firmware and EEPROM jobs. A command
// set turns each call into the sentences to send and decodes the instrument's proprietary
// replies. It does no I/O; the station object sends what it returns.
class CCommandSet : public IProprietaryHandler
{
public:
    enum class Kind { Standard, Proprietary };

    enum class Op {
        QueryInfo,
        QueryNumberInfo,
        QueryVersionInfo,
        QueryPOST,
        QueryFormatCode,
        QueryEnables,
        EnableSentence, // sentence
        LoadEnables, // n[0] set
        SaveEnables,
        DisableAllWxData,
        EnableTransmission, // n[0] on
        QueryOffsetInfo, // n[0] kind, n[1] value
        SetOffsetAttitude, // n[0..2] azimuth, pitch, roll
        SetOffsetDepth, // n[0] millimetres
        SetOffsetTemperature, // n[0] instance, n[1] offset
        QueryOption, // n[0] option
        SetOption, // n[0] option, n[1] value
        QueryFixedAltitude,
        SetFixedAltitude, // n[0] altitude, n[1] 2-D switch, n[2] pressure setting
        QueryHeater, // n[0] flag
        EnableAutoHeatLamp, // n[0] on
        CompassCalCommand, // n[0] command
        CompassCalDampPitchRoll, // n[0]
        CompassCalDampRateGyro, // n[0]
        CompassCalSetAll, // n[0..6]
        CompassCalSetAngular, // n[0]
        CompassCalSetGain, // n[0..2]
        CompassCalSetLinear, // n[0..2]
        ResetEE,
        ResetRain, // text
        UpdateEEFormat, // n[0] format, n[1] version known, n[2] connection
        BootLoaderQueryVersion, // n[0] region mask, n[1] connection
        BootLoaderProgram, // text file, n[0] baud, n[1] connection
        BootLoaderVerify, // text file, n[0] baud, n[1] connection
        BootLoaderStop,
    };

    struct Command
    {
        Op op = Op::QueryInfo;
        std::array<int64_t, 7> n {};
        std::string text;
        EN_SENTENCE_T sentence;
        std::string data; // the file's contents for the firmware jobs
        bool dataRead = false; // false: the file could not be read
    };

    // Boot-loader result codes the library itself reports.
    static constexpr int BootFileError = -79;
    static constexpr int BootNotInBootLoader = -83;
    static constexpr int BootStopped = -299;
    // A job whose commands could not go out: the port is not open, or it refused them.
    static constexpr int BootPortClosed = -81;
    static constexpr int BootNotSent = -94;

    struct Result
    {
        std::vector<std::string> sentences; // complete sentences, sent in order
        // A reply the library gives itself; delivered on the reader thread.
        std::function<void(IWxNotifyCallback &)> localReply;
        // Sentences of a long job (firmware image), sent one by one on a job thread after the
        // others; a stop request ends it.
        std::vector<std::string> jobSentences;
    };

    ~CCommandSet() override = default;

    // A query asks the instrument for a report and changes nothing on it, so asking it again
    // later is harmless.
    static bool isQuery(Op op)
    {
        switch (op) {
        case Op::QueryInfo:
        case Op::QueryNumberInfo:
        case Op::QueryVersionInfo:
        case Op::QueryPOST:
        case Op::QueryFormatCode:
        case Op::QueryEnables:
        case Op::QueryOffsetInfo:
        case Op::QueryOption:
        case Op::QueryFixedAltitude:
        case Op::QueryHeater:
            return true;
        default:
            return false;
        }
    }

    // A boot-loader job: the instrument reports its end (NotifyBootLoaderDone), and nothing else
    // would if its commands never reached the instrument.
    static bool endsWithDone(Op op)
    {
        switch (op) {
        case Op::BootLoaderQueryVersion:
        case Op::BootLoaderProgram:
        case Op::BootLoaderVerify:
        case Op::UpdateEEFormat:
            return true;
        default:
            return false;
        }
    }

    virtual Kind kind() const = 0;
    virtual Result command(const Command &command) = 0;
    // Whether the instrument's transmission follows EnableTransmission; the standard set cannot
    // switch it, so it keeps reporting it on.
    virtual bool controlsTransmission() const = 0;
};
