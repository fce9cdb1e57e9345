// Every text the communications and setup dialogs show fits its control at the fonts the dialogs
// use, and every control lies inside the window that shows it: each dialog is brought into the
// state that shows its widest texts and then measured.
#include "dialogtextfit.h"

#include "app/common/entabctrl.h"
#include "app/common/utility0183.h"
#include "app/comms/interfacedlg.h"
#include "app/comms/setupgatewaydlg.h"
#include "app/comms/setupinterface.h"
#include "app/comms/tests/recordinglink.h"
#include "app/setup/calcompassdlg.h"
#include "app/setup/calpaddledlg.h"
#include "app/setup/sentencetables.h"
#include "app/setup/setup2000dlg.h"
#include "app/setup/setupazimuthdlg.h"
#include "app/setup/setupdlg.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "app/setup/setuphelp.h"
#include "app/setup/setupoffsetdlg.h"
#include "app/setup/setupoptionsdlg.h"
#include "app/setup/setuporientationdlg.h"
#include "app/setup/setuppitchdlg.h"
#include "app/setup/setuppitchrolldlg.h"
#include "app/setup/setuppostdlg.h"
#include "app/setup/setuprolldlg.h"
#include "app/setup/tests/setupsheettestsupport.h"
#include "app/setup/tests/transmissiontestsupport.h"
#include "app/setup/wizardtimer.h"

#include "platform/prompter.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Identity texts as long as the sensors and gateways send them.
constexpr const char *kModel = "NWS-4 Weather";
constexpr const char *kPart = "NWS-4-01";
constexpr const char *kSerial = "WX0012345";

// Measures the window as it shows now; with DIALOG_TEXTS_DUMP=FOLDER it also leaves a picture
// of it there, for a person to look at.
void expectFits(QWidget &window)
{
    // Layouts settle while events are handled, so measuring straight after show() could use sizes
    // from before. The pictures below are named after the test, so a test that calls this several
    // times leaves the last state.
    window.show();
    platform::pumpMessages();
    const std::vector<std::string> problems = dialogtextfit::problems(window);
    EXPECT_TRUE(problems.empty()) << dialogtextfit::join(problems);
    if (const QByteArray dump = qgetenv("DIALOG_TEXTS_DUMP"); !dump.isEmpty())
        window.grab().save(QString::fromLocal8Bit(dump) + "/"
            + QString::fromStdString(testing::UnitTest::GetInstance()->current_test_info()->name())
            + ".png");
}

// Shows what the dialog keeps hidden until the sensor reports it.
void showAll(QWidget &page)
{
    // Only direct children are shown: what lies deeper keeps its own state, and child windows are
    // skipped so that no dialog pops up.
    for (QWidget *w : page.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow())
            w->show();
}

TEST(DialogTexts, SentenceListShowsEverySentenceName)
{
    transmissiontest::FakeWxData data;
    transmissiontest::RecordingStation station;
    platform::ScriptedPrompter prompter;
    CSetupFunctionDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.SetStation(&station);
    T_WX0183_ENABLES all;
    all.count = CUtility0183::ParseSentenceTable(
        QString::fromLatin1(sentencetables::FactorySentenceDefaults), all.record, 50);
    // An almost empty list would fit without proving anything, so the parsed table must first hold
    // more than ten sentences. 50 is the limit handed to the parser.
    ASSERT_GT(all.count, 10);
    dlg.LoadSentences(CSetupFunctionDlg::UserRows, &all);
    dlg.LoadSentences(CSetupFunctionDlg::PcRows, &all);
    expectFits(dlg);
    dlg.OnCancel();
}

// The communications dialog on NMEA 2000 with a gateway and sensors listed.
class CommsDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // Fills the link with one gateway, two sensors and a finished connection, so the dialog
        // has something to list in each place. applied is a copy, so marking it connected leaves
        // the entry in devices as it was.
        link.devices
            = { commstest::device("COM12", "NVG-3 USB", "100-000-01", "GW0012345", 0, 1211) };
        link.sensors = { commstest::sensor(10, kModel, kPart, kSerial),
            commstest::sensor(20, "NCP-20 Compass", "NCP-20-02", "CP0012345") };
        link.abilities = { { 10, 0xFFu }, { 20, 1u << 0 | 1u << 1 } };
        link.tolvek = { 10, 20 };
        link.bus = 2;
        link.applied = link.devices[0];
        link.applied.connected = 1;
        link.connectedChannels = { 0 };
        // All eight roles get the same sensor, which puts the long model name wherever a role's
        // sensor is shown.
        for (int role = 0; role < 8; ++role)
            link.roles[size_t(role)] = link.sensors[0];
    }

    // Tests build their dialogs as locals, which are gone before these members, so the link and
    // the host outlive the dialogs that point to them.
    platform::ApplicationScope app;
    platform::ScriptedPrompter prompter;
    commstest::RecordingLink link;
    commstest::RecordingHost host;
};

