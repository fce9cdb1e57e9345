/*
 * Lets the user choose a firmware file, checks it against the sensor and decides which buttons may
 * be used. Both file handlers set m_path and call VerifyFile, which parses the file into m_header,
 * has RequestBootLoaderInfo bring m_sensor up to date and compares the two slot by slot;
 * ApplyProductChoice then settles the VERIFY button. Replies arrive from the sheet through
 * OnMessage, often while one of these methods is pumping messages, so the waits watch flags such
 * as m_queryRunning and m_versionReceived. Settings reported by the sensor are stored with a bit
 * each in m_received.
 */
#include "app/setup/setupflashdlg.h"

#include "app/common/entabctrl.h"
#include "app/common/utility.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/heldclose.h"
#include "platform/numbertext.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

// Logs the method and swallows the exception; control goes on after the try block, to the return
// there if the method has one.
#define FLASH_CATCH(name)                                                                          \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupFlashDlg::" name "\n");                     \
    }

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupflashdlg {

// One static text with its place and starting visibility. ResetControls reads the table again at
// each opening, so text and hidden describe the state to return to, not just the first one.
struct LabelSpec
{
    int id;
    const char *text;
    int x, y, w;
    bool hidden;
};

constexpr LabelSpec kLabels[] = {
    { CSetupFlashDlg::IdFileLabel, "File:", 20, 20, 50, false },
    { CSetupFlashDlg::IdBaudLabel, "Max Baud:", 20, 60, 90, true },
    { CSetupFlashDlg::IdModel, "--", 20, 95, 300, true },
    { CSetupFlashDlg::IdCurrentLabel, "Current Firmware Versions:", 20, 125, 230, false },
    { CSetupFlashDlg::IdA1Label, "A1:", 40, 150, 40, false },
    { CSetupFlashDlg::IdA1, "--", 85, 150, 150, false },
    { CSetupFlashDlg::IdA2Label, "A2:", 40, 175, 40, false },
    { CSetupFlashDlg::IdA2, "--", 85, 175, 150, false },
    { CSetupFlashDlg::IdA3Label, "A3:", 40, 200, 40, false },
    { CSetupFlashDlg::IdA3, "--", 85, 200, 150, false },
    { CSetupFlashDlg::IdUpdateLabel, "Update Versions:", 330, 125, 200, true },
    { CSetupFlashDlg::IdU1Label, "A1:", 350, 150, 40, true },
    { CSetupFlashDlg::IdU1, "--", 395, 150, 150, true },
    { CSetupFlashDlg::IdU2Label, "A2:", 350, 175, 40, true },
    { CSetupFlashDlg::IdU2, "--", 395, 175, 150, true },
    { CSetupFlashDlg::IdU3Label, "A3:", 350, 200, 40, true },
    { CSetupFlashDlg::IdU3, "--", 395, 200, 150, true },
    { CSetupFlashDlg::IdProgressLabel, "Progress:", 20, 300, 90, true },
    { CSetupFlashDlg::IdPercent, "%", 560, 300, 60, true },
    { CSetupFlashDlg::IdStatus, "Put Status Here", 20, 340, 600, false },
};

// The status line's last line while a close of the sheet waits for the page's job.
constexpr char kClosesAfterJob[] = "SETUP CLOSES WHEN THIS JOB ENDS";

} // namespace setupflashdlg

// True only for an existing directory, despite the name; a path to an ordinary file gives false,
// as does an empty path. The error_code form reports a failed lookup as false instead of throwing.
bool fileExists(const std::string &path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// Versions are whole thousandths: 1050 becomes "1.050".
std::string versionText(int thousandths)
{
    char text[32];
    platform::formatNumbers(text, sizeof text, "%.3f", thousandths / 1000.0);
    return text;
}

} // namespace

