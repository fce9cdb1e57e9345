#pragma once
// What every end-to-end test over the emulators stands on, whichever window it drives: the
// application, private settings hives and a prompter that answers the boxes the test expects;
// and the start of an emulator on its pseudo-terminal.

#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace endtoend {

class EndToEndTest : public ::testing::Test
{
protected:
    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
};

// Starts an emulator (the NMEA 0183 instrument or the NMEA 2000 gateway) on its terminal; a
// failure says why it did not start, or that its terminal has no COM number to be found by.
template <class Emulator>::testing::AssertionResult started(Emulator &emulator)
{
    std::string error;
    if (!emulator.start(&error))
        return ::testing::AssertionFailure() << "the emulator did not start: " << error;
    if (emulator.comPort() <= 0)
        return ::testing::AssertionFailure()
            << "the emulator's terminal " << emulator.devicePath() << " has no COM number";
    return ::testing::AssertionSuccess();
}

} // namespace endtoend
