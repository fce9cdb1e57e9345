/*
 * Edits one sensor's device instance and two description texts and sends the changed ones through
 * the station. RequestSettings fills the m_read and m_edited values from the sensor table, and the
 * first show of an opening puts them into the edits. A change in an edit runs CompareSettings,
 * which rereads the edits into the m_edited values, and Save is enabled when these differ from the
 * m_read ones. Save turns what went out into the new m_read values; Cancel drops the edits and
 * forgets the sensor. The busy flags keep the dialog's own writes from counting as edits.
 */
#include "app/setup/setup2000dlg.h"

#include "app/common/utility.h"
#include "app/common/utilityconvert.h"
#include "app/common/utilityvalidate.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setup2000dlg {

// The handlers catch everything and report here, since Qt does not support exceptions that leave a
// slot. The operation ends where it threw, and only this debug line tells of it.
void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetup2000Dlg::%s\n", name);
}

// What a Save that did not all go out tells: each half of the dialog that went out is named as
// saved, what did not as NOT saved; when nothing went out, the settings as a whole.
QString notSavedText(bool textsSent, bool instanceSent)
{
    // OnOK asks for this text only after something failed, so the flags are never both true. If
    // the texts went out and the instance did not, the message reads "Installation Description
    // saved", then "Device Instance NOT saved". If a lone change failed, both flags are false and
    // the settings are named as a whole.
    QString text;
    if (textsSent)
        text = QStringLiteral("Installation Description saved\nDevice Instance");
    else if (instanceSent)
        text = QStringLiteral("Device Instance saved\nInstallation Description");
    else
        text = QStringLiteral("NMEA 2000 settings");
    return text
        + QStringLiteral(" NOT saved\n-- Unable to communicate with Stelvane\n\nPlease check your "
                         "connection");
}

} // namespace setup2000dlg

// Source addresses from here up count as no sensor: RequestSettings takes the values of an entry
// with address 251 but not of one with 252.
constexpr int FirstNonSensorAddress = 252;

const QString HelpText = QStringLiteral(
    "Address Information:\n  Device Instance:\n    Enter the desired device instance (0 to 255; "
    "upper and lower as one number). This value is used by the senser when claiming a NMEA 2000 "
    "address as part of the sensor's identification\n\nConfiguration Information:\n  Enter the "
    "desired installation information string(s) in the desired field(s). A maximum of 70 ASCII "
    "characters are permitted in each field. This data is transmitted in the first two fields of "
    "PGN 126968 upon request.\n\n");

// At most 70 bytes of a text, never cutting a character in two.
std::string cut(const std::string &text)
{
    size_t end = std::min<size_t>(text.size(), CSetup2000Dlg::MaxDescription);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut in front of one moves back
    // to the character's start. With 69 ASCII letters and a two-byte "é", 71 bytes in all, end
    // starts at 70, on the second byte of the "é", and steps back to 69, which drops the character
    // whole. For a text of 70 bytes or fewer end is its size and the loop does not run.
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A field of the sensor record is not relied on to end in a zero: memchr looks no further than
// size, and with no zero found the whole array is the text.
std::string fieldText(const char *field, size_t size)
{
    const char *end = static_cast<const char *>(std::memchr(field, 0, size));
    return cut(std::string(field, end ? end : field + size));
}

// Two limits apply: left counts UTF-16 units, cut counts UTF-8 bytes. Forty "é" pass the first,
// make 80 bytes, and leave cut as 35 characters in 70 bytes.
std::string editText(const QLineEdit *edit)
{
    return cut(edit->text().left(CSetup2000Dlg::MaxDescription).toStdString());
}

} // namespace

