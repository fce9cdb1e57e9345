/*
 * Runs the hardware page of the setup sheet: it shows the identity, firmware and self-test state
 * of the connected sensor and opens the sub-dialogs that configure it. RequestData sends the
 * query, and replies arrive as messages in OnMessage, which handles them here or relays them to an
 * open sub-dialog. What the sensor has reported is kept in members from which the button states
 * are worked out. A timer and the broadcast messages keep the page in step with the link, and
 * m_busy holds back queries while the link is being changed. Many steps handle waiting messages,
 * so the interface can change in between and is looked up through Interface().
 */
#include "app/setup/setuphardwaredlg.h"

#include "app/common/entabctrl.h"
#include "app/common/utility.h"
#include "app/common/utility0183.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

// Ends a try block by logging and swallowing whatever was thrown, so that nothing escapes into
// Qt's event handling. Execution goes on after the macro, which is why the functions put their
// default return value there. The name must be a string literal, as it is joined to the text
// around it.
#define HW_CATCH(name)                                                                             \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupHardwareDlg::" name "\n");                  \
    }

namespace {

// The position is the role number: the constructor fills the combo box in this order, and its
// index is passed to GetSensorUsed and SetSourceSensor as it is. Role 6, the fallback used
// throughout, is thus \"Weather\".
const char *const kRoleNames[CSetupHardwareDlg::RoleCount] = { "Attitude", "Compass", "GPS",
    "Water Depth", "Water Speed", "Water Temperature", "Weather", "Wind" };

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setuphardwaredlg {

// One label of the page. Its position is in pixels, as setGeometry takes it without conversion.
struct LabelSpec
{
    // The number given to Named, by which Control, SetText and Show find the label later.
    int id;
    const char *text;
    int x, y, w, h;
    // Hidden rows are created all the same and appear once there is something to show in them.
    bool hidden;
};

// Labels and values of the identity block, at their template positions (dialog units x 1.5),
// widened where the page's 12-point font needs more room than the template's.
constexpr LabelSpec kLabels[] = {
    { 1128, "Model:", 20, 25, 120, 20, false },
    { CSetupHardwareDlg::IdModel, "--", 145, 25, 200, 20, false },
    { 1102, "Part Number:", 20, 50, 120, 20, false },
    { CSetupHardwareDlg::IdPart, "--", 145, 50, 200, 20, false },
    { 1103, "Serial Number:", 20, 75, 120, 20, false },
    { CSetupHardwareDlg::IdSerial, "--", 145, 75, 200, 20, false },
    { 1112, "OEM:", 20, 100, 120, 20, false },
    { CSetupHardwareDlg::IdOEM, "--", 145, 100, 200, 20, false },
    { 1113, "Hardware:", 20, 125, 120, 20, false },
    { CSetupHardwareDlg::IdHardware, "--", 145, 125, 60, 20, false },
    { CSetupHardwareDlg::IdOptionText, "--", 210, 125, 148, 74, false },
    { 1389, "Firmware Versions:", 20, 200, 160, 20, false },
    { 1541, "A1/B1:", 30, 222, 80, 20, false },
    { CSetupHardwareDlg::IdFirmware1, "--", 115, 222, 200, 20, false },
    { CSetupHardwareDlg::IdFirmware2Label, "A2/B2:", 30, 244, 80, 20, true },
    { CSetupHardwareDlg::IdFirmware2, "--", 115, 244, 200, 20, true },
    { CSetupHardwareDlg::IdFirmware3Label, "A3/B3:", 30, 266, 80, 20, true },
    { CSetupHardwareDlg::IdFirmware3, "--", 115, 266, 200, 20, true },
    { CSetupHardwareDlg::IdFirmware4Label, "A4/B4:", 30, 288, 80, 20, true },
    { CSetupHardwareDlg::IdFirmware4, "--", 115, 288, 200, 20, true },
    { CSetupHardwareDlg::IdGPSLabel, "GPS Version:", 20, 315, 150, 20, true },
    { CSetupHardwareDlg::IdGPS, "--", 175, 315, 200, 20, true },
    { CSetupHardwareDlg::IdCompassLabel, "Compass Version:", 20, 340, 150, 20, true },
    { CSetupHardwareDlg::IdCompass, "--", 175, 340, 200, 20, true },
    { CSetupHardwareDlg::IdPOSTLabel, "Self-Test Status:", 20, 370, 150, 20, true },
    { CSetupHardwareDlg::IdPOSTStatus, "PASS", 175, 370, 50, 20, true },
    { CSetupHardwareDlg::IdSourceLabel, "Source Sensor:", 390, 6, 245, 20, true },
};

} // namespace setuphardwaredlg

// One push button; the height is not listed because the constructor gives all of them 28 pixels.
struct ButtonSpec
{
    int id;
    const char *text;
    int x, y, w;
    bool hidden;
};

// An entry here only creates the button. What a press does is bound separately by the click calls
// in the constructor, so a new button needs a line in both places.
constexpr ButtonSpec kButtons[] = {
    { CSetupHardwareDlg::IdDetails, "Details", 230, 367, 70, true },
    { CSetupHardwareDlg::IdRetest, "Retest", 303, 367, 70, true },
    { CSetupHardwareDlg::IdFunction, "Enable/Disable Functionality", 390, 60, 245, false },
    { CSetupHardwareDlg::IdOrientation, "Sensor Orientation", 390, 95, 245, false },
    { CSetupHardwareDlg::IdOptions, "Sensor Options", 390, 130, 245, false },
    { CSetupHardwareDlg::IdOffsets, "Sensor Offsets", 390, 165, 245, false },
    { CSetupHardwareDlg::IdCalCompass, "Calibrate Compass", 390, 200, 245, false },
    { CSetupHardwareDlg::IdCalPaddle, "Calibrate Paddlewheel", 390, 235, 245, false },
    { CSetupHardwareDlg::IdNmea2000, "NMEA 2000 Settings", 390, 270, 245, false },
    { CSetupHardwareDlg::IdDefaults, "Restore Factory Defaults", 390, 380, 245, false },
};

} // namespace

