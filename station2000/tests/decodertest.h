#pragma once

// A station ready to decode: every role held by its own node, no notify thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "station2000/tests/stationtestaccess.h"

// A folder per name under one of this process, removed when the process ends: tests run in
// parallel processes, and two runs of the same build's tests may run at once.
inline std::string testTempDir(const std::string &name)
{
    static const struct ProcessFolder
    {
        std::filesystem::path path;
        ~ProcessFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } processFolder { [] {
        const char *base = std::getenv("NIMBREL_TEST_TMP");
        return std::filesystem::path(base ? base : "/tmp") / "brisel"
            / std::to_string(::getpid());
    }() };
    const std::filesystem::path dir = processFolder.path / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

template <class Base = ::testing::Test> class DecoderFixture : public Base
{
protected:
    void SetUp() override
    {
        // A folder of its own per test.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c) && c != '.'; }, '_');
        logDir = testTempDir(name);
        std::filesystem::remove_all(logDir + "/LOGFILES");
        station.Init(nullptr, 1, nullptr, logDir.c_str(), true);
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

    std::string errorLog() const { return logDir + "/LOGFILES/NIMBREL_ERROR.LOG"; }

    std::string logDir;
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access { station };
    Cn2kWxStationDataPrivate &d = access.priv();
};
