/*
 * Shows the water temperature offsets of the source sensor, lets the person edit them in Celsius
 * or Fahrenheit and sends the changed ones back. Request queries the sensor and pumps messages
 * until OnOffsetMsg has stored a reply. m_received is the reference the edits are measured
 * against, m_applied what the edits stand for; both hold thousandths of a degree in both units.
 * CompareOffsets reads the edits into m_applied and tells whether they differ, which decides the
 * state of Save, the closing question and whether OnOK sends. m_guard keeps changes made by code
 * from being handled as the person's.
 */
#include "app/setup/setupoffsettempdlg.h"

#include "app/common/utility.h"
#include "app/common/utilityconvert.h"
#include "app/common/utilityvalidate.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/dialogunits_p.h"
#include "app/setup/offsetvalues.h"
#include "app/setup/tabparent.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace offsetvalues;

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupoffsettempdlg {

constexpr const char *kNoOffsetText = "No Temperature Offset available from selected sensor";
constexpr uint32_t kReplySeconds = 2;

} // namespace setupoffsettempdlg

// Row indexes, which are also bit numbers in the flags of an offset record. Row 0 is the device
// temperature, whose edit stays hidden and is not compared or sent.
constexpr int Water = 1;
constexpr int Secondary = 2;
// (1 << 1) | (1 << 2) = 6, so a record that has just the device bit, 1, counts as having no offset
// to edit.
constexpr int WaterBits = (1 << Water) | (1 << Secondary);
constexpr int64_t kReplyTicksMs = 500;

#define TEMP_CATCH(name)                                                                           \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetTempDlg::" name "\n");                \
    }

// Fahrenheit is left out because OnOffsetMsg does not reset that field for a row absent from a
// reply, so it can hold an older value.
bool sameCelsius(
    const CSetupOffsetTempDlg::OffsetRecord &a, const CSetupOffsetTempDlg::OffsetRecord &b)
{
    if (a.flags != b.flags)
        return false;
    for (int i = 0; i < 3; ++i)
        if (a.row[i].celsius != b.row[i].celsius)
            return false;
    return true;
}

} // namespace

CSetupOffsetTempDlg::CSetupOffsetTempDlg(QWidget *parent)
    : CSetupOffsetPage(parent, "Temperature", "CSetupOffsetTempDlg")
    , m_maxF(RoundOffset(DeltaCToF(kMaxOffsetC)))
{
    const DialogUnits du(font());
    resize(du.size(430, 187));
    const auto make = [this](auto *w, int id, const QRect &rect) {
        w->setObjectName(QString::number(id));
        w->setGeometry(rect);
        return w;
    };
    m_save = make(new QPushButton(QStringLiteral("Save"), this), IdSave, du.rect(250, 160, 50, 14));
    m_save->setEnabled(false);
    m_cancel = make(
        new QPushButton(QStringLiteral("Cancel"), this), IdCancel, du.rect(306, 160, 50, 14));
    m_zero = make(new QPushButton(QStringLiteral("Zero"), this), IdZero, du.rect(362, 160, 50, 14));
    m_help = make(new QPushButton(QStringLiteral("Help"), this), IdHelp, du.rect(14, 160, 50, 14));
    m_help->hide();
    static const char *const titles[]
        = { "Device Temperature:", "Water Temperature:", "Secondary Water Temperature:" };
    for (int row = 0; row < 3; ++row) {
        const auto &ids = kRowIds[row];
        const int y = 30 + 20 * row;
        auto *label = make(
            new QLabel(QString::fromLatin1(titles[row]), this), ids[0], du.rect(14, y, 120, 12));
        m_values[row]
            = make(new QLabel(QStringLiteral("--"), this), ids[1], du.rect(140, y, 50, 12));
        auto *offsetLabel
            = make(new QLabel(QStringLiteral("Offset:"), this), ids[2], du.rect(200, y, 40, 12));
        m_edits[row] = make(new QLineEdit(this), ids[3], du.rect(245, y, 60, 14));
        // Only what can be an offset is taken as it is typed. The edit's check holds it at the
        // limit of the unit shown; this one takes any offset within the wider limit of the two.
        const int32_t widest = std::max(kMaxOffsetC, m_maxF) / 10;
        // The limits are passed in hundredths, the finest step the edit shows, hence the division
        // of the thousandths by 10. The edit is the validator's parent and deletes it.
        m_edits[row]->setValidator(
            new CNumberValidator(2, -widest, widest, CNumberValidator::Beyond::Hold, m_edits[row]));
        // The secondary row is hidden but still filled, compared and saved like the water row.
        if (row != Water) {
            for (QWidget *w :
                std::initializer_list<QWidget *> { label, m_values[row], offsetLabel })
                w->hide();
            m_edits[row]->hide();
        }
        QObject::connect(m_edits[row], &QLineEdit::textChanged, this, [this, row] {
            if (row != 0)
                OnEnUpdateEdit(row);
        });
    }
    m_units = make(new QComboBox(this), IdUnits, du.rect(315, 50, 80, 14));
    m_instructions
        = make(new QLabel(QStringLiteral("TBD"), this), IdInstructions, du.rect(14, 100, 400, 40));
    m_instructions->setWordWrap(true);
    m_instructions->hide();
    m_sensor = make(new QLabel(QStringLiteral("TBD"), this), IdSensor, du.rect(14, 10, 400, 12));
    m_sensor->hide();
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    QObject::connect(m_zero, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(
        m_units, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeComboUnits(); });
}

