// The animated indicators: which picture each shows for its state, as the value handlers drive
// them, and the window drawn with them (pictures in the build folder's screenshots/).
#include "displaytestsupport.h"

#include "app/mainwindow/pictureex.h"
#include "platform/debugoutput.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The same picture as the file of that name in the program folder.
::testing::AssertionResult shows(const CPictureEx *picture, const char *file)
{
    if (!picture || !picture->IsLoaded())
        return ::testing::AssertionFailure() << "nothing loaded";
    CPictureEx expected;
    if (!expected.LoadFromFile(QStringLiteral(NIMBREL_BIN_DIR "/") + file))
        return ::testing::AssertionFailure() << file << " does not load";
    if (expected.FrameCount() != picture->FrameCount())
        return ::testing::AssertionFailure() << "frame count " << picture->FrameCount();
    for (int i = 0; i < expected.FrameCount(); ++i)
        if (expected.Frame(i).picture != picture->Frame(i).picture)
            return ::testing::AssertionFailure() << "frame " << i << " differs from " << file;
    return ::testing::AssertionSuccess();
}

struct WindCase
{
    double knots;
    int band;
    const char *file; // null: nothing shown
};

const WindCase kWindCases[] = {
    { 0.0, 0, "windsock-0-3.gif" },
    { 2.9, 0, "windsock-0-3.gif" },
    { 3.0, 1, "windsock-3-5.gif" },
    { 5.0, 1, "windsock-3-5.gif" },
    { 5.1, 2, "windsock5-10.gif" },
    { 10.0, 2, "windsock5-10.gif" },
    { 15.0, 3, "windsock10-15.gif" },
    { 20.0, 4, "windsock15-20.gif" },
    { 20.1, 5, "warningflag1.gif" },
    { 34.0, 5, "warningflag1.gif" },
    { 34.5, 6, "warningflag2.gif" },
    { 47.0, 6, "warningflag2.gif" },
    { 63.0, 7, "warningflag3.gif" },
    { 63.1, 8, "warningflag4.gif" },
    { 888887.0, 8, "warningflag4.gif" },
    { 888887.5, 9, nullptr },
    { 999999.0, 9, nullptr },
    { 888888.0, 9, nullptr },
    { 12.0, 3, "windsock10-15.gif" },
};

TEST_F(DisplayWindow, WindsockFollowsTheTrueWindSpeed)
{
    for (const WindCase &c : kWindCases) {
        dlg->NotifyWindSpeedTrueKts(c.knots);
        EXPECT_EQ(dlg->WindsockState(), c.band) << c.knots;
        if (c.file) {
            EXPECT_TRUE(shows(dlg->WindsockPicture(), c.file)) << c.knots;
            EXPECT_TRUE(dlg->WindsockPicture()->IsPlaying()) << c.knots;
        } else {
            EXPECT_FALSE(dlg->WindsockPicture()->IsLoaded()) << c.knots;
        }
    }
}

TEST_F(DisplayWindow, FreezingPointShowsAtOneDegreeAndBelow)
{
    // Nothing shows before an air temperature; on a slow start the air temperature's time-out
    // may already have passed (state 1), which shows nothing either.
    EXPECT_NE(dlg->FreezingState(), 0);
    EXPECT_FALSE(dlg->FreezingPicture()->IsLoaded());
    const std::tuple<double, int, bool> cases[] = { { 1.0, 0, true }, { -20.0, 0, true },
        { 1.1, 1, false }, { 0.5, 0, true }, { 999999.0, 1, false }, { -888888.0, 1, false } };
    for (const auto &[celsius, state, shown] : cases) {
        dlg->NotifyAirTempC(celsius);
        EXPECT_EQ(dlg->FreezingState(), state) << celsius;
        if (shown) {
            EXPECT_TRUE(shows(dlg->FreezingPicture(), "freezingpoint.gif")) << celsius;
        } else {
            EXPECT_FALSE(dlg->FreezingPicture()->IsLoaded()) << celsius;
        }
    }
}

TEST_F(DisplayWindow, SatelliteShowsWhetherThereIsAPosition)
{
    // At start the satellite waits for a position, on black.
    EXPECT_EQ(dlg->SatelliteState(), -1);
    EXPECT_TRUE(shows(dlg->SatellitePicture(), "satellite-notconnected.gif"));
    EXPECT_EQ(dlg->SatellitePicture()->BackgroundColor(), 0);

    const std::tuple<double, double, int, const char *> cases[] = {
        { 999999.0, 12.5, 1, "satellite-connected.gif" },
        { 999999.0, 999999.0, 0, "satellite-notconnected.gif" },
        { -33.5, 999999.0, 1, "satellite-connected.gif" },
        { 888888.0, -888888.0, 0, "satellite-notconnected.gif" },
    };
    for (const auto &[latitude, longitude, state, file] : cases) {
        dlg->NotifyGPSPosition(latitude, longitude, 1);
        EXPECT_EQ(dlg->SatelliteState(), state) << latitude << " " << longitude;
        EXPECT_TRUE(shows(dlg->SatellitePicture(), file)) << latitude << " " << longitude;
    }
    platform::DebugOutputCapture capture;
    dlg->AnimateSatelliteNow(false);
    EXPECT_FALSE(capture.contains("CNimbrelDlg::AnimateSatellite: Drawing Satellite\n"));
    dlg->AnimateSatelliteNow(true);
    EXPECT_TRUE(capture.contains("CNimbrelDlg::AnimateSatellite: Drawing Satellite\n"));
}

