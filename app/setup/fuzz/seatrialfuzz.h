#pragma once

// One fuzz input as the recorded sea trial that the paddle-wheel wizard replays without a sensor
// ("LOGFILES/SeaTrial.txt" below the current folder, which the caller chooses). Needs a
// QApplication. Shared by the libFuzzer target and the test that replays the seed corpus.

#include "app/setup/calpaddledlg.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

inline void fuzzSeaTrialOnce(CCalPaddleDlg &dialog, const uint8_t *bytes, size_t size)
{
    std::ofstream("LOGFILES/SeaTrial.txt", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes), std::streamsize(size));
    dialog.InputSeaTrialData();
}
