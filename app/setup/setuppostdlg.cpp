/*
 * Shows the sensor's self-test codes as a scrolling list and writes them to a text report. A code
 * of 255 marks an item that is not fitted, and the rows, the sum and the report all leave it out.
 * UpdatePOST stores the codes, showEvent turns them into rows and done deletes the rows again, so
 * m_results outlives the labels. m_rowCount is the number of valid entries in the two parallel
 * label arrays. The report is built from m_results and m_identity, not from the labels.
 */
#include "app/setup/setuppostdlg.h"

#include "app/common/utilitystatus.h"
#include "app/common/wxdata.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/prompter.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

constexpr int kRowHeight = 22;

// Swallows whatever the try block throws and traces it, so execution goes on after the block. The
// name must be a string literal, because it is joined to its neighbours at compile time.
#define POST_CATCH(name)                                                                           \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupPOSTDlg::" name "\n");                      \
    }

// Gives "PASS" for 0, "--" for 255 and the plain number otherwise, so 7 becomes "7". The loops
// that call AddResult skip 255 beforehand.
std::string resultText(int result)
{
    if (result == 255)
        return "--";
    if (result == 0)
        return "PASS";
    return std::to_string(result);
}

// Removes blanks only; tabs and line ends stay. An empty text comes back empty.
std::string trimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

const std::array<const char *, CSetupPOSTDlg::ItemCount> &CSetupPOSTDlg::ItemNames()
{
    // The position in this list is the index into the result bytes, so the order must not change.
    // All 30 entries are written out because a shorter list would leave null pointers at the end,
    // and ResultsText builds a std::string from an entry.
    static const std::array<const char *, ItemCount> names { "Internal Communication",
        "EEPROM Format", "Factory EEPROM", "User EEPROM", "Water Temperature Sensor",
        "Sonar Transceiver", "Speed Sensor", "Internal Temperature Sensor", "Voltage Sensor",
        "Air Temperature Sensor", "Plate Temperature Sensor", "Humidity Sensor",
        "Barometric Pressure Sensor", "Wind Sensor", "Compass Sensor", "GPS Receiver",
        "Attitude Sensor", "Rate Gyro", "Rain Sensor", "", "", "", "", "", "", "", "", "", "", "" };
    return names;
}

CSetupPOSTDlg::CSetupPOSTDlg(QWidget *parent)
    : CHeldDialog(parent)
{
    setWindowTitle(QStringLiteral("Power-On Self-Test Results"));
    setFixedSize(458, 457);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(12);
    setFont(font);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("control%1").arg(IdListArea));
    m_list->setGeometry(0, 0, 458, 424);
    m_list->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget hands its ownership to the scroll area.
    m_rows = new QWidget;
    m_list->setWidget(m_rows);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("control%1").arg(IdClose));
    m_close->setGeometry(300, 427, 100, 26);
    m_save = new QPushButton(QStringLiteral("Save to File"), this);
    m_save->setObjectName(QStringLiteral("control%1").arg(IdSaveFile));
    m_save->setGeometry(60, 427, 120, 26);
    QObject::connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnBnClickedFile(); });
    // The member's own initialiser leaves zeros, which would read as a pass for all 30 items; 255
    // makes them not fitted.
    m_results.fill(255);
}

CSetupPOSTDlg::~CSetupPOSTDlg() = default;

void CSetupPOSTDlg::ClearResults()
{
    m_results.fill(255);
}

// The flag tells "all passed" from "nothing fitted": codes 0, 3 and 255 give 3, only zeros give 0,
// and only 255 gives NoStatus. The largest possible sum is 30 * 254 = 7620, so it can't be
// mistaken for NoStatus.
int CSetupPOSTDlg::GetPOSTStatus() const
{
    int sum = 0;
    bool any = false;
    for (uint8_t r : m_results) {
        if (r != 255) {
            sum += r;
            any = true;
        }
    }
    return any ? sum : NoStatus;
}

// The results must point to at least ItemCount bytes. With a null pointer only m_data changes; the
// earlier codes, identity and rows stay as they were.
void CSetupPOSTDlg::UpdatePOST(const uint8_t *results, const Identity *identity, CWxData *data)
{
    try {
        m_data = data;
        if (!results)
            return;
        SetIdentity(identity ? *identity : Identity {});
        ClearResults();
        // Read before the cleaning, which sets m_rowCount to zero. Without rows on screen the
        // codes are only stored, and showEvent builds the rows later.
        const bool rebuild = m_rowCount > 0;
        if (rebuild)
            CleanResultControls();
        std::copy(results, results + ItemCount, m_results.begin());
        if (rebuild)
            for (int i = 0; i < ItemCount; ++i)
                if (m_results[i] != 255)
                    AddResult(ItemNames()[i], m_results[i]);
    }
    POST_CATCH("UpdatePOST")
}

