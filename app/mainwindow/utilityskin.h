#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <optional>

class QPainter;

// The window's full-size pictures: one background per theme, the overlays that each layout lays
// over it, and the label pictures of the current layout. Names are read relative to the start
// folder, with Windows separators and any letter case.
class CUtilitySkin
{
public:
    static constexpr int ThemeCount = 3;
    static constexpr int OverlayCount = 6;
    static constexpr int LabelCount = 13;
    static constexpr int Width = 1024;
    static constexpr int Height = 768;

    // At most 259 characters are kept; empty reads names as they stand.
    void SetStartDirectory(const QString &directory);
    QString startDirectory() const { return m_startDirectory; }

    // Every theme; false (and a debug line) when anything failed to load.
    bool LoadAllSkins();
    // Theme index 0..2: what is missing of it. Each picture that fails is reported once, in a
    // message box naming the file.
    bool LoadThemeSkins(int index);
    bool LoadEmptySkinBitmap(int theme, int width, int height, int slot);
    // The first empty label slot now holding the picture; nothing for an empty name, a picture
    // that did not load or no free slot.
    std::optional<int> LoadLabelSkin(const QString &file);
    QImage labelSkin(int slot) const;
    void ReleaseLabelSkins();

    // Overlay k (1..6) of theme t (1..3), or the theme's background where that overlay is missing.
    void DrawSkin(QPainter &painter, int theme, int overlay, int width, int height) const;
    // The skin DrawSkin draws fills the whole width x height without transparency.
    bool CoversOpaquely(int theme, int overlay, int width, int height) const;

    bool hasBackground(int theme) const;
    bool hasOverlay(int theme, int overlay) const;
    static const char *overlayName(int overlay);

private:
    QImage loadPicture(const QString &relative) const;
    bool loadReported(QImage &slot, const QString &relative);

    QString m_startDirectory;
    std::array<QImage, ThemeCount> m_backgrounds;
    std::array<std::array<QImage, OverlayCount>, ThemeCount> m_overlays;
    std::array<QImage, LabelCount> m_labels;
};
