// The setup sheet's sensor dialogs on the emulated NMEA 2000 weather station, from the main
// window over the real station interface and gateway plug-in: each dialog gets the sensor's
// answer, and what it saves is what the sensor gives back when asked again.
#include "app/common/utilityconvert.h"
#include "app/setup/calcompassdlg.h"
#include "app/setup/calpaddledlg.h"
#include "app/setup/setup2000dlg.h"
#include "app/setup/setupaltitudedlg.h"
#include "app/setup/setupdampingdlg.h"
#include "app/setup/setupdlg.h"
#include "app/setup/setupflashdlg.h"
#include "app/setup/setupfunction2kdev.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/setupgpsdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "app/setup/setupoffsetdepthdlg.h"
#include "app/setup/setupoffsetdlg.h"
#include "app/setup/setupoffsettempdlg.h"
#include "app/setup/setupoptionsdlg.h"
#include "app/setup/setuporientationdlg.h"
#include "app/setup/setuptruewinddlg.h"
#include "app/setup/tiltoffsetdlg.h"
#include "mainwindowendtoend.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "station2000/tests/srecords.h"
#include "stationif/wxinterface.h"
#include "testing/support/dialogloop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace mainwindowendtoend;

// A number as the user's locale writes it.
QString local(const char *us)
{
    QString text = QString::fromLatin1(us);
    CUtilityConvert::US_to_Local_Number(text);
    return text;
}

void typeInto(QLineEdit *edit, const QString &value)
{
    edit->setFocus();
    edit->selectAll();
    edit->insert(value);
}

// Runs `open`, which shows a modal dialog of type D; `inDialog` runs once it shows, from the
// dialog's own loop (a wizard's step that pumps as it shows its buttons is not stopped halfway).
// False when it never did.
template <class D>
bool whileShown(const std::function<void()> &open, const std::function<void(D &)> &inDialog)
{
    bool opened = false;
    const testsupport::DialogLoop dialogLoop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *d = dynamic_cast<D *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || !dialogLoop.inside())
            return;
        watch.stop();
        opened = true;
        inDialog(*d);
    });
    watch.start(10);
    open();
    platform::pumpMessages();
    return opened;
}

class SensorDialogs : public MainWindowEndToEnd
{
protected:
    virtual n2kemu::EmulatorOptions emulatorOptions() const { return {}; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startGateway(emulatorOptions()));
        ASSERT_NO_FATAL_FAILURE(storeSoftwareFilters(true));
        ASSERT_NO_FATAL_FAILURE(startWindow());
    }

    // Clicks a button of the page and runs `inDialog` on the modal dialog of type D it opens.
    template <typename D>
    bool openFromPage(CSetupHardwareDlg &page, int button, const std::function<void(D &)> &inDialog)
    {
        auto *b = qobject_cast<QAbstractButton *>(page.Control(button));
        if (!b || !b->isEnabled())
            return false;
        return whileShown<D>([&] { b->click(); }, inDialog);
    }

    static bool enabled(CSetupHardwareDlg &page, int id)
    {
        QWidget *control = page.Control(id);
        return control && control->isEnabled() && control->isVisible();
    }
    // Opens the options sheet from the page once the sensor's answers came, shows the tab named
    // and runs `onTab`, which closes the sheet.
    bool openOptions(CSetupHardwareDlg &page, const char *tab,
        const std::function<void(CSetupOptionsDlg &)> &onTab)
    {
        return openFromPage<CSetupOptionsDlg>(
            page, CSetupHardwareDlg::IdOptions, [&](CSetupOptionsDlg &o) {
                EXPECT_TRUE(platform::pumpUntil([&] { return !o.isWaiting(); }, kWaitMs))
                    << "the options sheet kept waiting for the sensor";
                clickTab(*o.tabCtrl(), QLatin1String(tab));
                onTab(o);
                if (o.isVisible())
                    o.closeButton()->click();
            });
    }
    // The row of a PGN on the dialog's weather page; -1 when it is not there.
    static int rowOf(CSetupFunction2kDlg &d, const QString &pgn)
    {
        CSetupFunction2kPgns *list = d.page(CSetupFunction2kDlg::Weather)->list();
        for (int r = 0; r < d.page(CSetupFunction2kDlg::Weather)->rowCount(); ++r)
            if (list->label(r)->text().startsWith(pgn + ' '))
                return r;
        return -1;
    }
    std::string boxes() const
    {
        std::string all;
        for (const auto &b : prompter.messageBoxes())
            all += "[" + b.text + "] ";
        return all;
    }
};

// Enable/Disable Functionality: the sensor's PGN table fills the dialog; an interval saved
// there changes how often the sensor sends, and the dialog shows it when opened again.
TEST_F(SensorDialogs, PgnIntervalSavedIsReadBack)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdFunction); }, kWaitMs));
        bool edited = false;
        const bool opened = openFromPage<CSetupFunction2kDlg>(
            page, CSetupHardwareDlg::IdFunction, [&](CSetupFunction2kDlg &d) {
                const int row = rowOf(d, QStringLiteral("130310"));
                EXPECT_GE(row, 0) << "the sensor's PGN 130310 is not listed";
                if (row < 0) {
                    d.reject();
                    return;
                }
                CSetupFunction2kPgns *list = d.page(CSetupFunction2kDlg::Weather)->list();
                EXPECT_EQ(
                    list->intervalEdit(row)->text().toStdString(), local("0.50").toStdString());
                typeInto(list->intervalEdit(row), QStringLiteral("2"));
                platform::pumpMessages();
                edited = true;
                d.OnOK();
            });
        ASSERT_TRUE(opened) << "no PGN dialog; boxes shown: " << boxes();
        ASSERT_TRUE(edited);
        uint32_t interval = 0;
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                for (const auto &e : station->makerSettings().pgnEnables)
                    if (e.pgn == 130310)
                        interval = e.intervalMs;
                return interval == 2000;
            },
            kWaitMs))
            << "the sensor's interval of 130310 is " << interval;
        QString shown;
        EXPECT_TRUE(openFromPage<CSetupFunction2kDlg>(page, CSetupHardwareDlg::IdFunction,
            [&](CSetupFunction2kDlg &d) {
                const int row = rowOf(d, QStringLiteral("130310"));
                if (row >= 0)
                    shown = d.page(CSetupFunction2kDlg::Weather)->list()->intervalEdit(row)->text();
                d.reject();
            }))
            << "boxes shown: " << boxes();
        EXPECT_EQ(shown.toStdString(), local("2.00").toStdString()) << "read back after the save";
    });
}

