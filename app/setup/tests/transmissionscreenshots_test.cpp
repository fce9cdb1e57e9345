// Pictures of the transmission dialogs for people to look at, written to the build's
// screenshots folder; each must show the dialog's caption, its rows and which controls it offers.
#include "app/common/entabctrl.h"
#include "app/setup/setup2000dlg.h"
#include "app/setup/setupfunction2kdev.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/setupfunctiondev.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setupfunctionlist.h"
#include "app/setup/setuphelp.h"
#include "app/setup/setuphelptext.h"
#include "app/setup/tests/transmissiontestsupport.h"
#include "platform/prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace transmissiontest;

// Shows the window as the picture will have it; the picture is taken by save().
void show(QWidget &w)
{
    w.show();
    // Runs the pending layout and show events, so that sizes and positions are final before the
    // checks read them.
    QApplication::processEvents();
}

void save(QWidget &w, const char *name)
{
    // The widget is rendered straight into a pixmap, so other windows on the screen cannot get
    // into the picture.
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull());
    // mkpath also succeeds when the folder is already there, so each picture can ask for it
    // without depending on an earlier one.
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + name));
}

// The text of a control that the picture shows whole; empty when it is hidden or cut off.
template <class Control> QString shown(const QWidget &window, const Control *control)
{
    // Visibility is judged relative to the window: a control inside a hidden parent, such as a tab
    // page that is not in front, counts as hidden.
    if (!control || !control->isVisibleTo(&window))
        return {};
    // The control's rectangle is moved into window coordinates and must lie wholly inside the
    // window. One pixel outside gives an empty text, which then fails the caller's comparison.
    const QRect area(control->mapTo(&window, QPoint(0, 0)), control->size());
    return window.rect().contains(area) ? control->text() : QString();
}