CSetupFlashDlg::CSetupFlashDlg(QWidget *parent)
    : CSetupPage(parent)
{
    setFixedSize(645, 420);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(12);
    setFont(font);
    for (const setupflashdlg::LabelSpec &s : setupflashdlg::kLabels)
        Named(new QLabel(this), s.id)->setGeometry(s.x, s.y, s.w, 22);
    static_cast<QLabel *>(Control(IdStatus))->setWordWrap(true);
    // The status line needs room for several lines, so it replaces the height of 22 that the loop
    // gave it.
    Control(IdStatus)->setGeometry(20, 340, 600, 70);
    m_pathEdit = Named(new QLineEdit(this), IdPath);
    m_pathEdit->setGeometry(75, 18, 420, 24);
    auto *select = Named(new QPushButton(QStringLiteral("Select File"), this), IdSelectFile);
    select->setGeometry(505, 16, 120, 28);
    auto *fallback = Named(new QPushButton(QStringLiteral("Default"), this), IdDefault);
    fallback->setVisible(false);
    m_baud = Named(new QComboBox(this), IdBaud);
    m_baud->addItems({ "Default", "Minimum", "115200", "57600", "38400", "19200", "9600", "4800" });
    m_baud->setGeometry(115, 58, 120, 24);
    m_baud->setVisible(false);
    auto *program = Named(new QPushButton(QStringLiteral("PROGRAM"), this), IdProgram);
    program->setGeometry(330, 250, 130, 30);
    auto *verify = Named(new QPushButton(QStringLiteral("VERIFY"), this), IdVerify);
    verify->setGeometry(475, 250, 130, 30);
    m_progress = Named(new QProgressBar(this), IdProgress);
    m_progress->setGeometry(115, 300, 440, 22);
    m_progress->setTextVisible(false);
    // Only set up here; WatchClose starts it, and it then looks every 100 ms for a close that is
    // waiting.
    m_closeWatch = new QTimer(this);
    m_closeWatch->setInterval(100);
    QObject::connect(m_closeWatch, &QTimer::timeout, this, [this] { NoteCloseWaiting(); });
    QObject::connect(select, &QPushButton::clicked, this, [this] { OnButtonFile(); });
    QObject::connect(fallback, &QPushButton::clicked, this, [this] { OnButtonDefault(); });
    QObject::connect(program, &QPushButton::clicked, this, [this] { OnButtonProgram(); });
    QObject::connect(verify, &QPushButton::clicked, this, [this] { OnButtonVerify(); });
    // Comes last because it uses the labels, the path box, the buttons and the progress bar made
    // above.
    ResetControls();
}

// The page's starting state, as it is built and at every opening of the sheet: no file, no update
// versions, nothing to program or verify.
void CSetupFlashDlg::ResetControls()
{
    for (const setupflashdlg::LabelSpec &s : setupflashdlg::kLabels) {
        SetText(s.id, QString::fromLatin1(s.text));
        Show(s.id, !s.hidden);
    }
    m_status.clear();
    m_closeWaits = false;
    // Replaces the placeholder text that the loop has just put into the status line.
    SetText(IdStatus, QString());
    m_pathEdit->clear();
    m_pathEdit->setEnabled(true);
    Enable(IdSelectFile, true);
    Enable(IdProgram, false);
    Enable(IdVerify, false);
    Show(IdVerify, false);
    m_progress->setValue(0);
    m_progress->setVisible(false);
}

CSetupFlashDlg::~CSetupFlashDlg() = default;

CWxInterface *CSetupFlashDlg::Interface() const
{
    return m_data ? m_data->GetInterface() : nullptr;
}

// Without data the page counts as simulating, which keeps it from querying a sensor.
bool CSetupFlashDlg::Simulating() const
{
    return !m_data || m_data->IsSimulating();
}

int CSetupFlashDlg::Connection() const
{
    return m_data ? m_data->GetConnection() : 1;
}

