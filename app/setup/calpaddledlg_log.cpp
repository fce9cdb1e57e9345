// The paddle-wheel wizard's log of what it receives and computes, and the replay of a recorded
// sea trial that stands in for the sensor and the GPS when there is none.
#include "app/setup/calpaddledlg.h"

#include "app/common/utilityconvert.h"
#include "platform/debugoutput.h"
#include "platform/numbertext.h"

#include <QDateTime>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <strings.h>

namespace {

// Both paths are relative, so they resolve against the directory the program runs in at the time
// of the call.
const char *const kLogPath = "LOGFILES/PaddleSpeed.log";
const char *const kReplayPath = "LOGFILES/SeaTrial.txt";
// Where a line's tag starts: right after the time stamp.
constexpr size_t kTagColumn = 22;
// Longer lines are cut to this many characters before parsing. A table line cut in the middle of a
// pair loses that pair, because its closing ';' is gone.
constexpr size_t kMaxLine = 1999;

// Lets unique_ptr close the log on every way out of LogData, including a throw. unique_ptr does
// not call it for a null pointer, so a failed fopen needs no special care.
struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Compares without regard to case and only as a prefix, so text may follow the tag directly.
bool tagIs(const std::string &line, const char *tag)
{
    const size_t n = std::strlen(tag);
    // The length test must come first: it keeps the pointer offset inside the string for lines
    // shorter than the time stamp.
    return line.size() >= kTagColumn + n && strncasecmp(line.c_str() + kTagColumn, tag, n) == 0;
}

// The values of a line: after the last ':' behind the tag, blanks skipped; at the tag when no ':'
// follows it.
std::string valuesOf(const std::string &line)
{
    // The colons of the clock time lie before the tag column and so never count. With "PULSE 3: 7
    // 1.250 10" behind the stamp, the result is "7 1.250 10".
    const size_t colon = line.rfind(':');
    size_t start = kTagColumn;
    if (colon != std::string::npos && colon >= kTagColumn)
        start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    return start < line.size() ? line.substr(start) : std::string();
}

} // namespace

void CCalPaddleDlg::LogTimeStamp(std::FILE *file)
{
    try {
        if (!file)
            return;
        // One reading supplies both date and time, so a stamp taken around midnight cannot mix two
        // days.
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        // The width is fixed: 8 date digits, a blank, 8 characters of time, a dot, 3 digits and a
        // blank make 22, which is kTagColumn. Changing this format means changing that constant,
        // or the replay no longer finds its tags.
        std::fprintf(file, "%d%02d%02d %s.%03d ", d.year(), d.month(), d.day(),
            t.toString(QStringLiteral("hh:mm:ss")).toLatin1().constData(), t.msec());
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalPaddleDlg::LogTimeStamp\n");
    }
}

