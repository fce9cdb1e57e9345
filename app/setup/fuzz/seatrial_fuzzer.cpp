// libFuzzer target of the paddle-wheel wizard's sea-trial replay file. Build with clang and
// -DNIMBREL_FUZZ=ON, then run e.g. `seatrial_fuzzer app/setup/fuzz/corpus/seatrial`.
#include "app/setup/fuzz/seatrialfuzz.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    static QTemporaryDir folder;
    setenv("NIMBREL_USER_HIVE", qPrintable(folder.filePath("user.db")), 1);
    setenv("NIMBREL_MACHINE_HIVE", qPrintable(folder.filePath("machine.db")), 1);
    QDir(folder.path()).mkdir(QStringLiteral("LOGFILES"));
    QDir::setCurrent(folder.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CCalPaddleDlg dialog;
    fuzzSeaTrialOnce(dialog, data, size);
    return 0;
}