// NMEA 2000 Settings: a device instance and an installation description saved are what the
// dialog shows when opened again.
TEST_F(SensorDialogs, DeviceInstanceAndDescriptionSavedAreReadBack)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdNmea2000); }, kWaitMs));
        bool opened = openFromPage<CSetup2000Dlg>(
            page, CSetupHardwareDlg::IdNmea2000, [&](CSetup2000Dlg &d) {
                EXPECT_EQ(d.instanceEdit()->text().toStdString(), "0");
                typeInto(d.instanceEdit(), QStringLiteral("3"));
                typeInto(d.descriptionEdit(1), QStringLiteral("Foredeck"));
                platform::pumpMessages();
                d.saveButton()->click();
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(station->name().deviceInstance, 3);
        EXPECT_EQ(station->configTexts()[0], "Foredeck");
        std::string instance, description;
        opened = openFromPage<CSetup2000Dlg>(
            page, CSetupHardwareDlg::IdNmea2000, [&](CSetup2000Dlg &d) {
                platform::pumpUntil(
                    [&] { return d.descriptionEdit(1)->text() == QStringLiteral("Foredeck"); },
                    10000);
                instance = d.instanceEdit()->text().toStdString();
                description = d.descriptionEdit(1)->text().toStdString();
                d.reject();
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(instance, "3") << "read back after the save";
        EXPECT_EQ(description, "Foredeck") << "read back after the save";
    });
}

// The self-test: the sensor's results show on the page, and Retest asks the sensor again and
// shows what it answers now.
TEST_F(SensorDialogs, SelfTestAndRetestShowTheSensorsResults)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    onHardwarePage([&](CSetupHardwareDlg &page) {
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return text(page, CSetupHardwareDlg::IdPOSTStatus) == QStringLiteral("PASS"); },
            kWaitMs))
            << "status " << text(page, CSetupHardwareDlg::IdPOSTStatus).toStdString();
        ASSERT_TRUE(enabled(page, CSetupHardwareDlg::IdRetest)) << "no Retest";
        n2kemu::MakerSettings failing = station->makerSettings();
        const int runs = failing.selfTestRuns;
        for (auto &[test, result] : failing.selfTest)
            if (test == 13)
                result = 7; // the wind sensor fails
        station->setMakerSettings(failing);
        qobject_cast<QAbstractButton *>(page.Control(CSetupHardwareDlg::IdRetest))->click();
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return text(page, CSetupHardwareDlg::IdPOSTStatus) == QStringLiteral("FAIL"); },
            kWaitMs))
            << "after Retest: " << text(page, CSetupHardwareDlg::IdPOSTStatus).toStdString();
        EXPECT_GT(station->makerSettings().selfTestRuns, runs);
        EXPECT_EQ(page.POSTDlg().Results()[13], 7);
    });
}

// Calibrate Compass is offered once the sensor has told its compass calibration status.
TEST_F(SensorDialogs, CompassCalibrationIsOfferedForTheSensorsCompass)
{
    onHardwarePage([&](CSetupHardwareDlg &page) {
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdCalCompass); }, kWaitMs))
            << "Calibrate Compass stayed greyed";
    });
}

// Sensor Offsets: a water temperature offset saved goes to the sensor, which gives it back when
// the page reads the offsets again.
TEST_F(SensorDialogs, TemperatureOffsetSavedIsReadBack)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    constexpr int Water = 1;
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdOffsets); }, kWaitMs));
        int32_t readBack = 999999;
        const bool opened = openFromPage<CSetupOffsetDlg>(
            page, CSetupHardwareDlg::IdOffsets, [&](CSetupOffsetDlg &d) {
                CSetupOffsetTempDlg &temperature = d.temperaturePage();
                const bool received = platform::pumpUntil(
                    [&] {
                        return !temperature.busy()
                            && (temperature.receivedRecord().flags >> Water) & 1;
                    },
                    kWaitMs);
                EXPECT_TRUE(received) << "the sensor's temperature offsets did not come";
                auto *edit = temperature.findChild<QLineEdit *>(
                    QString::number(CSetupOffsetTempDlg::kRowIds[Water][3]));
                auto *save = temperature.findChild<QPushButton *>(
                    QString::number(CSetupOffsetTempDlg::IdSave));
                if (received && edit && save) {
                    EXPECT_EQ(temperature.receivedRecord().row[Water].celsius, 0);
                    // 1.5 degrees Celsius in the program's unit.
                    auto *units = temperature.findChild<QComboBox *>(
                        QString::number(CSetupOffsetTempDlg::IdUnits));
                    const bool fahrenheit = units && units->currentIndex() == 1;
                    typeInto(edit, local(fahrenheit ? "2.70" : "1.50"));
                    platform::pumpMessages();
                    save->click();
                    platform::pumpUntil(
                        [&] {
                            return !temperature.busy()
                                && temperature.receivedRecord().row[Water].celsius == 1500;
                        },
                        kWaitMs);
                    readBack = temperature.receivedRecord().row[Water].celsius;
                }
                static_cast<QDialog &>(d).reject(); // as Escape does
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(station->makerSettings().temperatureOffsets[Water], 1500);
        EXPECT_EQ(readBack, 1500) << "read back after the save";
    });
}

