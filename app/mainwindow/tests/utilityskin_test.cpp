/*
 * Checks CUtilitySkin against real skin files, and the colours that SetScreenColors gives the
 * gauges, knobs and strips. Each SkinFolder case works on its own temporary copy of the skins, so
 * it can delete files without touching the installed ones, and learns of load failures from the
 * boxes and debug text collected by the scripted objects. The Colours cases need no skin folder:
 * each sets a theme in the preferences, recolours the screen and compares the controls' models
 * with one row of expected values.
 */
#include "screentestfixture.h"

#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A start folder holding a copy of theme 1's skins, less what a case removes.
class SkinFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no case works on a
        // half-filled folder.
        ASSERT_TRUE(m_dir.isValid());
        const QString from = QStringLiteral(NIMBREL_BIN_DIR "/Skins/T1");
        const QString to = m_dir.path() + QStringLiteral("/Skins/T1");
        // QFile::copy does not create folders, so the target must exist before the first copy.
        QDir().mkpath(to);
        for (const QString &name : QDir(from).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
        skin.SetStartDirectory(m_dir.path());
    }
    void remove(const char *name)
    {
        ASSERT_TRUE(
            QFile::remove(m_dir.path() + QStringLiteral("/Skins/T1/") + QLatin1String(name)));
    }

    // Declared before the skin, so the skin is destroyed first and the folder is deleted after it.
    QTemporaryDir m_dir;
    CUtilitySkin skin;
};

TEST_F(SkinFolder, ThemeLoadsWholeAndOthersAreReportedOncePerFile)
{
    // Neither object is handed to the skin; being alive during the loads is enough for them to
    // collect boxes and debug text.
    platform::ScriptedPrompter prompter;
    platform::DebugOutputCapture capture;
    // LoadThemeSkins counts themes from 0, while hasBackground and hasOverlay count from 1: index
    // 0 here is theme 1, folder T1.
    EXPECT_TRUE(skin.LoadThemeSkins(0));
    EXPECT_TRUE(skin.hasBackground(1));
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(skin.hasOverlay(1, k)) << k;
    EXPECT_TRUE(prompter.messageBoxes().empty());
    // Theme 2 is not in the folder: its background and six overlays, one box each.
    EXPECT_FALSE(skin.LoadThemeSkins(1));
    const auto boxes = prompter.messageBoxes();
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(boxes[0].caption, "Load Error");
    EXPECT_EQ(boxes[0].text,
        "Error loading\n\n  skins\\T2\\T2_1024x768.skn\n\nFile either unavailable or insufficient "
        "memory\n");
    EXPECT_TRUE(capture.contains(
        "CUtilitySkin::LoadThemeSkins: Unable to load all Skin Images requested...\n"));
    EXPECT_FALSE(skin.LoadThemeSkins(3));
    EXPECT_FALSE(skin.LoadThemeSkins(-1));
}

// Without overlay "S3_008" layout 3 with both groups shows the plain background.
TEST_F(SkinFolder, AMissingOverlayShowsTheThemeBackground)
{
    platform::ScriptedPrompter prompter;
    remove("T1_S3_008.skn");
    EXPECT_FALSE(skin.LoadThemeSkins(0));
    EXPECT_EQ(prompter.messageBoxes().size(), 1u);
    // The file removed above is overlay 6, which is why this number is also the one drawn below.
    EXPECT_FALSE(skin.hasOverlay(1, 6));
    QImage drawn(1024, 768, QImage::Format_RGB32);
    // A colour to show up gaps: a pixel that DrawSkin left unpainted would stay magenta and fail
    // the comparison.
    drawn.fill(Qt::magenta);
    {
        // The painter has to end before the image is compared, hence the block around it.
        QPainter painter(&drawn);
        skin.DrawSkin(painter, 1, 6, 1024, 768);
    }
    QImage background(m_dir.path() + QStringLiteral("/Skins/T1/T1_1024x768.skn"));
    ASSERT_FALSE(background.isNull());
    // Images of different formats never compare equal, so the file's picture is brought to the
    // format of the drawn one.
    EXPECT_EQ(drawn, background.convertToFormat(QImage::Format_RGB32));
    // Loading again asks only for what is missing.
    EXPECT_FALSE(skin.LoadThemeSkins(0));
    EXPECT_EQ(prompter.messageBoxes().size(), 2u);
}