TEST_F(CommsDialog, AloneShowsItsListsWhole)
{
    CInterfaceDlg dlg;
    dlg.SetParentDlg(host.target.handle());
    // The flag is true for the dialog standing alone and false when it sits in the setup sheet, as
    // in the next test. Pumping afterwards lets queued messages fill the lists before they are
    // measured.
    dlg.InitializeIFSettings(&link, true);
    platform::pumpMessages();
    expectFits(dlg);
}

TEST_F(CommsDialog, InsideTheSetupSheetShowsApplyAndCancel)
{
    setuptest::RecordingInterface wx(WxBus2000);
    setuptest::FakeWxData data;
    data.wx = &wx;
    // Declared before the sheet and so destroyed after it, because the sheet reaches this dialog
    // through data.interfaceDlg.
    CInterfaceDlg dlg;
    data.interfaceDlg = &dlg;
    CSetupDlg sheet;
    sheet.SetDataPtr(&data);
    sheet.show();
    platform::pumpMessages();
    dlg.InitializeIFSettings(&link, false);
    platform::pumpMessages();
    sheet.TabCtrl().setCurrentIndex(1);
    platform::pumpMessages();
    // If the tab had not brought up the communications page, the check below would measure another
    // page and pass for the wrong reason.
    ASSERT_TRUE(dlg.isVisible());
    expectFits(sheet);
    sheet.reject();
}

TEST(DialogTexts, SensorHardwarePageShowsEveryRow)
{
    setuptest::RecordingInterface wx(WxBus2000);
    setuptest::FakeWxData data;
    data.wx = &wx;
    CSetupDlg sheet;
    sheet.SetDataPtr(&data);
    sheet.show();
    platform::pumpMessages();
    CSetupHardwareDlg &page = sheet.HardwarePage();
    // No sensor reports here, so the hidden rows are shown by hand and filled with the long
    // identity texts. The casts are unchecked, so these ids must name labels.
    showAll(page);
    static_cast<QLabel *>(page.Control(CSetupHardwareDlg::IdModel))->setText(kModel);
    static_cast<QLabel *>(page.Control(CSetupHardwareDlg::IdPart))->setText(kPart);
    static_cast<QLabel *>(page.Control(CSetupHardwareDlg::IdSerial))->setText(kSerial);
    expectFits(sheet);
    sheet.reject();
}

TEST(DialogTexts, SelfTestResultsShowEveryItem)
{
    CSetupPOSTDlg dlg;
    // Items 0 to 18 get 200 to 218, except item 3, which gets 0, so that differing results are on
    // show together; the other 11 stay at 255.
    std::array<uint8_t, 30> results;
    results.fill(255);
    for (int i = 0; i < 19; ++i)
        results[size_t(i)] = uint8_t(i == 3 ? 0 : 200 + i);
    dlg.UpdatePOST(results.data(), nullptr, nullptr);
    expectFits(dlg);
    dlg.accept();
}

// The device line of the wizards and the NMEA 2000 settings dialog, as they compose it.
QString deviceLine()
{
    // Gives "NWS-4 Weather    P/N: NWS-4-01    S/N: WX0012345".
    return QStringLiteral("%1    P/N: %2    S/N: %3").arg(kModel, kPart, kSerial);
}

void showLine(QWidget &dialog, int id, const QString &text)
{
    auto *label = dialog.findChild<QLabel *>(QString::number(id));
    // Ends only this helper when the label is missing; the null pointer is then not used, but the
    // calling test goes on.
    ASSERT_NE(label, nullptr) << id;
    label->setText(text);
    label->show();
}

// Each page of a tab control in turn.
void expectEveryTabFits(QWidget &window, CEnTabCtrl &tabs)
{
    window.show();
    for (int i = 0; i < tabs.count(); ++i) {
        // Adds the tab's title to a failure, since the same check runs once per tab and the
        // problems alone do not say which page was open.
        SCOPED_TRACE(tabs.tabText(i).toStdString());
        tabs.setCurrentIndex(i);
        tabs.ShowSelectedTab();
        expectFits(window);
    }
}

