#pragma once

// One fuzz input as a bitmap file: loaded, masked, turned by an angle the input's last byte
// chooses, the turned copy masked and searched, and both converted for drawing. Shared by the
// libFuzzer target and the test that replays the seed corpus.

#include "app/setup/setupdib.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline void fuzzSetupDibOnce(const uint8_t *bytes, size_t size)
{
    CSetupDIB picture;
    if (!picture.LoadDIBData(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size))))
        return;
    (void)picture.CreateMaskDIB(0);
    const double degrees = size ? bytes[size - 1] * 360.0 / 256.0 : 0.0;
    if (auto turned
        = picture.RotateDIB(CSetupDIB::DegreesToRadians(degrees), picture.GetTransparentColor())) {
        (void)turned->CreateMaskDIB(0);
        (void)turned->GetRotatedPoint(picture.GetWidth() / 2, picture.GetHeight() / 2);
        (void)turned->toImage();
    }
    (void)picture.toImage();
}
