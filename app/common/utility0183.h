#pragma once

#include "platform/debugoutput.h"
#include "station0183/wxrecords.h"
#include "stationif/wxregistry.h"

#include <QString>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The help of one sentence, as InputHelp finds it.
struct SENTENCE_HELP_T
{
    int number = 0;
    QString key;
    QString title;
    QString text;
};

// The program's NMEA 0183 sentence preferences: which sentences the instrument is asked to send,
// each with its enable flag and interval. They live under "NMEA 0183" of the program key (or of a
// connection's key) in the user's settings, one value per sentence: the text "enabled,interval,
// fine interval", or in the oldest form a number (byte 0 the interval, bit 0 of byte 1 the
// enable). The program's defaults stand in for settings that are missing.
class CUtility0183
{
public:
    static constexpr std::string_view SubKey = "NMEA 0183";
    static constexpr int MaxRecords = T_WX0183_ENABLES::MaxRecords;
    static constexpr size_t MaxNameLength = 19;
    // Name, enable flag, interval in tenths of a second; one sentence a line, in table order.
    static constexpr const char *PcDefaults
        = "DTM, 0, 10\nGGA, 1, 30\nGLL, 0, 10\nGSA, 0, 10\nGSV, 1, 45\nHDG, 1, 5\nHDT, 0, 5\n"
          "MDA, 1, 15\nMWD, 0, 10\nMWVR, 1, 5\nMWVT, 0, 10\nRMC, 1, 20\nROT, 1, 15\nVTG, 0, 10\n"
          "VWR, 0, 10\nVWT, 1, 37\nXDR, 0, 10\nXDRA, 1, 30\nXDRB, 1, 10\nXDRD, 0, 10\n"
          "ZDA, 1, 20\nPFATT, 0, 5\nMET, 0, 10\n";

    CUtility0183();
    virtual ~CUtility0183() = default;

    // Fills the table from the settings of the connection (-1: the program key), or with the
    // defaults when there are none or the layout version is not 1. The table's flags stay.
    // Returns the record count.
    int ReadPreferences(int connection, T_WX0183_ENABLES *table);
    // The stored sentences, at most `max`; every record made carries the in-registry flag.
    int Read_Version1(int connection, EN_SENTENCE_T *records, int max);
    // Records from a defaults text; none carries the in-registry flag.
    static int ParseSentenceTable(const QString &text, EN_SENTENCE_T *records, int max);
    // Stores a record that carries the in-registry flag; others are not settings.
    void SavePreference(int connection, const EN_SENTENCE_T *record);
    void SavePreferences(int connection, const T_WX0183_ENABLES *table);
    // Sends every named record of the table to the instrument, waiting up to 500 ms after each.
    // When the instrument takes fine intervals, records whose interval does not fit the coarse
    // form are marked to use the fine one. Returns the name length of the last record sent, 0
    // for an empty table or a failure. The station needs EnableSentence(const EN_SENTENCE_T *)
    // and WaitTransmit(int), as CWxInterface offers them.
    template <class Station> static int TransmitEnables(Station *station, T_WX0183_ENABLES *table);
    // The same with the station and the table looked up afresh before each record: the wait
    // after each one handles the caller's messages, and a handler may have released either.
    // Sending stops when one of them is gone (null).
    template <class StationOf, class TableOf>
        requires std::invocable<StationOf> && std::invocable<TableOf>
    static int TransmitEnables(const StationOf &stationOf, const TableOf &tableOf);
    // Index of the record with that name (letter case ignored), or -1.
    static int FindSentence(const T_WX0183_ENABLES *table, const QString &name);
    // Looks up the block of `key` in the sentence help text. True when the block was found
    // whole; `help` keeps what was found of a block that the text cuts short.
    static bool InputHelp(const QString &helpText, const QString &key, SENTENCE_HELP_T *help);
    // The values of the sentence key that are settings of the station interface, not sentences.
    static bool IsSentenceValueName(std::string_view name);

    // The record's name (bounded by its field, never by a missing terminator).
    static std::string recordName(const EN_SENTENCE_T &record);
    static void setRecordName(EN_SENTENCE_T &record, std::string_view name);

private:
    CWxRegistry m_registry;
};

template <class Station>
int CUtility0183::TransmitEnables(Station *station, T_WX0183_ENABLES *table)
{
    return TransmitEnables([station] { return station; }, [table] { return table; });
}

template <class StationOf, class TableOf>
    requires std::invocable<StationOf> && std::invocable<TableOf>
int CUtility0183::TransmitEnables(const StationOf &stationOf, const TableOf &tableOf)
{
    try {
        int length = 0;
        for (int i = 0; i < MaxRecords; ++i) {
            auto *station = stationOf();
            T_WX0183_ENABLES *table = tableOf();
            if (!station || !table || i >= std::clamp<int>(table->count, 0, MaxRecords))
                break;
            EN_SENTENCE_T &record = table->record[i];
            length = static_cast<int>(recordName(record).size());
            if (length == 0)
                continue;
            const bool coarseTooLong = static_cast<uint32_t>(record.interval) > 250;
            const bool onlyFine = record.interval == 0 && record.fineInterval != 0;
            if ((table->flags & 1) && (coarseTooLong || onlyFine))
                record.flags |= EN_SENTENCE_T::UseFineInterval;
            station->EnableSentence(&record);
            station->WaitTransmit(500);
        }
        return length;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtility0183::TransmitEnables\n");
        return 0;
    }
}