CSetupOffsetTempDlg::~CSetupOffsetTempDlg() = default;

void CSetupOffsetTempDlg::SetDataPtr(CWxData *data)
{
    try {
        m_data = data;
        if (!m_data)
            return;
        m_simulating = m_data->IsSimulating();
        m_unit = m_data->GetUnits(0) == 1 ? 1 : 0;
        // The combo has its two entries only once OnInitDialog has run; before that there is
        // nothing to select, and OnInitDialog sets the index itself.
        if (m_units->count() == 2) {
            m_guard = true;
            m_units->setCurrentIndex(m_unit);
            m_guard = false;
        }
        DisplaySensorId();
    }
    TEMP_CATCH("SetDataPtr")
}

void CSetupOffsetTempDlg::OnInitDialog()
{
    try {
        m_font = QFont(QStringLiteral("MS Sans Serif"), 12);
        for (QWidget *w : findChildren<QWidget *>())
            if (!qobject_cast<QPushButton *>(w))
                w->setFont(m_font);
        // Clearing the combo moves its index to -1 and the first entry added moves it to 0.
        // Unguarded, these would run OnSelchangeComboUnits halfway through the setup.
        m_guard = true;
        m_units->clear();
        m_units->addItem(QStringLiteral("Celsius"));
        m_units->addItem(QStringLiteral("Fahrenheit"));
        DisplaySensorId();
        m_unit = m_data && m_data->GetUnits(0) == 1 ? 1 : 0;
        m_units->setCurrentIndex(m_unit);
        UpdateOffsets();
        m_guard = false;
        Listen();
        EnableControls(true);
    }
    TEMP_CATCH("OnInitDialog")
}

void CSetupOffsetTempDlg::Request(bool)
{
    try {
        m_simulating = m_data ? m_data->IsSimulating() : true;
        EnableControls(false);
        m_rowReceived = {};
        // Both records start equal and empty. OnOffsetMsg refills the edits just when m_applied
        // matches what was received before, so the first reply after this is shown.
        m_received = OffsetRecord {};
        m_applied = m_received;
        const bool online = HasInterface() && !m_simulating;
        if (online)
            m_data->GetInterface()->ClearOffsetInfo(2);
        // Waiting below handles messages, so Request can be entered again from inside itself.
        // m_busy keeps the inner call from sending queries of its own.
        if (online && !m_busy) {
            m_busy = true;
            CWxInterface *wx = m_data->GetInterface();
            for (uint32_t instance = 0; instance < 3; ++instance) {
                // One reply can carry several rows, and it may come in while an earlier query is
                // being sent; a row already here is not asked for again.
                if (m_rowReceived[instance])
                    continue;
                wx->QueryOffsetInfo(2, instance);
                wx->WaitTransmit(500);
            }
            WaitDataReceived();
            m_busy = false;
            // While m_busy is set OnOffsetMsg leaves the controls alone, so they are opened here,
            // and stay shut if no water row was answered.
            EnableControls(m_rowReceived[Water] || m_rowReceived[Secondary]);
            CUtility::PumpMessage(0);
        }
    } catch (...) {
        m_busy = false;
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetTempDlg::Request\n");
    }
}

