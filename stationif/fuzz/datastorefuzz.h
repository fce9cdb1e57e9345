#pragma once

// One fuzz input as the files of the value history: the bytes become a quantity's data file and
// its last-update file in a start directory of the fuzzer's own, then everything that reads them
// runs: the high/low window, the log reading backwards, the start-up time and the compaction.
// Shared by the libFuzzer target and the test that replays the seed corpus.

#include "stationif/wxinterface.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

class DataStoreFuzz : public CWxInterface
{
public:
    // The folder must exist; the runtime folder of the data store's lock is the caller's.
    explicit DataStoreFuzz(const std::filesystem::path &startDirectory)
        : m_dir(startDirectory)
    {
        setStartDirectory(m_dir.string());
        SetWxDataStoreIdType(0, nullptr);
    }

    void feed(const uint8_t *bytes, size_t size)
    {
        write("AirTempC.dat", bytes, size);
        write("LastUpdate.dat", bytes, size);
        double high = 0, low = 0;
        GetHighLowDataValue("", "AirTempC", m_dir.string(), 60, high, low);
        LOGDATA out[16];
        (void)GetLogData(1, out, 0, 16);
        uint32_t time = 0;
        GetLastTimeUpdated(m_dir.string(), "", time);
        CompactFile(m_dir.string(), "", "AirTempC");
    }

private:
    void write(const char *name, const uint8_t *bytes, size_t size)
    {
        std::ofstream(m_dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(bytes), std::streamsize(size));
    }

    std::filesystem::path m_dir;
};
