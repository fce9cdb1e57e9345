/*
 * Reports this build's version, or the one a library exports, by loading it and looking up its
 * version string.
 */
#include "platform/version.h"

#include "platform/buildversion.h"
#include "platform/library.h"

namespace platform {

std::string productVersion()
{
    return NIMBREL_PRODUCT_VERSION;
}

std::optional<std::string> moduleProductVersion(std::string_view fileName)
{
    Library library;
    if (!library.load(fileName))
        return std::nullopt;
    const auto *text = static_cast<const char *>(library.resolve("nimbrel_product_version"));
    if (!text)
        return std::nullopt;
    // Copied before library goes out of scope, since text points into the module.
    return std::string(text);
}

} // namespace platform
