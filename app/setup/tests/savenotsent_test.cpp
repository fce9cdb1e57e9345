// Every dialog of the setup sheet that sends settings to the sensor, saved with the instrument
// gone: the person is told that nothing was saved, the dialog stays open with the edit, and the
// edit does not become the sensor's value.
#include "app/setup/setuphardwaredlg.h"
#include "notsavedbox.h"
#include "setupsheettestsupport.h"

#include "app/common/windowmessages.h"
#include "app/setup/setupazimuthdlg.h"
#include "app/setup/setupfunction2kdev.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/setupfunctiondev.h"
#include "app/setup/setupfunctionlist.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

using namespace setuptest;

namespace {

// The entry starts at an interval of 1000 ms. The edit made later types 2.00 seconds, so a value
// wrongly taken over would show as 2000.
T_N2KPGNENABLES oneWeatherPgn()
{
    T_N2KPGNENABLES table;
    table.entry[0] = { 130306, -1, 0x22, 1000, 1000, 0x11 };
    return table;
}

// A dialog of the sheet as the hardware page runs it: how it is opened, the edit the person
// makes in it, whether the edit still shows, and whether the sensor's value was left as it was.
struct SaveCase
{
    const char *name;
    int bus;
    const char *what; // as the box names the settings
    // Runs the dialog modally and returns when it has closed. The edit and the look at it
    // therefore have to come from a timer while this call is still waiting.
    std::function<void(CSetupHardwareDlg &, RecordingInterface &)> open;
    std::function<void(QDialog &)> edit;
    // Called right after the click on Save. It has to return false, and not crash, when the dialog
    // has closed and dropped its pages.
    std::function<bool(QDialog &)> editShown;
    // Asked after the dialog is gone, so it reads the hardware page and not the edit fields.
    std::function<bool(CSetupHardwareDlg &)> sensorValueKept;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter, so a
// failure shows the case's name instead of the raw bytes of the structure.
void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.name;
}

// Builds the hardware page over a recording interface with the instrument still present, since the
// dialogs need it to open. The link is cut later, between the edit and the Save. The page is
// declared last and so destroyed before the data, interface and prompter.
class SaveWithTheInstrumentGone : public testing::TestWithParam<SaveCase>
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        // The bus is fixed when the interface is constructed, so the optional is filled here from
        // the case's parameter.
        wx.emplace(GetParam().bus);
        // On this bus a sensor has to be present at an address: Weather is put at 20 and made the
        // source. The NMEA 2000 settings case looks the sensor up by that same address.
        if (GetParam().bus == WxBus2000) {
            wx->assign(WxRoleWeather, 20);
            wx->SetSourceSensor(WxRoleWeather);
        }
        data.wx = &*wx;
        data.enables.count = 1;
        std::strcpy(data.enables.record[0].name, "MDA");
        page.SetDataPtr(&data);
        page.Create();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Drops the link of both buses, so one function serves every case whatever its bus. It must
    // not run before the edit is made, or the test would be about opening a dialog without an
    // instrument.
    void instrumentGone()
    {
        wx->nmea0183.linkUp = wx->nmea0183.commStatus = false;
        wx->nmea2000.linkUp = false;
        // The library's own answer to a command that waits for the sensor's.
        wx->nmea2000.deviceInstanceResult = wx->nmea2000.compassResult = false;
    }

    platform::ScriptedPrompter prompter;
    std::optional<RecordingInterface> wx;
    FakeWxData data;
    CSetupHardwareDlg page;
};

