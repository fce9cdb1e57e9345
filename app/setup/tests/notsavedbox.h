#pragma once

#include "platform/prompter.h"

#include <gtest/gtest.h>

#include <string>

// Whether `box` is the one that tells a save of `what` (named as the dialog names its settings)
// did not reach the sensor.
inline testing::AssertionResult toldNotSaved(
    const platform::MessageBoxRequest &box, const std::string &what)
{
    const std::string text = what
        + " NOT saved\n-- Unable to communicate with Stelvane\n\nPlease check your connection";
    if (box.text != text)
        return testing::AssertionFailure()
            << "the box says \"" << box.text << "\", not \"" << text << "\"";
    if (box.caption != "Communication Error")
        return testing::AssertionFailure() << "the box's caption is \"" << box.caption << "\"";
    return testing::AssertionSuccess();
}
