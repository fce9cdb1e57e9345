// The files of one fuzz corpus folder, read whole, so that the normal tests replay every seed and
// every kept finding through the same entry as the fuzzer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct CorpusFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

inline std::vector<CorpusFile> corpusFiles(const std::filesystem::path &folder)
{
    std::vector<CorpusFile> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({ entry.path().filename().string(),
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) });
    }
    return files;
}
