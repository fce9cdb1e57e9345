// Pictures of the transmission dialogs for people to look at, written to the build's
// screenshots folder.
#include "app/setup/setup2000dlg.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setuphelp.h"
#include "app/setup/tests/transmissiontestsupport.h"
#include "platform/prompter.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using namespace transmissiontest;

void save(QWidget &w, const char *name)
{
    w.show();
    QApplication::processEvents();
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull());
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + name));
}

TEST(TransmissionScreenshots, Dialogs)
{
    FakeWxData data;
    RecordingStation station;
    platform::ScriptedPrompter prompter;

    CSetupFunctionDlg sentences;
    sentences.SetDataPtr(&data);
    sentences.SetStation(&station);
    const T_WX0183_ENABLES user = table({ sentence("GGA", true, 10), sentence("MDA", true, 15),
        sentence("MWVR", true, 5), sentence("RMC", false, 10), sentence("XDRA", true, 30) });
    sentences.LoadSentences(CSetupFunctionDlg::UserRows, &user);
    sentences.LoadSentences(CSetupFunctionDlg::PcRows, &user);
    save(sentences, "setup-sentences.png");
    sentences.OnCancel();

    station.bus = 2;
    station.roleAddress[CSetupFunction2kDlg::Weather] = 16;
    station.roleAddress[CSetupFunction2kDlg::Wind] = 16;
    station.roleAddress[CSetupFunction2kDlg::Compass] = 20;
    station.helps[{ 130306, 255 }] = { 12, false, "130306 (0x1FD02) Wind Data", "Wind" };
    station.helps[{ 130311, 255 }] = { 20, false, "130311 (0x1FD07) Environmental", "Env" };
    CSetupFunction2kDlg pgns;
    pgns.SetDataPtr(&data);
    pgns.SetStation(&station);
    T_PGN_SETTING wind;
    wind.pgn = 130306;
    wind.priority = 0x22;
    wind.interval = 100;
    wind.access = 0x11;
    T_PGN_SETTING env = wind;
    env.pgn = 130311;
    env.interval = 500;
    pgns.m_PgnSettings[CSetupFunction2kDlg::Weather][0] = wind;
    pgns.m_PgnSettings[CSetupFunction2kDlg::Weather][1] = env;
    save(pgns, "setup-pgns.png");
    pgns.OnCancel();

    station.sensors.resize(1);
    station.sensors[0].sensor.sourceAddress = 16;
    std::strcpy(station.sensors[0].modelId, "WX220");
    std::strcpy(station.sensors[0].config[0], "Mast head");
    CSetup2000Dlg settings;
    settings.SetDataPtr(&data);
    settings.SetStation(&station);
    settings.RequestSettings(0, false);
    save(settings, "setup-nmea2000-settings.png");
    settings.OnCancel();

    CSetupHelp help;
    help.m_Title = "NMEA 2000 Setup Help";
    help.m_HelpText = "Address Information:\n  Device Instance:\n    Enter the desired device "
                      "instance (0 to 255).";
    save(help, "setup-help.png");
    help.reject();
}

} // namespace