// Returns at the first of three events: a reply with at least one row, 2 seconds on the wall
// clock, or 500 ms on the monotonic clock. With start = 10000 the last falls at 10500, so the wall
// clock ends the wait only if it jumps ahead. A timeout is not reported; the caller looks at
// m_rowReceived.
void CSetupOffsetTempDlg::WaitDataReceived()
{
    const int64_t start = platform::monotonicMs();
    const uint32_t startSeconds = platform::wallSeconds();
    const int64_t stop = start + kReplyTicksMs;
    platform::debugOutputF(
        "CSetupOffsetTempDlg::WaitDataReceived: Ticks = %d\n", static_cast<int>(start));
    platform::pumpUntil(
        [&] {
            return m_rowReceived[0] || m_rowReceived[1] || m_rowReceived[2]
                || platform::wallSeconds() - startSeconds >= setupoffsettempdlg::kReplySeconds
                || platform::monotonicMs() >= stop;
        },
        static_cast<int>(kReplyTicksMs));
    platform::debugOutputF("CSetupOffsetTempDlg::WaitDataReceived: NowTicks = %d StopTicks %d\n",
        static_cast<int>(platform::monotonicMs()), static_cast<int>(stop));
}

// Each of the three low bits of flags says whether that row's slot is filled. With flags = 2 just
// the water row is stored, and rows 0 and 2 get kNoValue as their Celsius value. The reply is
// copied during the call, so lParam is not needed afterwards.
intptr_t CSetupOffsetTempDlg::OnOffsetMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        if (wParam != OfTemperature || lParam == 0)
            return 0;
        const auto *reply = reinterpret_cast<const ReplyTemperatureOffsets *>(lParam);
        const OffsetRecord previous = m_received;
        for (int row = 0; row < 3; ++row) {
            if ((reply->flags >> row) & 1) {
                const int32_t value = reply->slot[row].value;
                m_received.row[row].celsius = RoundOffset(value);
                m_received.row[row].fahrenheit = RoundOffset(DeltaCToF(value));
                m_rowReceived[row] = true;
            } else {
                m_received.row[row].celsius = kNoValue;
            }
        }
        m_received.flags = reply->flags & 7;
        // m_applied equal to the previous reply means no edit is pending, and the edits follow the
        // new values. Otherwise the typed text stays, and from now on CompareOffsets measures it
        // against the new m_received.
        if (sameCelsius(m_applied, previous)) {
            m_applied = m_received;
            UpdateOffsets();
        }
        if (!m_busy)
            EnableControls(true);
    }
    TEMP_CATCH("OnOffsetMsg")
    return 0;
}

void CSetupOffsetTempDlg::UpdateOffsets()
{
    const bool guard = m_guard;
    m_guard = true;
    for (int row = 0; row < 3; ++row) {
        QString text;
        if ((m_received.flags >> row) & 1) {
            const int32_t value
                = m_unit == 1 ? m_applied.row[row].fahrenheit : m_applied.row[row].celsius;
            if (value != kNoValue) {
                // Thousandths to text: 1250 becomes "1.25", then takes the local number format.
                text = QString::asprintf("%.2f", value / 1000.0);
                CUtilityConvert::US_to_Local_Number(text);
            }
        }
        m_edits[row]->setText(text);
    }
    m_guard = guard;
}