void CSetupPOSTDlg::SetIdentity(const Identity &identity)
{
    m_identity.model = identity.model.substr(0, 99);
    m_identity.part = identity.part.substr(0, 99);
    m_identity.serial = identity.serial.substr(0, 99);
    m_identity.oem = identity.oem;
}

void CSetupPOSTDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Must be set before the loop, because AddResult ignores calls while the dialog isn't open.
    m_opened = true;
    platform::debugOutput("CSetupPOSTDlg::OnShowWindow: Showing/Hiding Window\n");
    // A further show event while rows exist must not add them a second time.
    if (m_rowCount == 0)
        for (int i = 0; i < ItemCount; ++i)
            if (m_results[i] != 255)
                AddResult(ItemNames()[i], m_results[i]);
}

void CSetupPOSTDlg::done(int result)
{
    // The rows go with the close; not under the saving, which waits on a file dialog and a box.
    if (HoldClose([this, result] { done(result); }))
        return;
    try {
        CleanResultControls();
        m_opened = false;
    }
    POST_CATCH("CanExit")
    CHeldDialog::done(result);
}

// Appends one row at position m_rowCount, so fitted items stand without gaps whatever their index
// in the results. Calls are ignored before the dialog is shown and once ItemCount rows exist.
void CSetupPOSTDlg::AddResult(const char *name, int result)
{
    try {
        if (!m_opened || m_rowCount >= ItemCount)
            return;
        const int row = m_rowCount;
        char trace[80];
        std::snprintf(trace, sizeof trace, "CSetupPOSTDlg::AddResult: Adding sentence %d\n", row);
        platform::debugOutput(trace);
        // Row 0 starts at 8 and row 2 at 8 + 2 * 22 = 52.
        const QRect nameRect(15, 8 + row * kRowHeight, 300, kRowHeight);
        const QRect valueRect(330, nameRect.top(), 100, kRowHeight);
        auto *label = new QLabel(QString::fromLatin1(name), m_rows);
        label->setObjectName(QStringLiteral("control%1").arg(row + 1));
        label->setGeometry(nameRect);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *value = new QLabel(QString::fromStdString(resultText(result)), m_rows);
        // Names take the numbers 1 to 30 and values 31 to 60, so the two ranges never meet.
        value->setObjectName(QStringLiteral("control%1").arg(row + 31));
        value->setGeometry(valueRect);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_names[row] = label;
        m_values[row] = value;
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        label->show();
        value->show();
        // Rows below the visible area make the list scroll; the dialog keeps its size.
        m_rows->resize(m_list->viewport()->width(), std::max(nameRect.bottom() + 8, 0));
        char line[200];
        std::snprintf(line, sizeof line, "CSetupPOSTDlg::AddResult %d [(%d,%d)(%d,%d)] %s: %s\n",
            row, nameRect.left(), nameRect.top(), nameRect.right() + 1, nameRect.bottom() + 1, name,
            resultText(result).c_str());
        platform::debugOutput(line);
        // Counted only after both labels are stored, so RowText and CleanResultControls find valid
        // pointers in every row below the count.
        ++m_rowCount;
    }
    POST_CATCH("AddResult")
}

QString CSetupPOSTDlg::RowText(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    return m_names[row]->text() + QStringLiteral(": ") + m_values[row]->text();
}

void CSetupPOSTDlg::CleanResultControls()
{
    try {
        for (int i = 0; i < m_rowCount; ++i) {
            delete m_names[i];
            delete m_values[i];
            m_names[i] = m_values[i] = nullptr;
        }
        m_rowCount = 0;
        // The height goes back to zero so that the list has nothing left to scroll.
        m_rows->resize(m_list->viewport()->width(), 0);
    }
    POST_CATCH("CleanResultControls")
}

void CSetupPOSTDlg::DateTimeStamp(
    const std::string &ctimeText, std::string &date, std::string &time)
{
    // "Wed Jan 02 14:35:07 2013": the weekday goes, the date is "Jan 02, 2013", the time "14:35".
    std::istringstream in(ctimeText);
    // Reading by white space copes with the padding blank that ctime puts before a one-digit day;
    // "2" then becomes "02".
    std::string weekday, month, day, clock, year;
    in >> weekday >> month >> day >> clock >> year;
    if (day.size() == 1)
        day = "0" + day;
    date = trimRight(month + " " + day + ", " + year);
    // Looks for the second colon: in "14:35:07" it is at 5, which leaves "14:35". Without any
    // colon the inner result plus one wraps to 0, the outer search fails too and the text is kept
    // whole.
    const size_t second = clock.find(':', clock.find(':') + 1);
    time = trimRight(second == std::string::npos ? clock : clock.substr(0, second));
}