CSetup2000Dlg::CSetup2000Dlg(QWidget *parent)
    : CHeldDialog(parent)
    , m_help(this)
{
    setWindowTitle(QStringLiteral("Sensor NMEA 2000 Settings"));
    setFixedSize(Width, Height);
    m_header = new QLabel(QStringLiteral("TBD"), this);
    m_header->setGeometry(15, 10, 570, 24);
    m_header->hide();
    m_addressGroup = new QGroupBox(QStringLiteral("Address Claim Parameters"), this);
    m_addressGroup->setGeometry(10, 40, 580, 70);
    auto *instanceLabel = new QLabel(QStringLiteral("Device Instance:"), m_addressGroup);
    instanceLabel->setGeometry(15, 30, 140, 24);
    m_instance = new QLineEdit(m_addressGroup);
    m_instance->setGeometry(160, 30, 70, 24);
    // Only what can be an instance is taken as it is typed; the edit's check holds it at 255.
    m_instance->setValidator(
        new CNumberValidator(0, 0, 255, CNumberValidator::Beyond::Hold, m_instance));
    auto *range = new QLabel(QStringLiteral("(0 to 255)"), m_addressGroup);
    range->setGeometry(240, 30, 120, 24);
    m_configGroup = new QGroupBox(QStringLiteral("Configuration Information"), this);
    m_configGroup->setGeometry(10, 120, 580, 150);
    auto *limit = new QLabel(
        QStringLiteral("Installation Description (max 70 ASCII characters each field)"),
        m_configGroup);
    limit->setGeometry(15, 25, 550, 24);
    auto *label1 = new QLabel(QStringLiteral("Field 1:"), m_configGroup);
    label1->setGeometry(15, 60, 70, 24);
    m_field1 = new QLineEdit(m_configGroup);
    m_field1->setGeometry(90, 60, 475, 24);
    auto *label2 = new QLabel(QStringLiteral("Field 2:"), m_configGroup);
    label2->setGeometry(15, 100, 70, 24);
    m_field2 = new QLineEdit(m_configGroup);
    m_field2->setGeometry(90, 100, 475, 24);
    m_message = new QLabel(QStringLiteral("TBD"), this);
    m_message->setGeometry(15, 280, 570, 50);
    m_message->setWordWrap(true);
    m_message->hide();
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setGeometry(Width - 330, Height - 45, 100, 32);
    m_save->setDefault(true);
    m_save->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(Width - 220, Height - 45, 100, 32);
    // Qt makes a focused auto-default button the default one, so without this Enter could press
    // Cancel or Help instead of Save.
    m_cancel->setAutoDefault(false);
    m_helpButton = new QPushButton(QStringLiteral("Help"), this);
    m_helpButton->setGeometry(Width - 110, Height - 45, 100, 32);
    m_helpButton->setAutoDefault(false);

    connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    // Unlike textEdited, textChanged also fires when code calls setText, which is why the handlers
    // need their busy flags.
    connect(m_instance, &QLineEdit::textChanged, this, [this] { OnEnUpdateDevInst(); });
    connect(m_field1, &QLineEdit::textChanged, this, [this] { OnEnUpdateInstall(1); });
    connect(m_field2, &QLineEdit::textChanged, this, [this] { OnEnUpdateInstall(2); });
}

CSetup2000Dlg::~CSetup2000Dlg() = default;

void CSetup2000Dlg::SetDataPtr(CWxData *data)
{
    m_station.SetData(data);
}

// exec shows the dialog, which runs OnInitDialog by way of showEvent, and returns the code given
// to done. When nothing was loaded first, the edits open empty and disabled.
int CSetup2000Dlg::DoModal()
{
    return exec();
}

