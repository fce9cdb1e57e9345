#include "app/mainwindow/nimbreldlg.h"

#include "app/common/helddialog.h"
#include "app/comms/interfacedlg.h"
#include "app/mainwindow/controldesigns.h"
#include "app/mainwindow/wxifguirelay.h"
#include "instruments/pushbutton.h"
#include "platform/debugoutput.h"
#include "platform/heldclose.h"
#include "platform/messages.h"
#include "platform/modalwindows.h"
#include "platform/prompter.h"
#include "platform/version.h"
#include "platform/waitcancel.h"
#include "stationif/wxinterface.h"
#include "stationif/wxregistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kCenterGaugeMessage = WM_APP + 0x3E0;

const char *const kDisclaimer
    = "The Tolvek Nimbrel\u2122 Software and its functions serve as an aid to displaying weather "
      "conditions.  This software is not designed as an aid to navigation.  Only official "
      "government charts contain all information needed for safe navigation and, as always, the "
      "user is responsible for their prudent use.";

} // namespace

CNimbrelDlg::CNimbrelDlg(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_registry(std::make_unique<CWxRegistry>())
    , m_setupDlg(this)
    , m_setupInterface(this)
    , m_self([this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message == kCenterGaugeMessage) {
            ServiceCenterGauge();
            return 0;
        }
        if (message == WM_BROADCAST_MSG)
            return OnBroadCastMsg(wParam, lParam);
        if (message == platform::kTimerMessage) {
            OnTimer(static_cast<uint32_t>(wParam));
            return 0;
        }
        return 0;
    })
    , m_heldClose(this)
{
    m_registry->SetProductKeyName(kProductName);
    ClearSensorTexts();
    ClearHeartBeats();
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        static constexpr std::array<int, 7> ids { IdExit, IdExit2, IdMinimize, IdNext, IdPrevious,
            IdSetup, IdSecond };
        const int id = ids[i];
        auto *button = new CPushButton(controldesigns::buttonDesign(id), this);
        button->setObjectName(QStringLiteral("control%1").arg(id));
        button->addEventListener([this, id](CActiveControl &, int event) {
            if (event != CActiveControl::EventClick)
                return;
            switch (id) {
            case IdExit:
            case IdExit2:
                OnClickFpbtnExit();
                break;
            case IdMinimize:
                OnClickFpbtnMinimize();
                break;
            case IdNext:
                OnClickFpbtnNextArrow();
                break;
            case IdPrevious:
                OnClickFpbtnPrevarrow();
                break;
            case IdSetup:
                OnClickFpbtnSetup();
                break;
            default:
                break;
            }
        });
        m_buttons[i] = button;
    }
    m_setupDlg.SetSetupWindowSlot(&m_setupWindow);
    // Setup sheet: its notices for the main window (flash job, sensor names, applied changes).
    m_setupDlg.SetMainWindowHandle(Handle());

    // The desktop session's end: asked first, then the window closes as through OK.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            if (!OnQueryEndSession())
                manager.cancel();
        });
        connect(gui, &QCoreApplication::aboutToQuit, this, [this] {
            if (isVisible())
                OnEndSession(true);
        });
    }
}

CNimbrelDlg::~CNimbrelDlg()
{
    // Nothing may reach this object once it goes: the relay closes even when Clean never ran.
    if (m_relay)
        m_relay->Close();
    StopAlarmThread();
}

CPushButton *CNimbrelDlg::Button(int id) const
{
    for (auto *button : m_buttons)
        if (button && button->objectName() == QStringLiteral("control%1").arg(id))
            return button;
    return nullptr;
}

void CNimbrelDlg::EnableFrameButtons(bool enable)
{
    for (int id : { IdSetup, IdSecond, IdExit, IdExit2 })
        if (auto *button = Button(id))
            button->setEnabled(enable);
}

