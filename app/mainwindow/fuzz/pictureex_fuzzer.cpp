// libFuzzer target of the animated picture control's GIF reader (and of the other pictures it
// hands to Qt). Build with clang and -DNIMBREL_FUZZ=ON, then run e.g.
// `pictureex_fuzzer app/mainwindow/fuzz/corpus/gif`.
#include "app/mainwindow/fuzz/pictureexfuzz.h"

#include <QApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzPictureExOnce(data, size);
    return 0;
}