TEST(DialogTexts, CompassWizardShowsEveryPageWhole)
{
    platform::ScriptedPrompter prompter;
    CCalCompassDlg dlg;
    dlg.SetDataPtr(nullptr);
    dlg.show();
    showLine(dlg, CCalCompassDlg::IdDevice, deviceLine());
    // Each page is measured before OK leaves it, so the third press falls on the page in progress.
    // The ticks after the loop then carry the calibration to its end.
    for (const char *page : { "step 1", "step 2", "in progress" }) {
        SCOPED_TRACE(page);
        expectFits(dlg);
        dlg.OnOK();
    }
    for (int tick = 0; tick < 21; ++tick)
        dlg.OnTimer(IDT_WIZARD);
    // Makes sure that the measurement below sees the result page and not the one in progress.
    ASSERT_EQ(dlg.calResult(), CCalCompassDlg::ResultCompleted);
    expectFits(dlg);
    dlg.OnOK();
}

TEST(DialogTexts, PaddleWheelWizardShowsItsFirstPageWhole)
{
    platform::ScriptedPrompter prompter;
    CCalPaddleDlg dlg;
    // Without data no table can arrive, so the wizard stays on its first page. The device line is
    // put in by hand for the same reason.
    dlg.SetDataPtr(nullptr);
    dlg.show();
    showLine(dlg, 1445, deviceLine());
    expectFits(dlg);
    dlg.OnCancel();
}

TEST(DialogTexts, Nmea2000SettingsShowTheSensorLineWhole)
{
    transmissiontest::FakeWxData data;
    transmissiontest::RecordingStation station;
    platform::ScriptedPrompter prompter;
    station.bus = 2;
    // The entry must exist before it is filled. The texts go into fixed arrays with strcpy, so
    // each needs room for its closing zero too; the installation text alone takes 41 bytes.
    station.sensors.resize(1);
    station.sensors[0].sensor.sourceAddress = 16;
    std::strcpy(station.sensors[0].modelId, kModel);
    std::strcpy(station.sensors[0].partNumber, kPart);
    std::strcpy(station.sensors[0].serialCode, kSerial);
    std::strcpy(station.sensors[0].config[0], "Mast head, port side, 2 m above the deck");
    CSetup2000Dlg dlg;
    dlg.SetDataPtr(&data);
    dlg.SetStation(&station);
    dlg.RequestSettings(0, false);
    expectFits(dlg);
    dlg.OnCancel();
}

TEST(DialogTexts, PgnDialogShowsItsRowsWhole)
{
    transmissiontest::FakeWxData data;
    transmissiontest::RecordingStation station;
    platform::ScriptedPrompter prompter;
    station.bus = 2;
    // The address ties the weather role to a sensor, and the two help entries below supply the
    // titles under the PGN numbers used in the settings further down.
    station.roleAddress[CSetupFunction2kDlg::Weather] = 16;
    // The longest titles of the PGNs the maker's sensors send.
    station.helps[{ 130306, 255 }]
        = { 12, false, "130306 (0x1FD02) Wind Data (true, front/bow, ground)", "Wind" };
    station.helps[{ 65410, 255 }]
        = { 20, false, "065410 (0x00FF82) Device Temperature/Supply Voltage", "Device" };
    CSetupFunction2kDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.SetStation(&station);
    T_PGN_SETTING wind;
    wind.pgn = 130306;
    wind.priority = 0x22;
    wind.interval = 100;
    wind.access = 0x11;
    // Copies the wind row, so the two rows differ only in their PGN and therefore in the title
    // looked up for it.
    T_PGN_SETTING device = wind;
    device.pgn = 65410;
    dlg.m_PgnSettings[CSetupFunction2kDlg::Weather][0] = wind;
    dlg.m_PgnSettings[CSetupFunction2kDlg::Weather][1] = device;
    expectFits(dlg);
    dlg.OnCancel();
}

TEST(DialogTexts, OptionsSheetShowsEveryPageWhole)
{
    platform::ScriptedPrompter prompter;
    CSetupOptionsDlg sheet;
    // Both availabilities are given before OnInitDialog(), so they are known when the sheet sets
    // itself up.
    sheet.SetWAASAvailability(2);
    sheet.SetRateGyroAvailability(true);
    sheet.OnInitDialog();
    expectEveryTabFits(sheet, *sheet.tabCtrl());
    sheet.closeButton()->click();
}

TEST(DialogTexts, OrientationAndOffsetDialogsShowEverythingWhole)
{
    platform::ScriptedPrompter prompter;
    setuptest::FakeWxData data;
    // Stands in for live sensor data; no interface is attached to the data in this test.
    data.simulating = true;
    CSetupOrientationDlg orientation;
    orientation.SetDataPtr(&data);
    orientation.OnInitDialog();
    expectFits(orientation);
    orientation.OnCancel();
    CSetupOffsetDlg offsets;
    offsets.SetDataPtr(&data);
    offsets.show();
    expectFits(offsets);
    offsets.close();
}