bool CNimbrelDlg::OnInitDialog()
{
    try {
        platform::messageBox(kDisclaimer, "WARNING", platform::MessageButtons::Ok,
            platform::MessageIcon::Warning, this);

        m_startDirectory = QDir::currentPath().toStdString().substr(0, 260);
        m_setupWindow = {};
        m_station.reset();

        InitTextRects();
        if (!LoadPreferences())
            platform::debugOutput("CNimbrelDlg::OnInitDialog: LoadPreferences failed\n");
        SetWindowPropeties();
        if (!LoadAllSkins())
            platform::messageBox("Unable to loaded all skin files.\nDisplay will be incorrect.\n\n"
                                 "Possible reasons are:\n  Insufficent memory\n  Missing files\n",
                "Error loading skin file(s)", platform::MessageButtons::Ok,
                platform::MessageIcon::Error, this);
        SetScreenColors();
        if (!LoadFonts())
            platform::debugOutput("CNimbrelDlg::OnInitDialog: LoadFonts failed\n");
        ConfigureGauges(true);
        ConfigureIndicators();
        LayoutScreen();
        InitCenterGauge();
        StartAlarmThread();
        if (!StartClock())
            platform::debugOutput("CNimbrelDlg::OnInitDialog: StartClock failed\n");
        InitAnimationControls();
        if (m_simulating)
            SimulatorInitialize();
        GetModuleVersion(m_versionText);

        m_station = m_linkFactory ? m_linkFactory() : nullptr;
        if (m_station) {
            m_relay = std::make_unique<CWxIFGuiRelay>(*this);
            StationLink *station = m_station.get();
            m_relay->SetBusSource([station] { return station->CommBus(); });
            if (m_station->Init(this, m_startDirectory.c_str(), m_relay.get(), m_connection,
                    m_simulating, true, kProductName)) {
                m_station->InitApplicationInfo(m_versionText.c_str(), m_applicationInfo[0].c_str(),
                    m_applicationInfo[1].c_str(), m_applicationInfo[2].c_str(),
                    m_applicationInfo[3].c_str());
                const auto &a = m_ownAddressClaim;
                m_station->InitAddressInfo(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
                m_buttonCountdown = 0;
                if (auto *button = Button(IdSetup))
                    button->setEnabled(false);
                if (!m_interfaceDlg) {
                    m_interfaceDlg = std::make_unique<CInterfaceDlg>(this);
                    m_interfaceDlg->setVisible(false);
                    // communications dialog: its notices come to this window until a host
                    // borrows it
                    m_interfaceDlg->SetParentDlg(Handle());
                }
                m_interfaceDlg->SetSoftwareMode(m_softwareMode & 1);
                InitInterface(m_connection);
                m_softwareMode
                    = (m_softwareMode & ~1u) | (m_interfaceDlg->GetSoftwareMode() ? 1 : 0);
                // The setup and exit buttons wait a few clock ticks, until start-up settles.
                m_buttonCountdown = 5;
                EnableFrameButtons(false);
            }
        }
        DisableAllGauges();
        InitHeartBeats();
        ActivateAlarms(true);
        // The sensor's identity may have come in while start-up waited on the station; its title
        // names the sensor and stays.
        if (!m_sensorIdentityValid)
            setWindowTitle(kTitle);
        ProcessCommandLine(QCoreApplication::arguments());
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::OnInitDialog\n");
    }
    return true;
}

bool CNimbrelDlg::SetWindowPropeties()
{
    try {
        setGeometry(0, 0, kWidth, kHeight);
        move(0, 0);
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::SetWindowPropeties\n");
        return false;
    }
}

int CNimbrelDlg::RunModal()
{
    m_heldClose.enterOwnLoop();
    {
        // Start-up runs nested dialogs and searches: a close (the session's end, say) meanwhile
        // is carried out once the window runs.
        platform::HeldClose::Busy starting(m_heldClose);
        OnInitDialog();
    }
    show();
    SetWindowPropeties();
    // Its own loop, and not a dialog's exec, which would make it modal now that it is on screen:
    // the window system took it as it showed, not modal, and Qt keeps no window from input for
    // it. Modal to nobody, it is what both hold it to be, and the alarm boxes, which stand on no
    // window, keep their input and their close boxes while it runs.
    if (!isVisible())
        return result();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return result();
}

void CNimbrelDlg::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (!visible && m_loop)
        m_loop->exit();
}