// Builds the page from the tables above. Labels and buttons must exist before Control looks them
// up, which fixes the order: first the tables, then the font of the option text, and last the
// connections.
CSetupHardwareDlg::CSetupHardwareDlg(QWidget *parent)
    : CSetupPage(parent)
    , m_postDlg(this)
    , m_compassDlg(this)
    , m_paddleDlg(this)
    , m_sentenceDlg(this)
    , m_pgnDlg(this)
    , m_offsetDlg(this)
    , m_settings2000Dlg(this)
{
    setFixedSize(645, 420);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(12);
    setFont(font);
    auto *frame = Named(new QGroupBox(this), 1101);
    frame->setGeometry(10, 5, 370, 405);
    // The frame is a sibling of the labels, not their parent, so it is put at the bottom of the
    // stack to keep it from covering them.
    frame->lower();
    for (const setuphardwaredlg::LabelSpec &s : setuphardwaredlg::kLabels) {
        auto *label = Named(new QLabel(QString::fromLatin1(s.text), this), s.id);
        label->setGeometry(s.x, s.y, s.w, s.h);
        label->setVisible(!s.hidden);
    }
    QFont small = font;
    small.setPointSize(10);
    Control(IdOptionText)->setFont(small);
    static_cast<QLabel *>(Control(IdOptionText))->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (const ButtonSpec &s : kButtons) {
        auto *button = Named(new QPushButton(QString::fromLatin1(s.text), this), s.id);
        button->setGeometry(s.x, s.y, s.w, 28);
        button->setVisible(!s.hidden);
    }
    m_source = Named(new QComboBox(this), IdSource);
    // Below its label, as wide as the buttons, so that every role's name shows whole.
    m_source->setGeometry(390, 28, 245, 26);
    for (const char *name : kRoleNames)
        m_source->addItem(QString::fromLatin1(name));
    m_source->setVisible(false);

    // The cast is not checked, so the id must be that of a button created from kButtons.
    auto click = [this](int id, void (CSetupHardwareDlg::*handler)()) {
        QObject::connect(static_cast<QPushButton *>(Control(id)), &QPushButton::clicked, this,
            [this, handler] { (this->*handler)(); });
    };
    click(IdCalCompass, &CSetupHardwareDlg::OnBnClickedCompass);
    click(IdDefaults, &CSetupHardwareDlg::OnBnClickedDefaults);
    click(IdFunction, &CSetupHardwareDlg::OnBnClickedFunction);
    click(IdOffsets, &CSetupHardwareDlg::OnBnClickedOffsets);
    click(IdOptions, &CSetupHardwareDlg::OnBnClickedOptions);
    click(IdOrientation, &CSetupHardwareDlg::OnBnClickedOrientation);
    click(IdCalPaddle, &CSetupHardwareDlg::OnBnClickedPaddle);
    click(IdDetails, &CSetupHardwareDlg::OnBnClickedPOST);
    click(IdRetest, &CSetupHardwareDlg::OnBnClickedRetest);
    click(IdNmea2000, &CSetupHardwareDlg::OnBnClickedNmea2000Settings);
    // activated is emitted for a choice by the user, not for setCurrentIndex. The page can
    // therefore correct the selection without starting a change of sensor.
    QObject::connect(m_source, &QComboBox::activated, this, [this] { OnCbnSelchangeHWDevice(); });
    m_linkWatch = new QTimer(this);
    m_linkWatch->setObjectName(QStringLiteral("linkWatch"));
    // Only the interval is set here; OnInitDialog starts the timer and OnDestroy stops it.
    m_linkWatch->setInterval(1000);
    QObject::connect(m_linkWatch, &QTimer::timeout, this, [this] { WatchLink(); });
}