// Sensor Offsets: the depth transducer's offset saved goes to the sensor, which sends it in its
// depth from then on; the page reads it back from there.
TEST_F(SensorDialogs, DepthOffsetSavedIsReadBack)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdOffsets); }, kWaitMs));
        int32_t first = 0, edited = 0, readBack = 0;
        const bool opened = openFromPage<CSetupOffsetDlg>(
            page, CSetupHardwareDlg::IdOffsets, [&](CSetupOffsetDlg &d) {
                CSetupOffsetDepthDlg &depth = d.depthPage();
                const bool received
                    = platform::pumpUntil([&] { return depth.received(); }, kWaitMs);
                EXPECT_TRUE(received) << "the sensor's depth offset did not come";
                first = depth.savedOffset();
                auto *edit
                    = depth.findChild<QLineEdit *>(QString::number(CSetupOffsetDepthDlg::IdOffset));
                auto *save
                    = depth.findChild<QPushButton *>(QString::number(CSetupOffsetDepthDlg::IdSave));
                if (received && edit && save) {
                    // 1.25 in the unit the page shows (metres or feet).
                    typeInto(edit, local("1.25"));
                    platform::pumpMessages();
                    edited = depth.editedOffset();
                    save->click();
                    platform::pumpUntil(
                        [&] { return depth.received() && depth.savedOffset() == edited; }, kWaitMs);
                    readBack = depth.received() ? depth.savedOffset() : 0;
                }
                static_cast<QDialog &>(d).reject(); // as Escape does
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(first, 500) << "the sensor's offset as it was";
        EXPECT_NE(edited, first) << "the typed offset did not reach the page";
        EXPECT_NEAR(station->values().depthOffset * 1000.0, edited, 0.5);
        EXPECT_EQ(readBack, edited) << "read back after the save";
    });
}

// Sensor Options, GPS page: the fix mode saved is the sensor's from then on, and the page reads
// it back.
TEST_F(SensorDialogs, GpsFixModeSavedIsReadBack)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    constexpr int ThreeDOnly = 2, Automatic = 3;
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdOptions); }, kWaitMs));
        int first = 0, readBack = 0;
        bool checked = false;
        const bool opened = openFromPage<CSetupOptionsDlg>(
            page, CSetupHardwareDlg::IdOptions, [&](CSetupOptionsDlg &d) {
                CSetupGPSDlg *gps = d.gpsPage();
                // The choice is enabled once the sensor's answer came.
                const auto answered = [&] { return gps->fixRadio(ThreeDOnly)->isEnabled(); };
                platform::pumpUntil(
                    [&] { return answered() && gps->sensorFix() == Automatic; }, kWaitMs);
                first = answered() ? gps->sensorFix() : 0;
                if (first == Automatic) {
                    gps->fixRadio(ThreeDOnly)->click();
                    platform::pumpMessages();
                    // Save sends the choice and asks the sensor again.
                    gps->saveButton()->click();
                    platform::pumpUntil(
                        [&] { return answered() && gps->sensorFix() == ThreeDOnly; }, kWaitMs);
                    readBack = answered() ? gps->sensorFix() : 0;
                    checked = gps->fixRadio(ThreeDOnly)->isChecked();
                }
                d.closeButton()->click();
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(first, Automatic) << "the sensor's fix mode did not come";
        EXPECT_EQ(station->makerSettings().gnssMode, ThreeDOnly);
        EXPECT_EQ(readBack, ThreeDOnly) << "read back after the save";
        EXPECT_TRUE(checked);
    });
}

// Sensor Orientation: the pitch and roll offsets changed in their own dialogs go to the sensor
// with Save, and the dialog opened again shows what the sensor then gives back.
TEST_F(SensorDialogs, AttitudeOffsetsSavedAreReadBack)
{
    using Axis = CSetupOrientationDlg::Axis;
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    // Types the value into the tilt dialog that the axis's Change opens and confirms it.
    const auto changeTilt = [](CSetupOrientationDlg &o, Axis axis, const char *value) {
        const bool opened = whileShown<CTiltOffsetDlg>(
            [&] { o.changeButton(axis)->click(); },
            [&](CTiltOffsetDlg &tilt) {
                typeInto(tilt.offsetEdit(), local(value));
                platform::pumpMessages();
                tilt.okButton()->click();
            });
        EXPECT_TRUE(opened) << "no offset dialog for axis " << axis;
    };
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdOrientation); }, kWaitMs))
            << "Sensor Orientation stayed greyed";
        bool opened = openFromPage<CSetupOrientationDlg>(
            page, CSetupHardwareDlg::IdOrientation, [&](CSetupOrientationDlg &o) {
                changeTilt(o, Axis::Pitch, "2.5");
                changeTilt(o, Axis::Roll, "-3.0");
                EXPECT_EQ(o.editedValue(Axis::Pitch), 25)
                    << o.valueText(Axis::Pitch)->text().toStdString();
                EXPECT_EQ(o.editedValue(Axis::Roll), -30)
                    << o.valueText(Axis::Roll)->text().toStdString();
                EXPECT_TRUE(o.saveButton()->isEnabled()) << "Save not offered after a change";
                o.saveButton()->click();
                platform::pumpMessages();
                if (o.isVisible())
                    static_cast<QDialog &>(o).reject();
            });
        ASSERT_TRUE(opened) << "no orientation dialog; boxes shown: " << boxes();
        // 2.5 and -3.0 degrees in the sensor's 0.0001 rad, truncated.
        const std::array<int16_t, 3> sent { 0, 436, -523 };
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return station->makerSettings().attitudeOffsets == sent; }, kWaitMs))
            << "the sensor holds " << station->makerSettings().attitudeOffsets[0] << ", "
            << station->makerSettings().attitudeOffsets[1] << ", "
            << station->makerSettings().attitudeOffsets[2];
        std::string pitch, roll;
        bool saveOffered = true;
        opened = openFromPage<CSetupOrientationDlg>(
            page, CSetupHardwareDlg::IdOrientation, [&](CSetupOrientationDlg &o) {
                platform::pumpUntil(
                    [&] {
                        return o.sensorValue(Axis::Pitch) == 25 && o.sensorValue(Axis::Roll) == -30;
                    },
                    kWaitMs);
                pitch = o.valueText(Axis::Pitch)->text().toStdString();
                roll = o.valueText(Axis::Roll)->text().toStdString();
                saveOffered = o.saveButton()->isEnabled();
                static_cast<QDialog &>(o).reject();
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(pitch, "2.5") << "pitch read back after the save";
        EXPECT_EQ(roll, "-3.0") << "roll read back after the save";
        EXPECT_FALSE(saveOffered) << "nothing changed, yet Save is offered";
    });
}