intptr_t CSetupOffsetTempDlg::OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        if (wParam != MdWaterTemp || lParam == 0)
            return 0;
        // The message does not say which water row it measured. It goes to the water row if that
        // is available, else to the secondary; in simulation the water row takes it even when
        // neither is. Otherwise the reading is dropped.
        if (available(Water) || available(Secondary) || m_simulating) {
            const int row = available(Water) ? Water : available(Secondary) ? Secondary : Water;
            m_tempC[row] = *reinterpret_cast<const double *>(lParam);
            m_tempF[row] = CUtilityConvert::C_to_F(m_tempC[row]);
            UpdateTempValue(row);
        }
    }
    TEMP_CATCH("OnMeasuredDataMsg")
    return 0;
}

void CSetupOffsetTempDlg::UpdateTempValue(int row)
{
    // 999999.0 stands for no reading yet; the label keeps what it shows, "--" at the start.
    if (m_tempC[row] == 999999.0)
        return;
    QString text = QString::asprintf("%.2f", m_unit == 1 ? m_tempF[row] : m_tempC[row]);
    CUtilityConvert::US_to_Local_Number(text);
    m_values[row]->setText(text);
}

// Gives the edit's number in thousandths of the unit shown, so "1.25" gives 1250. An empty edit
// gives kNoValue, and hasText lets the caller tell that from a number.
int32_t CSetupOffsetTempDlg::editValue(int row, bool &hasText) const
{
    QString text = m_edits[row]->text().trimmed();
    hasText = !text.isEmpty();
    if (!hasText)
        return kNoValue;
    CUtilityConvert::Local_to_US_Number(text);
    return CUtilityConvert::Str_to_Int(text, 1000);
}

// Besides comparing, this stores the typed values in m_applied in both units, which is where
// UpdateOffsets takes them from when the unit changes. It returns at the first row that differs,
// so the secondary edit may go unread; CollectOffsets therefore reads both again.
bool CSetupOffsetTempDlg::CompareOffsets()
{
    for (int row : { Water, Secondary }) {
        const bool hasReference = (m_received.flags >> row) & 1;
        const int32_t reference = !hasReference ? kNoValue
            : m_unit == 1                       ? m_received.row[row].fahrenheit
                                                : m_received.row[row].celsius;
        bool hasText = false;
        const int32_t edited = editValue(row, hasText);
        if (hasText) {
            if (m_unit == 1) {
                m_applied.row[row].celsius = RoundOffset(DeltaFToC(edited));
                m_applied.row[row].fahrenheit = edited;
            } else {
                m_applied.row[row].celsius = edited;
                m_applied.row[row].fahrenheit = RoundOffset(DeltaCToF(edited));
            }
        }
        // Compared in hundredths, as the edit shows no more. A received 1254 is shown as "1.25"
        // and read back as 1250; both give 125, so an untouched edit is not taken for a change. A
        // row without a reference and with an empty edit has kNoValue on both sides and is equal
        // too.
        if (reference / 10 != edited / 10)
            return true;
    }
    return false;
}

void CSetupOffsetTempDlg::UpateChangeStatus()
{
    m_save->setEnabled(CompareOffsets());
}

void CSetupOffsetTempDlg::OnEnUpdateEdit(int row)
{
    if (m_guard)
        return;
    try {
        // Checking the edit may rewrite its text, which would signal a change and bring control
        // back here.
        m_guard = true;
        const int32_t limit = (m_unit == 1 ? m_maxF : kMaxOffsetC) / 10;
        CUtilityValidate().NumEditValue(m_edits[row], 2, -limit, limit);
        UpateChangeStatus();
        m_guard = false;
    } catch (...) {
        m_guard = false;
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetTempDlg::OnEnUpdateEdit\n");
    }
}