// Save and Cancel clear m_open, so each opening initialises once. A further show event during the
// same opening leaves the user's edits alone.
void CSetup2000Dlg::showEvent(QShowEvent *event)
{
    if (!m_open)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSetup2000Dlg::setEdit(QLineEdit *edit, const QString &text)
{
    // Before the dialog opens only the values are kept; OnInitDialog shows them.
    if (m_open)
        edit->setText(text);
}

void CSetup2000Dlg::RequestSettings(int sensor, bool keep)
{
    try {
        CTransmissionStation *station = m_station.get();
        const bool simulating = m_station.IsSimulating();
        // Without keep the old availability is dropped first, so an entry that holds no sensor
        // leaves both parts marked unavailable. With keep such an entry leaves the flags as they
        // were.
        if (!keep) {
            EnableControls(false);
            m_instanceAvailable = m_configAvailable = false;
        }
        // There is nothing to read, yet the edits are opened for use, so that a simulated run can
        // be edited without a sensor. OnOK passes -1 after a save to get just this: the m_read
        // values it has set stay untouched.
        if (!station || simulating || sensor < 0) {
            m_instanceAvailable = m_configAvailable = true;
            EnableControls(true);
            return;
        }
        platform::debugOutput("CSetup2000Dlg::RequestSettings: Requesting NMEA 2000 Settings\n");
        T_2000SENSOR_DEF record;
        station->GetSensor(sensor, &record);
        m_header->hide();
        if (record.sensor.sourceAddress < FirstNonSensorAddress) {
            // The strings from fieldText are temporaries that live until the whole asprintf call
            // is done, so their c_str pointers stay valid while it reads them.
            m_headerText = QString::asprintf("%s    P/N: %s    S/N: %s",
                fieldText(record.modelId, sizeof record.modelId).c_str(),
                fieldText(record.partNumber, sizeof record.partNumber).c_str(),
                fieldText(record.serialCode, sizeof record.serialCode).c_str());
            m_header->setText(m_headerText);
            m_header->show();
            // Read and edited value are set alike, so a freshly loaded sensor counts as unchanged.
            // Both are set before setEdit, because in an open dialog that fires the handler, which
            // compares at once.
            m_readInstance = m_editedInstance = record.sensor.deviceInstance;
            setEdit(m_instance, QString::asprintf("%d", m_editedInstance));
            m_read1 = m_edited1 = fieldText(record.config[0], sizeof record.config[0]);
            setEdit(m_field1, QString::fromStdString(m_edited1));
            m_read2 = m_edited2 = fieldText(record.config[1], sizeof record.config[1]);
            setEdit(m_field2, QString::fromStdString(m_edited2));
            m_instanceAvailable = m_configAvailable = true;
        }
        EnableControls(m_instanceAvailable || m_configAvailable);
        CUtility::PumpMessage(0);
    } catch (...) {
        setup2000dlg::report("RequestSettings");
    }
}

void CSetup2000Dlg::OnInitDialog()
{
    try {
        m_open = true;
        m_font = QFont(QStringLiteral("MS Sans Serif"));
        m_font.setPointSize(12);
        for (QWidget *w :
            { static_cast<QWidget *>(m_addressGroup), static_cast<QWidget *>(m_configGroup),
                static_cast<QWidget *>(m_header), static_cast<QWidget *>(m_message) })
            w->setFont(m_font);
        // The edits open empty; what is shown now is no edit of the user's.
        m_instanceBusy = m_field1Busy = m_field2Busy = true;
        // Without the busy flags, clearing an edit that still held text from the last opening
        // would run CompareSettings. That stores 0 for an empty instance, and the 0 would then be
        // shown in place of the sensor's value.
        m_instance->clear();
        m_field1->clear();
        m_field2->clear();
        if (m_instanceAvailable) {
            m_instance->setText(QString::asprintf("%d", m_editedInstance));
            m_header->setText(m_headerText);
            m_header->setVisible(!m_headerText.isEmpty());
        }
        if (m_configAvailable) {
            m_edited1 = cut(m_read1);
            m_edited2 = cut(m_read2);
            m_field1->setText(QString::fromStdString(m_edited1));
            m_field2->setText(QString::fromStdString(m_edited2));
        }
        m_instanceBusy = m_field1Busy = m_field2Busy = false;
        // The handlers were muted while the edits were filled, so the button is set here: what is
        // shown is what was read.
        m_save->setEnabled(false);
        EnableControls(true);
    } catch (...) {
        setup2000dlg::report("OnInitDialog");
    }
}

// enable can only narrow: each edit also needs the availability flag of its part. The message goes
// by the flags alone, so it shows whatever enable is.
void CSetup2000Dlg::EnableControls(bool enable)
{
    try {
        m_instance->setEnabled(enable && m_instanceAvailable);
        m_field1->setEnabled(enable && m_configAvailable);
        m_field2->setEnabled(enable && m_configAvailable);
        QString text;
        if (!m_instanceAvailable)
            text = QStringLiteral("Current device instance value unavailable.");
        if (!m_configAvailable) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QStringLiteral("Current configuration (installation) information unavailable.");
        }
        m_message->setText(text);
        m_message->setVisible(!m_instanceAvailable || !m_configAvailable);
    } catch (...) {
        setup2000dlg::report("EnableControls");
    }
}