// One page of the options sheet on the sensor: what the person changes and saves, what the
// sensor then holds, and what the page shows when the sheet is opened again.
struct OptionsCase
{
    const char *tab;
    std::function<void(CSetupOptionsDlg &)> changeAndSave;
    std::function<std::vector<int>(const n2kemu::MakerSettings &)> stored;
    std::vector<int> expectedStored;
    std::function<bool(CSetupOptionsDlg &)> readBack;
};

void PrintTo(const OptionsCase &c, std::ostream *os)
{
    *os << c.tab;
}

class OptionsPages : public SensorDialogs, public ::testing::WithParamInterface<OptionsCase>
{
};

TEST_P(OptionsPages, SavedIsReadBack)
{
    const OptionsCase &c = GetParam();
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdOptions); }, kWaitMs));
        ASSERT_TRUE(openOptions(page, c.tab, c.changeAndSave)) << "boxes shown: " << boxes();
        std::vector<int> stored;
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                stored = c.stored(station->makerSettings());
                return stored == c.expectedStored;
            },
            kWaitMs))
            << "the sensor holds " << ::testing::PrintToString(stored);
        bool shown = false;
        // The sheet stops waiting after its queries, not after their answers: an answer later
        // than that still reaches the page, so it gets the bound every answer here gets.
        ASSERT_TRUE(openOptions(page, c.tab, [&](CSetupOptionsDlg &o) {
            platform::pumpUntil([&] { return c.readBack(o); }, kWaitMs);
            shown = c.readBack(o);
        }));
        EXPECT_TRUE(shown) << "the saved values did not read back";
    });
}

const OptionsCase kOptionsCases[] = {
    { "Altitude",
        [](CSetupOptionsDlg &o) {
            CSetupAltitudeDlg &page = *o.altitudePage();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return page.altitudeEdit()->isEnabled(); }, kWaitMs))
                << "no answer to the query";
            typeInto(page.altitudeEdit(), local("12.3"));
            page.positionRadio(1)->click();
            page.pressureRadio(1)->click();
            platform::pumpMessages();
            ASSERT_TRUE(page.saveButton()->isEnabled());
            page.saveButton()->click();
        },
        [](const n2kemu::MakerSettings &s) {
            return std::vector<int> { s.altitude, s.switch2D, s.pressureSetting };
        },
        { 1230, 1, 1 },
        [](CSetupOptionsDlg &o) {
            CSetupAltitudeDlg &page = *o.altitudePage();
            return page.altitudeEdit()->text() == local("12.3")
                && page.positionRadio(1)->isChecked() && page.pressureRadio(1)->isChecked();
        } },
    { "TrueWind",
        [](CSetupOptionsDlg &o) {
            CSetupTrueWindDlg &page = *o.trueWindPage();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return page.optionCheck()->isEnabled(); }, kWaitMs))
                << "no answer to the query";
            ASSERT_FALSE(page.optionCheck()->isChecked());
            page.optionCheck()->click();
            platform::pumpMessages();
            ASSERT_TRUE(page.saveButton()->isEnabled());
            page.saveButton()->click();
        },
        [](const n2kemu::MakerSettings &s) { return std::vector<int> { s.trueWindOption }; }, { 1 },
        [](CSetupOptionsDlg &o) { return o.trueWindPage()->optionCheck()->isChecked(); } },
    { "Damping",
        [](CSetupOptionsDlg &o) {
            CSetupDampingDlg &page = *o.dampingPage();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return page.compassEdit()->isEnabled(); }, kWaitMs))
                << "no answer to the query";
            typeInto(page.compassEdit(), local("2.00"));
            typeInto(page.pitchRollEdit(), local("1.25"));
            platform::pumpMessages();
            ASSERT_TRUE(page.saveButton()->isEnabled());
            page.saveButton()->click();
        },
        [](const n2kemu::MakerSettings &s) {
            return std::vector<int> { s.compassDampRateGyro, s.compassDampPitchRoll };
        },
        // Twentieths of a second; the emulated sensor has no rate gyro to include.
        { 40, 25 },
        [](CSetupOptionsDlg &o) {
            CSetupDampingDlg &page = *o.dampingPage();
            return page.compassEdit()->text() == local("2.00")
                && page.pitchRollEdit()->text() == local("1.25")
                && !page.rateGyroCheck()->isChecked();
        } },
};

