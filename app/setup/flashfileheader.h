#pragma once

#include <array>
#include <string>

// The S0 header records of a sensor firmware file (Motorola S-record text): per slot 1 to 3 the
// product code, the boot-loader version it needs, its firmware version, and a description and
// name text. The other records are not read here.
class CFlashFileHeader
{
public:
    static constexpr int SlotCount = 4; // slots 1..4; the fourth is never in a file
    static constexpr size_t MaxText = 259;
    struct Slot
    {
        bool present = false;
        int product = -1;
        int required = 0; // boot-loader version, thousandths
        int version = 0; // firmware version, thousandths
        std::string description;
        std::string name;
    };

    void Clear();
    // Reads every line of the text; a line ends at a line feed (a carriage return stays in it).
    void Parse(const std::string &text);
    // One line; records other than S0, and S0 records of another slot index, change nothing.
    void ParseLine(const std::string &line);
    // Decodes hexadecimal pairs from hex into out until a 00 pair (consumed, not kept) or until
    // fewer than four characters remain; the result is the number of characters consumed.
    static int ConvertToString(const std::string &hex, std::string &out);

    Slot &slot(int n) { return m_slots[n - 1]; }
    const Slot &slot(int n) const { return m_slots[n - 1]; }

private:
    std::array<Slot, SlotCount> m_slots {};
};