void CSetup2000Dlg::OnEnUpdateDevInst()
{
    if (m_instanceBusy)
        return;
    m_instanceBusy = true;
    try {
        // An empty edit is let through so that the user can clear it before typing another number;
        // CompareSettings takes it as 0 meanwhile.
        if (!m_instance->text().isEmpty()) {
            CUtilityValidate validate;
            validate.NumEditValue(m_instance, 0, 0, 255);
        }
        UpateChangeStatus();
    } catch (...) {
        setup2000dlg::report("OnEnUpdateDevInst");
    }
    // This is reached after a caught exception too. Left set, the flag would mute every later
    // change of the edit.
    m_instanceBusy = false;
}

void CSetup2000Dlg::OnEnUpdateInstall(int field)
{
    bool &busy = field == 1 ? m_field1Busy : m_field2Busy;
    QLineEdit *edit = field == 1 ? m_field1 : m_field2;
    if (busy)
        return;
    busy = true;
    try {
        // Shortening the text fires textChanged again; the busy flag ends that inner call at once.
        if (edit->text().size() > MaxDescription)
            edit->setText(edit->text().left(MaxDescription));
        UpateChangeStatus();
    } catch (...) {
        setup2000dlg::report(field == 1 ? "OnEnUpdateInstall1" : "OnEnUpdateInstall2");
    }
    busy = false;
}

// This does more than compare: it refills the m_edited values from the edits, and OnOK sends
// those, so it has to run before a save. After an exception it returns false, as if nothing had
// changed.
bool CSetup2000Dlg::CompareSettings()
{
    try {
        if (!m_open) {
            m_editedInstance = m_readInstance;
            m_edited1.clear();
            m_edited2.clear();
        } else {
            QString text = m_instance->text();
            if (text.isEmpty()) {
                m_editedInstance = 0;
            } else {
                CUtilityConvert::Local_to_US_Number(text);
                // The clamp comes before the cast because a uint8_t wraps: 300 becomes 255 here,
                // where the bare cast would give 44.
                m_editedInstance = static_cast<uint8_t>(
                    std::clamp(CUtilityConvert::Str_to_Int(text, 1), 0, 255));
            }
            m_edited1 = editText(m_field1);
            m_edited2 = editText(m_field2);
        }
        return m_editedInstance != m_readInstance || m_edited1 != m_read1 || m_edited2 != m_read2;
    } catch (...) {
        setup2000dlg::report("CompareSettings");
        return false;
    }
}

void CSetup2000Dlg::UpateChangeStatus()
{
    try {
        m_save->setEnabled(CompareSettings());
    } catch (...) {
        setup2000dlg::report("UpateChangeStatus");
    }
}

