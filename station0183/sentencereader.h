#pragma once

#include "station0183/nmeatext.h"
#include "station0183/wxnotifycallback.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The time a batch of bytes arrived: monotonic milliseconds for the preference between
// sentences, wall-clock seconds for the records that carry a time.
struct ReaderClock
{
    int64_t monotonicMs = 0;
    uint32_t wallSeconds = 0;
};

// Receives the proprietary sentences ("$P..."); the command set of the instrument decodes them.
class IProprietaryHandler
{
public:
    virtual ~IProprietaryHandler() = default;
    // Returns false when the sentence is not one the handler knows.
    virtual bool handleProprietary(const nmea0183::SentenceFields &fields,
        IWxNotifyCallback &callback, const ReaderClock &clock)
        = 0;
};

// Turns the bytes of a serial stream into IWxNotifyCallback operations: splits lines, checks the
// checksum, splits fields and decodes the standard sentences. No I/O and no threads: the caller
// feeds bytes, the operations are called from within feed().
class CSentenceReader
{
public:
    struct Counters
    {
        uint64_t bytes = 0;
        uint64_t valid = 0; // sentences that passed the checks, decoded or not
        uint64_t badChecksum = 0; // wrong or missing checksum
        uint64_t overLong = 0;
        uint64_t garbage = 0; // fragments that are no sentence at all
        uint64_t unknown = 0; // valid sentences that carry nothing we decode
    };

    // Transducer ids of XDR measurements, compared ignoring case. An empty id in a sentence
    // counts for the quantities whose list holds "".
    struct XdrIds
    {
        std::vector<std::string> airTemp
            = { "", "TempAir", "AirTemp", "ENV_OUTAIR_T", "ENV_OUTSIDE_T" };
        std::vector<std::string> dewPoint = { "DewPoint", "ENV_DEWPOINT_T" };
        std::vector<std::string> heatIndex = { "HeatIndex", "ENV_HEATINDEX_T" };
        std::vector<std::string> windChillApp = { "WindChill", "WindChillApp", "ENV_WINDCHILL_A" };
        std::vector<std::string> windChillTrue = { "WindChillTrue", "ENV_WINDCHILL_T" };
        std::vector<std::string> pitch = { "PTCH", "PITCH" };
        std::vector<std::string> roll = { "ROLL" };
        std::vector<std::string> pressure = { "", "Barometer", "BARO", "ENV_ATMOS_P" };
        std::vector<std::string> humidity = { "", "Humidity", "RelHumidity", "ENV_OUTSIDE_H" };
        // accumulation, duration, intensity, peak intensity (the rain record's order)
        std::array<std::vector<std::string>, 4> rain
            = { { { "RainAccum", "RAIN_ACC" }, { "RainDuration", "RAIN_DUR" },
                { "RainIntensity", "RAIN_INT" }, { "RainPeak", "RAIN_PEAK" } } };
    };

    // A less preferred sentence for a quantity is ignored while the preferred one came within
    // this time.
    static constexpr int64_t PreferenceHoldMs = 5000;
    // Half of a reported pair (headings) is kept this long before it counts as unknown.
    static constexpr int64_t HalfHoldMs = 5000;

    explicit CSentenceReader(IWxNotifyCallback *callback = nullptr);

    void setCallback(IWxNotifyCallback *callback) { m_callback = callback; }
    void setProprietaryHandler(IProprietaryHandler *handler) { m_proprietary = handler; }
    void setXdrIds(const XdrIds &ids) { m_xdrIds = ids; }

    // Feeds received bytes; complete sentences are decoded before it returns.
    void feed(const uint8_t *data, size_t size, const ReaderClock &clock);
    void feed(std::string_view text, const ReaderClock &clock)
    {
        feed(reinterpret_cast<const uint8_t *>(text.data()), text.size(), clock);
    }
    // Forgets a partly received line (the port was reopened).
    void resetLine();