INSTANTIATE_TEST_SUITE_P(Pages, OptionsPages, ::testing::ValuesIn(kOptionsCases),
    [](const ::testing::TestParamInfo<OptionsCase> &info) { return info.param.tab; });

// Restore Factory Defaults: declined, the sensor keeps what was changed; confirmed, the sensor's
// settings go back to the factory's and the options sheet shows them.
TEST_F(SensorDialogs, FactoryDefaultsRestoredOnlyWhenConfirmed)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    const n2kemu::MakerSettings factory = station->makerSettings();
    n2kemu::MakerSettings changed = factory;
    changed.altitude = 1230;
    changed.trueWindOption = 1;
    changed.gnssMode = 2;
    changed.attitudeOffsets = { 100, 20, -30 };
    changed.temperatureOffsets = { 0, 1500, 0 };
    changed.compassDampPitchRoll = 25;
    const auto held = [&] {
        const n2kemu::MakerSettings s = station->makerSettings();
        return std::vector<int> { s.altitude, s.trueWindOption, s.gnssMode, s.attitudeOffsets[0],
            s.attitudeOffsets[1], s.attitudeOffsets[2], s.temperatureOffsets[1],
            s.compassDampPitchRoll };
    };
    const std::vector<int> changedHeld { 1230, 1, 2, 100, 20, -30, 1500, 25 };
    const std::vector<int> factoryHeld { factory.altitude, factory.trueWindOption, factory.gnssMode,
        0, 0, 0, 0, factory.compassDampPitchRoll };
    const struct
    {
        const char *name;
        platform::MessageAnswer answer;
        std::vector<int> expected;
        int resets;
    } cases[] = {
        { "declined", platform::MessageAnswer::Cancel, changedHeld, 0 },
        { "confirmed", platform::MessageAnswer::Ok, factoryHeld, 1 },
    };
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdDefaults); }, kWaitMs))
            << "Restore Factory Defaults stayed greyed";
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            n2kemu::MakerSettings set = station->makerSettings();
            const int resetsBefore = set.eepromResets;
            const n2kemu::MakerSettings keep = set;
            set = changed;
            set.accessLevel = keep.accessLevel;
            set.eepromResets = keep.eepromResets;
            set.selfTestRuns = keep.selfTestRuns;
            set.pgnEnables = keep.pgnEnables;
            station->setMakerSettings(set);
            ASSERT_EQ(held(), changedHeld);
            const size_t asked = prompter.messageBoxes().size();
            prompter.answer(c.answer);
            qobject_cast<QAbstractButton *>(page.Control(CSetupHardwareDlg::IdDefaults))->click();
            const auto shown = prompter.messageBoxes();
            ASSERT_GT(shown.size(), asked) << "the person was not asked";
            EXPECT_EQ(shown[asked].text,
                "Are you sure you want to reset the sensor EEPROM\nto the factory defaults?");
            EXPECT_EQ(shown[asked].caption, "CONFIRM RESET");
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    return held() == c.expected
                        && station->makerSettings().eepromResets == resetsBefore + c.resets;
                },
                kWaitMs))
                << "the sensor holds " << ::testing::PrintToString(held()) << " after "
                << station->makerSettings().eepromResets - resetsBefore << " resets; boxes "
                << boxes();
            bool trueWindShown = !c.expected[1];
            ASSERT_TRUE(openOptions(page, "TrueWind", [&](CSetupOptionsDlg &o) {
                CSetupTrueWindDlg &tw = *o.trueWindPage();
                platform::pumpUntil([&] { return tw.optionCheck()->isEnabled(); }, kWaitMs);
                trueWindShown = tw.optionCheck()->isChecked();
            }));
            EXPECT_EQ(trueWindShown, c.expected[1] == 1)
                << "the options sheet does not show what the sensor holds";
            EXPECT_EQ(held(), c.expected) << "the sensor's settings changed later";
        }
    });
}

// Calibrate Compass: the wizard starts the sensor's calibration behind the sensor's access
// level and shows the sensor's report of how it ended; a sensor that refuses the access level
// is told to the person as insufficient access.
struct CompassCase
{
    const char *name;
    uint8_t outcome; // the sensor's status at the end: 1 completed, 3 tilt error
    bool refusesAccess;
    const char *shown;
    uint8_t statusAfter;
};

void PrintTo(const CompassCase &c, std::ostream *os)
{
    *os << c.name;
}

class CompassCalibration : public SensorDialogs, public ::testing::WithParamInterface<CompassCase>
{
protected:
    n2kemu::EmulatorOptions emulatorOptions() const override
    {
        n2kemu::EmulatorOptions options;
        if (GetParam().refusesAccess)
            options.station.keyFits = [](uint32_t, uint32_t) { return false; };
        return options;
    }
};

TEST_P(CompassCalibration, RunsToTheSensorsReport)
{
    const CompassCase &c = GetParam();
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    n2kemu::MakerSettings settings = station->makerSettings();
    settings.compassOutcome = c.outcome;
    station->setMakerSettings(settings);
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return enabled(page, CSetupHardwareDlg::IdCalCompass); }, kWaitMs))
            << "Calibrate Compass stayed greyed";
        std::string outcome;
        const bool opened = openFromPage<CCalCompassDlg>(
            page, CSetupHardwareDlg::IdCalCompass, [&](CCalCompassDlg &d) {
                auto *next = d.findChild<QPushButton *>(QString::number(CCalCompassDlg::IdOk));
                ASSERT_NE(next, nullptr);
                next->click(); // step 1 to step 2
                platform::pumpMessages();
                next->click(); // starts the calibration
                platform::pumpUntil([&] { return d.step() >= 5; }, kWaitMs);
                if (auto *instructions
                    = d.findChild<QLabel *>(QString::number(CCalCompassDlg::IdInstructions)))
                    outcome = instructions->text().toStdString();
                // Cancel asks first while a calibration counts as started.
                prompter.answer(platform::MessageAnswer::Yes);
                static_cast<QDialog &>(d).reject();
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(outcome, c.shown)
            << "sensor's status " << int(station->makerSettings().compassStatus);
        EXPECT_EQ(station->makerSettings().compassStatus, c.statusAfter);
    });
}