CSetupHardwareDlg::~CSetupHardwareDlg() = default;

// Null without data, and possibly null with it. Callers test the result and fetch it anew after a
// step that handles messages.
CWxInterface *CSetupHardwareDlg::Interface() const
{
    return m_data ? m_data->GetInterface() : nullptr;
}

T_WX0183_ENABLES *CSetupHardwareDlg::MainEnables() const
{
    return m_data ? m_data->GetEnables0183() : nullptr;
}

bool CSetupHardwareDlg::Simulating() const
{
    return m_data && m_data->IsSimulating();
}

// Puts the page into the state before any reply. Setting up the controls sends no query; that
// happens in RequestData.
bool CSetupHardwareDlg::OnInitDialog()
{
    try {
        m_requestCounter = 0;
        m_lastModelMs = platform::monotonicMs() - 3000;
        m_combinerWarned = false;
        m_functionData = m_compassData = m_functionsSupported = m_nmea2000Addressed = false;
        // Has to come before SetupSensorControl, which may enable the button again. With data but
        // neither an interface nor simulation, that call leaves the button alone and it stays
        // disabled.
        Enable(IdCalPaddle, false);
        m_role = 6;
        SetupSensorControl();
        m_versionReceived = false;
        m_postDlg.ClearResults();
        SetText(IdPOSTStatus, QStringLiteral("--"));
        m_pageEnabled = true;
        ApplyButtonEnables();
        m_awaitedKind = KindPC;
        m_firmware.fill(0);
        m_hardwareType = 0;
        m_waas = 0;
        SetText(IdOptionText, QString());
        InitializeSentences();
        ClearPgnLists();
        m_linkWatch->start();
        Publish(true);
    }
    HW_CATCH("OnInitDialog")
    return true;
}

// The timer stops first: CanExit can handle messages while it sends, and a tick among them would
// run WatchLink on a page that is closing.
void CSetupHardwareDlg::OnDestroy()
{
    m_linkWatch->stop();
    CanExit();
}

void CSetupHardwareDlg::WatchLink()
{
    try {
        // Busy, the page is changing the link itself; it looks again at the next tick.
        if (m_busy)
            return;
        // What the page shows was read while the link was up: the replies handled while it is
        // down show nothing (ReplyOfAGoneSensor).
        if (LinkDown() && ShowsSensor()) {
            platform::debugOutput("CSetupHardwareDlg::WatchLink: the link to the sensor is gone\n");
            ClearSensorInfo();
        }
    }
    HW_CATCH("WatchLink")
}

void CSetupHardwareDlg::TellSensorUnreachable(const char *what)
{
    platform::messageBox(std::string(what)
            + " currently UNAVAILABLE\n-- Unable to communicate with Stelvane\n\nPlease check "
              "your connection",
        "Communication Error", platform::MessageButtons::Ok, platform::MessageIcon::None, this);
}

// The button is disabled on an enabled page only if a self-test result has come and the features
// name neither attitude nor compass. After ClearSensorInfo the features are 0, but no result is
// held either, so the button stays enabled.
void CSetupHardwareDlg::EnableOrientation()
{
    // A sensor that is gone has no self-test result: the button is offered as Sensor Options and
    // Sensor Offsets are, and its press tells that the sensor cannot be reached.
    const bool offsetsKnownMissing = m_postReceived && !(m_features & (FeatAttitude | FeatCompass));
    Enable(IdOrientation, m_pageEnabled && !offsetsKnownMissing);
}

// Down means that an interface exists and reports no communication. Without an interface, or in
// the simulator, the answer is false, so a false result does not prove that a sensor is there.
bool CSetupHardwareDlg::LinkDown() const
{
    CWxInterface *wx = Interface();
    return wx && !Simulating() && !wx->GetCommStatus();
}

