#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A device-independent bitmap as a Windows bitmap file holds it (info header, colour table, pixel
// rows bottom-up padded to four bytes) in one block, with the colour that counts as transparent.
// It derives a black-and-white mask and rotated copies pixel by pixel, and converts itself to a
// QImage for drawing. Colours are 0x00BBGGRR values.
class CSetupDIB
{
public:
    using ColorRef = uint32_t;

    CSetupDIB() = default;
    explicit CSetupDIB(const QString &fileName);
    virtual ~CSetupDIB();
    CSetupDIB(const CSetupDIB &) = delete;
    CSetupDIB &operator=(const CSetupDIB &) = delete;

    bool LoadDIBFile(const QString &fileName);
    // The same from the file's bytes.
    bool LoadDIBData(const QByteArray &file);
    bool IsValid() const { return m_valid; }
    int GetWidth() const;
    int GetHeight() const;
    int GetBitCount() const { return m_bitCount; }
    ColorRef GetTransparentColor() const { return m_transparent; }
    double angle() const { return m_angle; }
    QString fileName() const { return m_fileName; }

    // Null when the picture has no header, stores its rows top-down or is compressed.
    std::unique_ptr<CSetupDIB> CreateMaskDIB(ColorRef key) const;
    std::unique_ptr<CSetupDIB> RotateDIB(double radians, ColorRef fill) const;
    // Where the pixel (x, y) of the unrotated picture (rows from the bottom) lies in this rotated
    // copy; (x, y) itself when nothing matches.
    QPoint GetRotatedPoint(int x, int y) const;

    static double DegreesToRadians(double degrees);
    static QString errorText(unsigned index);
    static void ShowError(unsigned index);

    // The pixel at (x, y), rows counted from the bottom, as a colour; 0 outside.
    ColorRef pixel(int x, int y) const;
    // The picture as drawn: every pixel through the colour table where there is one.
    QImage toImage() const;

    static constexpr int kHeaderSize = 40;
    // Wider or taller pictures are refused.
    static constexpr int kMaxSide = 32768;
    // A turned copy may always hold this many pixels, however small the picture.
    static constexpr uint64_t kMaxRotatedPixels = 256 * 256;

private:
    int32_t headerField(int offset) const;
    void setHeaderField(int offset, int32_t value);
    int rowSize() const;
    // The header's image size field of so many bytes (0, "not given", beyond its range).
    static int32_t imageSizeField(size_t bytes);
    int pixelOffset() const { return m_pixelOffset; }
    uint32_t pixelForm(ColorRef colour) const;
    bool canTransform() const;
    void finishDerived(CSetupDIB &copy, ColorRef transparent) const;

    QString m_fileName;
    int m_tableOffset = 0;
    int m_pixelOffset = 0;
    int m_bitCount = 0;
    bool m_valid = false;
    std::vector<uint8_t> m_block;
    double m_angle = 0.0;
    ColorRef m_transparent = 0;
};
