// The control pictures of the current layout and theme, and the colours that go with the theme.
#include "app/mainwindow/screenmodel.h"

#include "app/mainwindow/utilityskin.h"
#include "instruments/instruments.h"
#include "platform/debugoutput.h"

#include <QLabel>
#include <QPixmap>

using namespace screenlayouts;
using instruments::doubleValue;
using instruments::intValue;
using instruments::shortValue;

namespace {

// Red sits in the lowest byte and blue in the highest of the three, the reverse of the usual web
// order.
constexpr int kWhite = 0xFFFFFF;
constexpr int kBlack = 0x000000;
constexpr int kRed = 0x0000FF;
constexpr int kBlue = 0xFF0000;
constexpr int kGreen = 0x00FF00;
constexpr int kDarkRed = 0x000080;
constexpr int kSilver = 0xC0C0C0;

int skinTheme(int themePreference)
{
    // Preferences 0, 1 and 2 become themes 1, 2 and 3. Values outside are held at the ends, so -1
    // gives 1 and 5 gives 3.
    return std::clamp(themePreference + 1, 1, 3);
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace skinpictures {

// Runs a group of property writes and turns an exception of any type into a debug line. Writes
// made before the exception stay in effect and the rest of the group is skipped, while the caller
// carries on.
template <typename Writes> void guarded(const char *name, Writes &&writes)
{
    try {
        writes();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", name);
    }
}

} // namespace skinpictures

} // namespace

QString CScreenModel::skinPrefix(int layout) const
{
    const QString theme = QStringLiteral("T%1").arg(skinTheme(m_prefs.theme));
    // The "a" pictures belong to layout 2 with both sensor groups present. Theme preference 1 then
    // gives "Skins\T2\T2_S2a_"; with one group missing it gives "Skins\T2\T2_S2_".
    const bool alternate = m_groups.both() && layout == 2;
    return QStringLiteral("Skins\\%1\\%1_S%2%3_")
        .arg(theme)
        .arg(layout)
        .arg(alternate ? QStringLiteral("a") : QString());
}

void CScreenModel::FrameGauges(int layout)
{
    const QString prefix = skinPrefix(layout);
    // The file name ends in the skin code that placeGauge() stored, so the plan has to be applied
    // first. A picture that fails to load is logged and the remaining gauges are still framed.
    const auto frame = [&](Dial g) {
        const GaugeView &r = record(g);
        const QString path = picturePath(prefix + QLatin1Char('G')
            + QString::fromStdString(r.skinCode) + QStringLiteral(".skn"));
        if (!m_activeX.SetFramePicture(r.gauge, path))
            platform::debugOutputF(
                "CNimbrelDlg::FrameGauges: SetFramePicture(%s) failed\n", info(g).name);
    };
    const bool gaugesShown = layout == 1 || layout == 2;
    if (gaugesShown)
        for (Dial g : { Dial::AirTemp, Dial::AppWind, Dial::TrueWind, Dial::GPS, Dial::WindChill,
                 Dial::HeatIndex, Dial::Humidity })
            frame(g);
    // The centre gauge is framed in every layout; in layout 3 it is the only gauge framed here.
    frame(Dial::Center);
    if (layout == 2)
        frame(Dial::PitchRoll);
    if (gaugesShown) {
        for (Dial g : { Dial::Barometer, Dial::Dewpoint, Dial::Clock })
            frame(g);
        if (m_groups.water) {
            frame(Dial::WaterSpeed);
            frame(Dial::WaterWind);
        }
    }
    // The LED takes a back picture instead of a frame, and its file name depends on theme and
    // layout but on no skin code.
    if (!m_activeX.SetBackPicture(m_led, picturePath(prefix + QStringLiteral("LD01.skn"))))
        platform::debugOutput("CNimbrelDlg::FrameGauges: SetBackPicture(HeaterLED) failed\n");
}

void CScreenModel::FrameStrips(int layout)
{
    if (layout != 1 && layout != 2)
        return;
    const QString prefix = skinPrefix(layout);
    // Strip pictures use the same skin code as the gauge, with "S" in place of "G" in the name, so
    // both must exist under one code.
    const auto frame = [&](Dial g) {
        const GaugeView &r = record(g);
        const QString path = picturePath(prefix + QLatin1Char('S')
            + QString::fromStdString(r.skinCode) + QStringLiteral(".skn"));
        if (!m_activeX.SetBackPicture(r.strip, path))
            platform::debugOutputF(
                "CNimbrelDlg::FrameStrips: SetBackPicture(%s) failed\n", info(g).stripName);
    };
    frame(Dial::AirTemp);
    frame(Dial::AppWind);
    frame(Dial::Barometer);
    // Strips of the weather and water groups are given pictures only while their group is present,
    // so a group that arrives later needs another layout run.
    if (m_groups.weather) {
        frame(Dial::Dewpoint);
        frame(Dial::HeatIndex);
        frame(Dial::Humidity);
    }
    frame(Dial::GPS);
    frame(Dial::TrueWind);
    if (m_groups.water) {
        frame(Dial::WaterSpeed);
        frame(Dial::WaterWind);
    }
    frame(Dial::WindChill);
}

void CScreenModel::FrameKnobs()
{
    // Knob pictures exist for layout 1 alone, the only layout that shows knobs.
    const QString theme = QStringLiteral("T%1").arg(skinTheme(m_prefs.theme));
    for (const KnobInfo &k : knobInfos()) {
        const QString path = picturePath(
            QStringLiteral("Skins\\%1\\%1_S1_K%2.skn").arg(theme, QString::fromLatin1(k.number)));
        // Knobs hidden by the current layout get their pictures too, so changing the theme
        // refreshes them all.
        if (!m_activeX.SetBackPicture(m_knobs[static_cast<int>(k.knob)], path))
            platform::debugOutputF("CNimbrelDlg::FrameKnobs: SetBackPicture(%s) failed\n", k.name);
    }
}

void CScreenModel::SetLabelPictures()
{
    // The layout number becomes part of the file name, so values other than 1 and 2 are turned
    // into 3 before the prefix is built.
    const int layout
        = m_prefs.screenLayout == 1 || m_prefs.screenLayout == 2 ? m_prefs.screenLayout : 3;
    const QString prefix = skinPrefix(layout);
    // Works on the codes applyPlan() left behind. Slots without a code are passed over and stay
    // hidden and empty, as LayoutScreen() reset them.
    for (int slot = 0; slot < LabelSlots; ++slot) {
        if (m_labelCodes[slot].empty())
            continue;
        const QString name = prefix + QLatin1Char('L') + QString::fromStdString(m_labelCodes[slot])
            + QStringLiteral(".skn");
        QImage picture;
        // The skin object is given the name without the start folder, while direct loading adds
        // the folder through picturePath(). If either way fails, the image stays null and the
        // label remains hidden.
        if (m_skin) {
            if (auto loaded = m_skin->LoadLabelSkin(name))
                picture = m_skin->labelSkin(*loaded);
        } else {
            QByteArray data;
            if (CUtilityActiveX::CreateStreamOnFile(picturePath(name), data, nullptr)
                == CUtilityActiveX::StreamStatus::Ok)
                picture.loadFromData(data);
        }
        if (picture.isNull())
            continue;
        m_labels[slot]->setPixmap(QPixmap::fromImage(picture));
        m_labels[slot]->show();
    }
}

void CScreenModel::SetGaugeBackPictures(int layout, bool inverse)
{
    // Each theme has faces of its own: light under the day and dusk themes' black and blue
    // markings, dark under the night theme's white and red ones.
    const QString theme = QStringLiteral("Skins\\T%1\\T%1_").arg(skinTheme(m_prefs.theme));
    const QString suffix = inverse ? QStringLiteral("_inverse") : QString();
    // The plain face is shared by gauges and layouts and varies only with theme and inverse. Theme
    // preference 1 with inverse gives "Skins\T2\T2_grad_gray_1_inverse.bmp" below the start
    // folder.
    const QString plain = picturePath(theme + QStringLiteral("grad_gray_1%1.bmp").arg(suffix));
    const auto back = [&](Dial g, const QString &path) {
        if (!m_activeX.SetBackPicture(record(g).gauge, path))
            platform::debugOutputF(
                "CNimbrelDlg::SetGaugeBackPictures: SetBackPicture(%s) failed", info(g).name);
    };
    // Faces of this kind also carry the gauge's name and the layout number: the centre in layout 3
    // with inverse and theme preference 1 uses "Skins\T2\T2_center_3_inverse.skn".
    const auto special = [&](const char *name) {
        return picturePath(theme
            + QStringLiteral("%1_%2%3.skn").arg(QString::fromLatin1(name)).arg(layout).arg(suffix));
    };
    const bool gaugesShown = layout == 1 || layout == 2;
    if (gaugesShown) {
        back(Dial::AirTemp, plain);
        back(Dial::AppWind, plain);
        back(Dial::Barometer, special("barometer"));
    }
    // Set before the early return, because layout 3 needs this face and no other.
    back(Dial::Center, special("center"));
    if (!gaugesShown)
        return;
    back(Dial::Clock, plain);
    back(Dial::Dewpoint, plain);
    back(Dial::GPS, plain);
    if (m_groups.weather) {
        back(Dial::HeatIndex, plain);
        back(Dial::Humidity, plain);
    }
    if (layout == 2)
        back(Dial::PitchRoll, special("pitchroll"));
    back(Dial::TrueWind, plain);
    if (m_groups.water) {
        back(Dial::WaterSpeed, plain);
        back(Dial::WaterWind, plain);
    }
    back(Dial::WindChill, plain);
}

void CScreenModel::SetScreenColors()
{
    // The three steps read m_prefs.theme and LayoutScreen() does not call them itself, so a theme
    // change needs this call as well as new pictures.
    SetGaugeColors();
    SetKnobColors();
    SetStripColors();
}

void CScreenModel::SetGaugeColors()
{
    // Only theme preference 2 switches to the light markings; 0 and 1 share the black set.
    const bool light = m_prefs.theme == 2;
    const int primary = light ? kWhite : kBlack;
    const int band1 = light ? kGreen : kRed;
    const int band2 = light ? kRed : kBlue;
    const int extra = light ? kGreen : kDarkRed;
    const int heading = light ? kRed : kBlue;
    for (const GaugeInfo &gi : gaugeInfos()) {
        CAGauge *gauge = record(gi.gauge).gauge;
        // The centre gauge has captions and tick sets with separate meanings, so each is coloured
        // by index. It then skips the band and needle colouring that the other gauges share.
        if (gi.gauge == Dial::Center) {
            m_activeX.SetGaugeCaptionColor(gauge, 0, heading);
            m_activeX.SetGaugeNeedleColor(gauge, 0, heading);
            for (int caption : { 1, 2 })
                m_activeX.SetGaugeCaptionColor(gauge, caption, primary);
            m_activeX.SetGaugeTicColor(gauge, 2, primary);
            for (int caption : { 3, 4 })
                m_activeX.SetGaugeCaptionColor(gauge, caption, extra);
            m_activeX.SetGaugeTicColor(gauge, 3, extra);
            for (int tickSet : { 0, 1, 4, 5 })
                m_activeX.SetGaugeTicColor(gauge, tickSet, primary);
            continue;
        }
        const bool redNeedles = gi.gauge == Dial::Barometer || gi.gauge == Dial::GPS;
        m_activeX.SetGaugeColor(gauge, band1, band2, primary, redNeedles, kRed);
        // These writes go straight to the control, so they need their own null and window checks.
        // They follow SetGaugeColor() so that they have the last word on the barometer.
        if (gi.gauge == Dial::Barometer && gauge && gauge->hasWindow())
            skinpictures::guarded("SetGaugeColors", [&] {
                gauge->putProperty(66, shortValue(0));
                gauge->putProperty(69, intValue(primary));
            });
    }
}

void CScreenModel::SetKnobColors()
{
    // Knob text is already white at theme preference 1, unlike the gauge markings, which turn
    // white only at 2.
    const int text = m_prefs.theme == 1 || m_prefs.theme == 2 ? kWhite : kBlack;
    for (CKnob *knob : m_knobs)
        m_activeX.SetKnobTextColor(knob, text);
    // Sets the ends of a knob's range. If one write throws, the later ones for that knob are
    // skipped, but the next range() call still runs.
    const auto range = [&](Knob k, double low, double high) {
        CKnob *knob = m_knobs[static_cast<int>(k)];
        if (!knob || !knob->hasWindow())
            return;
        skinpictures::guarded("SetKnobColors", [&] {
            knob->putProperty(75, shortValue(0));
            knob->putProperty(1, intValue(kSilver));
            knob->putProperty(5, doubleValue(low));
            knob->putProperty(6, doubleValue(high));
        });
    };
    range(Knob::StripTime, 3.0, 75.0);
    range(Knob::TimeZone, -13.0, 13.0);
}

void CScreenModel::SetStripColors()
{
    const int text = m_prefs.theme == 1 || m_prefs.theme == 2 ? kWhite : kBlack;
    // Records without a strip chart are included, so SetStripColor() is also called with null.
    for (const GaugeView &r : m_records)
        m_activeX.SetStripColor(r.strip, kWhite, text, text);
    CStrip *barometer = record(Dial::Barometer).strip;
    // The barometer's chart gets extra settings after the common colours, written as one guarded
    // group: if the first write throws, the green is not set.
    if (barometer && barometer->hasWindow())
        skinpictures::guarded("SetStripColors", [&] {
            barometer->putProperty(76, intValue(1));
            barometer->putProperty(39, intValue(kGreen));
        });
}