// True if any one item from the sensor is held; -1 stands for no OEM number. An item added here
// must also be reset in ClearSensorInfo, or WatchLink would clear the page every second while the
// link is down.
bool CSetupHardwareDlg::ShowsSensor() const
{
    return !m_model.empty() || !m_part.empty() || !m_serial.empty() || m_oem != -1
        || m_versionReceived || m_postReceived;
}

bool CSetupHardwareDlg::ReplyOfAGoneSensor(const char *handler) const
{
    if (!LinkDown())
        return false;
    platform::debugOutputF(
        "CSetupHardwareDlg::%s: the link to the sensor is gone, its reply is not shown\n", handler);
    return true;
}

// Clears the page before the message box opens, so that old values do not stand behind a text
// saying the sensor cannot be reached. Callers must give up their action on false.
bool CSetupHardwareDlg::SensorReachableFor(const char *what)
{
    if (!LinkDown())
        return true;
    ClearSensorInfo();
    TellSensorUnreachable(what);
    return false;
}

// Puts the sensor back to the main program's set of enabled data: everything off, then the main
// enables sent, then transmission on again. This is done only if a version reply has come and the
// page is not simulating. The result is true in every case, even after an exception, so the page
// never blocks closing.
bool CSetupHardwareDlg::CanExit()
{
    try {
        CWxInterface *wx = Interface();
        T_WX0183_ENABLES *enables = MainEnables();
        if (m_versionReceived && wx && enables && !Simulating()) {
            wx->DisableAllWxData();
            // The sending waits and handles messages: both are looked up again after each wait.
            CUtility0183::TransmitEnables(
                [this] { return Interface(); }, [this] { return MainEnables(); });
            // Records that the sensor now has the main set and no longer one sent from this page.
            m_sensorSetKind = KindPC;
            if ((wx = Interface()))
                wx->EnableTransmission(true);
        }
        // The wait cursor belongs to the whole application, so it must be taken back here if the
        // page closes before the reply arrives.
        if (m_waiting)
            IndicateWaiting(false);
        m_busy = false;
    }
    HW_CATCH("CanExit")
    return true;
}

// Derives the buttons from the flags, so the flags must be set first. \"Restore Factory Defaults\"
// is enabled whatever they say, and the function button follows m_functionsSupported alone.
void CSetupHardwareDlg::ApplyButtonEnables()
{
    Enable(IdFunction, m_functionsSupported);
    EnableOrientation();
    Enable(IdOptions, m_pageEnabled);
    Enable(IdCalCompass, m_compassData && m_pageEnabled);
    Enable(IdNmea2000, m_pageEnabled && m_nmea2000Addressed);
    Enable(IdDefaults, true);
}

void CSetupHardwareDlg::SetDataPtr(CWxData *data)
{
    try {
        // The base class comes first, because Interface() and Simulating(), used further down,
        // work on m_data.
        CSetupPage::SetDataPtr(data);
        m_sentenceDlg.SetDataPtr(data);
        m_pgnDlg.SetDataPtr(data);
        m_settings2000Dlg.SetDataPtr(data);
        // Without data or in the simulator no sensor will ever report its abilities, so they are
        // taken as present; otherwise the buttons that wait for a reply would stay disabled.
        if (!data || data->IsSimulating()) {
            m_compassData = m_functionData = m_functionsSupported = m_nmea2000Addressed = true;
            m_features = 0x13f;
        } else if (data->GetInterface()) {
            SetupSensorControl();
        }
        Enable(IdFunction, m_functionsSupported);
        EnableOrientation();
        Enable(IdOptions, m_pageEnabled);
        Enable(IdCalCompass, m_compassData && m_pageEnabled);
        Enable(IdDefaults, true);
    }
    HW_CATCH("SetDataPtr")
}

void CSetupHardwareDlg::ShowSourceCombo(bool shown)
{
    Show(IdSourceLabel, shown);
    m_source->setVisible(shown);
    m_source->setEnabled(shown);
}