// Remembers the text as given and shows it with the closing notice added if a close is waiting.
// With "READY\n\n" the trailing breaks go first, so the label reads "READY" and the notice
// directly below it. Before the page exists the text is only remembered.
void CSetupFlashDlg::SetStatus(const std::string &text)
{
    m_status = text;
    if (!Exists())
        return;
    std::string shown = text;
    if (m_closeWaits) {
        while (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        shown += (shown.empty() ? "" : "\n") + std::string(setupflashdlg::kClosesAfterJob);
    }
    SetText(IdStatus, QString::fromStdString(shown));
}

// While a job runs: a close of the sheet pressed meanwhile waits for the job to end, which may take
// minutes; the page says why the sheet stays.
void CSetupFlashDlg::WatchClose(bool on)
{
    if (on) {
        m_closeWaits = false;
        m_closeWatch->start();
    } else {
        m_closeWatch->stop();
    }
}

// Runs from the timer. m_closeWaits lets it act once per job, so the log line is not repeated
// every 100 ms.
void CSetupFlashDlg::NoteCloseWaiting()
{
    if (m_closeWaits || !platform::HeldClose::closingUnder(this))
        return;
    platform::debugOutput("CSetupFlashDlg: the sheet closes when the job ends\n");
    m_closeWaits = true;
    // Passes the remembered text through SetStatus again, which now adds the notice. Assigning the
    // string to itself there is harmless.
    SetStatus(m_status);
}

std::string CSetupFlashDlg::Status() const
{
    return Text(IdStatus).toStdString();
}

// Uses send, where EnableInput and the end of a query use post; does nothing without a sheet.
void CSetupFlashDlg::SendToSheet(uintptr_t code, intptr_t lParam)
{
    if (m_sheet)
        m_sheet.send(WM_BROADCAST_MSG, code, lParam);
}

// Reached with data when the sheet opens and with null when it closes; with null the page behaves
// as simulating.
void CSetupFlashDlg::SetDataPtr(CWxData *data)
{
    try {
        CSetupPage::SetDataPtr(data);
        InitializeInterfaceControls();
    }
    FLASH_CATCH("SetDataPtr")
}

bool CSetupFlashDlg::OnInitDialog()
{
    try {
        m_resultText.clear();
        m_eeResultText.clear();
        ResetControls();
        for (SensorSlot &s : m_sensor)
            s = SensorSlot {};
        m_header.Clear();
        // Results of an earlier opening must not carry over: a file counts as valid only after
        // VerifyFile has passed it against the sensor now connected.
        m_fileValid = m_verifyAllowed = m_errorShown = m_versionReceived = false;
        m_queryRunning = m_programRunning = m_verifyRunning = m_eeRunning = false;
        m_aborted = m_eeUpdateNeeded = m_message = false;
        m_fileSelectionAllowed = true;
        // The deadlines in StartDialog count from here, not from the moment the tab is first
        // shown.
        m_startTime = platform::wallSeconds();
        InitializeInterfaceControls();
        Publish(true);
        m_path.clear();
    }
    FLASH_CATCH("OnInitDialog")
    return true;
}

void CSetupFlashDlg::OnDestroy()
{
    // CanExit: the page's font goes with the page; nothing else is held.
}

void CSetupFlashDlg::showEvent(QShowEvent *event)
{
    // A non-spontaneous show comes from the program, as when the tab is selected, and can happen
    // several times in one opening.
    CSetupPage::showEvent(event);
    if (!event->spontaneous() && Exists())
        StartDialog();
}

// Pumps messages until done holds or the time is up, and tells whether done holds at the end. The
// clock counts whole seconds, so the pump's own limit is one second longer: for 5 seconds it is
// 6000 ms.
bool CSetupFlashDlg::WaitSeconds(int seconds, const std::function<bool()> &done)
{
    const uint32_t end = platform::wallSeconds() + uint32_t(seconds);
    return platform::pumpUntil(
               [&] { return done() || platform::wallSeconds() >= end; }, (seconds + 1) * 1000)
        && done();
}

// Asks for the version if none has come, then waits for it and for permission to select a file.
// Showing the page late shortens the waits: 15 seconds after opening, the first ends at once and
// the second lasts at most about 5 more.
void CSetupFlashDlg::StartDialog()
{
    try {
        CWxInterface *wx = Interface();
        if (!Simulating() && wx && !m_versionReceived) {
            // Asked only while no version has arrived, so returning to the tab later does not
            // repeat the query.
            wx->QueryVersionInfo();
            CUtility::PumpMessage();
        }
        if (!Simulating() && wx) {
            const uint32_t versionEnd = m_startTime + 10;
            platform::pumpUntil(
                [&] { return m_versionReceived || platform::wallSeconds() >= versionEnd; }, 11000);
            const uint32_t selectEnd = m_startTime + 20;
            platform::pumpUntil(
                [&] { return m_fileSelectionAllowed || platform::wallSeconds() >= selectEnd; },
                21000);
        }
        // Permission did not come in time; the button is enabled all the same, so that the page
        // stays usable.
        if (!m_fileSelectionAllowed)
            Enable(IdSelectFile, true);
    }
    FLASH_CATCH("StartDialog")
}

void CSetupFlashDlg::InitializeInterfaceControls()
{
    try {
        CWxInterface *wx = Interface();
        // The combiner notice and the reset of the baud choice apply to NMEA 0183 only.
        if (wx && !Simulating() && wx->CommBus() == WxBus0183) {
            if (wx->CombinerStreamInitiated() && Control(IdStatus))
                SetText(IdStatus,
                    QStringLiteral("Disconnect all other NMEA devices from USB Combiner"));
            m_baud->setCurrentIndex(m_baud->count() ? 0 : -1);
        }
        UpdateControlsDisplayed();
    }
    FLASH_CATCH("InitializeInterfaceControls")
}

// The baud choice is hidden on NMEA 2000 and shown otherwise, also when there is no interface.
// Runs again when the records are reset, since the bus may then be another.
void CSetupFlashDlg::UpdateControlsDisplayed()
{
    try {
        CWxInterface *wx = Interface();
        const bool bus2000 = wx && wx->CommBus() == WxBus2000;
        Show(IdBaudLabel, !bus2000);
        m_baud->setVisible(!bus2000);
        if (!bus2000 && m_baud->currentIndex() < 0 && m_baud->count())
            m_baud->setCurrentIndex(0);
    }
    FLASH_CATCH("UpdateControlsDisplayed")
}

// Turns the selected entry into a rate; the cases follow the order in which the constructor filled
// the list, so both must change together.
int CSetupFlashDlg::GetMaxBaud() const
{
    try {
        CWxInterface *wx = Interface();
        if (!wx || Simulating())
            return 38400;
        switch (m_baud->currentIndex()) {
        case 0:
            // "Default" means the present rate but at least 38400: 4800 gives 38400, and 115200
            // stays 115200.
            return wx->CommBaud() >= 38400 ? wx->CommBaud() : 38400;
        case 1:
            return 4800;
        case 2:
            return 115200;
        case 3:
            return 57600;
        case 4:
            return 38400;
        case 5:
            return 19200;
        case 6:
            return 9600;
        default:
            // Reached for the entry "4800" and also for no selection.
            return 4800;
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupFlashDlg::GetMaxBaud\n");
    }
    return 38400;
}

void CSetupFlashDlg::HideUpdateRows()
{
    for (int id : { IdUpdateLabel, IdU1Label, IdU2Label, IdU3Label, IdU1, IdU2, IdU3 })
        Show(id, false);
}

// Sets the VERIFY button and the ready text from the product number in the header. fromFileButton
// matters only for an unlisted product with an invalid file: the file button then hides VERIFY,
// while the other handler leaves it as it was.
void CSetupFlashDlg::ApplyProductChoice(bool fromFileButton)
{
    int product = 0;
    // Takes the first positive product and stops there: slots with 0, 4 and 10 give 4.
    for (int n = 1; n <= CFlashFileHeader::SlotCount && !product; ++n)
        if (m_header.slot(n).product > 0)
            product = m_header.slot(n).product;
    auto verifyShown = [this](bool on) {
        Show(IdVerify, on);
        Enable(IdVerify, on);
    };
    switch (product) {
    case 3:
        // Product 3 can be programmed but not verified, so VERIFY is hidden even for a valid file.
        m_verifyAllowed = false;
        if (m_fileValid)
            SetStatus("READY to PROGRAM");
        verifyShown(false);
        break;
    case 4:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 17:
        m_verifyAllowed = true;
        if (m_fileValid)
            SetStatus("READY to PROGRAM/VERIFY");
        Show(IdVerify, true);
        // For these products the button is visible even if the file failed, but greyed.
        Enable(IdVerify, m_fileValid);
        break;
    default:
        if (m_fileValid) {
            m_verifyAllowed = true;
            SetStatus("READY to PROGRAM/VERIFY");
            verifyShown(true);
        } else if (fromFileButton) {
            m_verifyAllowed = false;
            verifyShown(false);
        }
        break;
    }
}

// Opens the file dialog, checks the chosen file and sets the buttons. Cancelling clears the path
// and makes the file invalid, so an earlier choice is not kept.
void CSetupFlashDlg::OnButtonFile()
{
    try {
        m_verifyAllowed = false;
        m_path = m_pathEdit->text().toStdString().substr(0, 268);
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogKind::Open;
        request.defaultSuffix = "qz";
        request.initialPath = m_path;
        request.filters = { { "Tolvek Flash Files (*.qz)", "*.qz" }, { "All Files", "*.*" } };
        request.owner = this;
        // With an empty path box the dialog starts in the folder used last, or else in the QZ
        // folder below the start directory, if either exists.
        if (m_path.empty() && m_data) {
            const std::string qz = m_data->GetQZPath() ? m_data->GetQZPath() : "";
            if (!qz.empty() && fileExists(qz)) {
                request.initialPath = qz;
            } else if (qz.empty() || !fileExists(qz)) {
                std::string start = m_data->GetStartDirectory() ? m_data->GetStartDirectory() : "";
                if (!start.empty() && start.size() < 256)
                    start += "/QZ";
                if (fileExists(start))
                    request.initialPath = start;
            }
        }
        // PROGRAM and the path box are off while the dialog is open, since m_path and m_fileValid
        // are about to change.
        Enable(IdProgram, false);
        m_pathEdit->setEnabled(false);
        const auto chosen = platform::fileDialog(request);
        HideUpdateRows();
        SetText(IdStatus, QString());
        Enable(IdProgram, false);
        if (!chosen || chosen->empty()) {
            m_path.clear();
            m_fileValid = false;
        } else {
            const std::string folder = std::filesystem::path(*chosen).parent_path().string();
            platform::debugOutput("CSetupFlashDlg::OnButtonFile: Path = " + folder + "\n");
            // Stores the folder, not the file, as the place where the next dialog starts.
            if (m_data)
                m_data->SetQZPath(folder.c_str());
            m_path = chosen->substr(0, 260);
            m_fileValid = VerifyFile();
            m_pathEdit->setText(QString::fromStdString(m_path));
            m_pathEdit->setCursorPosition(int(m_path.size()));
            m_pathEdit->setFocus();
            Enable(IdProgram, m_fileValid);
        }
        ApplyProductChoice(true);
        Enable(IdSelectFile, true);
        m_pathEdit->setEnabled(true);
        // Sets the buttons once more from m_fileValid and m_verifyAllowed and has the sheet enable
        // its tabs and Close button.
        EnableInput(true);
    }
    FLASH_CATCH("OnButtonFile")
}

// Checks the path typed into the box without a file dialog. An empty box is not checked and leaves
// PROGRAM disabled.
void CSetupFlashDlg::OnButtonDefault()
{
    try {
        const std::string typed = m_pathEdit->text().toStdString().substr(0, 269);
        HideUpdateRows();
        Enable(IdProgram, false);
        SetText(IdStatus, QString());
        if (!typed.empty()) {
            Enable(IdSelectFile, false);
            m_pathEdit->setEnabled(false);
            if (typed != m_path)
                m_path = typed.substr(0, 260);
            m_fileValid = VerifyFile();
            m_pathEdit->setFocus();
            Enable(IdProgram, m_fileValid);
            ApplyProductChoice(false);
        }
        Enable(IdSelectFile, true);
        m_pathEdit->setEnabled(true);
    }
    FLASH_CATCH("OnButtonDefault")
}

// Requires a name and, regardless of case, the maker's text in the description. Slot numbers
// outside 1 to 3 are rejected.
bool CSetupFlashDlg::IsValidDescription(int slot) const
{
    if (slot < 1 || slot > 3 || m_header.slot(slot).name.empty())
        return false;
    std::string upper = m_header.slot(slot).description;
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](unsigned char c) { return char(std::toupper(c)); });
    return !upper.empty() && upper.find("TOLVEK TECHNOLOGY") != std::string::npos;
}