void CSetup2000Dlg::OnOK()
{
    // When HoldClose returns true this call ends with nothing done; the lambda it was given can
    // start the handler afresh.
    if (HoldClose([this] { OnOK(); }))
        return;
    try {
        if (CompareSettings()) {
            CTransmissionStation *station = m_station.get();
            if (m_station.IsSimulating()) {
                platform::messageBox(
                    "Currently running in simulator mode\n\n  NMEA 2000 settings will NOT be saved",
                    "Simulating", platform::MessageButtons::Ok, platform::MessageIcon::None, this);
                // Nothing is sent in simulator mode, but the edits become the read values, so no
                // difference remains and the next opening shows them unless RequestSettings loads
                // others.
                m_readInstance = m_editedInstance;
                m_read1 = m_edited1;
                m_read2 = m_edited2;
            } else if (station) {
                const bool send1 = m_edited1 != m_read1;
                const bool send2 = m_edited2 != m_read2;
                const bool sendInstance = m_editedInstance != m_readInstance;
                // Read before the first command leaves: sending handles messages, the edits' too.
                const std::string text1 = m_edited1, text2 = m_edited2;
                const uint8_t instance = m_editedInstance;
                // What did not reach the sensor stays an edit of the person's, not the sensor's.
                bool textsSent = false, instanceSent = false;
                if (send1 || send2) {
                    // An unchanged text goes as a null pointer and a text the user emptied goes as
                    // "", which keeps the two cases apart.
                    if (station->SetSensorConfigInfo(
                            send1 ? text1.c_str() : nullptr, send2 ? text2.c_str() : nullptr)) {
                        textsSent = true;
                        // Taken over at once, so that if the instance fails below, a second Save
                        // sends only the instance.
                        m_read1 = cut(text1);
                        m_read2 = cut(text2);
                        station->QueryConfigInfo();
                    }
                }
                // The instance is tried even when the texts failed. The station is fetched anew,
                // since messages handled during the sending above could have changed it, and a
                // null one counts as not sent.
                if (sendInstance && (station = m_station.get())
                    && station->SetSensorDeviceInstance(instance)) {
                    instanceSent = true;
                    m_readInstance = instance;
                }
                // Each half fails only if it was wanted and did not go out. With only the instance
                // changed and refused, the texts compare false with false and the instance true
                // with false, so the message appears.
                if ((send1 || send2) != textsSent || sendInstance != instanceSent) {
                    platform::debugOutput(
                        "CSetup2000Dlg::OnOK: the settings could not be sent to the sensor\n");
                    platform::messageBox(
                        setup2000dlg::notSavedText(textsSent, instanceSent).toStdString(),
                        "Communication Error", platform::MessageButtons::Ok,
                        platform::MessageIcon::None, this);
                    // The dialog stays open with the edits: the person may try again or cancel.
                    UpateChangeStatus();
                    return;
                }
                RequestSettings(-1, false);
            }
        }
        // This has to come before m_open is cleared, since CompareSettings reads the edits only
        // while the dialog is open.
        UpateChangeStatus();
        m_open = false;
        QDialog::done(QDialog::Accepted);
    } catch (...) {
        setup2000dlg::report("OnOK");
    }
}

void CSetup2000Dlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    try {
        // Setting the instance fires its handler, which rereads the two texts from their edits.
        // Those still hold what the user typed, so the checks below still find the difference and
        // put each text back.
        if (m_editedInstance != m_readInstance) {
            m_editedInstance = m_readInstance;
            QString text = QString::asprintf("%d", m_editedInstance);
            CUtilityConvert::US_to_Local_Number(text);
            m_instance->setText(text);
        }
        if (m_edited1 != m_read1) {
            m_edited1 = cut(m_read1);
            m_field1->setText(QString::fromStdString(m_edited1));
        }
        if (m_edited2 != m_read2) {
            m_edited2 = cut(m_read2);
            m_field2->setText(QString::fromStdString(m_edited2));
        }
        UpateChangeStatus();
    } catch (...) {
        setup2000dlg::report("OnCancel");
    }
    // This clears the values the edits were just restored from, so it comes after them. It also
    // clears m_open, so the next show initialises again.
    CanExit();
    QDialog::done(QDialog::Rejected);
}

// QDialog calls reject for Esc and for closing the window, so both take the Cancel button's path.
// OnCancel ends in done and not in reject, which would lead back here.
void CSetup2000Dlg::reject()
{
    OnCancel();
}

// Forgets the sensor, so that an opening without a new RequestSettings shows empty, disabled edits
// and the unavailable message, not the values of the sensor before.
void CSetup2000Dlg::CanExit()
{
    try {
        m_open = false;
        m_readInstance = m_editedInstance = 0;
        m_read1.clear();
        m_read2.clear();
        m_edited1.clear();
        m_edited2.clear();
        m_headerText.clear();
        m_instanceAvailable = m_configAvailable = false;
    } catch (...) {
        setup2000dlg::report("CanExit");
    }
}

void CSetup2000Dlg::OnButtonHelp()
{
    try {
        m_help.m_Title = QStringLiteral("NMEA 2000 Setup Help");
        m_help.m_HelpText = HelpText;
        m_help.DoModal();
    } catch (...) {
        setup2000dlg::report("OnButtonHelp");
    }
}
