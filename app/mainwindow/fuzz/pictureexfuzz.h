#pragma once

// One fuzz input as a picture file for the animated picture control: loaded, then every frame
// shown and ended once around (or the still picture drawn), and painted through a paint
// rectangle the input's last bytes choose. Needs a QApplication. Shared by the libFuzzer target
// and the test that replays the seed corpus.

#include "app/mainwindow/pictureex.h"

#include <QByteArray>
#include <QPixmap>
#include <QRect>

#include <cstddef>
#include <cstdint>

inline void fuzzPictureExOnce(const uint8_t *bytes, size_t size)
{
    CPictureEx picture;
    if (!picture.LoadFromMemory(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size))))
        return;
    if (picture.FrameCount() > 1) {
        picture.ResumeDisposal();
        for (int i = 0; i <= picture.FrameCount(); ++i) {
            picture.ShowCurrentFrame();
            picture.EndCurrentFrame();
        }
    } else {
        picture.StartDrawing();
    }
    const int a = bytes[size - 1] % 16, b = bytes[size / 2] % 16;
    picture.SetPaintRect(QRect(a - 4, b - 4, b, a));
    (void)picture.grab();
    picture.Unload();
}