const CompassCase kCompassCases[] = {
    { "Completed", 1, false, "Calibration COMPLETED successfully.\n\n", 1 },
    { "TiltError", 3, false,
        "Calibration NOT COMPLETE.\n\nTilt Error\n\nPlease start over.\n\n\nSelect RESTART "
        "to restart.\nSelect CANCEL to cancel Calibration.",
        3 },
    { "AccessRefused", 1, true, "Unable to start calibration.\n\nInsufficient Access.\n", 0 },
};

INSTANTIATE_TEST_SUITE_P(Outcomes, CompassCalibration, ::testing::ValuesIn(kCompassCases),
    [](const ::testing::TestParamInfo<CompassCase> &info) { return info.param.name; });

// The page with the water-speed sensor chosen, once it offers Calibrate Paddlewheel.
::testing::AssertionResult paddleOffered(CSetupHardwareDlg &page)
{
    auto *source = qobject_cast<QComboBox *>(page.Control(CSetupHardwareDlg::IdSource));
    if (!source)
        return ::testing::AssertionFailure() << "the page has no source sensor list";
    source->setCurrentIndex(WxRoleWaterSpeed);
    emit source->activated(WxRoleWaterSpeed);
    platform::pumpMessages();
    const auto offered = [&] {
        QWidget *calibrate = page.Control(CSetupHardwareDlg::IdCalPaddle);
        return calibrate && calibrate->isEnabled() && calibrate->isVisible();
    };
    if (!platform::pumpUntil(offered, kWaitMs))
        return ::testing::AssertionFailure() << "Calibrate Paddlewheel stayed greyed";
    return ::testing::AssertionSuccess();
}

// Calibrate Paddlewheel: offered for the water-speed sensor; the wizard reads the sensor's table,
// and a restore of the factory table is what it reads back afterwards.
TEST_F(SensorDialogs, PaddleWheelTableIsReadAndRestored)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    const auto factory = station->makerSettings().speedCalibration;
    n2kemu::MakerSettings calibrated = station->makerSettings();
    calibrated.speedCalibration = { { 0, 0 }, { 400, 210 }, { 1600, 880 } };
    station->setMakerSettings(calibrated);
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(paddleOffered(page));
        uint32_t before = 0, after = 0;
        double speed = 0;
        const bool opened = openFromPage<CCalPaddleDlg>(
            page, CSetupHardwareDlg::IdCalPaddle, [&](CCalPaddleDlg &d) {
                platform::pumpUntil([&] { return d.currentTable().pairCount > 0; }, kWaitMs);
                before = d.currentTable().pairCount;
                if (before > 1)
                    speed = d.currentTable().speed[1];
                auto *restore
                    = d.findChild<QPushButton *>(QString::number(CCalPaddleDlg::IdReplace));
                // The button shows once the wizard has taken the table in, which on a busy
                // machine can follow the table itself by a while.
                EXPECT_TRUE(platform::pumpUntil(
                    [&] { return restore && restore->isVisible(); }, kWaitMs))
                    << "the factory table was not offered";
                if (before > 0 && restore && restore->isVisible()) {
                    prompter.answer(platform::MessageAnswer::Yes);
                    restore->click();
                    platform::pumpUntil(
                        [&] { return d.currentTable().pairCount == factory.size(); }, kWaitMs);
                    after = d.currentTable().pairCount;
                }
                static_cast<QDialog &>(d).reject();
            });
        ASSERT_TRUE(opened);
        EXPECT_EQ(before, 3u) << "the sensor's table was not read";
        EXPECT_NEAR(speed, 2.10, 1e-9);
        EXPECT_EQ(after, factory.size()) << "the restored table was not read back";
        EXPECT_EQ(station->makerSettings().speedCalibration, factory);
    });
}

