/*
 * Loads skin pictures into fixed slots and paints them: a background and a set of overlays for
 * each theme, plus a pool of label pictures. Reading goes through loadPicture, which yields a null
 * image on failure, and a null image is also what marks a slot as empty. The loaders use that mark
 * to fetch just what is missing, and the drawing side uses it to fall back from overlay to
 * background. Loading takes zero-based theme indexes, while drawing and the has queries take
 * themes and overlays counted from 1.
 */
#include "app/mainwindow/utilityskin.h"

#include "app/mainwindow/utilityactivex.h"
#include "instruments/blitimage.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QPainter>

namespace {

// The position fixes the overlay number: overlay 4 is entry 3, S3_005, read for theme 1 from
// Skins\T1\T1_S3_005.skn. Reordering the entries changes which picture a number draws.
constexpr const char *kOverlays[CUtilitySkin::OverlayCount]
    = { "S1_005", "S2_005", "S2_008", "S3_005", "S3_006", "S3_008" };

void reportLoadError(const QString &file)
{
    platform::messageBox("Error loading\n\n  " + file.toStdString() + "\n\n"
            + "File either unavailable or insufficient memory\n",
        "Load Error", platform::MessageButtons::Ok);
}

} // namespace

void CUtilitySkin::SetStartDirectory(const QString &directory)
{
    m_startDirectory = directory.left(259);
}

const char *CUtilitySkin::overlayName(int overlay)
{
    return overlay >= 1 && overlay <= OverlayCount ? kOverlays[overlay - 1] : "";
}

// An unreadable file and undecodable bytes both give a null image. No format is passed to the
// decoder, so it is detected from the content, not from the file extension.
QImage CUtilitySkin::loadPicture(const QString &relative) const
{
    const QString path
        = m_startDirectory.isEmpty() ? relative : m_startDirectory + QLatin1Char('/') + relative;
    QByteArray data;
    if (CUtilityActiveX::CreateStreamOnFile(path, data, nullptr)
        != CUtilityActiveX::StreamStatus::Ok)
        return {};
    QImage picture;
    if (!picture.loadFromData(data))
        return {};
    return picture;
}

// The slot is overwritten before the check, so a failed load also drops the picture it held.
bool CUtilitySkin::loadReported(QImage &slot, const QString &relative)
{
    slot = loadPicture(relative);
    if (slot.isNull()) {
        reportLoadError(relative);
        return false;
    }
    return true;
}

// The theme number chooses the file and the slot chooses where it is kept; theme 2 at 1024 by 768
// reads skins\T2\T2_1024x768.skn.
bool CUtilitySkin::LoadEmptySkinBitmap(int theme, int width, int height, int slot)
{
    if (slot < 0 || slot >= ThemeCount)
        return false;
    const QString name
        = QStringLiteral("skins\\T%1\\T%1_%2x%3.skn").arg(theme).arg(width).arg(height);
    return loadReported(m_backgrounds[slot], name);
}

bool CUtilitySkin::LoadThemeSkins(int index)
{
    if (index < 0 || index >= ThemeCount)
        return false;
    const int theme = index + 1;
    bool all = true;
    // The load stands left of && so that an earlier failure cannot short-circuit it.
    if (m_backgrounds[index].isNull())
        all = LoadEmptySkinBitmap(theme, Width, Height, index) && all;
    for (int k = 0; k < OverlayCount; ++k) {
        // A picture that failed stays null, so a later call tries it again.
        if (!m_overlays[index][k].isNull())
            continue;
        const QString name = QStringLiteral("Skins\\T%1\\T%1_%2.skn")
                                 .arg(theme)
                                 .arg(QString::fromLatin1(kOverlays[k]));
        all = loadReported(m_overlays[index][k], name) && all;
    }
    if (!all)
        platform::debugOutput(
            "CUtilitySkin::LoadThemeSkins: Unable to load all Skin Images requested...\n");
    return all;
}

bool CUtilitySkin::LoadAllSkins()
{
    bool all = true;
    for (int i = 0; i < ThemeCount; ++i)
        all = LoadThemeSkins(i) && all;
    if (!all)
        platform::debugOutput("Unable to load all Skin Images requested...\n");
    return all;
}

std::optional<int> CUtilitySkin::LoadLabelSkin(const QString &file)
{
    if (file.isEmpty())
        return std::nullopt;
    // Filled slots are passed over, so a returned number keeps its picture until
    // ReleaseLabelSkins. The same file loaded twice takes two slots.
    for (int slot = 0; slot < LabelCount; ++slot) {
        if (!m_labels[slot].isNull())
            continue;
        QImage picture = loadPicture(file);
        if (picture.isNull())
            return std::nullopt;
        m_labels[slot] = std::move(picture);
        return slot;
    }
    return std::nullopt;
}

QImage CUtilitySkin::labelSkin(int slot) const
{
    return slot >= 0 && slot < LabelCount ? m_labels[slot] : QImage();
}

void CUtilitySkin::ReleaseLabelSkins()
{
    for (QImage &label : m_labels)
        label = QImage();
}

bool CUtilitySkin::hasBackground(int theme) const
{
    return theme >= 1 && theme <= ThemeCount && !m_backgrounds[theme - 1].isNull();
}

bool CUtilitySkin::hasOverlay(int theme, int overlay) const
{
    return theme >= 1 && theme <= ThemeCount && overlay >= 1 && overlay <= OverlayCount
        && !m_overlays[theme - 1][overlay - 1].isNull();
}

bool CUtilitySkin::CoversOpaquely(int theme, int overlay, int width, int height) const
{
    if (theme < 1 || theme > ThemeCount)
        return false;
    // This choice must match the one in DrawSkin, or the answer describes a different picture from
    // the one drawn.
    const QImage &picture = hasOverlay(theme, overlay) ? m_overlays[theme - 1][overlay - 1]
                                                       : m_backgrounds[theme - 1];
    // The alpha test looks at the pixel format, so a picture with an alpha channel is refused even
    // if its pixels are all opaque.
    return !picture.isNull() && !picture.hasAlphaChannel() && picture.width() >= width
        && picture.height() >= height;
}

void CUtilitySkin::DrawSkin(QPainter &painter, int theme, int overlay, int width, int height) const
{
    if (theme < 1 || theme > ThemeCount)
        return;
    const QImage *picture = hasOverlay(theme, overlay) ? &m_overlays[theme - 1][overlay - 1]
                                                       : &m_backgrounds[theme - 1];
    if (picture->isNull())
        return;
    instruments::blitImage(painter, QPoint(0, 0), *picture, QRect(0, 0, width, height));
}
