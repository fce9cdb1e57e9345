/*
 * Writes the pictures of the table to disk. run() walks pictureFiles(), makes the folder each name
 * needs, then hands an animated picture to the GIF writer or sends a still one through draw() and
 * save(). A failure becomes a line in m_errors and the loop goes on with the next picture. Control
 * pictures are cut from an overlay ground that ground() paints on first use and keeps in
 * m_grounds.
 */
#include "skins/generator/skingenerator.h"

#include "skins/generator/dialpainter.h"
#include "skins/generator/gifwriter.h"
#include "skins/generator/indicatorpainter.h"
#include "skins/generator/picturetable.h"
#include "skins/generator/sensorpainter.h"
#include "skins/generator/skinpainter.h"

#include <system_error>

namespace skins {

SkinGenerator::SkinGenerator(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

// m_written and m_errors are not cleared here: a second call on the same object counts on from the
// first and still returns false if the first had failures.
bool SkinGenerator::run()
{
    for (const PictureFile &file : pictureFiles()) {
        const std::filesystem::path path = m_folder / file.name;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        // create_directories() also returns false for a folder that already exists, so the error
        // code alone tells a failure.
        if (error) {
            m_errors.push_back(file.name + ": " + error.message());
            continue;
        }
        if (isGif(*file.picture)) {
            std::string reason;
            if (GifWriter::write(path.string(), IndicatorPainter::animation(*file.picture), reason))
                ++m_written;
            else
                m_errors.push_back(file.name + ": " + reason);
            continue;
        }
        save(draw(*file.picture, file.theme), file.name);
    }
    return m_errors.empty();
}

const QImage &SkinGenerator::ground(int theme, int overlay)
{
    const auto key = std::make_pair(theme, overlay);
    // Looked up before emplace(), whose arguments would paint a full window even for a key already
    // present. References into a std::map survive later insertions, so the returned image stays
    // valid as more grounds are added.
    auto found = m_grounds.find(key);
    if (found == m_grounds.end())
        found = m_grounds.emplace(key, SkinPainter(theme).overlayGround(overlay)).first;
    return found->second;
}

QImage SkinGenerator::draw(const Picture &picture, int theme)
{
    const int w = picture.width;
    const int h = picture.height;
    switch (picture.kind) {
    case Kind::ThemeBackground:
        return SkinPainter(theme).background();
    case Kind::Overlay:
        return SkinPainter(theme).overlay(picture.param);
    case Kind::GaugeFrame:
        return SkinPainter(theme).gaugeFrame(
            ground(theme, SkinPainter::groundOverlay(picture.screen)), picture);
    case Kind::StripBack:
        return SkinPainter(theme).stripBack(
            ground(theme, SkinPainter::groundOverlay(picture.screen)), picture);
    case Kind::LedBack:
        return SkinPainter(theme).ledBack(
            ground(theme, SkinPainter::groundOverlay(picture.screen)), picture);
    case Kind::KnobBack:
        return SkinPainter(theme).knobBack(
            ground(theme, SkinPainter::groundOverlay(picture.screen)), picture);
    case Kind::Label:
        return SkinPainter(theme).label(
            ground(theme, SkinPainter::groundOverlay(picture.screen)), picture);
    case Kind::GaugeBack:
        return DialPainter(theme).plainFace(w, picture.param != 0);
    case Kind::BarometerBack:
        return DialPainter(theme).barometerFace(w);
    case Kind::CenterBack:
        return DialPainter(theme).compassFace(w, picture.param != 0);
    case Kind::PitchRollBack:
        return DialPainter(theme).pitchRollFace(w);
    case Kind::SensorTopView:
        return SensorPainter::topView(w, h);
    case Kind::SensorSideView:
        return SensorPainter::sideView(w, h);
    case Kind::SensorBackView:
        return SensorPainter::backView(w, h);
    case Kind::DialogBackground:
        return SensorPainter::dialogBackground(w, h);
    case Kind::SetupGaugeFrame:
        return DialPainter::setupGaugeFrame(w);
    // Nothing is drawn for the indicators here; if one does arrive, the null image makes save()
    // record an error. Naming them instead of using default lets a compiler warn about a new Kind
    // without a case.
    case Kind::Windsock:
    case Kind::WarningFlag:
    case Kind::SatelliteConnected:
    case Kind::SatelliteNotConnected:
    case Kind::FreezingPoint:
        break;
    }
    return {};
}

void SkinGenerator::save(const QImage &image, const std::string &name)
{
    // Windows bitmap files, 24 bits per pixel, whatever the extension says.
    const QString path = QString::fromStdString((m_folder / name).string());
    // The conversion drops any alpha channel.
    if (image.isNull() || !image.convertToFormat(QImage::Format_RGB32).save(path, "BMP")) {
        m_errors.push_back(name + ": cannot write");
        return;
    }
    ++m_written;
}

} // namespace skins