// Header slots count from 1 and m_sensor from 0, hence the offset. A sensor value of 0 means
// unknown and fails any positive requirement; 1050 satisfies a requirement of 1000.
bool CSetupFlashDlg::IsBootLoaderCurrent(int slot) const
{
    return m_sensor[slot - 1].boot >= m_header.slot(slot).required;
}

bool CSetupFlashDlg::IsProductMatch(int slot) const
{
    const int product = m_header.slot(slot).product;
    // A negative product in the file fits any sensor.
    return product < 0 || product == m_sensor[slot - 1].product;
}

// Reads the file at m_path and returns whether it suits the sensor, reporting the first kind of
// failure in a box and in the status line. It pumps messages and can wait several seconds for the
// sensor. The caller stores the result in m_fileValid.
bool CSetupFlashDlg::VerifyFile()
{
    try {
        m_errorShown = false;
        // Stays false during the whole check, so the EnableInput(true) at the end of the query
        // cannot switch PROGRAM on too early.
        m_fileValid = false;
        m_pathEdit->setText(QString::fromStdString(m_path));
        CUtility::PumpMessage();
        for (int id : { IdU1, IdU2, IdU3 })
            SetText(id, QStringLiteral("-"));
        m_header.Clear();

        std::ifstream file(m_path, std::ios::binary);
        if (!file) {
            if (!m_errorShown)
                platform::messageBox("Unable to open " + m_path, "FILE UNAVAILABLE",
                    platform::MessageButtons::Ok, platform::MessageIcon::None, this);
            SetStatus("ERROR: File Unavailable");
            return false;
        }
        SetStatus("Checking File");
        CUtility::PumpMessage();
        std::ostringstream content;
        content << file.rdbuf();
        m_header.Parse(content.str());
        file.close();
        SetText(IdStatus, QString());
        // Must follow Parse, because the query asks only for the slots whose requirement the
        // header gives.
        RequestBootLoaderInfo();

        bool allPass = true, productOk = true, descriptionOk = true, bootOk = true;
        bool noProduct = false, requirement = false;
        std::array<bool, 5> bootFails {};
        for (int n = 1; n <= CFlashFileHeader::SlotCount; ++n) {
            const auto &slot = m_header.slot(n);
            if (!slot.present)
                continue;
            const bool boot = IsBootLoaderCurrent(n);
            const bool description = IsValidDescription(n);
            const bool product = IsProductMatch(n);
            // A product still at -1 after the query means that the sensor reported none; this
            // changes the message below, not the result.
            if (m_sensor[n - 1].product < 0)
                noProduct = true;
            bootFails[n] = !boot;
            bootOk = bootOk && boot;
            descriptionOk = descriptionOk && description;
            productOk = productOk && product;
            allPass = allPass && boot && description && product;
        }
        for (int n = 1; n <= CFlashFileHeader::SlotCount; ++n)
            requirement = requirement || m_header.slot(n).required != 0;

        if (allPass && requirement) {
            auto update = [this](int n, int valueId) {
                const auto &slot = m_header.slot(n);
                SetText(valueId,
                    QString::fromStdString(slot.present ? versionText(slot.version) : "-"));
            };
            update(1, IdU1);
            // The first and third rows appear only when the file states a positive requirement for
            // them. The second is shown for each accepted file, with "-" if its slot is absent.
            if (m_header.slot(1).required > 0) {
                Show(IdUpdateLabel, true);
                Show(IdU1Label, true);
                Show(IdU1, true);
            }
            update(2, IdU2);
            Show(IdUpdateLabel, true);
            Show(IdU2Label, true);
            Show(IdU2, true);
            update(3, IdU3);
            if (m_header.slot(3).present && m_header.slot(3).required > 0) {
                Show(IdUpdateLabel, true);
                Show(IdU3Label, true);
                Show(IdU3, true);
            }
            m_fileValid = true;
            return true;
        }
        // An error already shown since the check began is not followed by a second box.
        if (m_errorShown)
            return false;
        std::string message = "Invalid/Insufficient data.";
        std::string caption, status;
        char text[200];
        // The order sets what is reported when several checks fail: product, then description,
        // then a missing requirement, and the boot loader version last.
        if (!productOk) {
            message += "\n\n ";
            message += noProduct
                ? " No Product Information available from the Sensor.\n\nCheck connection"
                : "File contains Invalid Product Information";
            caption = "INVALID DATA";
            status = "ERROR: Sensor data does not match File data";
        } else if (!descriptionOk) {
            message += "\n\n  File contains Invalid Product Information";
            caption = "INVALID FILE DATA";
            status = "ERROR: File data invalid";
        } else if (!requirement) {
            message += "\n\n File does not specify required BOOTLOADER version";
            caption = "INVALID FILE DATA";
            status = "ERROR: File data invalid/incomplete";
        } else {
            message += "\n";
            if (bootFails[1]) {
                message += "\n  ";
                const int required = m_header.slot(1).required;
                // A sensor value of 0 is worded as unknown. Otherwise both numbers are given, for
                // example 1.000 and 1.050 for a sensor at 1000 and a requirement of 1050.
                if (required > 0) {
                    if (m_sensor[0].boot == 0)
                        platform::formatNumbers(text, sizeof text,
                            "Current MASTER BOOTLOADER is unknown, need %.3f", required / 1000.0);
                    else
                        platform::formatNumbers(text, sizeof text,
                            "Current MASTER BOOTLOADER is %.3f need %.3f",
                            m_sensor[0].boot / 1000.0, required / 1000.0);
                    message += text;
                }
            }
            for (int n = 2; n <= 4; ++n) {
                if (!bootFails[n])
                    continue;
                const int required = m_header.slot(n).required;
                message += "\n  ";
                if (required < 1)
                    platform::formatNumbers(text, sizeof text,
                        "File SLAVE BOOTLOADER version (%.3f) is invalid\n", required / 1000.0);
                else if (m_sensor[n - 1].boot == 0)
                    platform::formatNumbers(text, sizeof text,
                        "Current SLAVE BOOTLOADER is unknown need %.3f\n", required / 1000.0);
                else
                    platform::formatNumbers(text, sizeof text,
                        "Current SLAVE BOOTLOADER is %.3f need %.3f\n",
                        m_sensor[n - 1].boot / 1000.0, required / 1000.0);
                message += text;
                // Only the first failing slot from 2 to 4 is described.
                break;
            }
            caption = "INVALID DATA";
            status = "ERROR: Minimum BOOTLOADER requirements not met";
        }
        platform::messageBox(
            message, caption, platform::MessageButtons::Ok, platform::MessageIcon::None, this);
        // The box runs its own message loop, so the page may be gone when it returns.
        if (m_sheet && Exists())
            SetStatus(status);
        m_errorShown = true;
        return false;
    }
    FLASH_CATCH("VerifyFile")
    return false;
}