// Chooses the role whose sensor the page describes. On NMEA 0183 the role is 6 and the combo box
// is hidden. On the other bus the role comes from the interface and is replaced if it is out of
// range or has no sensor. The result is written back, so interface, combo box and m_role agree.
void CSetupHardwareDlg::SetupSensorControl()
{
    try {
        CWxInterface *wx = Interface();
        if (wx) {
            if (wx->CommBus() == WxBus0183) {
                m_nmea2000Addressed = false;
                ShowSourceCombo(false);
                m_role = 6;
            } else {
                m_nmea2000Addressed = true;
                int role = int(wx->GetSourceSensor());
                if (role < 0 || role > 7)
                    role = 6;
                // 254 means that no sensor is selected for a role. If role 2 has 254 and roles 0
                // and 1 do too while 3 has a sensor, the loop stops at 3; if no role has one, 6
                // remains.
                if (wx->GetSensorUsed(role) == 254) {
                    role = 6;
                    for (int r = 0; r < RoleCount; ++r)
                        if (wx->GetSensorUsed(r) != 254) {
                            role = r;
                            break;
                        }
                }
                m_role = role;
                wx->SetSourceSensor(uint32_t(role));
                m_source->setCurrentIndex(role);
                ShowSourceCombo(true);
            }
            Enable(IdNmea2000, m_pageEnabled && m_nmea2000Addressed);
            Enable(IdCalPaddle, m_role == WxRoleWaterSpeed);
        } else if (!m_data || Simulating()) {
            Enable(IdCalPaddle, true);
        }
    }
    HW_CATCH("SetupSensorControl")
}

// Returns the role shown in the combo box, or 6 without an interface, in the simulator or after an
// exception. If the box has no valid selection, it is set to 6 or, when that role has no sensor,
// to the first role that has one.
int CSetupHardwareDlg::GetSelectedSensor()
{
    try {
        CWxInterface *wx = Interface();
        if (!wx || Simulating())
            return 6;
        const int selected = m_source->currentIndex();
        if (selected >= 0 && selected < RoleCount)
            return selected;
        int role = 6;
        if (wx->GetSensorUsed(6) == 254) {
            for (int r = 0; r < RoleCount; ++r)
                if (wx->GetSensorUsed(r) != 254) {
                    role = r;
                    break;
                }
        }
        m_source->setCurrentIndex(role);
        return role;
    }
    HW_CATCH("GetSelectedSensor")
    return 6;
}

// Switches the page to another sensor. A role without a sensor is refused with a message and the
// old selection is put back; a valid new one resets the page and starts a query.
void CSetupHardwareDlg::OnCbnSelchangeHWDevice()
{
    if (m_inSelChange)
        return;
    // The message box and the query below handle messages, so another choice could arrive before
    // this one is finished; the flag makes it return at once.
    m_inSelChange = true;
    try {
        const int previous = m_role;
        const int selected = m_source->currentIndex();
        CWxInterface *wx = Interface();
        if (wx && ((selected >= 0 && selected < RoleCount) || Simulating())) {
            if (selected >= 0 && selected < RoleCount && wx->GetSensorUsed(selected) == 254) {
                const std::string text = "No Sensor Selected for "
                    + m_source->itemText(selected).toStdString()
                    + ".\n\nUse Communications/Diagnostics to select sensor.\n\n"
                    + "Sensor selection NOT Changed.";
                platform::messageBox(text, "INVALID SENSOR SELECTION", platform::MessageButtons::Ok,
                    platform::MessageIcon::None, this);
                m_source->setCurrentIndex(previous);
            } else if (selected >= 0 && selected < RoleCount) {
                m_role = selected;
            }
        } else if (previous >= 0 && previous < RoleCount) {
            m_source->setCurrentIndex(previous);
        }
        if (wx) {
            // Must come before InitializeSensor, which calls SetupSensorControl and so takes the
            // role from GetSourceSensor. In the opposite order the previous role would come back
            // into m_role.
            wx->SetSourceSensor(uint32_t(m_role));
            if (m_role != previous) {
                InitializeSensor();
                RequestData(1);
            }
        }
        // Decided last, since SetupSensorControl has set the same button by the role alone.
        // Outside the simulator, the water speed role also needs a GPS sensor in use that the
        // interface recognises.
        bool paddle = Simulating();
        if (!paddle && wx && m_role == WxRoleWaterSpeed) {
            const int gps = wx->GetSensorUsed(WxRoleGPS);
            paddle = gps != 254 && wx->IsTolvekSensor(uint8_t(gps));
        }
        Enable(IdCalPaddle, paddle);
    }
    // A throw ends up here and the flag below is still cleared; if it stayed set, the page would
    // ignore every later choice.
    HW_CATCH("OnCbnSelchangeHWDevice")
    m_inSelChange = false;
}

