/*
 * Exercises loading plug-ins by their Windows names and reading version numbers. A name is first
 * mapped to a Linux file name, then looked for beside the program and on the search path; exports
 * can be resolved only while the library is loaded. The loading tests need the Something plug-in
 * built into the program's directory.
 */
#include "platform/library.h"

#include "platform/buildversion.h"
#include "platform/event.h"
#include "platform/version.h"

#include <gtest/gtest.h>

#include <cstdio>

using platform::Library;

TEST(Library, WindowsNamesMapToLinuxFileNames)
{
    // A .dll ending is replaced whatever its case, and lib is put in front; a name without that
    // ending, even a bare "dll", passes through unchanged.
    const std::pair<const char *, const char *> cases[] = {
        { "Pelorin.dll", "libPelorin.so" },
        { "Pelorin.DLL", "libPelorin.so" },
        { "VendorComms.Dll", "libVendorComms.so" },
        { "libQuiet.so", "libQuiet.so" },
        { "dll", "dll" },
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(Library::linuxFileName(given), expected) << given;
}

TEST(Library, LooksBesideTheProgramFirstThenOnTheSearchPath)
{
    const auto where = Library::candidates("Pelorin.dll");
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(where.size(), 2u);
    EXPECT_EQ(where[0], Library::programDirectory() + "/libPelorin.so");
    EXPECT_EQ(where[1], "libPelorin.so");
    EXPECT_FALSE(Library::programDirectory().empty());
}

TEST(Library, LoadsAPlugInByItsWindowsNameAndFindsItsExport)
{
    Library lib;
    ASSERT_TRUE(lib.load("Something.dll")) << lib.errorText();
    EXPECT_TRUE(lib.isLoaded());
    EXPECT_EQ(lib.path(), Library::programDirectory() + "/libSomething.so");
    auto create = lib.resolveAs<int (*)()>("Create_something");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(), 4242);
    EXPECT_EQ(lib.resolve("Create_nothing"), nullptr);

    // The plug-in uses the host's platform layer: an event it sets is the host's event.
    auto signal = lib.resolveAs<void (*)(platform::Event *)>("Signal_something");
    ASSERT_NE(signal, nullptr);
    platform::Event e;
    signal(&e);
    EXPECT_TRUE(e.wait(0));

    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    // Once unloaded, a lookup yields null; the pointers fetched earlier must not be called from
    // here on.
    EXPECT_EQ(lib.resolve("Create_something"), nullptr);
}

TEST(Library, APlugInStaysLoadedUntilItsLastUserUnloadsIt)
{
    Library first;
    Library second;
    ASSERT_TRUE(first.load("Something.dll"));
    ASSERT_TRUE(second.load("Something.dll"));
    const auto create = second.resolveAs<int (*)()>("Create_something");
    ASSERT_NE(create, nullptr);
    // Both objects share one mapping, so this gives up only the first one's hold, and the function
    // resolved through the second must stay callable.
    first.unload();
    EXPECT_FALSE(first.isLoaded());
    EXPECT_TRUE(second.isLoaded());
    EXPECT_EQ(create(), 4242); // still mapped
    second.unload();
    EXPECT_FALSE(second.isLoaded());
    // and loads again afterwards
    ASSERT_TRUE(first.load("Something.dll"));
    EXPECT_EQ(first.resolveAs<int (*)()>("Create_something")(), 4242);
}

TEST(Library, AMissingFileFailsWithAReason)
{
    Library lib;
    EXPECT_FALSE(lib.load("Virelo.dll"));
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_FALSE(lib.errorText().empty());
    EXPECT_EQ(lib.resolve("Create_n2kGateway"), nullptr);
}

TEST(Version, ProductVersionComesFromTheBuild)
{
    EXPECT_EQ(platform::productVersion(), NIMBREL_PRODUCT_VERSION);
    // Four numbers, the last one 0.
    const std::string v = platform::productVersion();
    int major = -1, minor = -1, patch = -1, build = -1, consumed = 0;
    ASSERT_EQ(
        std::sscanf(v.c_str(), "%d.%d.%d.%d%n", &major, &minor, &patch, &build, &consumed), 4);
    EXPECT_EQ(size_t(consumed), v.size());
    EXPECT_GE(major, 1);
    EXPECT_EQ(build, 0);
}

TEST(Version, AModuleDeclaresItsOwnVersion)
{
    EXPECT_EQ(platform::moduleProductVersion("Something.dll"), "2.1.7.0");
    // Without a version to report the result is nullopt, not an empty string.
    EXPECT_EQ(platform::moduleProductVersion("Tamsel.dll"), std::nullopt);
}