void CSetupOffsetTempDlg::OnSelchangeComboUnits()
{
    if (m_guard)
        return;
    try {
        const int unit = m_units->currentIndex() < 0 ? 0 : m_units->currentIndex();
        if (unit == m_unit)
            return;
        // From here until UpdateOffsets the edits still hold text in the old unit. CompareOffsets
        // must not run in between: it would read 1.00 typed as Celsius as 1.00 Fahrenheit and
        // store that in m_applied.
        m_unit = unit;
        if (available(Water))
            UpdateTempValue(Water);
        else if (available(Secondary))
            UpdateTempValue(Secondary);
        else if (m_simulating)
            UpdateTempValue(Water);
        UpdateOffsets();
        DisplayInstructions();
    }
    TEMP_CATCH("OnSelchangeComboUnits")
}

// The unit box depends on enable alone, since it also switches the measured temperature; the rest
// needs a water row in m_applied as well. CompareOffsets stands last in the condition for Save, so
// a call with enable false does not write the edits into m_applied.
void CSetupOffsetTempDlg::EnableControls(bool enable)
{
    const bool any = m_applied.flags & WaterBits;
    if (!any)
        for (QLineEdit *edit : m_edits)
            edit->setEnabled(false);
    for (int row : { Water, Secondary })
        m_edits[row]->setEnabled(enable && any && available(row));
    DisplayInstructions();
    m_units->setEnabled(enable);
    m_zero->setEnabled(enable && any);
    m_cancel->setEnabled(enable && any);
    m_save->setEnabled(enable && any && CompareOffsets());
}

void CSetupOffsetTempDlg::DisplayInstructions()
{
    m_instructions->setText(m_rowReceived[Water] || m_rowReceived[Secondary]
            ? QStringLiteral("Enter a negative or positive temperature offset. ")
            : QString::fromLatin1(setupoffsettempdlg::kNoOffsetText));
    m_instructions->show();
}

void CSetupOffsetTempDlg::DisplaySensorId()
{
    try {
        if (!HasInterface() || m_simulating)
            return;
        CWxInterface *wx = m_data->GetInterface();
        const uint32_t role = wx->GetSourceSensor();
        if (role > 7)
            return;
        // The buffer starts as zeros and 199 of its 200 bytes are offered, which leaves a closing
        // zero. An empty answer hides the label.
        char text[200] = {};
        wx->GetSensorInfo(role, 1, text, 199);
        m_sensor->setText(QString::fromLatin1(text));
        m_sensor->setVisible(text[0] != '\0');
    }
    TEMP_CATCH("DisplaySensorId")
}

void CSetupOffsetTempDlg::OnButtonHelp()
{
    try {
        m_helpBox.m_Title = QStringLiteral("Temperature Offset Help");
        m_helpBox.m_HelpText = QString::fromLatin1(setupoffsettempdlg::kNoOffsetText);
        m_helpBox.DoModal();
    }
    TEMP_CATCH("OnButtonHelp")
}

// Changes just the edits. m_guard is not set, so a changed text runs OnEnUpdateEdit, which updates
// m_applied and the Save button; nothing goes to the sensor until Save.
void CSetupOffsetTempDlg::OnButtonDefaults()
{
    try {
        QString zero = QStringLiteral("0.00");
        CUtilityConvert::US_to_Local_Number(zero);
        for (int row : { Water, Secondary })
            if (available(row))
                m_edits[row]->setText(zero);
    }
    TEMP_CATCH("OnButtonDefaults")
}

// Turns m_applied.flags from "rows present" into "rows to send": with only the water offset
// changed it ends as 1 << 1 = 2. The comparison is in Celsius, the unit the command takes. An
// emptied edit sets no bit, so nothing is sent for that row.
void CSetupOffsetTempDlg::CollectOffsets()
{
    // Every row's edit is read here, not only up to the first that differs.
    const OffsetRecord received = m_received;
    m_applied.flags = 0;
    for (int row : { Water, Secondary }) {
        bool hasText = false;
        const int32_t edited = editValue(row, hasText);
        if (!hasText)
            continue;
        const int32_t celsius = m_unit == 1 ? RoundOffset(DeltaFToC(edited)) : edited;
        if (celsius != received.row[row].celsius) {
            m_applied.flags |= 1 << row;
            m_applied.row[row].celsius = celsius;
            m_applied.row[row].fahrenheit = m_unit == 1 ? edited : RoundOffset(DeltaCToF(edited));
        }
    }
}

