// Test entry for tests that need a QApplication: widgets are drawn on Qt's offscreen platform,
// under the program's own application object, so that each press names itself as in the program.
#include "platform/inputapplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    platform::InputApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