// Resets the page for a newly chosen sensor whose replies are still to come. Unlike
// ClearSensorInfo, it restarts the request count and runs SetupSensorControl, so role and combo
// box are checked again.
void CSetupHardwareDlg::InitializeSensor()
{
    try {
        m_requestCounter = 0;
        m_lastModelMs = platform::monotonicMs() - 3000;
        m_combinerWarned = false;
        m_compassData = m_functionData = m_functionsSupported = false;
        for (int id : { IdModel, IdPart, IdSerial, IdOEM, IdHardware, IdFirmware1, IdFirmware2,
                 IdFirmware3, IdFirmware4, IdGPS, IdCompass })
            SetText(id, QStringLiteral("--"));
        SetRowShown(IdFirmware2Label, IdFirmware2, false);
        SetRowShown(IdFirmware3Label, IdFirmware3, false);
        SetRowShown(IdFirmware4Label, IdFirmware4, false);
        SetRowShown(IdGPSLabel, IdGPS, false);
        SetRowShown(IdCompassLabel, IdCompass, false);
        SetText(IdOptionText, QString());
        SetupSensorControl();
        m_versionReceived = m_postReceived = false;
        m_model.clear();
        m_part.clear();
        m_serial.clear();
        m_oem = -1;
        m_postDlg.ClearResults();
        SetText(IdPOSTStatus, QStringLiteral("--"));
        m_pageEnabled = true;
        ApplyButtonEnables();
        m_awaitedKind = KindPC;
        m_firmware.fill(0);
        m_hardwareType = 0;
        m_waas = 0;
        InitializeSentences();
    }
    HW_CATCH("InitializeSensor")
}

// Removes what is known of a sensor that is gone or about to change, and leaves role and combo box
// alone. Emptied identity fields show four dashes here, where InitializeSensor shows two.
void CSetupHardwareDlg::ClearSensorInfo()
{
    try {
        m_features = 0;
        m_awaitedKind = KindPC;
        m_firmware.fill(0);
        m_hardwareType = m_waas = m_modelCode = 0;
        m_compassData = m_functionsSupported = m_functionData = m_sensorHasOwnSet = false;
        Enable(IdFunction, false);
        // Dropped together with the features: a self-test result kept with features of 0 would
        // make EnableOrientation disable its button.
        m_versionReceived = m_postReceived = false;
        m_postDlg.ClearResults();
        Show(IdDetails, false);
        Show(IdRetest, false);
        m_model.clear();
        m_part.clear();
        m_serial.clear();
        m_oem = -1;
        SetText(IdPOSTStatus, QStringLiteral("--"));
        // Set before EnableOrientation below, which reads it.
        m_pageEnabled = true;
        SetText(IdFirmware1, QStringLiteral("--"));
        for (auto [label, value] : { std::pair { IdFirmware2Label, IdFirmware2 },
                 std::pair { IdFirmware3Label, IdFirmware3 },
                 std::pair { IdFirmware4Label, IdFirmware4 } }) {
            SetText(value, QStringLiteral("--"));
            SetRowShown(label, value, false);
        }
        for (int id : { IdHardware, IdOEM, IdModel, IdPart, IdSerial })
            SetText(id, QStringLiteral("----"));
        SetText(IdOptionText, QString());
        for (auto [label, value] :
            { std::pair { IdGPSLabel, IdGPS }, std::pair { IdCompassLabel, IdCompass } }) {
            SetText(value, QStringLiteral("----"));
            SetRowShown(label, value, false);
        }
        Enable(IdFunction, m_functionsSupported);
        EnableOrientation();
        Enable(IdOptions, true);
        Enable(IdCalCompass, m_compassData);
        Enable(IdDefaults, true);
    }
    HW_CATCH("ClearSensorInfo")
}

void CSetupHardwareDlg::SetRowShown(int labelId, int valueId, bool shown)
{
    Show(labelId, shown);
    Show(valueId, shown);
}

// Asks the sensor for its version if what is 1; other values send nothing. Without an interface,
// in the simulator or while m_busy is set, the call only writes its trace. It does not wait for
// the answer, which arrives later through OnInfoMsg.
void CSetupHardwareDlg::RequestData(int what)
{
    try {
        CWxInterface *wx = Interface();
        if (m_data && wx && !Simulating() && !m_busy) {
            // Called for its side effect, a valid selection in the combo box; the result is not
            // needed.
            GetSelectedSensor();
            if (what == 1) {
                IndicateWaiting(true);
                // Cleared before the query goes out, so that a version received later belongs to
                // this request and not to an earlier one.
                m_versionReceived = m_postReceived = m_functionData = false;
                wx->EnableTransmission(false);
                ++m_requestCounter;
                const bool sent = wx->QueryInfo();
                // The text before the number has 53 characters; with up to 11 for an int, the line
                // feed and the terminator it needs at most 66 of the 80 bytes.
                char trace[80];
                std::snprintf(trace, sizeof trace,
                    "CSetupHardwareDlg::RequestData: VERSION->QueryInfo, #%d\n", m_requestCounter);
                platform::debugOutput(trace);
                if (!sent) {
                    // No reply can come: no wait, and nothing of a sensor that cannot be asked
                    // stays shown as current.
                    platform::debugOutput("CSetupHardwareDlg::RequestData: sensor unreachable\n");
                    // Takes back the count of a request that never went out: from 4 it rose to 5
                    // and returns to 4, although the trace has shown #5.
                    --m_requestCounter;
                    IndicateWaiting(false);
                    ClearSensorInfo();
                }
                CUtility::PumpMessage();
            }
        }
        platform::debugOutput("CSetupHardwareDlg::RequestData: Leaving\n");
    }
    HW_CATCH("RequestData")
}