    const Counters &counters() const { return m_counters; }
    // Bytes received since the last valid sentence (or since the start).
    uint64_t bytesSinceValid() const { return m_bytesSinceValid; }

private:
    enum class LineState { Idle, InSentence, OverLong, Garbage };
    enum Group {
        GAirTemp,
        GPressureIn,
        GPressureBars,
        GDewPoint,
        GHumidity,
        GCog,
        GPosition,
        GSatsUsed,
        GSog,
        GHeadingMag,
        GHeadingTrue,
        GMagVar,
        GDepth,
        GWaterSpeed,
        GWaterTemp,
        GWindApp,
        GWindTrueBow,
        GWindTrueNorth,
        GroupCount
    };
    using Decoder = bool (CSentenceReader::*)(const nmea0183::SentenceFields &);
    struct DecoderEntry
    {
        char type[4];
        Decoder decode;
    };

    void endLine();
    void processSentence(std::string_view sentence);
    bool accept(Group group, int rank);
    void emitHeading();

    bool decodeDBT(const nmea0183::SentenceFields &f);
    bool decodeDPT(const nmea0183::SentenceFields &f);
    bool decodeGGA(const nmea0183::SentenceFields &f);
    bool decodeGLL(const nmea0183::SentenceFields &f);
    bool decodeGSA(const nmea0183::SentenceFields &f);
    bool decodeGSV(const nmea0183::SentenceFields &f);
    bool decodeHDG(const nmea0183::SentenceFields &f);
    bool decodeHDM(const nmea0183::SentenceFields &f);
    bool decodeHDT(const nmea0183::SentenceFields &f);
    bool decodeMDA(const nmea0183::SentenceFields &f);
    bool decodeMTW(const nmea0183::SentenceFields &f);
    bool decodeMWD(const nmea0183::SentenceFields &f);
    bool decodeMWV(const nmea0183::SentenceFields &f);
    bool decodeRMC(const nmea0183::SentenceFields &f);
    bool decodeROT(const nmea0183::SentenceFields &f);
    bool decodeTHS(const nmea0183::SentenceFields &f);
    bool decodeVBW(const nmea0183::SentenceFields &f);
    bool decodeVHW(const nmea0183::SentenceFields &f);
    bool decodeVTG(const nmea0183::SentenceFields &f);
    bool decodeVWR(const nmea0183::SentenceFields &f);
    bool decodeVWT(const nmea0183::SentenceFields &f);
    bool decodeXDR(const nmea0183::SentenceFields &f);
    bool decodeRelativeWind(const nmea0183::SentenceFields &f, bool trueWind);
    void positionReport(double lat, double lon, int method, Group group, int rank);

    static const DecoderEntry s_decoders[];

    IWxNotifyCallback *m_callback = nullptr;
    IProprietaryHandler *m_proprietary = nullptr;
    XdrIds m_xdrIds;
    Counters m_counters;
    uint64_t m_bytesSinceValid = 0;
    ReaderClock m_clock;

    LineState m_state = LineState::Idle;
    std::array<char, nmea0183::MaxSentenceLength + 1> m_line {};
    int m_length = 0;

    // Monotonic time each (group, rank) last delivered; INT64_MIN = never.
    std::array<std::array<int64_t, 2>, GroupCount> m_lastSeen;

    double m_headingMag = NO_DATA_VALUE_0183;
    double m_headingTrue = NO_DATA_VALUE_0183;
    int64_t m_headingMagTime = 0;
    int64_t m_headingTrueTime = 0;
    int m_gpsMode = NO_DATA_VALUE_0183;
    int m_ggaSatellites = -1;
    struct InView
    {
        char talker[2] = {};
        int count = 0;
        int64_t time = 0;
    };
    std::array<InView, 8> m_inView {};
    T_WX0183_WATERDEPTH m_depth;
    T_WX0183_RAIN m_rain;
};