TEST(DialogTexts, OffsetPictureDialogsAndTheLevellingAssistantShowEverythingWhole)
{
    platform::ScriptedPrompter prompter;
    setuptest::FakeWxData data;
    data.simulating = true;
    data.startDirectory = NIMBREL_BIN_DIR;
    CSetupAzimuthDlg azimuth;
    CSetupPitchDlg pitch;
    CSetupRollDlg roll;
    // The list type is spelled out because the three dialogs have different classes, from which no
    // common pointer type can be deduced. Each is closed before the next is opened.
    for (COffsetPictureDlg *dlg :
        std::initializer_list<COffsetPictureDlg *> { &azimuth, &pitch, &roll }) {
        SCOPED_TRACE(dlg->windowTitle().toStdString());
        dlg->SetDataPtr(&data);
        dlg->OnInitDialog();
        expectFits(*dlg);
        dlg->OnCancel();
    }
    CSetupPitchRollDlg assistant;
    assistant.SetDataPtr(&data);
    assistant.OnInitDialog();
    expectFits(assistant);
    assistant.close();
}

TEST(DialogTexts, HelpBoxShowsItsTitleWhole)
{
    CSetupHelp help;
    // Title and text are set before show(), so the box has its full content when it is measured.
    help.m_Title = "True Wind Option Help";
    help.m_HelpText = "Allow use of COG instead of internal compass heading in True Wind "
                      "calculations.";
    help.show();
    expectFits(help);
    help.reject();
}

TEST(DialogTexts, SetupSheetPagesShowEverythingWhole)
{
    setuptest::RecordingInterface wx(WxBus2000);
    setuptest::FakeWxData data;
    data.wx = &wx;
    platform::ScriptedPrompter prompter;
    CSetupDlg sheet;
    sheet.SetDataPtr(&data);
    sheet.show();
    platform::pumpMessages();
    // No communications dialog is attached to the data here; its page with content is covered by
    // InsideTheSetupSheetShowsApplyAndCancel.
    expectEveryTabFits(sheet, sheet.TabCtrl());
    sheet.reject();
}

TEST_F(CommsDialog, StartUpPageShowsItsLongestProblemWhole)
{
    QWidget mainWindow;
    CInterfaceDlg dlg(&mainWindow);
    dlg.SetParentDlg(host.target.handle());
    CSetupInterface page;
    page.SetMessage(
        QStringLiteral("No Sensor Data detected on Port 12 when using baudrate 38400."));
    page.InitializeIFSettings(&link, &dlg);
    // DoModal() does not return until the page closes, so the check is queued first and runs
    // inside the modal loop. The reject() in it is what ends the loop; without it the test would
    // hang.
    QTimer::singleShot(0, [&] {
        expectFits(page);
        page.reject();
    });
    page.DoModal();
    // The page is declared later and so destroyed first, and a widget deletes its children. Should
    // the dialog have been placed inside the page, it would be deleted there although it lives on
    // the stack; without a parent it is left to its own scope.
    dlg.setParent(nullptr);
}

TEST_F(CommsDialog, GatewayInformationShowsEveryValueWhole)
{
    // A copy, so filling in the properties leaves the fixture's device list untouched.
    T_IFN2KDEVICE gateway = link.devices[0];
    T_DEVICE_PROPBLOCK block;
    block.hardwareNumber1 = 120;
    block.hardwareNumber2 = 7;
    block.hardwareNumber3 = 2;
    std::strcpy(block.versionA, "2.410");
    std::strcpy(block.versionB, "1.020");
    std::strcpy(block.hardwareText, "HW rev C");
    block.addressClaim.sourceAddress = 0;
    block.addressClaim.uniqueNumber = 1234567;
    block.addressClaim.manufacturerCode = 1211;
    block.addressClaim.deviceFunction = 130;
    block.addressClaim.deviceClass = 25;
    block.productInfo.databaseVersion = 2100;
    block.productInfo.productCode = 4321;
    std::strcpy(block.productInfo.modelId, "NVG-3-USB Gateway");
    std::strcpy(block.productInfo.softwareVersion, "2.410,1.020");
    std::strcpy(block.productInfo.modelVersion, "100-1,HW3,OEM Tolvek");
    std::strcpy(block.productInfo.serialCode, "GW0012345");
    // The properties travel as raw bytes, so the array has to hold at least sizeof block, and the
    // block may contain only plain data.
    std::memcpy(gateway.properties, &block, sizeof block);
    CSetupGatewayDlg dlg;
    dlg.SetInterface(&link);
    // Passes the address of a single gateway as a list of length 1, with index 0 selecting it; the
    // pointer stays valid until the dialog is gone, as the gateway is declared earlier.
    dlg.SetDeviceList(0, &gateway, 1);
    dlg.OnInitDialog();
    expectFits(dlg);
    dlg.reject();
}

} // namespace