// Fills m_sensor from the sensor and returns when the query has ended or 5000 ms have passed. In
// simulation fixed values are set instead, and without an interface the slots stay unknown.
void CSetupFlashDlg::RequestBootLoaderInfo()
{
    try {
        // Old values are wiped first, so a sensor that does not answer cannot pass with the data
        // of an earlier one. -1 marks an unknown product.
        for (SensorSlot &s : m_sensor)
            s = { 0, 0, -1 };
        m_jobStatus = 0;
        CUtility::PumpMessage();
        if (!m_data || m_data->IsSimulating()) {
            for (int n = 0; n < 2; ++n) {
                // Lets a simulated check pass for files of product 3 that require no more than
                // 1.000 in the first two slots.
                m_sensor[n] = { 1000, 1000, 3 };
                m_sensorText[n] = "1000";
            }
            return;
        }
        CWxInterface *wx = Interface();
        if (!wx)
            return;
        int mask = 0;
        for (int n = 1; n <= 4; ++n)
            if (m_header.slot(n).required != 0)
                mask |= 1 << (n - 1);
        EnableInput(false);
        // Set before the query is sent, because its end may arrive during the first pump and must
        // find the flag to clear.
        m_queryRunning = m_programRunning = true;
        platform::debugOutput("CSetupFlashDlg::RequestBootLoaderInfo: requesting information "
                              "from bootloader\n");
        const std::string saved = Status().substr(0, 99);
        SetStatus("Checking Sensor Data - PLEASE WAIT");
        // The sheet passes this on to the main window; BcFlashDone must follow, or the main window
        // would take the job as still running.
        SendToSheet(BcFlashStarted, 0);
        wx->BootLoaderQueryVersion(mask, Connection(), false);
        CUtility::PumpMessage();
        // The information and the end of the query come as relayed messages; the checks need
        // them handled first.
        if (!platform::pumpUntil([this] { return !m_queryRunning; }, 5000)) {
            // No end came: the query is over all the same, or the next job would take its place.
            m_queryRunning = m_programRunning = false;
            if (m_sheet)
                m_sheet.post(WM_BROADCAST_MSG, BcFlashDone, 0);
        }
        platform::debugOutput("CSetupFlashDlg::RequestBootLoaderInfo: continuing\n");
        // The earlier text comes back only if no handler changed m_jobStatus meanwhile.
        if (m_jobStatus == 0)
            SetStatus(saved);
        EnableInput(true);
    }
    FLASH_CATCH("RequestBootLoaderInfo")
}