// Calibrate Paddlewheel run to its end at a steady speed, through the wizard's own buttons: it
// collects the sensor's pulses and water speeds with the GPS's ground speed, scales the table by
// ground over water speed, saves it and reads back what the sensor then holds; the sensor stops
// its pulses once the collection ends.
TEST_F(SensorDialogs, PaddleWheelCalibratedAtASteadySpeed)
{
    // The wizard gives up on its own after two minutes of unsteady data; this is a safety net.
    constexpr int kCollectMs = 240000;
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    const n2kemu::WeatherValues values = station->values();
    const auto factory = station->makerSettings().speedCalibration;
    const double ratio = values.speedOverGround / values.speedThroughWater;
    ASSERT_GT(std::fabs(ratio - 1.0), 0.01) << "water and ground speed agree: nothing to calibrate";
    T_N2KSPEEDCAL saved {}, readBack {};
    onHardwarePage([&](CSetupHardwareDlg &page) {
        ASSERT_TRUE(paddleOffered(page));
        const bool opened = openFromPage<CCalPaddleDlg>(
            page, CSetupHardwareDlg::IdCalPaddle, [&](CCalPaddleDlg &d) {
                auto *action = d.findChild<QPushButton *>(QString::number(CCalPaddleDlg::IdAdjust));
                auto *ok = d.findChild<QPushButton *>(QString::number(CCalPaddleDlg::IdOk));
                auto *instructions
                    = d.findChild<QLabel *>(QString::number(CCalPaddleDlg::IdInstructions));
                auto *ground = d.findChild<QLabel *>(QString::number(CCalPaddleDlg::IdGround));
                auto *water = d.findChild<QLabel *>(QString::number(CCalPaddleDlg::IdWater));
                const auto shown = [&] { return instructions->text().toStdString(); };
                const auto offers = [&](const char *text) {
                    return action->isVisible() && action->isEnabled()
                        && action->text() == QLatin1String(text);
                };
                // Press the action button once it offers `text`; false when it never does.
                const auto press = [&](const char *text, int timeoutMs) {
                    if (!platform::pumpUntil([&] { return offers(text); }, timeoutMs))
                        return false;
                    action->click();
                    return true;
                };
                // Leaves the wizard after a failure; while it works, Cancel asks first.
                const auto finish = [&] {
                    for (int i = 0; i < 3 && d.isVisible(); ++i) {
                        prompter.answer(platform::MessageAnswer::Yes);
                        static_cast<QDialog &>(d).reject();
                    }
                };
                if (!press("Calibrate", kWaitMs)) {
                    ADD_FAILURE() << "the table was not read; the wizard shows: " << shown();
                    return finish();
                }
                // The person reaches cruising speed and watches both speeds before START.
                const bool speedsShown = platform::pumpUntil(
                    [&] {
                        return offers("START") && ground->text() != QLatin1String("0")
                            && water->text() != QLatin1String("0");
                    },
                    kWaitMs);
                if (!speedsShown) {
                    ADD_FAILURE() << "no ground and water speed before START: ground "
                                  << ground->text().toStdString() << ", water "
                                  << water->text().toStdString() << "; " << shown();
                    return finish();
                }
                action->click();
                EXPECT_EQ(d.step(), 3) << shown();
                // Collection ends once the data are steady, or after the wizard's time limit.
                platform::pumpUntil([&] { return d.step() != 3; }, kCollectMs);
                if (d.step() != 5 || !offers("Modify")) {
                    ADD_FAILURE() << "the collection did not end in a data report (step "
                                  << d.step() << ", " << d.pulseSeries().size() << " pulse and "
                                  << d.waterSeries().size()
                                  << " water samples); the wizard shows: " << shown();
                    return finish();
                }
                EXPECT_TRUE(d.steady());
                EXPECT_GE(d.matchedSeries().size(), 11u)
                    << "pulses and water speeds paired by their sequence ids";
                EXPECT_NEAR(d.averages().ratio, ratio, 0.005);
                EXPECT_NE(shown().find("UNDER"), std::string::npos) << shown();
                action->click();
                if (!press("Save", kWaitMs)) {
                    ADD_FAILURE() << "no new table to save; the wizard shows: " << shown();
                    return finish();
                }
                const bool ended = platform::pumpUntil(
                    [&] { return d.step() == 9 && ok->isVisible(); }, kWaitMs);
                EXPECT_TRUE(ended)
                    << "the saved table was not read back (step " << d.step() << "): " << shown();
                EXPECT_TRUE(d.success()) << shown();
                EXPECT_NE(shown().find("SUCCESSFULLY"), std::string::npos) << shown();
                saved = d.newTable();
                readBack = d.readBackTable();
                if (!ended)
                    return finish();
                EXPECT_EQ(ok->text(), QStringLiteral("Exit"));
                ok->click();
            });
        ASSERT_TRUE(opened);
    });
    // What the sensor now holds: the factory table's frequencies, each speed scaled by ground over
    // water speed (0.01 m/s, cut toward zero), as the wizard saved and read it back.
    const auto stored = station->makerSettings().speedCalibration;
    ASSERT_EQ(saved.pairCount, factory.size()) << "the wizard built no table to save";
    ASSERT_EQ(readBack.pairCount, factory.size()) << "the wizard read back no table";
    ASSERT_NE(stored, factory) << "the sensor still holds its factory table";
    ASSERT_EQ(stored.size(), factory.size());
    for (size_t i = 0; i < factory.size(); ++i) {
        EXPECT_EQ(stored[i].first, factory[i].first) << "frequency of point " << i;
        EXPECT_NEAR(stored[i].second, factory[i].second * ratio, 1.0) << "speed of point " << i;
        EXPECT_EQ(stored[i].first, std::lround(saved.frequency[i] * 10)) << i;
        EXPECT_EQ(stored[i].second, int(std::trunc(saved.speed[i] * 100))) << i;
        EXPECT_NEAR(readBack.frequency[i], stored[i].first / 10.0, 1e-9) << i;
        EXPECT_NEAR(readBack.speed[i], stored[i].second / 100.0, 1e-9) << i;
    }
    EXPECT_EQ(station->makerSettings().speedPulseIntervalMs, 0u)
        << "the sensor still sends its pulses";
}

// A firmware file as the maker ships it: the header record the Update Flash page reads (image,
// region, required boot loader and firmware version, description and name) with its checksum,
// 32-byte records from 0x20000, the end record. Gives the image programmed.
std::map<uint32_t, uint8_t> writeFirmware(const std::string &path,
    const n2kemu::BootLoaderNode::Region &sensor, uint16_t version, uint32_t records)
{
    std::vector<uint8_t> head = { 'T', 'I', 'M', 'E', uint8_t(sensor.imageId >> 8),
        uint8_t(sensor.imageId), 1, 0, uint8_t(sensor.secondVersion >> 8),
        uint8_t(sensor.secondVersion), uint8_t(version >> 8), uint8_t(version) };
    head.resize(head.size() + 11, 0);
    for (char c : std::string("Tolvek Technology Stelvane firmware"))
        head.push_back(uint8_t(c));
    head.push_back(0);
    for (char c : std::string("MAIN"))
        head.push_back(uint8_t(c));
    head.push_back(0);
    std::string text = srec::record('0', 0, 2, head) + "\r\n";
    std::map<uint32_t, uint8_t> image;
    for (uint32_t r = 0; r < records; ++r) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < 32; ++i) {
            bytes.push_back(uint8_t(r * 5 + i * 3));
            image[0x20000 + r * 32 + i] = bytes.back();
        }
        text += srec::data(0x20000 + r * 32, bytes) + "\r\n";
    }
    text += srec::end() + "\r\n";
    std::ofstream(path, std::ios::binary) << text;
    return image;
}