// The satellite fits between the "SD" line and the fix-mode line of the box beside it.
TEST_F(DisplayWindow, SatelliteIsAlignedBetweenTheGpsLines)
{
    (void)dlg->grab();
    const CPictureEx *satellite = dlg->SatellitePicture();
    ASSERT_NE(satellite, nullptr);
    EXPECT_EQ(satellite->x(), 630);
    EXPECT_GT(satellite->y(), 2);
    EXPECT_LT(satellite->geometry().bottom(), 99);
    EXPECT_EQ(satellite->PaintRect().height(), satellite->height());
}

TEST_F(DisplayWindow, CleaningRemovesTheIndicators)
{
    dlg->NotifyWindSpeedTrueKts(12.0);
    dlg->CleanAnimationsNow();
    EXPECT_EQ(dlg->WindsockPicture(), nullptr);
    EXPECT_EQ(dlg->SatellitePicture(), nullptr);
    EXPECT_EQ(dlg->FreezingPicture(), nullptr);
    // Values that arrive later find no indicator and leave it so.
    dlg->NotifyWindSpeedTrueKts(30.0);
    EXPECT_EQ(dlg->WindsockState(), 3);
}

// Without the picture files the states still change, and a band is not tried again until the
// wind leaves it.
TEST(Indicators, MissingPicturesLeaveTheIndicatorsEmpty)
{
    QTemporaryDir empty;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(empty.path());
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    {
        displaytest::Dlg dlg;
        dlg.SetStationLinkFactory([] { return std::make_unique<displaytest::QuietLink>(); });
        platform::DebugOutputCapture capture;
        dlg.OnInitDialog();
        dlg.NotifyWindSpeedTrueKts(12.0);
        EXPECT_EQ(dlg.WindsockState(), 3);
        EXPECT_FALSE(dlg.WindsockPicture()->IsLoaded());
        dlg.NotifyGPSPosition(10.0, 10.0, 1);
        EXPECT_EQ(dlg.SatelliteState(), -1);
        EXPECT_TRUE(capture.contains("CNimbrelDlg::AnimateSatellite: Satellite not loaded\n"));
        dlg.NotifyAirTempC(-3.0);
        EXPECT_EQ(dlg.FreezingState(), 0);
        EXPECT_FALSE(dlg.FreezingPicture()->IsLoaded());
        dlg.Clean();
    }
    QDir::setCurrent(previous);
}

// The window in each layout with every indicator showing.
TEST_F(DisplayWindow, ScreenshotsWithIndicators)
{
    dlg->NotifyAirTempC(-2.0);
    dlg->NotifyWindSpeedTrueKts(25.0);
    dlg->NotifyWindDirTrueTNorth(200.0, 190.0);
    dlg->NotifyGPSPosition(41.5, -70.25, 2);
    dlg->NotifyGPSMode(2);
    dlg->NotifyHeater(1, 1, true);
    uint8_t states[8] = { 0, 0, 0, 0, 0, 0, 1, 0 };
    dlg->NotifyRSense(states);
    std::strncpy(dlg->m_replies.model.model, "NWS-4", sizeof dlg->m_replies.model.model - 1);
    std::strncpy(dlg->m_replies.identity.text[1], "12345678", kReplyTextBytes - 1);
    std::strncpy(dlg->m_replies.version.pairs[0][0], "1.004", kReplyTextBytes - 1);
    std::strncpy(dlg->m_replies.version.pairs[2][0], "2.010", kReplyTextBytes - 1);
    platform::pumpMessages();
    for (int layout = 1; layout <= 3; ++layout) {
        dlg->m_screenLayout = layout;
        dlg->LayoutScreenNow();
        (void)dlg->grab();
        const QImage shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shot.save(
            QStringLiteral(NIMBREL_SCREENSHOT_DIR "/indicators-layout%1.png").arg(layout)));
        // Each indicator shows its picture over the skin.
        for (const CPictureEx *picture :
            { dlg->WindsockPicture(), dlg->SatellitePicture(), dlg->FreezingPicture() }) {
            ASSERT_TRUE(picture->IsLoaded());
            EXPECT_FALSE(picture->isHidden());
        }
    }
}

} // namespace
