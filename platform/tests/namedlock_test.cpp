/*
 * Exercises locks that are shared by name through files in a runtime folder, between objects in
 * one process and between processes. The fixture points NIMBREL_RUNTIME_DIR at a fresh folder
 * before each of its tests, and the locks created afterwards put their files there. The tests then
 * cover exclusion, time-outs, cancelling, the death of a holder and a folder that cannot be used.
 * The name tests need no folder, since they only turn names into file names.
 */
#include "platform/namedlock.h"

#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::NamedLock;
using Clock = std::chrono::steady_clock;

// Handed to the spawned holder so that it inherits NIMBREL_RUNTIME_DIR and locks the same file as
// this process.
extern char **environ;

namespace {

// Each test gets a runtime folder of its own.
class NamedLockTest : public testing::Test
{
protected:
    // The process id and the test name keep runs side by side apart, and leftovers under the same
    // name are removed first.
    void SetUp() override
    {
        const char *tmp = std::getenv("NIMBREL_TEST_TMP");
        m_dir = std::filesystem::path(tmp ? tmp : "/tmp")
            / ("runtime-" + std::to_string(::getpid()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("NIMBREL_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("NIMBREL_RUNTIME_DIR");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

struct NameCase
{
    const char *name;
    const char *file;
};

// A slash becomes %2F, and a percent sign itself becomes %25, so "a%2Fb" cannot collide with
// "a/b". Only a leading dot is escaped: ".." gives "%2E." plus ".lock".
const NameCase kNameCases[] = {
    { "DataStoreMutex", "DataStoreMutex.lock" },
    { "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15}", "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15}.lock" },
    { "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15-2}", "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15-2}.lock" },
    { "../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd.lock" },
    { "Global\\Name", "Global%5CName.lock" },
    { "a%2Fb", "a%252Fb.lock" },
    { "", ".lock" },
    { "..", "%2E..lock" },
};

} // namespace

TEST(NamedLockNames, BecomeSafeDistinctFileNames)
{
    for (const NameCase &c : kNameCases) {
        const std::string file = NamedLock::fileNameFor(c.name);
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
    EXPECT_NE(NamedLock::fileNameFor("a/b"), NamedLock::fileNameFor("a_b"));
    // Names too long for a file name are shortened, yet two that differ only in their last
    // character must still get different files.
    const std::string longA(1000, 'x');
    const std::string longB = longA + "y";
    EXPECT_LE(NamedLock::fileNameFor(longA).size(), 250u);
    EXPECT_NE(NamedLock::fileNameFor(longA), NamedLock::fileNameFor(longB));
}

TEST_F(NamedLockTest, TwoAcquisitionsExcludeEachOtherEvenInOneThread)
{
    NamedLock first("DataStoreMutex");
    NamedLock second("DataStoreMutex");
    NamedLock other("SomethingElse");
    ASSERT_TRUE(first.tryLock());
    EXPECT_EQ(first.path(), (m_dir / "DataStoreMutex.lock").string());
    // The lock belongs to the object, not to the thread, so a second object is refused even here.
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(other.tryLock());
    first.unlock();
    EXPECT_TRUE(second.tryLock());
}

TEST_F(NamedLockTest, TimedLockWaitsForTheHolderOrTimesOut)
{
    NamedLock holder("Shared");
    ASSERT_TRUE(holder.lock(platform::kInfinite));
    NamedLock waiter("Shared");
    const auto start = Clock::now();
    EXPECT_FALSE(waiter.lock(60));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        holder.unlock();
    });
    EXPECT_TRUE(waiter.lock(5000));
    releaser.join();
    EXPECT_TRUE(waiter.isLocked());
}

TEST_F(NamedLockTest, CancelEventEndsTheWaitFirst)
{
    NamedLock holder("Shared");
    ASSERT_TRUE(holder.tryLock());
    NamedLock waiter("Shared");
    platform::Event stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.set();
    });
    EXPECT_EQ(waiter.lock(5000, stop), NamedLock::Result::Cancelled);
    stopper.join();
    EXPECT_FALSE(stop.isSet()) << "the stop was consumed like a wait on it";

    // Both ready: the stop wins.
    holder.unlock();
    stop.set();
    EXPECT_EQ(waiter.lock(1000, stop), NamedLock::Result::Cancelled);
    // The cancelled wait before this one used up the stop, so the same call now gets the free
    // lock.
    EXPECT_EQ(waiter.lock(1000, stop), NamedLock::Result::Acquired);
}

TEST_F(NamedLockTest, ALockHeldByAKilledProcessIsReleased)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char holderPath[] = NAMEDLOCK_HOLDER;
    char lockName[] = "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15}";
    char *argv[] = { holderPath, lockName, nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, holderPath, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char said[16] = {};
    // Blocks until the child has printed, which it does only after taking the lock. The last byte
    // of the buffer stays zero and ends the string.
    const ssize_t n = ::read(out[0], said, sizeof said - 1);
    ::close(out[0]);
    ASSERT_GT(n, 0);
    ASSERT_STREQ(said, "locked\n");

    NamedLock mine(lockName);
    EXPECT_FALSE(mine.tryLock()) << "held by the other process";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is really gone, since kill only sends the signal.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(mine.lock(2000));
}

TEST_F(NamedLockTest, UnusableRuntimeDirectoryFailsInsteadOfEscaping)
{
    // A file where the directory should be.
    const auto file = m_dir / "not-a-dir";
    {
        std::FILE *f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ::setenv("NIMBREL_RUNTIME_DIR", file.c_str(), 1);
    NamedLock lock("DataStoreMutex");
    platform::Event stop;
    EXPECT_FALSE(lock.tryLock());
    // An unusable folder is reported as Failed, distinct from a time-out or a cancel.
    EXPECT_EQ(lock.lock(5000, stop), NamedLock::Result::Failed);
    EXPECT_EQ(lock.path(), "");
}
