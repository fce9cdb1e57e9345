#pragma once

// The program's constant texts about the instrument's NMEA 0183 sentences, read by
// CUtility0183::ParseSentenceTable and CUtility0183::InputHelp.
//
// Default tables: one sentence a line, "name, enabled, interval in tenths of a second".
// Help table: blocks between "+++++" lines; a block's first line is "key, typical length of one
// transmission in characters", its second the title, the rest the help text.
namespace sentencetables {

// The instrument's factory settings.
extern const char *const FactorySentenceDefaults;
// What the program asks of the instrument while it runs, unless the user chose otherwise.
extern const char *const PCSentenceDefaults;
extern const char *const SentenceHelpTable;

} // namespace sentencetables
