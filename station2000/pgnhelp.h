#pragma once

// The help texts of the PGNs the maker's sensors send or answer. They are kept as one text of
// records, each of them
//
//     +++++
//     PGN, sub-id, size figure, single-frame flag     (e.g. "130306, 2, 12, 1"; 255 = no sub-id)
//     title
//     any number of text lines, blank ones included
//     +++++
//
// and a lookup reads the text from the top, so the records are edited as prose, not code.

#include <cstdint>
#include <string_view>

#include "station2000/n2krecords.h"

class CPgnTable;

class CPgnHelp
{
public:
    // The library's own help text.
    static std::string_view Text();

    // Finds the record of pgn and subId in text and fills out: PGN, sub-id, size figure, framing,
    // the title "%06d (0x%06X) <title>" and the text "PGN %d <title>:\n\n" (a proprietary PGN
    // whose title does not say so gets "Proprietary " before it) followed by the record's lines.
    // False, with out untouched, when no record matches.
    static bool Find(std::string_view text, uint32_t pgn, uint8_t subId, PGN_HELP_T &out);

    // Fills out for a PGN without a record: a title of the PGN alone ("%06d", or
    // "%06d-%02d (0x%06X)" with a sub-id below 254), the text "PGN %d:\n\nNo HELP Available" and
    // the size figure and framing that the catalogue tells: 12 for a broadcast single-frame PGN,
    // 255 for a broadcast multi-frame one, 0 for an addressed or unknown one.
    static void FillDefault(uint32_t pgn, uint8_t subId, CPgnTable &table, PGN_HELP_T &out);

    // Bounds of the text's lines and of the header's fields.
    static constexpr size_t MaxLineLength = 1999;
    static constexpr size_t MaxHeaderFields = 4;
    static constexpr size_t MaxFieldLength = 10;
};
