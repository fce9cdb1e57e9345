// libFuzzer target of the bitmap reader of the orientation pictures. Build with clang and
// -DNIMBREL_FUZZ=ON, then run e.g. `setupdib_fuzzer app/setup/fuzz/corpus/bitmap`.
#include "app/setup/fuzz/setupdibfuzz.h"

#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A picture's destructor reads the program's debug flag: from settings files of our own.
    static QTemporaryDir hives;
    setenv("NIMBREL_USER_HIVE", qPrintable(hives.filePath("user.db")), 1);
    setenv("NIMBREL_MACHINE_HIVE", qPrintable(hives.filePath("machine.db")), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetupDibOnce(data, size);
    return 0;
}