// Update Flash: the file chosen is checked against the sensor's boot loader and programmed into
// it over the bus; the sensor then runs its application again and the page reports success.
TEST_F(SensorDialogs, FirmwareProgrammedFromTheUpdateFlashPage)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    const n2kemu::BootLoaderNode::Region region = emulatorOptions().station.firmwareRegions[0];
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("station.qz")).toStdString();
    const auto image = writeFirmware(path, region, uint16_t(region.firstVersion + 50), 8);
    onHardwarePage([&](CSetupHardwareDlg &) {
        CSetupFlashDlg &flash = dlg->SetupDlg().FlashPage();
        const auto button
            = [&](int id) { return qobject_cast<QAbstractButton *>(flash.Control(id)); };
        ASSERT_NE(button(CSetupFlashDlg::IdSelectFile), nullptr);
        prompter.answerPath(path);
        button(CSetupFlashDlg::IdSelectFile)->click();
        ASSERT_TRUE(flash.FileValid())
            << "the file was refused: "
            << flash.Control(CSetupFlashDlg::IdStatus)->property("text").toString().toStdString()
            << " " << boxes();
        EXPECT_EQ(flash.Sensor(1).product, int(region.imageId)) << "the boot loader did not answer";
        ASSERT_TRUE(button(CSetupFlashDlg::IdProgram)->isEnabled());
        // The person's settings, which the page keeps across the factory reset that follows the
        // programming.
        n2kemu::MakerSettings set = station->makerSettings();
        set.altitude = 1230;
        set.trueWindOption = 1;
        set.attitudeOffsets = { 100, 20, -30 };
        station->setMakerSettings(set);
        button(CSetupFlashDlg::IdProgram)->click();
        EXPECT_EQ(flash.ResultText(), "PROGRAMMING COMPLETE") << boxes();
    });
    const n2kemu::MakerSettings after = station->makerSettings();
    EXPECT_GT(after.eepromResets, 0) << "the programming was not followed by a factory reset";
    // The page keeps the offsets in tenths of a degree, as it shows them.
    const auto tenthsOfDegree = [](const std::array<int16_t, 3> &radTenThousandths) {
        std::array<long, 3> tenths {};
        for (size_t i = 0; i < tenths.size(); ++i)
            tenths[i] = std::lround(radTenThousandths[i] * 1e-4 * 1800.0 / M_PI);
        return tenths;
    };
    EXPECT_EQ(tenthsOfDegree(after.attitudeOffsets), (std::array<long, 3> { 6, 1, -2 }))
        << "the attitude offsets were lost with the programming";
    EXPECT_EQ(after.trueWindOption, 1) << "the true-wind option was lost with the programming";
    EXPECT_EQ(after.altitude, 1230) << "the fixed altitude was lost with the programming";
    EXPECT_EQ(station->bootLoader().flash(1), image) << "the sensor holds another image";
    EXPECT_EQ(station->bootLoader().bootState(), n2kemu::BootLoaderNode::Application)
        << "the sensor was left out of its application";
}

// The system shuts down while the page programs the sensor: the user agrees to abort, the job
// stops part-way and the sensor is left running its application and sending its data.
TEST_F(SensorDialogs, FirmwareUpdateAbortedMidwayLeavesTheSensorRunning)
{
    n2kemu::WeatherStationNode *station = gateway->weatherStation();
    const n2kemu::BootLoaderNode::Region region = emulatorOptions().station.firmwareRegions[0];
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("station.qz")).toStdString();
    const auto image = writeFirmware(path, region, uint16_t(region.firstVersion + 50), 400);
    bool aborted = false;
    QTimer midway;
    QObject::connect(&midway, &QTimer::timeout, [&] {
        if (!dlg->IsFlashRunning() || station->bootLoader().dataRecords() < 20)
            return;
        midway.stop();
        prompter.answer(platform::MessageAnswer::Yes);
        aborted = dlg->OnQueryEndSession();
    });
    onHardwarePage([&](CSetupHardwareDlg &) {
        CSetupFlashDlg &flash = dlg->SetupDlg().FlashPage();
        const auto button
            = [&](int id) { return qobject_cast<QAbstractButton *>(flash.Control(id)); };
        prompter.answerPath(path);
        button(CSetupFlashDlg::IdSelectFile)->click();
        ASSERT_TRUE(flash.FileValid()) << boxes();
        midway.start(20);
        button(CSetupFlashDlg::IdProgram)->click();
        EXPECT_TRUE(aborted) << "the abort was not offered while the job ran";
        EXPECT_TRUE(flash.Aborted());
        EXPECT_NE(flash.ResultText(), "PROGRAMMING COMPLETE");
    });
    midway.stop();
    EXPECT_NE(station->bootLoader().flash(1), image) << "the job ran to its end";
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return station->bootLoader().bootState() == n2kemu::BootLoaderNode::Application; },
        kWaitMs))
        << "the sensor was left in boot state " << station->bootLoader().bootState();
    const auto sent
        = [](const n2kemu::EmulatorStats &s) { return s.messagesToPc + s.messagesFiltered; };
    const auto before = sent(gateway->stats());
    EXPECT_TRUE(gateway->waitFor([&](const auto &s) { return sent(s) > before + 20; }, kWaitMs))
        << "the sensor stayed silent after the aborted job";
}

} // namespace