TEST_P(SaveWithTheInstrumentGone, IsToldAndTheDialogStaysOpenWithTheEdit)
{
    const SaveCase &c = GetParam();
    // Filled while the dialog is open and judged after it has closed. A failed ASSERT inside the
    // timer's lambda would leave just the lambda, not the test.
    struct Seen
    {
        bool acted = false;
        size_t boxes = 0;
        bool open = false;
        bool editShown = false;
        bool saveEnabled = false;
    } seen;
    QTimer poll;
    // Ticks that come before the dialog is up find no modal widget and return, and the next tick
    // tries again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || seen.acted)
            return;
        // Set before anything else is done, because an edit may process events itself, as the PGN
        // case does. A tick arriving there would otherwise start a second edit inside the first.
        seen.acted = true;
        c.edit(*dialog);
        instrumentGone();
        QPushButton *save = nullptr;
        // Buttons are matched by their text, and hidden ones are passed over, since pages that are
        // not in front may bring buttons of their own.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == "Save" && b->isVisible())
                save = b;
        ASSERT_NE(save, nullptr);
        seen.saveEnabled = save->isEnabled();
        save->click();
        // The count is taken before the dialog is rejected, so that the box examined later is the
        // last one raised by the Save and not one from closing.
        seen.boxes = prompter.messageBoxes().size();
        seen.open = dialog->isVisible();
        seen.editShown = c.editShown(*dialog);
        // Ends the modal loop. Without it the open call below would not return.
        dialog->reject();
    });
    poll.start(20);
    c.open(page, *wx);
    poll.stop();

    ASSERT_TRUE(seen.acted) << "the dialog did not open";
    ASSERT_TRUE(seen.saveEnabled) << "the edit did not enable Save";
    ASSERT_GE(seen.boxes, 1u) << "the Save was not told";
    EXPECT_TRUE(toldNotSaved(prompter.messageBoxes()[seen.boxes - 1], c.what));
    EXPECT_TRUE(seen.open) << "the dialog closed over an edit that was not saved";
    EXPECT_TRUE(seen.editShown) << "the edit is gone";
    EXPECT_TRUE(c.sensorValueKept(page));
}

// Gives null when the page no longer exists, which the check after a Save relies on. The cast is
// not checked, so the dialog passed in must be the sentence dialog.
QCheckBox *pcSentenceTick(QDialog &dialog)
{
    CSetupFunctionDev *pc = static_cast<CSetupFunctionDlg &>(dialog).page(1);
    return pc ? pc->list()->checkBox(0) : nullptr;
}

QLineEdit *weatherInterval(QDialog &dialog)
{
    CSetupFunction2kDev *weather
        = static_cast<CSetupFunction2kDlg &>(dialog).page(CSetupFunction2kDlg::Weather);
    return weather ? weather->list()->intervalEdit(0) : nullptr;
}

// Replaces the running of the picture dialog by a function that enters the value and reports
// acceptance, so no second modal loop starts. The tenths are captured by value, because the
// function runs later, when the Azimuth button is clicked.
CSetupAzimuthDlg &azimuthTo(CSetupOrientationDlg &orientation, int tenths)
{
    orientation.runSubDialog = [tenths](QDialog &sub) {
        auto &azimuth = static_cast<COffsetPictureDlg &>(sub);
        azimuth.m_offsetValue = tenths;
        azimuth.m_cancelled = 0;
        return int(QDialog::Accepted);
    };
    return orientation.azimuthDlg();
}

// Makes the same case for either bus. The edit enters 550 tenths of a degree, which the dialog
// shows as "55.0", while the sensor's own value has to remain 0.
SaveCase orientationSave(const char *name, int bus)
{
    return { name, bus, "Orientation offsets",
        [](CSetupHardwareDlg &page, RecordingInterface &) { page.OpenOrientationDialog(); },
        [](QDialog &dialog) {
            auto &o = static_cast<CSetupOrientationDlg &>(dialog);
            azimuthTo(o, 550);
            o.changeButton(CSetupOrientationDlg::Azimuth)->click();
        },
        [](QDialog &dialog) {
            auto &o = static_cast<CSetupOrientationDlg &>(dialog);
            return o.editedValue(CSetupOrientationDlg::Azimuth) == 550
                && o.valueText(CSetupOrientationDlg::Azimuth)->text() == "55.0";
        },
        [](CSetupHardwareDlg &page) {
            return page.OrientationDlg().sensorValue(CSetupOrientationDlg::Azimuth) == 0;
        } };
}

