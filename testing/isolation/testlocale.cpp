// Linked into every test program: the process takes its locale from the environment when it
// starts, as the program's QApplication makes it do, so that the libraries' tests meet the
// user's decimal mark where the program does. A run that says which decimal mark it expects
// (NIMBREL_EXPECT_DECIMAL_MARK) fails a test program whose own process writes another: a run
// under commas that formats with a point would test nothing of what it is for.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const bool localeFromEnvironment = std::setlocale(LC_ALL, "") != nullptr;

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(name) + "=" + value : std::string(name) + " unset";
}

class DecimalMarkCheck : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char *mark = std::getenv("NIMBREL_EXPECT_DECIMAL_MARK");
        if (!mark || !*mark)
            return;
        char one[32];
        std::snprintf(one, sizeof one, "%.1f", 1.0);
        const std::string expected = std::string("1") + mark + "0";
        // Not fatal: after a fatal failure here GoogleTest marks every test skipped, and CTest
        // counts a skipped test as no failure.
        if (one != expected) {
            const char *current = std::setlocale(LC_ALL, nullptr);
            ADD_FAILURE() << "this test program's process writes one as " << one << ", not "
                          << expected << " as NIMBREL_EXPECT_DECIMAL_MARK=" << mark
                          << " expects: its C locale is " << (current ? current : "unknown")
                          << (localeFromEnvironment ? "" : " (the environment's locale is missing)")
                          << "; " << environmentValue("LC_ALL") << ", "
                          << environmentValue("LC_NUMERIC") << ", " << environmentValue("LANG");
        }
    }
};

[[maybe_unused]] ::testing::Environment *const decimalMarkCheck
    = ::testing::AddGlobalTestEnvironment(new DecimalMarkCheck);

} // namespace
