// Giving up a search: only inside a scope, until the outermost scope closes, on the giving
// thread only.
#include "platform/waitcancel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CancellableWaits, OnlyInsideAScopeUntilTheOutermostCloses)
{
    platform::cancelWaits();
    EXPECT_FALSE(platform::waitsCancelled());
    {
        platform::CancellableWaits outer;
        EXPECT_FALSE(platform::waitsCancelled());
        {
            platform::CancellableWaits inner;
            platform::cancelWaits();
            EXPECT_TRUE(platform::waitsCancelled());
        }
        // The outer search was given up with the inner one.
        EXPECT_TRUE(platform::waitsCancelled());
        bool elsewhere = true;
        std::thread([&] { elsewhere = platform::waitsCancelled(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(platform::waitsCancelled());
    platform::CancellableWaits next;
    EXPECT_FALSE(platform::waitsCancelled());
}

} // namespace
