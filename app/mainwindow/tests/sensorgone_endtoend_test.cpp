// The setup sheet's hardware page once the instrument is gone (the NMEA 0183 instrument's
// terminal closed, the NMEA 2000 gateway unplugged), over the real station interface, station
// libraries and emulators: what the page showed of the sensor is no longer shown as current, and
// Retest, Restore Factory Defaults and the dialogs that ask the sensor each tell that the sensor
// cannot be reached instead of saying nothing or blaming the sensor.
#include "app/setup/setupdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "mainwindowendtoend.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Named: a unity unit may compile it beside the other end-to-end tests.
namespace sensorgone {
namespace {

using namespace mainwindowendtoend;

struct BusCase
{
    const char *name;
    int bus;
};

void PrintTo(const BusCase &c, std::ostream *os)
{
    *os << c.name;
}

class SensorGone : public MainWindowEndToEnd, public testing::WithParamInterface<BusCase>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOnBus(GetParam().bus)); }
    void unplug()
    {
        if (instrument)
            instrument->unplug();
        else
            gateway->unplug();
    }
    // The boxes shown from `from` on whose caption is `caption`, their texts joined.
    std::string boxesSince(size_t from, const std::string &caption) const
    {
        std::string texts;
        const auto boxes = prompter.messageBoxes();
        for (size_t i = from; i < boxes.size(); ++i)
            if (boxes[i].caption == caption)
                texts += boxes[i].text + "|";
        return texts;
    }
    // Waits until a box from `from` on tells that `what` cannot reach the sensor.
    bool told(size_t from, const std::string &what) const
    {
        return platform::pumpUntil(
            [&] { return boxesSince(from, "Communication Error").find(what) != std::string::npos; },
            kWaitMs);
    }
};

QAbstractButton *button(CSetupHardwareDlg &page, int id)
{
    return qobject_cast<QAbstractButton *>(page.Control(id));
}

TEST_P(SensorGone, HardwarePageTellsThatTheSensorCannotBeReached)
{
    ASSERT_TRUE(everyQuantityShown());
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        const auto postRead
            = [&] { return text(page, CSetupHardwareDlg::IdPOSTStatus) == QStringLiteral("PASS"); };
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return text(page, CSetupHardwareDlg::IdModel) != "--" && postRead(); }, kWaitMs))
            << "the page did not read the sensor";
        const auto shown = [&] {
            return "model " + text(page, CSetupHardwareDlg::IdModel).toStdString() + ", serial "
                + text(page, CSetupHardwareDlg::IdSerial).toStdString();
        };

        unplug();
        ASSERT_TRUE(
            platform::pumpUntil([&] { return !dlg->GetInterface()->GetCommStatus(); }, kWaitMs))
            << "the program never saw the link go";
        // Cleared as when the communications settings change.
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return text(page, CSetupHardwareDlg::IdModel) == "----"
                    && text(page, CSetupHardwareDlg::IdSerial) == "----";
            },
            kWaitMs))
            << "the sensor that is gone is still shown: " << shown();

        // Retest, as pressed before the page noticed.
        size_t boxes = prompter.messageBoxes().size();
        page.OnBnClickedRetest();
        EXPECT_TRUE(told(boxes, "Retest")) << "Retest told nothing";
        EXPECT_NE(text(page, CSetupHardwareDlg::IdPOSTStatus).toStdString(), "PASS")
            << "the former self-test still shows as current";

        boxes = prompter.messageBoxes().size();
        prompter.answer(platform::MessageAnswer::Ok); // CONFIRM RESET
        button(page, CSetupHardwareDlg::IdDefaults)->click();
        EXPECT_TRUE(told(boxes, "Restore Factory Defaults"))
            << "Restore Factory Defaults was taken without a word";
        EXPECT_NE(boxesSince(boxes, "CONFIRM RESET"), "");

        // The dialogs that ask the sensor as they open: told at once, and no dialog that waits
        // for replies that cannot come and then blames the sensor.
        const struct
        {
            int id;
            const char *name;
        } dialogs[] = { { CSetupHardwareDlg::IdOptions, "Sensor Options" },
            { CSetupHardwareDlg::IdOffsets, "Sensor Offsets" },
            { CSetupHardwareDlg::IdOrientation, "Sensor Orientation" } };
        for (const auto &d : dialogs) {
            boxes = prompter.messageBoxes().size();
            std::string opened;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (modal && modal != static_cast<QDialog *>(&sheet)) {
                    opened = modal->windowTitle().toStdString();
                    modal->reject();
                }
            });
            watch.start(20);
            button(page, d.id)->click();
            EXPECT_TRUE(told(boxes, d.name))
                << d.name << " told nothing of the sensor that is gone: " << boxesSince(boxes, "");
            watch.stop();
            // A dialog opened by the press runs inside it, where the watch has closed it.
            EXPECT_EQ(opened, "") << d.name << " opened a dialog for a sensor that is gone";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(BothBuses, SensorGone,
    testing::Values(BusCase { "Nmea0183", WxBus0183 }, BusCase { "Nmea2000", WxBus2000 }),
    [](const testing::TestParamInfo<BusCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace sensorgone
