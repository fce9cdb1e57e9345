// Linked into every test program: settings files that a test does not redirect itself land in
// the build tree's test folder, never in the user's own configuration; and what a test printed
// reaches the log line by line, so that a test the runner kills for hanging still shows how far
// it got.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const bool isolated = [] {
    const char *base = std::getenv("NIMBREL_TEST_TMP");
    const std::filesystem::path root = base && *base
        ? std::filesystem::path(base)
        : std::filesystem::temp_directory_path() / "nimbrel-tests";
    const std::filesystem::path config = root / "config";
    std::error_code ignored;
    std::filesystem::create_directories(config, ignored);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return true;
}();

} // namespace