TEST_F(SkinFolder, LabelSlotsFillInOrderAndEmptyOnRelease)
{
    EXPECT_EQ(skin.LoadLabelSkin(QStringLiteral("Skins\\T1\\T1_S1_L020101.skn")), 0);
    EXPECT_EQ(skin.LoadLabelSkin(QStringLiteral("skins\\t1\\t1_s1_l050003.SKN")), 1);
    // A failed load takes no slot: after these two the next label still gets slot 2, where the
    // loop below starts.
    EXPECT_EQ(skin.LoadLabelSkin(QString()), std::nullopt);
    EXPECT_EQ(skin.LoadLabelSkin(QStringLiteral("Skins\\T1\\nothing.skn")), std::nullopt);
    EXPECT_EQ(skin.labelSkin(1).size(), QSize(636, 38));
    for (int i = 2; i < CUtilitySkin::LabelCount; ++i)
        EXPECT_EQ(skin.LoadLabelSkin(QStringLiteral("Skins\\T1\\T1_S1_L020101.skn")), i);
    // The same file may fill many slots, but once LabelCount slots are taken the next load is
    // refused.
    EXPECT_EQ(skin.LoadLabelSkin(QStringLiteral("Skins\\T1\\T1_S1_L020101.skn")), std::nullopt);
    skin.ReleaseLabelSkins();
    EXPECT_TRUE(skin.labelSkin(0).isNull());
    EXPECT_EQ(skin.LoadLabelSkin(QStringLiteral("Skins\\T1\\T1_S1_L020101.skn")), 0);
}

TEST(UtilitySkin, StartDirectoryKeepsAtMost259Characters)
{
    CUtilitySkin skin;
    skin.SetStartDirectory(QString(300, QLatin1Char('a')));
    EXPECT_EQ(skin.startDirectory().size(), 259);
}

struct ColourCase
{
    int theme;
    std::uint32_t primary, band1, band2, heading, extra, knobText, stripText;
};

class Colours : public ScreenFixture, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(Colours, ByTheme)
{
    using screenlayouts::Dial;
    const ColourCase &c = GetParam();
    // SetScreenColors takes no argument and works from the preferences, so the theme must be set
    // first.
    screen->preferences().theme = c.theme;
    screen->SetScreenColors();
    const auto air = gauge(Dial::AirTemp)->model();
    EXPECT_EQ(air.bands[0].colour, c.band1);
    EXPECT_EQ(air.bands[1].colour, c.band2);
    EXPECT_EQ(air.needles[0].colour, c.primary);
    EXPECT_EQ(air.captions[0].colour, c.primary);
    const auto baro = gauge(Dial::Barometer)->model();
    EXPECT_EQ(baro.needles[1].colour, 0x0000FFu);
    EXPECT_EQ(baro.needles[0].colour2, c.primary);
    EXPECT_EQ(gauge(Dial::GPS)->model().needles[1].colour, 0x0000FFu);
    const auto centre = gauge(Dial::Center)->model();
    EXPECT_EQ(centre.captions[0].colour, c.heading);
    EXPECT_EQ(centre.needles[0].colour, c.heading);
    EXPECT_EQ(centre.captions[4].colour, c.extra);
    EXPECT_EQ(centre.tickSets[3].colour, c.extra);
    EXPECT_EQ(centre.tickSets[2].colour, c.primary);
    EXPECT_EQ(centre.tickSets[5].colour, c.primary);
    for (const auto &t : screen->knob(screenlayouts::Knob::Compass)->model().texts)
        EXPECT_EQ(t.colour, c.knobText);
    const auto strip = screen->record(Dial::AirTemp).strip->model();
    EXPECT_EQ(strip.traceColour, 0xFFFFFFu);
    EXPECT_EQ(strip.textColour, c.stripText);
    const auto chart = screen->knob(screenlayouts::Knob::StripTime)->model();
    // The remaining checks use no field of the case, so they hold for all three themes.
    EXPECT_EQ(chart.minimum, 3.0);
    EXPECT_EQ(chart.maximum, 75.0);
    EXPECT_EQ(screen->knob(screenlayouts::Knob::TimeZone)->model().minimum, -13.0);
    EXPECT_EQ(screen->record(Dial::Barometer).strip->model().markerShown, 1);
}

// Themes 0 and 1 differ only in knobText and stripText, black against white; theme 2 changes the
// other colours as well.
INSTANTIATE_TEST_SUITE_P(Themes, Colours,
    ::testing::Values(
        ColourCase { 0, 0x000000, 0x0000FF, 0xFF0000, 0xFF0000, 0x000080, 0x000000, 0x000000 },
        ColourCase { 1, 0x000000, 0x0000FF, 0xFF0000, 0xFF0000, 0x000080, 0xFFFFFF, 0xFFFFFF },
        ColourCase { 2, 0xFFFFFF, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0xFFFFFF, 0xFFFFFF }));

} // namespace
