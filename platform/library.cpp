/*
 * Maps a requested name to candidate paths, tries them in order and hands out symbols from the
 * first that loads. Loaders sit in a process-wide map keyed by candidate path, and each Library
 * object holds a plain pointer into it plus the path it needs to give its use back. One mutex
 * guards the map and the use counts. Entries stay in the map after an unload, so those pointers
 * stay valid and a later load reuses the loader.
 */
#include "platform/library.h"

#include "platform/debugoutput.h"

#include <QLibrary>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

// Only text is lowered, so tail must be given in lower case.
bool endsWithNoCase(std::string_view text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    text.remove_prefix(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != tail[i])
            return false;
    return true;
}

// One loader per file for the whole process, counted: several Library objects may load the
// same plug-in, and only the last unload may take it out of memory (QLibrary's own count lets
// the first unload of a second loader unmap it under the others).
struct SharedLibrary
{
    std::unique_ptr<QLibrary> library;
    int users = 0;
};
std::mutex g_sharedMutex;
std::map<std::string, SharedLibrary> &sharedLibraries()
{
    // Built on first use, so a Library created during static initialization finds the map ready.
    static std::map<std::string, SharedLibrary> libraries;
    return libraries;
}

} // namespace

struct Library::Private
{
    QLibrary *library = nullptr; // the shared loader of path while loaded
    std::string path;
    std::string error;
};

Library::Library()
    : d(std::make_unique<Private>())
{
}

Library::~Library()
{
    unload();
}

std::string Library::linuxFileName(std::string_view fileName)
{
    if (!endsWithNoCase(fileName, ".dll"))
        return std::string(fileName);
    // Dropping the last 4 of the 11 characters in "Pelorin.dll" leaves "Pelorin"; the case of the
    // stem is kept, so "PELORIN.DLL" gives "libPELORIN.so".
    return "lib" + std::string(fileName.substr(0, fileName.size() - 4)) + ".so";
}

std::string Library::programDirectory()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::vector<std::string> Library::candidates(std::string_view fileName)
{
    const std::string name = linuxFileName(fileName);
    if (name.find('/') != std::string::npos)
        return { name };
    std::vector<std::string> out;
    if (const std::string dir = programDirectory(); !dir.empty())
        out.push_back(dir + "/" + name);
    out.push_back(name);
    return out;
}

bool Library::load(std::string_view fileName)
{
    // The previous library is given up first, even if this load then fails; addresses resolved
    // from it must not be used afterwards.
    unload();
    d->error.clear();
    for (const std::string &candidate : candidates(fileName)) {
        // A bare name can't be checked on disk here, as the loader searches for it itself.
        const bool bare = candidate.find('/') == std::string::npos;
        if (!bare && !std::filesystem::exists(candidate))
            continue;
        std::lock_guard lock(g_sharedMutex);
        SharedLibrary &shared = sharedLibraries()[candidate];
        if (!shared.library)
            shared.library = std::make_unique<QLibrary>(QString::fromStdString(candidate));
        // With users above 0 the file is already loaded, so only the count rises.
        if (shared.users > 0 || shared.library->load()) {
            ++shared.users;
            d->library = shared.library.get();
            d->path = candidate;
            return true;
        }
        d->error = shared.library->errorString().toStdString();
    }
    // A path that does not exist was skipped without an error text, so it gets one here.
    if (d->error.empty())
        d->error = "not found: " + std::string(fileName);
    debugOutputF(
        "platform::Library::load: %s: %s\n", std::string(fileName).c_str(), d->error.c_str());
    return false;
}

void Library::unload()
{
    if (d->library) {
        std::lock_guard lock(g_sharedMutex);
        auto it = sharedLibraries().find(d->path);
        // The path is the map key, so it is cleared only after this lookup.
        if (it != sharedLibraries().end() && --it->second.users == 0)
            it->second.library->unload();
        d->library = nullptr;
    }
    d->path.clear();
}

bool Library::isLoaded() const
{
    return d->library != nullptr;
}

void *Library::resolve(const char *symbol) const
{
    if (!isLoaded() || !symbol)
        return nullptr;
    return reinterpret_cast<void *>(d->library->resolve(symbol));
}

std::string Library::path() const
{
    return d->path;
}

std::string Library::errorText() const
{
    return d->error;
}

} // namespace platform
