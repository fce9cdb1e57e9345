#pragma once

#include <optional>
#include <string>
#include <string_view>

// Product versions in place of version resources. A module (program or shared library) carries
// its version in the exported string nimbrel_product_version, defined once per module with
// NIMBREL_DEFINE_MODULE_VERSION; the build's own version is NIMBREL_PRODUCT_VERSION from
// "platform/buildversion.h" (generated, "major.minor.patch.0").
#define NIMBREL_DEFINE_MODULE_VERSION(text)                                                        \
    extern "C" __attribute__((visibility("default"), used)) const char nimbrel_product_version[]   \
        = text

namespace platform {

// The version of this build, "major.minor.patch.0".
std::string productVersion();
// The version a library declares, loading it by file name as Library does ("Pelorin.dll");
// nullopt when the file cannot be loaded or declares none.
std::optional<std::string> moduleProductVersion(std::string_view fileName);

} // namespace platform