// Appends one stamped line per call and opens and closes the file each time. Without a file it
// returns quietly, as fopen creates no missing directory.
void CCalPaddleDlg::LogData(int kind, const void *record, const char *name)
{
    try {
        if (!record || !name)
            return;
        // These two kinds print the newest element of the member series and not the record, which
        // only has to be non-null. The sample must therefore be stored before it is logged.
        if ((kind == LogPulse && m_pulses.empty()) || (kind == LogWater && m_water.empty()))
            return;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kLogPath, "a"));
        if (!file)
            return;
        std::FILE *f = file.get();
        LogTimeStamp(f);
        switch (kind) {
        case LogTable: {
            const auto *table = static_cast<const T_N2KSPEEDCAL *>(record);
            // The line shows the count as received, but the loop stops at the table limit: a count
            // of 40 prints "40" followed by 30 pairs.
            const uint32_t n = std::min<uint32_t>(table->pairCount, kMaxTablePairs);
            platform::writeNumbers(f, "%s %d: ", name, static_cast<int>(table->pairCount));
            for (uint32_t i = 0; i < n; ++i)
                platform::writeNumbers(f, "%.1f,%.2f; ", table->frequency[i], table->speed[i]);
            std::fprintf(f, "\n");
            break;
        }
        case LogPulse: {
            const PulseSample &s = m_pulses.back();
            // The number before the colon is the sample's index in the series. Behind it, the
            // replay reads just the first three values: sequence id, duration and pulses.
            platform::writeNumbers(f, "%s %d: %d %.3f %d %.2f %.2f\n", name,
                static_cast<int>(m_pulses.size() - 1), s.sequenceId, s.duration,
                static_cast<int>(s.pulses), s.frequency, s.ground);
            break;
        }
        case LogWater: {
            const WaterSample &s = m_water.back();
            platform::writeNumbers(f, "%s %d: %d %.2f %.2f\n", name,
                static_cast<int>(m_water.size() - 1), s.sequenceId, s.water, s.ground);
            break;
        }
        case LogSog: {
            const double knots = *static_cast<const double *>(record);
            // Knots come first, then the same speed in metres per second.
            platform::writeNumbers(
                f, "%s %.2f %.2f\n", name, knots, CUtilityConvert::Knots_to_MPS(knots));
            break;
        }
        case LogAverage: {
            const auto *a = static_cast<const Averages *>(record);
            platform::writeNumbers(
                f, "%s %.1f %.2f %.2f %.4f\n", name, a->frequency, a->water, a->ground, a->ratio);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalPaddleDlg::LogData\n");
    }
}

// Sorts the lines of the recorded trial by tag into the replay lists, which PostSeaTrialData then
// plays back.
void CCalPaddleDlg::InputSeaTrialData()
{
    try {
        // Clearing first means a missing file leaves empty lists and a position of 0, not the
        // remains of an earlier load.
        m_replay = Replay {};
        std::ifstream in(kReplayPath);
        if (!in)
            return;
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() > kMaxLine)
                line.resize(kMaxLine);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            const bool pulse = tagIs(line, "PULSE");
            const bool water = tagIs(line, "Waterms");
            const bool sog = tagIs(line, "SOG");
            const bool table = tagIs(line, "ORIGINAL");
            // Lines with other tags are passed over without counting as skipped.
            if (!pulse && !water && !sog && !table)
                continue;
            const std::string values = valuesOf(line);
            if (values.empty()) {
                ++m_replay.skippedLines;
                continue;
            }
            bool read = false;
            if (pulse) {
                ReplayPulse r;
                read = platform::scanNumbers(
                           values.c_str(), "%d %lf %d", &r.sequenceId, &r.duration, &r.pulses)
                        == 3
                    && std::isfinite(r.duration);
                // Once a list is full, further readable records are dropped and not counted as
                // skipped.
                if (read && m_replay.pulses.size() < kMaxReplay)
                    m_replay.pulses.push_back(r);
            } else if (water) {
                ReplayWater r;
                double mps = 0.0;
                read = platform::scanNumbers(values.c_str(), "%d %lf", &r.sequenceId, &mps) == 2
                    && std::isfinite(mps);
                // The file holds metres per second, while the posted water record carries knots.
                r.knots = CUtilityConvert::MPS_to_Knots(mps);
                if (read && m_replay.water.size() < kMaxReplay)
                    m_replay.water.push_back(r);
            } else if (sog) {
                double knots = 0.0;
                read = platform::scanNumbers(values.c_str(), "%lf", &knots) == 1
                    && std::isfinite(knots);
                if (read && m_replay.groundKnots.size() < kMaxReplay)
                    m_replay.groundKnots.push_back(knots);
            } else {
                // Each table line starts afresh, so the last one in the file wins.
                m_replay.table = T_N2KSPEEDCAL {};
                read = true;
                size_t pos = 0;
                while (pos < values.size()) {
                    const size_t end = values.find(';', pos);
                    // A pair counts only when closed by ';'. "10.0,1.50; 20.0,3.00" yields one
                    // pair, the second being left out.
                    if (end == std::string::npos)
                        break;
                    const std::string piece = values.substr(pos, end - pos);
                    double frequency = 0.0, speed = 0.0;
                    if (piece.find(',') != std::string::npos) {
                        if (platform::scanNumbers(piece.c_str(), "%lf,%lf", &frequency, &speed) == 2
                            && std::isfinite(frequency) && std::isfinite(speed)) {
                            // Pairs beyond the write command's limit are ignored, and the line
                            // still counts as read.
                            if (m_replay.table.pairCount < kMaxWritePairs) {
                                m_replay.table.frequency[m_replay.table.pairCount] = frequency;
                                m_replay.table.speed[m_replay.table.pairCount] = speed;
                                ++m_replay.table.pairCount;
                            }
                        } else {
                            // One bad pair marks the whole line as skipped, yet its good pairs
                            // stay in the table.
                            read = false;
                        }
                    }
                    pos = end + 1;
                    while (pos < values.size() && values[pos] == ' ')
                        ++pos;
                }
            }
            if (!read)
                ++m_replay.skippedLines;
        }
        if (m_replay.skippedLines > 0)
            platform::debugOutputF(
                "CCalPaddleDlg::InputSeaTrialData: %d unreadable lines skipped\n",
                m_replay.skippedLines);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalPaddleDlg::InputSeaTrialData\n");
    }
}