bool CNimbrelDlg::FormatModuleVersion(const std::string &productVersion, std::string &text)
{
    int n[3] = { 0, 0, 0 };
    int read = std::sscanf(productVersion.c_str(), "%d,%d,%d", &n[0], &n[1], &n[2]);
    if (read < 3)
        read = std::sscanf(productVersion.c_str(), "%d.%d.%d", &n[0], &n[1], &n[2]);
    if (read < 2)
        return false;
    char suffix[16] = "";
    if (read >= 3 && n[2] > 0)
        std::snprintf(suffix, sizeof suffix, ".%02d", n[2]);
    char out[64];
    std::snprintf(out, sizeof out, "%d.%03d%s", n[0], n[1], suffix);
    text = out;
    return true;
}

int CNimbrelDlg::GetModuleVersion(std::string &text)
{
    return FormatModuleVersion(platform::productVersion(), text) ? 1 : 0;
}

void CNimbrelDlg::ProcessCommandLine(const QStringList &arguments)
{
    try {
        for (int i = 1; i < arguments.size(); ++i) {
            platform::debugOutputF(
                "CNimbrelDlg::ProcessCommandLine: %d: %s\n", i, arguments[i].toUtf8().constData());
            if (arguments[i].compare(QStringLiteral("-SIM_RAIN"), Qt::CaseInsensitive) == 0)
                platform::debugOutput("Simulating Rain");
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::ProcessCommandLine\n");
    }
}

int CNimbrelDlg::Clean()
{
    if (m_cleaning)
        return 0;
    m_cleaning = true;
    try {
        // Reports still on their way are dropped from here on: the station interface's notify
        // thread never waits for this window, so stopping it below cannot hang.
        if (m_relay)
            m_relay->Close();
        if (m_station) {
            m_station->LoadEnables(2);
            m_station->WaitTransmit(1000);
            m_station->SaveCommPreferences(m_connection, -1);
            m_station->Clean();
            if (m_interfaceDlg)
                m_interfaceDlg->InitializeIFSettings(nullptr, false);
            m_station.reset();
        }
        CleanAnimationControls();
        StopClock();
        SavePreferences();
        if (!m_sensorSerial.empty())
            RemoveSerialNumber();
        m_cleaned = true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::Clean\n");
    }
    m_cleaning = false;
    return 0;
}

void CNimbrelDlg::OnOK()
{
    if (m_heldClose.holdClose([this] { OnOK(); }))
        return;
    Clean();
    // A close held during the clean-up's own waits has nothing left to do.
    m_heldClose.drop();
    done(QDialog::Accepted);
}

void CNimbrelDlg::reject()
{
    if (m_heldClose.holdClose([this] { reject(); }))
        return;
    Clean();
    m_heldClose.drop();
    QDialog::reject();
}

// Closing the window goes through reject(), so Escape and close clean up once, the same way; a
// close that reject() holds leaves the window open until it is carried out.
void CNimbrelDlg::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

void CNimbrelDlg::OnClickFpbtnExit()
{
    if (platform::messageBox("Are you sure you want to exit the TOLVEK Nimbrel?", "Confirm",
            platform::MessageButtons::YesNo, platform::MessageIcon::Warning, this)
        == platform::MessageAnswer::Yes)
        OnOK();
}

void CNimbrelDlg::OnClickFpbtnMinimize()
{
    showMinimized();
}

void CNimbrelDlg::OnClickFpbtnSetup()
{
    try {
        EnableFrameButtons(false);
        const bool programFilters = m_softwareMode & 1;
        // Normal mode while the sheet is open: the sensors' replies must pass the gateway. Back
        // in normal mode the gateway is set up afresh, one command after another: on a gateway
        // that answers late that lasts as long as its answers, so a box tells of it, and closing
        // the box gives up the wait as it does at start-up.
        if (m_station && programFilters && m_station->CommBus() == WxBus2000) {
            const platform::CancellableWaits waits;
            m_status.CreateBox(this);
            m_status.SetText(std::nullopt,
                QStringLiteral("Setting the NMEA 2000 gateway to normal mode.\n\nPlease wait..."));
            DefineMode(0);
            m_status.DestroyBox();
        }
        m_commChanges = false;
        m_setupDlg.SetWxData(this);
        platform::debugOutput("--------------- ENTERING SETUP ---------------\n");
        m_setupDlg.exec();
        platform::debugOutput("---------------- EXITED SETUP ----------------\n");
        if (m_interfaceDlg) {
            const bool mode = m_interfaceDlg->GetSoftwareMode();
            if (mode != programFilters) {
                m_softwareMode = (m_softwareMode & ~1u) | (mode ? 1 : 0);
                UpdatePreference("", "SoftwareMode", uint16_t(m_softwareMode & 0xFF), m_connection);
            }
        }
        m_buttonCountdown = 0;
        EnableFrameButtons(false);
        m_setupWindow = {};
        ReloadAlarms();
        if (m_station && !m_simulating)
            InitWxStation();
        m_buttonCountdown = 0;
        EnableFrameButtons(false);
        // New communication settings on NMEA 0183 restart the stream: the station is set up
        // again once it runs.
        if (m_station && m_commChanges && m_station->CommBus() == WxBus0183) {
            m_station->WaitForDataStream(3);
            if (m_station && m_station->DataStreamInitiated())
                InitWxStation();
        }
        // A set-up given up (above, at start-up or by the sheet's Apply) left the gateway half
        // set up: the station does it again now, in full, with its own bounded waits; a box
        // tells of it meanwhile, and closing the box gives it up again, which is told.
        const bool setUpAgain
            = m_station && m_station->CommBus() == WxBus2000 && m_station->GatewaySetUpGivenUp();
        if (m_station && m_station->CommBus() == WxBus2000
            && ((m_softwareMode & 1) || setUpAgain)) {
            std::optional<platform::CancellableWaits> again;
            if (setUpAgain) {
                again.emplace();
                m_status.CreateBox(this);
                m_status.SetText(std::nullopt,
                    QStringLiteral("Setting up the NMEA 2000 gateway again.\n\nPlease wait..."));
            }
            DefineMode((m_softwareMode & 1) ? 2 : 0);
            m_status.DestroyBox();
            if (setUpAgain && platform::waitsCancelled())
                TellGatewayNotSetUp();
        }
        m_buttonCountdown = 5;
        EnableFrameButtons(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::OnClickFpbtnSetup\n");
    }
}

void CNimbrelDlg::OnClickFpbtnNextArrow()
{
    m_screenLayout = m_screenLayout >= 3 ? 1 : m_screenLayout + 1;
    LayoutScreen();
    RequestCenterGauge(2);
    m_fullRedraw = true;
    update();
}

void CNimbrelDlg::OnClickFpbtnPrevarrow()
{
    m_screenLayout = m_screenLayout <= 1 ? 3 : m_screenLayout - 1;
    LayoutScreen();
    RequestCenterGauge(2);
    m_fullRedraw = true;
    update();
}

bool CNimbrelDlg::OnQueryEndSession()
{
    try {
        if (!m_flashRunning)
            return true;
        if (platform::messageBox("System is shutting down.\n\nDo you wish to abort the Sensor "
                                 "FLASH update?",
                "Abort?", platform::MessageButtons::YesNo, platform::MessageIcon::Question, this,
                platform::MessageDefault::Second)
            != platform::MessageAnswer::Yes)
            return false;
        if (!m_setupWindow)
            return true;
        m_setupWindow.post(WM_BROADCAST_MSG, BcAbortFlash, 1);
        platform::pumpMessages();
        platform::pumpUntil([this] { return !m_flashRunning; }, 10000);
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::OnQueryEndSession\n");
        return false;
    }
}

void CNimbrelDlg::OnEndSession(bool ending)
{
    if (!ending)
        return;
    // The session ends under whatever the program has open (the setup sheet, a dialog of it, a
    // box, whoever owns it): each closes from the top of the modal stack down, once the code
    // beneath it has returned, as the window manager would close it, and the window last. Qt
    // names the top one only, so it is asked again after each close; a window whose close is
    // held until the code beneath it returns stays open and is not asked twice.
    const platform::PressScope byWindowManager(platform::Press::WindowManager);
    std::vector<QPointer<QWidget>> asked;
    for (;;) {
        const std::vector<QPointer<QWidget>> open = platform::modalwindows::topDown();
        const auto next = std::find_if(open.begin(), open.end(), [&](const QPointer<QWidget> &w) {
            return w && w != this && qobject_cast<QDialog *>(w.data())
                && std::find(asked.begin(), asked.end(), w) == asked.end();
        });
        if (next == open.end())
            break;
        asked.push_back(*next);
        static_cast<QDialog *>(next->data())->reject();
    }
    OnOK();
}

bool CNimbrelDlg::LoadFonts()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    struct Spec
    {
        const char *face;
        int n;
        int weight;
    };
    // The seven-segment face has figures only; names and words on the read-outs take the
    // fourteen-segment face of the same family, which has letters.
    static constexpr std::array<Spec, kFontCount> specs { { { "DSEG7 Classic", 96, 400 },
        { "DSEG7 Classic", 48, 400 }, { "Liberation Sans", 13, 400 }, { "Liberation Sans", 8, 400 },
        { "DejaVu Sans", 14, 700 }, { "DejaVu Sans", 16, 700 }, { "DSEG14 Classic", 48, 400 } } };
    bool all = true;
    for (size_t i = 0; i < specs.size(); ++i) {
        const QString face = QString::fromLatin1(specs[i].face);
        // The font mapper would draw another face in its place; the read-outs would not look
        // as they should, so a missing face is told.
        if (!QFontDatabase::hasFamily(face)) {
            platform::debugOutputF(
                "CNimbrelDlg::LoadFonts: font %s is not installed\n", specs[i].face);
            all = false;
        }
        QFont font(face);
        const int height = static_cast<int>(dpi * specs[i].n / 96);
        font.setPixelSize(height > 0 ? height : 1);
        font.setWeight(specs[i].weight >= 700 ? QFont::Bold : QFont::Normal);
        font.setStyleStrategy(QFont::PreferAntialias);
        m_fonts[i] = font;
    }
    return all;
}

void CNimbrelDlg::RequestCenterGauge(uint32_t bits)
{
    // A blank counts as done at once, though the service draws it later: a value that comes
    // before then finds the gauge disabled and enables it again, which withdraws the blank.
    if (bits & 4)
        m_gaugeEnabled[static_cast<int>(Gauge::Center)] = false;
    m_centerGaugeRequest.fetch_or(bits);
    if (!m_centerGaugePosted.exchange(true))
        m_self.post(kCenterGaugeMessage);
}

void CNimbrelDlg::ServiceCenterGauge()
{
    m_centerGaugePosted = false;
    const uint32_t bits = m_centerGaugeRequest.exchange(0);
    if (bits & 1)
        RedrawCenterGauge();
    else if (bits & 2)
        AssignCenterGaugeFonts();
    if (bits & 4)
        EnableCenterGauge(false);
}

int CNimbrelDlg::SkinVariant() const
{
    const bool weather = m_groups.weather, water = m_groups.water;
    switch (m_screenLayout) {
    case 1:
        return 1;
    case 2:
        return weather && water ? 3 : 2;
    default:
        return 4 + (weather || water ? 1 : 0) + (weather && water ? 1 : 0);
    }
}

void CNimbrelDlg::ApplyPendingLayout()
{
    const bool relayout = std::exchange(m_relayout, false);
    const bool fullRedraw = std::exchange(m_fullRedraw, false);
    const bool skinChange = std::exchange(m_skinChange, false);
    if (relayout)
        m_gaugeCount = 6 + (m_groups.weather ? 2 : 0) + (m_groups.water ? 2 : 0);
    if (relayout || skinChange || fullRedraw) {
        const auto &r = m_records;
        const bool windTimedOut = r.appWind.heartBeat.timedOut && r.trueWind.heartBeat.timedOut
            && r.heading.heartBeat.timedOut;
        if (skinChange) {
            platform::debugOutput("CNimbrelDlg::OnPaint: Changing skin due to Heat Index gauge\n");
            ConfigureGauges(false);
        }
        LayoutScreen();
        if (windTimedOut)
            RequestCenterGauge(2);
        // The skin variant carries the titles and boxes of the new layout: it is drawn over the
        // whole window, not only where the value that asked for the relayout was invalidated.
        update();
    }
}

// The window's own paint may not come: where the gauges hide all of what was invalidated, Qt
// paints them alone. What the invalidation asked for is done before any of the repaint.
bool CNimbrelDlg::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        m_painting = true;
        ApplyPendingLayout();
        m_painting = false;
    }
    return QDialog::event(event);
}

void CNimbrelDlg::paintEvent(QPaintEvent *event)
{
    m_painting = true;
    ApplyPendingLayout();
    QPainter painter(this);
    m_paintRegion = event->region();
    PaintScreen(painter);
    m_paintRegion = QRegion();
    m_painting = false;
}