bool CSetupOffsetTempDlg::OnOK()
{
    // An operation that throws leaves the page as it stands: nothing counts as saved.
    bool saved = false;
    try {
        bool notSent = false;
        if (CompareOffsets()) {
            // Sending and requesting handle messages, so the dialog's Close button is shut off
            // until both are done.
            if (m_tabParent)
                m_tabParent->EnableClose(false);
            EnableControls(false);
            CollectOffsets();
            const OffsetRecord before = m_received, applied = m_applied;
            // With the two records equal, a reply that comes in while sending is treated as on an
            // unedited page and accepted. The copies in before and applied are what the loop and
            // the failure path work from, as the members may change meanwhile.
            m_received = m_applied;
            m_simulating = m_data ? m_data->IsSimulating() : true;
            if (HasInterface() && !m_simulating) {
                // What the person typed, put back should a command not go out: sending handles
                // the sensor's replies, which may rewrite the edits.
                std::array<QString, 3> typed;
                for (int row = 0; row < 3; ++row)
                    typed[row] = m_edits[row]->text();
                std::array<bool, 3> sent {};
                for (int row : { Water, Secondary }) {
                    if (!((applied.flags >> row) & 1) || notSent)
                        continue;
                    // Fetched anew for each row, because the wait after the previous command
                    // handles messages that may change m_data or its interface.
                    CWxInterface *wx = HasInterface() ? m_data->GetInterface() : nullptr;
                    if (wx && wx->SetOffsetTemperature(row, applied.row[row].celsius)) {
                        sent[row] = true;
                        wx->WaitTransmit(1000);
                    } else {
                        notSent = true;
                    }
                }
                if (!notSent) {
                    // Reads the offsets back, so the page ends up showing what the sensor reports
                    // and not what was typed.
                    Request(false);
                } else {
                    // What went out is the sensor's; the rest stays an edit of the person's.
                    m_received = before;
                    // If water went out and secondary did not, row 1 takes the new value and row 2
                    // keeps the old one, so CompareOffsets still finds the secondary edit unsaved.
                    for (int row = 0; row < 3; ++row)
                        if (sent[row])
                            m_received.row[row] = applied.row[row];
                    m_applied = applied;
                    const bool guard = m_guard;
                    m_guard = true;
                    for (int row = 0; row < 3; ++row)
                        m_edits[row]->setText(typed[row]);
                    m_guard = guard;
                }
            } else if (m_simulating) {
                // notSent stays false here, so the method returns true and the dialog may close.
                platform::messageBox("Currently running in simulator mode\n\n  Temperature "
                                     "Offset(s) will NOT be saved",
                    "Simulating", platform::MessageButtons::Ok, platform::MessageIcon::None, this);
            } else {
                // Puts the old reference back, so the edits still count as unsaved.
                m_received = before;
                notSent = true;
            }
            EnableControls(true);
            // EnableControls leaves Cancel off when there is no water row; after a save it is
            // usable regardless.
            m_cancel->setEnabled(true);
            if (m_tabParent)
                m_tabParent->EnableClose(true);
            if (notSent)
                showNotSentMessage("Temperature Offset(s)");
        }
        UpateChangeStatus();
        saved = !notSent;
    }
    TEMP_CATCH("OnOK")
    return saved;
}

// CompareOffsets has just overwritten m_applied with the typed values, so the received rows are
// copied back before UpdateOffsets refills the edits from them. The flags need no copy, as
// UpdateOffsets looks at those of m_received.
void CSetupOffsetTempDlg::OnCancel()
{
    try {
        if (CompareOffsets()) {
            for (int row = 0; row < 3; ++row)
                m_applied.row[row] = m_received.row[row];
            UpdateOffsets();
        }
        UpateChangeStatus();
    }
    TEMP_CATCH("OnCancel")
}

#undef TEMP_CATCH
