#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Copies of the replies that the setup sheet passes on to its pages. The main window's record is
// valid only while it sends, and the pages read theirs later from a posted message, so each
// receiver gets a copy of its own, freed once it has handled the message (or when the sheet
// closes, for messages that never arrived).
class CReplyCopies
{
public:
    // A copy of size bytes at record; 0 for a null record.
    intptr_t Copy(const void *record, size_t size);
    // Frees the copy; anything that is not a live copy is ignored.
    void Release(intptr_t copy);
    void Clear();
    size_t Count() const { return m_copies.size(); }

    // The size of the record that a reply message points at; 0 when its lParam is a value or
    // the kind has no record. bus2000: the enable table is the PGN table, else the sentences.
    static size_t RecordSize(uint32_t message, uintptr_t wParam, bool bus2000);

private:
    std::map<intptr_t, std::unique_ptr<std::vector<std::byte>>> m_copies;
};
