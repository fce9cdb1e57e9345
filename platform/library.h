#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A shared library loaded at run time by the file name the system knows it by: "Pelorin.dll"
// means libPelorin.so, looked for beside the program first, then on the library search path.
// Unloaded when the object goes (or by unload()).
class Library
{
public:
    Library();
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool load(std::string_view fileName);
    void unload();
    bool isLoaded() const;
    // The address of an exported symbol, or nullptr.
    void *resolve(const char *symbol) const;
    template <typename Function> Function resolveAs(const char *symbol) const
    {
        return reinterpret_cast<Function>(resolve(symbol));
    }
    // The file that was loaded, or the reason the last load failed.
    std::string path() const;
    std::string errorText() const;

    // The Linux file name for a name given the Windows way ("Pelorin.dll" -> "libPelorin.so");
    // other names are kept.
    static std::string linuxFileName(std::string_view fileName);
    // Where load() looks, in order; a bare file name as the last entry means the search path.
    static std::vector<std::string> candidates(std::string_view fileName);
    // The folder of the running program.
    static std::string programDirectory();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
