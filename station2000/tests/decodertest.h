#pragma once

// A station ready to decode: every role held by its own node, no notify thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "station2000/tests/stationtestaccess.h"

inline std::string testTempDir(const std::string &name)
{
    const char *base = std::getenv("NIMBREL_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "brisel" / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

template <class Base = ::testing::Test> class DecoderFixture : public Base
{
protected:
    void SetUp() override
    {
        station.Init(nullptr, 1, nullptr, testTempDir("decoders").c_str(), true);
        RoleNodes::assign(station);
        access.takeSignals();
    }
    std::bitset<StationEventCount> signals(std::initializer_list<StationEvent> events)
    {
        std::bitset<StationEventCount> b;
        for (StationEvent e : events)
            b.set(size_t(e));
        return b;
    }

    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access { station };
    Cn2kWxStationDataPrivate &d = access.priv();
};