// Plays one tick of the trial by posting to the wizard's own window, so replayed data arrives as
// the same WM_SPEED_MSG a sensor's would. Posted messages carry only pointers, hence the member
// buffers: locals would be gone on delivery, and each call overwrites the previous values.
void CCalPaddleDlg::PostSeaTrialData()
{
    try {
        const platform::MessageHandle window = m_target.handle();
        if (m_step == 2) {
            // Step 2 gets a constant ground speed and leaves the replay position untouched, so
            // step 3 starts from where it stood.
            m_postGround = 2.0;
            window.post(WM_SPEED_MSG, SpSog, reinterpret_cast<intptr_t>(&m_postGround));
        } else if (m_step == 3) {
            // Past the end of a list its last record is posted again; an empty list posts
            // nothing.
            const size_t i = m_replay.index;
            if (!m_replay.groundKnots.empty()) {
                // With 3 records and position 5, min(5, 2) picks the last one, so a short list
                // holds its final value while longer ones run on.
                m_postGround = m_replay.groundKnots[std::min(i, m_replay.groundKnots.size() - 1)];
                window.post(WM_SPEED_MSG, SpSog, reinterpret_cast<intptr_t>(&m_postGround));
            }
            if (!m_replay.pulses.empty()) {
                const ReplayPulse &p = m_replay.pulses[std::min(i, m_replay.pulses.size() - 1)];
                m_postPulse = T_N2KSPEEDPULSE {};
                // Ids are cut to 8 bits, 300 becoming 44. The water record is cut the same way, so
                // equal ids stay equal.
                m_postPulse.sequence = static_cast<uint8_t>(p.sequenceId);
                m_postPulse.first = p.duration;
                m_postPulse.second = static_cast<uint32_t>(p.pulses);
                window.post(WM_SPEED_MSG, SpSpeedPulse, reinterpret_cast<intptr_t>(&m_postPulse));
            }
            if (!m_replay.water.empty()) {
                const ReplayWater &w = m_replay.water[std::min(i, m_replay.water.size() - 1)];
                m_postWater = ReplyWaterSpeed {};
                m_postWater.sequenceId = static_cast<uint8_t>(w.sequenceId);
                m_postWater.knots = w.knots;
                window.post(WM_SPEED_MSG, SpWaterSpeed, reinterpret_cast<intptr_t>(&m_postWater));
            }
            // One shared position moves all three lists together, one record per call, whatever
            // their lengths.
            m_replay.index = i + 1;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalPaddleDlg::PostSeaTrialData\n");
    }
}
