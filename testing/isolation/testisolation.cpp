// Linked into every test program: settings files and named locks that a test does not redirect
// itself land in a folder of the test process's own, never in the user's configuration and never
// in one that the tests running beside it share (the runner starts many at once: a lock another
// test holds, or its settings, would make a test's waits depend on what runs beside it); and what
// a test printed reaches the log line by line, so that a test the runner kills for hanging still
// shows how far it got. Processes a test starts inherit the folder; it goes when the test program
// ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string processFolder;
pid_t folderOwner = 0;

void removeProcessFolder()
{
    // Only the process that made it: a child started with fork alone runs the handlers too.
    if (processFolder.empty() || ::getpid() != folderOwner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(processFolder, ignored);
}

const bool isolated = [] {
    const char *base = std::getenv("NIMBREL_TEST_TMP");
    const std::filesystem::path root = base && *base
        ? std::filesystem::path(base)
        : std::filesystem::temp_directory_path() / "nimbrel-tests";
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    // Named by the process and made unique by mkdtemp: a folder a crashed run left is never
    // taken over.
    std::string folder = (root / ("process-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(folder.data())) {
        processFolder = folder;
        folderOwner = ::getpid();
        std::atexit(removeProcessFolder);
    } else {
        folder = (root / "shared").string();
    }
    const std::filesystem::path config = std::filesystem::path(folder) / "config";
    const std::filesystem::path runtime = std::filesystem::path(folder) / "run";
    std::filesystem::create_directories(config, ignored);
    // The named locks' folder must be private, as a real runtime folder is.
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return true;
}();

} // namespace