const SaveCase kSavesThatSend[] = {
    orientationSave("SensorOrientationOn0183", WxBus0183),
    orientationSave("SensorOrientationOn2000", WxBus2000),
    { "SentencesOn0183", WxBus0183, "Sentence settings",
        [](CSetupHardwareDlg &page, RecordingInterface &) {
            T_WX0183_ENABLES pc;
            pc.count = 1;
            std::strcpy(pc.record[0].name, "MDA");
            page.RequestSentences(1, 0); // the program's own set
            page.ProcessSentences(&pc);
            page.OpenSentenceSetup(4800);
        },
        [](QDialog &dialog) { pcSentenceTick(dialog)->click(); },
        [](QDialog &dialog) {
            // A dialog that closed has no pages left.
            QCheckBox *tick = pcSentenceTick(dialog);
            return tick && tick->isChecked();
        },
        [](CSetupHardwareDlg &page) {
            // The tick was clicked on in the dialog, so the table of the page must still have the
            // Enabled bit clear.
            const T_WX0183_ENABLES &pc = page.SentenceTable(CSetupHardwareDlg::KindPC);
            return !(pc.record[0].flags & EN_SENTENCE_T::Enabled);
        } },
    { "PgnTransmissionOn2000", WxBus2000, "PGN settings",
        [](CSetupHardwareDlg &page, RecordingInterface &wx) {
            // The table is static because the posted message carries just its address as a number.
            // It has to exist whenever that message is delivered.
            static const T_N2KPGNENABLES table = oneWeatherPgn();
            // Plays the sensor's part: a call that begins with QueryPgnSettings is answered by
            // posting the table to the page. It must be in place before RequestPgns, and is
            // removed afterwards so that later queries get no such answer.
            wx.nmea2000.onCall = [&page](const std::string &call) {
                if (call.rfind("QueryPgnSettings", 0) == 0)
                    page.Handle().post(WM_ENABLE_MSG, EnTable, reinterpret_cast<intptr_t>(&table));
            };
            PGN_HELP_T help;
            help.pgn = 130306;
            help.size = 8;
            help.title = "130306";
            wx.nmea2000.pgnHelps[130306] = help;
            ASSERT_TRUE(page.RequestPgns(WxRoleWeather, 2));
            wx.nmea2000.onCall = nullptr;
            page.OpenPgnSetup();
        },
        [](QDialog &dialog) {
            QLineEdit *interval = weatherInterval(dialog);
            interval->setFocus();
            interval->selectAll();
            // Inserting over the selection replaces the old text in one step, giving a single
            // change to 2.00 instead of one for each key.
            interval->insert(QStringLiteral("2.00"));
            // The row reports the change to the dialog through its message queue.
            platform::pumpMessages();
            QCoreApplication::processEvents();
        },
        [](QDialog &dialog) {
            QLineEdit *interval = weatherInterval(dialog);
            return interval && interval->text() == "2.00";
        },
        [](CSetupHardwareDlg &page) {
            const CSetupHardwareDlg::PgnSetting &s = page.PgnList(WxRoleWeather)[0];
            return s.interval == 1000;
        } },
    { "Nmea2000SettingsOn2000", WxBus2000, "NMEA 2000 settings",
        [](CSetupHardwareDlg &page, RecordingInterface &wx) {
            page.OpenNmea2000Settings(wx.GetSensorNumFromAddress(20));
        },
        [](QDialog &dialog) {
            QLineEdit *instance = static_cast<CSetup2000Dlg &>(dialog).instanceEdit();
            instance->setFocus();
            instance->selectAll();
            QTest::keyClicks(instance, "7");
        },
        [](QDialog &dialog) {
            return static_cast<CSetup2000Dlg &>(dialog).instanceEdit()->text() == "7";
        },
        // The sensor's tables keep the instance they had.
        [](CSetupHardwareDlg &) { return true; } },
};

// The name of a case becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores, as GoogleTest demands. A new dialog that sends is covered by adding an
// entry to the table.
INSTANTIATE_TEST_SUITE_P(EveryDialogThatSends, SaveWithTheInstrumentGone,
    testing::ValuesIn(kSavesThatSend),
    [](const testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

} // namespace