// Locks or unlocks the page together with the tabs and, through the sheet, the sentence controls.
// Messages are handled between the steps, so other code can run while only some of the controls
// have been switched.
void CSetupHardwareDlg::EnableWindows(bool enable)
{
    try {
        if (m_tabs) {
            if (enable)
                m_tabs->EnableAllTabs();
            else
                m_tabs->DisableAllTabs();
            m_tabs->update();
            CUtility::PumpMessage();
        }
        PostToSheet(WM_BROADCAST_MSG, BcEnableSentences, enable ? 1 : 0);
        CUtility::PumpMessage();
        // Must be set before EnableOrientation, which combines it with the self-test result.
        m_pageEnabled = enable;
        for (int id : { IdFunction, IdDetails, IdRetest, IdOptions, IdDefaults })
            Enable(id, enable);
        EnableOrientation();
        // Unlocking is not enough for this button: the sensor must have a compass and must have
        // sent calibration data.
        Enable(IdCalCompass, enable && (m_features & FeatCompass) && m_compassData);
        CUtility::PumpMessage();
    }
    HW_CATCH("EnableWindows")
}

void CSetupHardwareDlg::EnableTransmissions(bool on)
{
    try {
        CWxInterface *wx = Interface();
        if (m_data && wx && !Simulating())
            wx->EnableTransmission(on);
        CUtility::PumpMessage();
    }
    HW_CATCH("EnableTransmissions")
}

// Qt keeps override cursors on a stack, so each one set needs exactly one restore. m_waiting keeps
// them paired: two starts in a row set one cursor, and a second end does nothing.
void CSetupHardwareDlg::IndicateWaiting(bool on)
{
    try {
        // One wait cursor however often a wait starts; the version reply ends it.
        if (on && !m_waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!on && m_waiting)
            QApplication::restoreOverrideCursor();
        m_waiting = on;
    }
    HW_CATCH("IndicateWaiting")
}

// Passes a message on to a sub-dialog and drops it if that dialog has no window. With pump set,
// waiting messages are handled afterwards.
void CSetupHardwareDlg::RelayTo(
    SubDialog which, uint32_t message, uintptr_t wParam, intptr_t lParam, bool pump)
{
    const platform::MessageHandle target = SubWindow(which);
    if (!target)
        return;
    // The sub-dialog handles the reply at once, while this page's own copy is still alive: it
    // needs no copy of its own that would outlive the message.
    target.send(message, wParam, lParam);
    if (pump)
        CUtility::PumpMessage();
}

// Entry point for what the station code sends to the page. lParam often carries the address of a
// record whose type depends on the message and its code, so each branch must cast it to the
// matching type.
intptr_t CSetupHardwareDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_BROADCAST_MSG:
        return OnBroadCastMsg(wParam, lParam);
    case WM_ENABLE_MSG:
        try {
            platform::debugOutput("CSetupHardwareDlg::OnEnableMsg\n");
            if (wParam != EnTable)
                return 0;
            CWxInterface *wx = Interface();
            // The bus decides how the record is read, as PGNs or as NMEA 0183 enables. Without an
            // interface the simulator counts as NMEA 2000 unless m_simulated0183 is set, and
            // anything else as NMEA 0183.
            const bool bus2000
                = wx ? wx->CommBus() == WxBus2000 : (Simulating() && !m_simulated0183);
            if (bus2000)
                ProcessPgns(reinterpret_cast<const void *>(lParam));
            else
                ProcessSentences(reinterpret_cast<const T_WX0183_ENABLES *>(lParam));
        }
        HW_CATCH("OnEnableMsg")
        return 0;
    case WM_OFFSET_MSG:
    case WM_MEASUREDDATA_MSG:
        // Both dialogs use these records. Each message goes to the two in turn, and the one that
        // is not open is skipped.
        RelayTo(SubOrientation, message, wParam, lParam, true);
        RelayTo(SubOffsets, message, wParam, lParam, true);
        return 0;
    case WM_INFO_MSG:
        return OnInfoMsg(wParam, lParam);
    case WM_SPEED_MSG:
        RelayTo(SubPaddle, message, wParam, lParam, true);
        return 0;
    }
    return 0;
}