std::string CSetupPOSTDlg::ResultsText(const std::string &date, const std::string &time) const
{
    std::string out;
    // Pads to 45 characters plus one blank, so "Jan 02, 2013" gets 34 blanks in front and ends at
    // column 46. Texts of 45 characters or more go out unpadded.
    auto rightAligned = [&out](const std::string &text) {
        if (text.size() < 45)
            out += std::string(45 - text.size(), ' ') + " ";
        out += text;
    };
    rightAligned(date);
    out += "\n";
    rightAligned(time);
    out += "\n\n";
    out += m_identity.model;
    out += "\n  PN:  " + m_identity.part;
    out += "\n  SN:  " + m_identity.serial;
    if (m_identity.oem >= 0)
        out += "\n  OEM: " + std::to_string(m_identity.oem);
    out += "\n\n";
    for (int i = 0; i < ItemCount; ++i) {
        if (m_results[i] == 255)
            continue;
        const std::string name = ItemNames()[i];
        // Values start after 42 characters: "Wind Sensor" has 11, followed by 1 + 29 + 1 blanks.
        out += name + " " + std::string(name.size() < 40 ? 40 - name.size() : 0, ' ') + " ";
        out += m_results[i] == 0 ? std::string("PASS") : std::to_string(m_results[i]);
        out += "\n";
    }
    return out;
}

// Asks for the target and keeps it in m_lastPath, which changes only when a path was chosen; a
// cancelled dialog therefore leaves the earlier one as the next proposal.
bool CSetupPOSTDlg::GetSaveFile()
{
    try {
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogKind::Save;
        request.filters = { { "Text Files (*.txt)", "*.txt" }, { "All Files", "*.*" } };
        request.defaultSuffix = "txt";
        request.owner = this;
        request.initialPath = m_lastPath;
        namespace fs = std::filesystem;
        std::error_code error;
        // Only the first save looks for a folder: the stored save path, then "POST" below the
        // start directory, then the start directory itself. The error_code overload reports a
        // failed lookup as false instead of throwing.
        if (m_lastPath.empty() && m_data) {
            const std::string save = m_data->GetSavePath() ? m_data->GetSavePath() : "";
            const std::string start
                = m_data->GetStartDirectory() ? m_data->GetStartDirectory() : "";
            if (!save.empty() && fs::is_directory(save, error))
                request.initialPath = save;
            else if (!start.empty() && fs::is_directory(fs::path(start) / "POST", error))
                request.initialPath = (fs::path(start) / "POST").string();
            else if (!start.empty() && fs::is_directory(start, error))
                request.initialPath = start;
        }
        const auto path = platform::fileDialog(request);
        if (!path || path->empty())
            return false;
        const std::string folder = fs::path(*path).parent_path().string();
        if (m_data)
            m_data->SetSavePath(folder.c_str());
        m_lastPath = *path;
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupPOSTDlg::GetSaveFile");
    }
    return false;
}

bool CSetupPOSTDlg::OnBnClickedFile()
{
    bool written = false;
    try {
        // Both buttons stay off while the file dialog and the boxes wait, so a second save can't
        // start inside the first.
        m_close->setEnabled(false);
        m_save->setEnabled(false);
        if (GetSaveFile()) {
            FILE *file = std::fopen(m_lastPath.c_str(), "w");
            if (!file) {
                char text[700];
                std::snprintf(text, sizeof text,
                    "Unable to open\n  %s\n\nCheck\n Filename\n (Read) Properties of Folder "
                    "and/or File",
                    m_lastPath.c_str());
                platform::messageBox(text, "File Open Error", platform::MessageButtons::Ok,
                    platform::MessageIcon::None, this);
            } else {
                std::string date, time;
                // The stamp is the moment of saving, not that of the self-test.
                DateTimeStamp(platform::ctimeText(platform::wallSeconds()), date, time);
                const std::string text = ResultsText(date, time);
                written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
                // A full disk often shows only when the buffered text is flushed at the close.
                written = std::fclose(file) == 0 && written;
                if (written) {
                    CUtilityStatus status;
                    status.CreateBox(this);
                    status.SetText(QStringLiteral("Power-On Self Test Results"),
                        QStringLiteral("Saved to File"));
                    platform::pumpFor(1000);
                    status.DestroyBox();
                } else {
                    char message[700];
                    std::snprintf(message, sizeof message,
                        "Unable to write\n  %s\n\nThe results were NOT saved.\nCheck the free "
                        "space of the disk.",
                        m_lastPath.c_str());
                    platform::messageBox(message, "File Write Error", platform::MessageButtons::Ok,
                        platform::MessageIcon::None, this);
                }
            }
        }
    }
    POST_CATCH("OnBnClickedFile")
    m_close->setEnabled(true);
    // Placed after the catch so that the buttons come back after an exception as well.
    m_save->setEnabled(true);
    return written;
}

#undef POST_CATCH
