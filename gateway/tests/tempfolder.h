/*
 * Gives a test a scratch directory that lasts as long as its object, and reads a file back byte
 * for byte for comparison.
 */
#pragma once

// A folder of a test's own under the tests' temporary folder, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace pelorin::testing {

class TempFolder
{
public:
    TempFolder()
    {
        namespace fs = std::filesystem;
        const char *base = std::getenv("NIMBREL_TEST_TMP");
        // An unset or empty variable selects the system's temporary folder.
        const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        // mkdtemp replaces the six X characters in place, so the string must be writable and
        // afterwards holds the real name.
        std::string pattern = (root / "gateway-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : root / "gateway-fallback";
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    std::filesystem::path path;
};

inline std::string fileContents(const std::filesystem::path &file)
{
    // Binary mode keeps line ends as written; a file that can't be opened yields an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace pelorin::testing