// The code in wParam tells which reply the record is, and the casts rely on it alone. Codes not
// listed are ignored.
intptr_t CSetupHardwareDlg::OnInfoMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        const void *record = reinterpret_cast<const void *>(lParam);
        switch (wParam) {
        case InVersion:
            platform::debugOutput("CSetupHardwareDlg::OnInfoMsg: Version\n");
            ProcessVersionMsg(static_cast<const ReplyVersion *>(record));
            break;
        case InModel:
            VerifyReboot();
            platform::debugOutput("CSetupHardwareDlg::OnInfoMsg: Model Received\n");
            ProcessModel(static_cast<const ReplyModel *>(record));
            break;
        case InIdentity:
            platform::debugOutput("CSetupHardwareDlg::OnInfoMsg: Number\n");
            ProcessNumberMsg(static_cast<const ReplyIdentity *>(record));
            break;
        case InPOST:
            platform::debugOutput("CSetupHardwareDlg::OnInfoMsg: POST\n");
            ProcessPOSTMsg(static_cast<const uint8_t *>(record));
            break;
        case InOptions:
        case InAltitude:
            RelayTo(SubOptions, WM_INFO_MSG, wParam, lParam, false);
            CheckMinRequirements();
            break;
        case InCompassCal:
            // The first calibration reply proves that the sensor delivers compass data, so the
            // minimum requirements are checked once more. Later replies are only relayed.
            if (!m_compassData) {
                m_compassData = true;
                CheckMinRequirements();
            }
            RelayTo(SubCompass, WM_INFO_MSG, wParam, lParam, false);
            RelayTo(SubOptions, WM_INFO_MSG, wParam, lParam, false);
            break;
        }
    }
    HW_CATCH("OnInfoMsg")
    return 0;
}

// Follows what other parts of the program do with the link. While changes are applied or a search
// runs, m_busy keeps RequestData and WatchLink from acting; the messages that end these phases
// clear it.
intptr_t CSetupHardwareDlg::OnBroadCastMsg(uintptr_t code, intptr_t lParam)
{
    try {
        switch (code) {
        case BcEnablingBusy:
            // 1 marks the start of the main program's enabling and 2 its end; other values change
            // nothing. The function button is off in between.
            if (lParam == 1) {
                m_mainEnabling = true;
                Enable(IdFunction, false);
            } else if (lParam == 2) {
                m_mainEnabling = false;
                Enable(IdFunction, true);
            }
            break;
        case BcApplyingChanges:
            platform::debugOutput(
                "CSetupHardwareDlg::OnBroadCastMsg: Received INTERFACE_SETUP_APPLYCHK\n");
            m_busy = true;
            ++m_requestCounter;
            ClearSensorInfo();
            break;
        case BcResetRecords:
        case BcConnectionRestored:
            ++m_requestCounter;
            m_versionReceived = m_functionData = m_mainEnabling = false;
            SetupSensorControl();
            platform::debugOutput(code == BcResetRecords
                    ? "CSetupHardwareDlg::OnBroadCastMsg: Received INTERFACE_SETUP_APPLY - "
                      "requesting VERSION\n"
                    : "CSetupHardwareDlg::OnBroadCastMsg: Connection restored - requesting "
                      "VERSION\n");
            // Has to precede RequestData, which sends nothing while m_busy is set.
            m_busy = false;
            RequestData(1);
            break;
        case BcSearchStarts:
            m_busy = true;
            break;
        case BcSearchEnds:
            m_busy = false;
            break;
        case BcNmea2000Chosen:
            m_nmea2000Chosen = true;
            break;
        case BcNmea0183Chosen:
            m_nmea2000Chosen = false;
            break;
        }
    }
    HW_CATCH("OnBroadCastMsg")
    return 0;
}

// Asks for the compass calibration state; the reply arrives as InCompassCal and sets m_compassData
// there. In the simulator or without data no reply will come, so the flag is set directly. With
// data but no interface it stays as it is.
void CSetupHardwareDlg::RequestCompassData()
{
    try {
        CWxInterface *wx = Interface();
        if (wx && !Simulating())
            wx->CompassCalCommand(COMPASSCAL_QUERY, 5);
        else if (Simulating() || !m_data)
            m_compassData = true;
    }
    HW_CATCH("RequestCompassData")
}

#undef HW_CATCH
