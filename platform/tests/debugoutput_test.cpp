/*
 * Checks that a live capture records plain and formatted debug output but nothing written before
 * it began, and that lines from concurrent writers are never mixed.
 */
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::DebugOutputCapture;

TEST(DebugOutput, CaptureSeesLinesWrittenWhileAlive)
{
    platform::debugOutput("before\n");
    DebugOutputCapture capture;
    platform::debugOutputF("CThing::Method: Error %d signaling event\n", 6);
    EXPECT_EQ(capture.text(), "CThing::Method: Error 6 signaling event\n");
    capture.clear();
    EXPECT_EQ(capture.text(), "");
}

TEST(DebugOutput, LinesFromManyThreadsArriveWhole)
{
    DebugOutputCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i)
                platform::debugOutput("0123456789\n");
        });
    for (auto &t : threads)
        t.join();
    const std::string text = capture.text();
    // 4 threads times 500 lines times 11 characters, newline included, makes 22000; a lost line
    // fails here, a mixed one in the 11-character steps below.
    ASSERT_EQ(text.size(), 4u * 500u * 11u);
    for (size_t i = 0; i < text.size(); i += 11)
        ASSERT_EQ(text.compare(i, 11, "0123456789\n"), 0) << "at " << i;
}
