#pragma once

// One fuzz input as the text of a firmware file: the whole-file check, then every line through
// the record helpers the firmware job uses as it sends the records, and the input's start as a
// file name. Shared by the libFuzzer target and the test that replays the seed corpus.

#include "station2000/firmwarefile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline void fuzzFirmwareFileOnce(const uint8_t *bytes, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    CFirmwareFile file;
    (void)file.Parse(text);
    (void)file.CountLines();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        (void)CFirmwareFile::KindOf(line);
        (void)CFirmwareFile::CheckRecord(line);
        uint32_t identifier = 0, region = 0;
        if (line.size() > CFirmwareFile::HeaderMinimum)
            (void)CFirmwareFile::ParseHeader(line, &identifier, &region);
        start = end + 1;
    }
    const std::string name(text.substr(0, std::min<size_t>(text.find('\0'), 260)));
    (void)CFirmwareFile::GetFileKind(name.c_str());
}
