/*
 * Lets the user give names to sensor serial numbers, delete a sensor together with its data
 * folders, and choose which identifier the storage uses. GetNames fills m_entries and the serial
 * combo box side by side from the connected sensor and the registry; the index of the combo box is
 * then the index into m_entries for selecting, applying and deleting, so both must change
 * together. Apply writes a name to the registry and to its entry. Delete clears the folders first,
 * then the entry, and the registry value last. The storage choice is a single registry number,
 * apart from the list.
 */
#include "app/setup/setupnamesdlg.h"

#include "app/common/utility.h"
#include "app/common/utilityconvert.h"
#include "app/common/utilityvalidate.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"
#include "stationif/wxregistry.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char *kIdentifiers = "Identifiers";
// Longest text read from the registry or the sensor, without the closing zero; buffers are
// declared one larger.
constexpr size_t kMaxText = 259;

// Closes a try block and carries on after it, so a method that returns a value needs a return
// behind the macro: OnInitDialog still gives true after an exception, RemoveAllFiles gives false.
// The name must be a string literal, because it is joined to its neighbours at compile time.
#define NAMES_CATCH(name)                                                                          \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupNamesDlg::" name "\n");                     \
    }

} // namespace

CSetupNamesDlg::CSetupNamesDlg(QWidget *parent)
    : CSetupPage(parent)
    , m_registry(std::make_unique<CWxRegistry>())
{
    setFixedSize(645, 455);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(10);
    setFont(font);
    // The ids given here are the ones that OnInitDialog and the storage methods later pass to
    // SetText and Control, so a control and its id must stay paired.
    auto *text = Named(new QLabel(QStringLiteral("Put Instructions Here"), this), IdInstructions);
    text->setGeometry(15, 10, 615, 150);
    text->setWordWrap(true);
    Named(new QLabel(QStringLiteral("Serial Number:"), this), 1256)->setGeometry(30, 180, 120, 22);
    m_serials = Named(new QComboBox(this), IdSerial);
    m_serials->setGeometry(160, 180, 250, 24);
    Named(new QLabel(QStringLiteral("Name:"), this), 1259)->setGeometry(30, 215, 120, 22);
    m_name = Named(new QLineEdit(this), IdName);
    m_name->setGeometry(160, 215, 250, 24);
    auto *apply = Named(new QPushButton(QStringLiteral("Apply"), this), IdApply);
    apply->setGeometry(430, 215, 80, 24);
    auto *remove = Named(new QPushButton(QStringLiteral("Delete"), this), IdDelete);
    remove->setGeometry(520, 215, 80, 24);
    auto *group = Named(new QGroupBox(QStringLiteral("Storage Identifier"), this), 1376);
    group->setGeometry(20, 265, 600, 150);
    auto *bySerial
        = Named(new QRadioButton(QStringLiteral("Use Sensor Serial Numbers"), group), IdUseSerials);
    bySerial->setGeometry(20, 30, 400, 22);
    auto *byName = Named(
        new QRadioButton(QStringLiteral("Use Names Assigned to Sensors"), group), IdUseNames);
    byName->setGeometry(20, 60, 400, 22);
    auto *none = Named(
        new QRadioButton(QStringLiteral("Do NOT use Sensor Identifier"), group), IdNoIdentifier);
    none->setGeometry(20, 90, 400, 22);
    auto *applyStore = Named(new QPushButton(QStringLiteral("Apply"), group), IdApplyStore);
    applyStore->setGeometry(500, 60, 80, 24);

    // The activated signal comes only from a choice by the user, not from setCurrentIndex.
    // GetNames and OnButtonDelete therefore set the name field themselves after they move the
    // selection.
    QObject::connect(m_serials, &QComboBox::activated, this, [this] { OnSelChangeComboSerial(); });
    QObject::connect(apply, &QPushButton::clicked, this, [this] { OnButtonApply(); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { OnButtonDelete(); });
    QObject::connect(applyStore, &QPushButton::clicked, this, [this] { OnButtonApplyStore(); });
}

CSetupNamesDlg::~CSetupNamesDlg() = default;

bool CSetupNamesDlg::OnInitDialog()
{
    try {
        SetText(IdInstructions,
            QStringLiteral(
                "To ADD or CHANGE the Name associated with a given sensor, first select the serial "
                "number of the unit, then edit the Name field and click Apply.\n\nTo DELETE a "
                "sensor and its associated Name from the list, first select the serial number of "
                "the unit, then click Delete.\n\nTo CHANGE the Storage Identifier (used to store "
                "historical graph data), first select the desired setting, then click Apply."));
        m_name->setMaxLength(40);
        GetNames();
        InitializeStoreIdentifier();
    }
    NAMES_CATCH("OnInitDialog")
    return true;
}

void CSetupNamesDlg::showEvent(QShowEvent *event)
{
    CSetupPage::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not reload the list over a name being typed. A show made by the program
    // reads everything again.
    if (!event->spontaneous())
        GetNames();
}

void CSetupNamesDlg::GetNames()
{
    try {
        // Entry 0 is the connected sensor whenever its serial number can be read, so it heads the
        // list even if the registry has no name for it yet.
        m_entries.clear();
        CWxInterface *wx = m_data ? m_data->GetInterface() : nullptr;
        if (wx && !m_data->IsSimulating()) {
            const uint32_t role = wx->GetSourceSensor();
            // The zeroed buffer is one longer than the length passed on, so that the text keeps a
            // closing zero even at full length.
            char serial[kMaxText + 1] = {};
            // A serial number that is missing or invalid reads as false.
            if (role <= 7 && wx->GetSensorInfo(role, 3, serial, int(kMaxText)) && serial[0])
                m_entries.push_back({ serial, {} });
        }
        m_serials->clear();
        auto stored = m_registry->ReadStrings(kIdentifiers, kMaxText, MaxEntries, -1);
        bool connectedFound = false;
        int others = 0;
        std::vector<Entry> rest;
        for (const auto &value : stored) {
            // The stored value of the connected sensor supplies the name of entry 0 instead of a
            // second line in the list. Case is ignored, so "ab12" in the registry matches "AB12"
            // from the sensor. Only the first match is taken this way; a further one is listed
            // like the others.
            if (!m_entries.empty() && !connectedFound
                && strcasecmp(value.name.c_str(), m_entries[0].serial.c_str()) == 0) {
                m_entries[0].name = value.value;
                connectedFound = true;
                continue;
            }
            ++others;
            rest.push_back({ value.name, value.value });
        }
        if (!m_entries.empty())
            m_serials->addItem(QString::fromStdString(m_entries[0].serial));
        if (others >= MaxEntries)
            platform::messageBox("Number of serial numbers store exceeds 29\nOnly the first 29 "
                                 "will be listed.\nPlease clear unused/obsolete items using the "
                                 "NAMES tab.\n",
                "Maximum Names Exceeded", platform::MessageButtons::Ok, platform::MessageIcon::None,
                this);
        for (const Entry &entry : rest) {
            // The connected sensor counts towards the limit of 30: with it, up to 29 others are
            // listed, without it up to 30.
            if (int(m_entries.size()) >= MaxEntries)
                break;
            m_entries.push_back(entry);
            m_serials->addItem(QString::fromStdString(entry.serial));
        }
        if (m_serials->count() > 0) {
            // The first entry is selected by hand together with its name, as the selection change
            // itself triggers nothing here.
            m_serials->setCurrentIndex(0);
            m_name->setText(QString::fromStdString(m_entries[0].name));
        }
    }
    NAMES_CATCH("GetNames")
}

void CSetupNamesDlg::OnSelChangeComboSerial()
{
    try {
        const int i = m_serials->currentIndex();
        if (i >= 0 && i < int(m_entries.size()))
            m_name->setText(QString::fromStdString(m_entries[i].name));
    }
    NAMES_CATCH("OnSelChangeComboSerial")
}

// Stores the name in the field under the selected serial number. An invalid name is first offered
// in a corrected form; if the user declines it, or a serial number or name is missing, nothing is
// written and the field goes back to the name last held for that entry.
void CSetupNamesDlg::OnButtonApply()
{
    try {
        const int i = m_serials->currentIndex();
        const std::string serial = i >= 0 ? m_serials->currentText().toStdString() : std::string();
        QString name = m_name->text();
        bool refused = false;
        if (!CUtilityValidate::IsValidFileName(name)) {
            QString corrected = name;
            // The name is corrected in a copy, so that the message can show both forms and a
            // refusal leaves the original alone.
            CUtilityConvert::Str_to_FileName(corrected);
            char text[512];
            std::snprintf(text, sizeof text,
                "%s contains invalid characters.\n\nSelect OK to accept %s\nSelect CANCEL to "
                "cancel.\n",
                name.toStdString().c_str(), corrected.toStdString().c_str());
            if (platform::messageBox(text, "Invalid Characters in Name",
                    platform::MessageButtons::OkCancel, platform::MessageIcon::None, this)
                == platform::MessageAnswer::Ok) {
                name = corrected;
                m_name->setText(name);
            } else {
                // A refusal is kept apart from a missing name: the message further down then says
                // only that the changes were not saved.
                refused = true;
            }
        }
        if (!serial.empty() && !name.isEmpty() && !refused) {
            m_registry->WriteString(kIdentifiers, serial, name.toStdString(), -1);
            // The broadcast follows the registry write, so that a receiver that reads the names on
            // it finds the new one.
            if (m_data && m_data->GetMainWnd() && m_main) {
                m_main.post(WM_BROADCAST_MSG, BcSensorNames, 1);
                CUtility::PumpMessage();
            }
            // i cannot be -1 here, because serial is filled only for a valid selection; only the
            // upper bound needs a check.
            if (i < int(m_entries.size()))
                m_entries[i].name = name.toStdString();
            return;
        }
        std::string message;
        if (!refused) {
            if (serial.empty())
                message += "No serial number specified.\n";
            if (name.isEmpty())
                message += "No name specified.\n";
        }
        message += "Changes not saved.\n";
        platform::messageBox(message, "Missing Information", platform::MessageButtons::Ok,
            platform::MessageIcon::None, this);
        // Puts back the name held in m_entries: if the entry is "Bow" and the user cleared the
        // field, "Bow" returns. Without a valid selection the field is emptied.
        m_name->setText(i >= 0 && i < int(m_entries.size())
                ? QString::fromStdString(m_entries[i].name)
                : QString());
    }
    NAMES_CATCH("OnButtonApply")
}

void CSetupNamesDlg::InitializeStoreIdentifier()
{
    try {
        // A value that cannot be read stays -1 and, like 0 or another number, selects
        // IdNoIdentifier. Only 1 and 2 have buttons of their own, matching what OnButtonApplyStore
        // writes.
        int32_t kind = -1;
        if (!m_registry->ReadNumber({}, "DataStoreIDType", kind, -1))
            kind = -1;
        const int id = kind == 2 ? IdUseNames : kind == 1 ? IdUseSerials : IdNoIdentifier;
        static_cast<QRadioButton *>(Control(id))->setChecked(true);
    }
    NAMES_CATCH("SetFonts")
}

void CSetupNamesDlg::OnButtonApplyStore()
{
    try {
        // The three buttons share one group box, where Qt keeps radio buttons exclusive, so
        // testing two of them is enough: names give 2, serial numbers 1, neither 0.
        const bool names = static_cast<QRadioButton *>(Control(IdUseNames))->isChecked();
        const bool serials = static_cast<QRadioButton *>(Control(IdUseSerials))->isChecked();
        m_registry->WriteNumber({}, "DataStoreIDType", int32_t(names ? 2 : serials ? 1 : 0), -1);
    }
    NAMES_CATCH("OnButtonApplyStore")
}

// Deletes the folder named after the serial number once the user confirms, and after a second
// question also the one named after the sensor's name. A No to the second question keeps only that
// folder; the entry still leaves the list and the registry.
void CSetupNamesDlg::OnButtonDelete()
{
    try {
        const int i = m_serials->currentIndex();
        if (i < 0 || i >= int(m_entries.size()))
            return;
        // A copy, not a reference: the entry is erased further down, and its serial number is
        // needed after that for the registry.
        const Entry entry = m_entries[i];
        if (entry.serial.empty())
            return;
        char text[600];
        std::snprintf(text, sizeof text,
            "Are you sure you want to DELETE ALL data associated with %s?", entry.serial.c_str());
        if (platform::messageBox(text, "Verify Delete", platform::MessageButtons::YesNo,
                platform::MessageIcon::None, this)
            != platform::MessageAnswer::Yes)
            return;
        const std::string start = m_data ? m_data->GetStartDirectory() : "";
        // The result is not used, so a sensor that has no folder can still be taken off the list.
        RemoveAllFiles(start, entry.serial);
        if (!entry.name.empty()) {
            std::snprintf(text, sizeof text,
                "%s is associated with %s.\n\nDo you want to DELETE ALL data associcated with %s?",
                entry.serial.c_str(), entry.name.c_str(), entry.name.c_str());
            if (platform::messageBox(text, "Verify Delete Associated Data",
                    platform::MessageButtons::YesNo, platform::MessageIcon::None, this)
                == platform::MessageAnswer::Yes)
                RemoveAllFiles(start, entry.name);
        }
        // Both lists lose the same index, which keeps the entries and the combo box lines in step.
        m_entries.erase(m_entries.begin() + i);
        m_serials->removeItem(i);
        // The entry that moves up is selected, or the new last one. Of three entries, deleting
        // index 0 selects 0 again and deleting index 2 selects 1; deleting the only entry gives
        // -1, which clears the field.
        const int select = i < m_serials->count() ? i : m_serials->count() - 1;
        m_serials->setCurrentIndex(select);
        m_name->setText(select >= 0 ? QString::fromStdString(m_entries[select].name) : QString());
        m_registry->DeleteValue(kIdentifiers, entry.serial, -1);
    }
    NAMES_CATCH("OnButtonDelete")
}

bool CSetupNamesDlg::IsPlainFolderName(const std::string &name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..". The zero
    // character is tested below because a std::string can hold one, while a path handed to the
    // system would end there.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

bool CSetupNamesDlg::DebugOn()
{
    int32_t debug = 1;
    // Messages are on unless the registry holds a readable 0; a missing value counts as on.
    if (!m_registry->ReadNumber({}, "Debug", debug, -1))
        return true;
    return debug != 0;
}

bool CSetupNamesDlg::RemoveAllFiles(const std::string &folder, const std::string &subfolder)
{
    try {
        // An empty subfolder would make the path the folder itself, with everything in it.
        if (subfolder.empty())
            return false;
        if (!IsPlainFolderName(subfolder)) {
            platform::debugOutput(
                "CSetupNamesDlg::RemoveAllFiles: refused folder name " + subfolder + "\n");
            return false;
        }
        const fs::path path = m_data ? fs::path(folder) / subfolder : fs::path(subfolder);
        std::error_code error;
        // Only a real folder is emptied; a link in its place is not followed.
        if (!fs::is_directory(fs::symlink_status(path, error)))
            return false;
        // With the error code, a folder that cannot be opened gives an empty loop instead of an
        // exception.
        for (const auto &entry : fs::directory_iterator(path, error))
            RemoveFile(entry.path());
        // fs::remove takes a folder only when it is empty, so the result is false if an item
        // inside could not be deleted.
        const bool removed = fs::remove(path, error);
        if (removed && DebugOn())
            platform::debugOutput("Removed " + path.string());
        return removed;
    }
    NAMES_CATCH("RemoveAllFiles")
    return false;
}

// Deletes one item, and for a folder first its contents by calling itself for each child. Failures
// are passed over, so one stubborn item does not stop its neighbours; it only keeps the folders
// above it from being removed.
void CSetupNamesDlg::RemoveFile(const fs::path &entry)
{
    try {
        std::error_code error;
        // The status is that of the item itself, so a link to a folder is not treated as a folder
        // and its contents stay untouched.
        const fs::file_status status = fs::symlink_status(entry, error);
        if (error)
            return;
        if (fs::is_directory(status)) {
            // The owner's rights come before the listing: without read and search rights the
            // children cannot be reached, and without write rights they cannot be removed.
            fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, error);
            for (const auto &child : fs::directory_iterator(entry, error))
                RemoveFile(child.path());
        } else if (!fs::is_symlink(status)) {
            // Links are left out because changing permissions would follow the link and alter its
            // target; the link itself is removed below.
            fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add, error);
        }
        if (fs::remove(entry, error) && DebugOn() && !fs::is_directory(status))
            platform::debugOutput("Deleted " + entry.string() + "\n");
    }
    NAMES_CATCH("RemoveFile")
}

#undef NAMES_CATCH