// Shows the versions, model and functions of the sensor that serves a role from 0 to 7; other
// roles are ignored. In simulation the version texts are kept, because RequestBootLoaderInfo set
// them.
void CSetupFlashDlg::DisplaySourceVersion(int role)
{
    try {
        if (role < 0 || role > 7)
            return;
        m_sensorModel.clear();
        CWxInterface *wx = Interface();
        if (!Simulating()) {
            for (auto &t : m_sensorText)
                t.clear();
            if (wx) {
                char text[260];
                for (int n = 0; n < 4; ++n) {
                    text[0] = 0;
                    // Part n has its name at item 13 + n and its version at 8 + n: part 1 uses 14
                    // and 9, shown as name/version.
                    wx->GetSensorInfo(uint32_t(role), uint32_t(13 + n), text, 259);
                    m_sensorText[n] = text;
                    // Each part's second text is its version number: shown after its name, as
                    // the hardware page shows it, when the sensor reported one.
                    text[0] = 0;
                    if (wx->GetSensorInfo(uint32_t(role), uint32_t(8 + n), text, 259)
                        && text[0] != 0 && !m_sensorText[n].empty())
                        m_sensorText[n] += std::string("/") + text;
                }
                text[0] = 0;
                wx->GetSensorInfo(uint32_t(role), 1, text, 259);
                m_sensorModel = text;
            }
        }
        m_ability = 0;
        if (wx && wx->CommBus() == WxBus2000) {
            const int address = wx->GetSensorUsed(role);
            for (int n = 0; n < 8; ++n)
                if (wx->IsSensorFunction(uint8_t(address), n))
                    m_ability |= 1u << n;
        }
        if (!m_sensorText[0].empty())
            SetText(IdA1, QString::fromStdString(m_sensorText[0]));
        const int rows[2][3] = { { 1, IdA2, IdA2Label }, { 2, IdA3, IdA3Label } };
        for (const auto &row : rows) {
            const std::string &t = m_sensorText[row[0]];
            // An empty text or one that starts with "--" counts as no part, and its row is hidden
            // together with its label.
            const bool shown = !t.empty() && t.rfind("--", 0) != 0;
            if (shown)
                SetText(row[1], QString::fromStdString(t));
            Show(row[1], shown);
            Show(row[2], shown);
        }
        if (!m_sensorModel.empty())
            SetText(IdModel, QString::fromStdString(m_sensorModel));
        Show(IdModel, !m_sensorModel.empty());
    }
    FLASH_CATCH("DisplaySourceVersion")
}