QStringList tabTitles(const CEnTabCtrl *tabs)
{
    QStringList titles;
    // A null tab control gives an empty list, so the comparison fails instead of the test
    // crashing.
    for (int i = 0; tabs && i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

TEST(TransmissionScreenshots, Dialogs)
{
    // The intervals are read in the program's own number form, whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    struct RestoreLocale
    {
        // A destructor does this because a failed ASSERT returns from the test at once, and the C
        // locale would otherwise stay the default for later tests.
        ~RestoreLocale() { QLocale::setDefault(QLocale::system()); }
    } restoreLocale;
    FakeWxData data;
    RecordingStation station;
    platform::ScriptedPrompter prompter;

    CSetupFunctionDlg sentences;
    sentences.SetDataPtr(&data);
    sentences.SetStation(&station);
    // Intervals are given in tenths of a second: 15 is 1.5 seconds and must read "0:01.50", and 5
    // must read "0:00.50". RMC is the one switched off, to show how an unticked row looks.
    const T_WX0183_ENABLES user = table({ sentence("GGA", true, 10), sentence("MDA", true, 15),
        sentence("MWVR", true, 5), sentence("RMC", false, 10), sentence("XDRA", true, 30) });
    sentences.LoadSentences(CSetupFunctionDlg::UserRows, &user);
    sentences.LoadSentences(CSetupFunctionDlg::PcRows, &user);
    show(sentences);
    EXPECT_EQ(sentences.windowTitle(), "Enable/Disable Functionality");
    EXPECT_EQ(
        tabTitles(sentences.tabs()), (QStringList { "NMEA 0183 Display Settings", "PC Settings" }));
    {
        CSetupFunctionList *rows = sentences.page(0)->list();
        const struct
        {
            const char *name;
            bool ticked;
            const char *interval;
        } expected[] = {
            { "GGA - GPS Fix", true, "0:01.00" },
            { "MDA - Meteorological Composite/True Wind (North)", true, "0:01.50" },
            { "MWV (R) - Relative Wind Direction/Speed (Front/Bow)", true, "0:00.50" },
            { "RMC - ", false, "0:01.00" },
            { "XDR (A) - ", true, "0:03.00" },
        };
        // An ASSERT, since the loop below indexes five rows and must not run with fewer.
        ASSERT_EQ(sentences.page(0)->rowCount(), 5);
        for (int r = 0; r < 5; ++r) {
            // Compares the beginning only, so "RMC - " and "XDR (A) - " pin the sentence's name
            // and leave its description open. A hidden or cut-off label gives an empty text and
            // fails here too.
            EXPECT_TRUE(shown(sentences, rows->nameLabel(r)).startsWith(expected[r].name)) << r;
            EXPECT_EQ(rows->checkBox(r)->isChecked(), expected[r].ticked) << r;
            EXPECT_EQ(shown(sentences, rows->intervalEdit(r)), expected[r].interval) << r;
            // An unticked sentence still shows its interval, but the field cannot be edited.
            EXPECT_EQ(rows->intervalEdit(r)->isEnabled(), expected[r].ticked) << r;
        }
    }
    // Nothing changed yet: only Cancel is offered.
    EXPECT_FALSE(sentences.saveButton()->isEnabled());
    EXPECT_EQ(shown(sentences, sentences.cancelButton()), "Cancel");
    EXPECT_TRUE(sentences.cancelButton()->isEnabled());
    save(sentences, "setup-sentences.png");
    sentences.OnCancel();

    station.bus = 2;
    // Two roles share address 16 and the compass has 20, so three roles must give two tabs. The
    // remaining roles keep 254 and must add none.
    station.roleAddress[CSetupFunction2kDlg::Weather] = 16;
    station.roleAddress[CSetupFunction2kDlg::Wind] = 16;
    station.roleAddress[CSetupFunction2kDlg::Compass] = 20;
    // The key is the PGN and sub id 255. A request with another sub id misses this entry, and the
    // station's fallback title would be the bare number "130306", without the name checked below.
    station.helps[{ 130306, 255 }] = { 12, false, "130306 (0x1FD02) Wind Data", "Wind" };
    station.helps[{ 130311, 255 }] = { 20, false, "130311 (0x1FD07) Environmental", "Env" };
    CSetupFunction2kDlg pgns;
    pgns.SetDataPtr(&data);
    pgns.SetStation(&station);
    T_PGN_SETTING wind;
    wind.pgn = 130306;
    wind.priority = 0x22;
    // Thousandths of a second here, unlike the sentence table's tenths: 100 must read "0.10" and
    // the 500 below "0.50".
    wind.interval = 100;
    wind.access = 0x11;
    // The copy keeps wind's priority and access, so the two rows differ in PGN and interval alone.
    T_PGN_SETTING env = wind;
    env.pgn = 130311;
    env.interval = 500;
    // The settings are put in before the dialog is shown, and the two filled entries must give
    // exactly two rows.
    pgns.m_PgnSettings[CSetupFunction2kDlg::Weather][0] = wind;
    pgns.m_PgnSettings[CSetupFunction2kDlg::Weather][1] = env;
    show(pgns);
    EXPECT_EQ(pgns.windowTitle(), "Enable/Disable Functionality");
    // One tab per sensor address: the weather and wind sensor, then the compass.
    EXPECT_EQ(tabTitles(pgns.tabs()), (QStringList { "Stelvane", "Compass" }));
    {
        CSetupFunction2kPgns *rows = pgns.page(CSetupFunction2kDlg::Weather)->list();
        ASSERT_EQ(pgns.page(CSetupFunction2kDlg::Weather)->rowCount(), 2);
        EXPECT_EQ(shown(pgns, rows->label(0)), "130306 (0x1FD02) Wind Data");
        EXPECT_EQ(shown(pgns, rows->intervalEdit(0)), "0.10");
        EXPECT_EQ(shown(pgns, rows->label(1)), "130311 (0x1FD07) Environmental");
        EXPECT_EQ(shown(pgns, rows->intervalEdit(1)), "0.50");
    }
    EXPECT_TRUE(pgns.saveButton()->isEnabled()); // offered from the start
    save(pgns, "setup-pgns.png");
    pgns.OnCancel();

    // The sensor's address is the one given to the weather and wind roles above. Its place in the
    // list, 0, is the index that RequestSettings is given.
    station.sensors.resize(1);
    station.sensors[0].sensor.sourceAddress = 16;
    std::strcpy(station.sensors[0].modelId, "NWS-4");
    std::strcpy(station.sensors[0].config[0], "Mast head");
    CSetup2000Dlg settings;
    settings.SetDataPtr(&data);
    settings.SetStation(&station);
    settings.RequestSettings(0, false);
    show(settings);
    EXPECT_EQ(settings.windowTitle(), "Sensor NMEA 2000 Settings");
    EXPECT_TRUE(shown(settings, settings.header()).startsWith("NWS-4"));
    // The edits are numbered from 1 and the sensor's texts from 0, so config[0] belongs in edit 1.
    EXPECT_EQ(shown(settings, settings.descriptionEdit(1)), "Mast head");
    EXPECT_TRUE(settings.instanceEdit()->isEnabled());
    // Unlike the PGN dialog, this one does not offer Save before something has changed.
    EXPECT_FALSE(settings.saveButton()->isEnabled());
    save(settings, "setup-nmea2000-settings.png");
    settings.OnCancel();

    CSetupHelp help;
    help.m_Title = "NMEA 2000 Setup Help";
    help.m_HelpText = "Address Information:\n  Device Instance:\n    Enter the desired device "
                      "instance (0 to 255).";
    show(help);
    EXPECT_EQ(help.windowTitle(), "NMEA 2000 Setup Help");
    // Stops the test here when there is no pane, because the next lines dereference it.
    ASSERT_NE(help.pane(), nullptr);
    EXPECT_TRUE(help.pane()->isVisible());
    EXPECT_TRUE(help.pane()->text().startsWith("Address Information:"));
    EXPECT_TRUE(help.okButton()->isEnabled());
    save(help, "setup-help.png");
    help.reject();
}

} // namespace