// Locks or frees the page around a job. Enabling does not switch everything on: PROGRAM also needs
// a valid file, and VERIFY a product that allows it as well.
void CSetupFlashDlg::EnableInput(bool enable)
{
    try {
        if (m_tabs) {
            if (enable) {
                m_tabs->EnableAllTabs();
            } else {
                m_tabs->DisableAllTabs();
                // While input is off, the tab being shown is enabled again after all have been
                // disabled.
                m_tabs->EnableTab(m_tabs->shownSlot());
            }
            m_tabs->update();
        }
        Enable(IdSelectFile, enable);
        m_pathEdit->setEnabled(enable);
        Enable(IdProgram, enable && m_fileValid);
        Enable(IdVerify, enable && m_fileValid && m_verifyAllowed);
        Show(IdVerify, m_verifyAllowed);
        if (m_sheet) {
            // The sheet answers by switching its Close button along with the tabs; the pump lets
            // that happen before this method returns.
            m_sheet.post(WM_BROADCAST_MSG, BcEnableSentences, enable ? 1 : 0);
            CUtility::PumpMessage();
        }
    }
    FLASH_CATCH("EnableInput")
}

// Handles what the sheet relays. Where lParam points to a record, the needed contents are copied
// into members here, so no pointer to the relayed record is kept by these cases.
intptr_t CSetupFlashDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    try {
        switch (message) {
        case WM_BROADCAST_MSG:
            switch (wParam) {
            case 4:
                // Codes 4 and 5 act only with the value 2: the first withdraws permission to
                // select a file and the second restores it, which also ends the wait in
                // StartDialog.
                if (lParam == 2) {
                    m_fileSelectionAllowed = false;
                    Enable(IdSelectFile, false);
                }
                break;
            case 5:
                if (lParam == 2) {
                    m_fileSelectionAllowed = true;
                    Enable(IdSelectFile, true);
                }
                break;
            case BcAbortFlash:
                AbortProgram();
                break;
            case BcResetRecords:
                UpdateControlsDisplayed();
                break;
            }
            return 0;
        case WM_INFO_MSG:
            return OnInfoMsg(wParam, lParam);
        case WM_PROGRAM_MSG:
            return OnProgramMsg(wParam, lParam);
        case WM_OFFSET_MSG:
            OnOffsetMsg(wParam, lParam);
            return 0;
        case WM_SPEED_MSG:
            if (wParam == SpSpeedCal && lParam) {
                m_paddle = *reinterpret_cast<const T_N2KSPEEDCAL *>(lParam);
                // Each stored record sets its own bit, so a record that never arrived can be told
                // from one full of zeros.
                m_received |= RxPaddle;
            }
            return 0;
        case WM_ENABLE_MSG: {
            CWxInterface *wx = Interface();
            // Simulated tables stop here, so the stored enables come only from a real sensor.
            if (wParam != EnTable || !lParam || !wx || Simulating())
                return 0;
            // The record type behind lParam depends on the bus, in step with the size that
            // RelayToPage used for the copy; reading it as the wrong type would misread the table.
            if (wx->CommBus() == WxBus0183) {
                m_sentences = *reinterpret_cast<const T_WX0183_ENABLES *>(lParam);
                m_received |= RxSentences;
            } else {
                m_pgns = *reinterpret_cast<const T_N2KPGNENABLES *>(lParam);
                m_received |= RxPgns;
            }
            return 0;
        }
        }
    }
    FLASH_CATCH("OnMessage")
    return 0;
}

#undef FLASH_CATCH
