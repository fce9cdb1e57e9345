/*
 * Shows the measured depth and lets the user edit, zero and save the depth offset of the sensor,
 * in feet or metres. Request clears the values and asks the sensor; the reply comes in through
 * OnOffsetMsg while the wait handles messages, and sets m_received, which unlocks the buttons.
 * CompareOffsets turns the text of the edit into m_editedMm and m_editedFt, and Save is available
 * while m_editedMm differs from m_savedMm. Saving sends millimetres and then calls Request again
 * to read the offset back. Code that sets the edit or the unit itself raises m_guard to keep the
 * change handlers quiet.
 */
#include "app/setup/setupoffsetdepthdlg.h"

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
#include <cmath>

using namespace offsetvalues;

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupoffsetdepthdlg {

constexpr const char *kNoOffsetText = "No Depth Offset available from selected sensor";
// How long a request waits for the sensor's reply: whole seconds of the time of day, and at most
// this long in any case.
constexpr uint32_t kReplySeconds = 2;

} // namespace setupoffsetdepthdlg
constexpr int kReplyLimitMs = 3000;

#define DEPTH_CATCH(name)                                                                          \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDepthDlg::" name "\n");               \
    }

// Both units are in thousandths, so the factor for metres to feet fits directly: 1000 mm gives
// about 3280.84, cut to 3280 before RoundOffset. kNoValue passes unchanged, as scaling would turn
// it into an ordinary offset.
int32_t feetOf(int32_t millimetres)
{
    if (millimetres == kNoValue)
        return kNoValue;
    return RoundOffset(
        static_cast<int32_t>(std::trunc(CUtilityConvert::Meters_to_Feet(millimetres))));
}

// The way back, with the same pass for kNoValue: 1000 thousandths of a foot give 304.8, cut to 304
// before RoundOffset. Cutting goes towards zero, so -1000 gives -304. Because both directions cut
// and round, a value sent there and back need not return exactly.
int32_t millimetresOf(int32_t thousandthsOfFoot)
{
    if (thousandthsOfFoot == kNoValue)
        return kNoValue;
    return RoundOffset(
        static_cast<int32_t>(std::trunc(CUtilityConvert::Feet_to_Meters(thousandthsOfFoot))));
}

} // namespace

CSetupOffsetDepthDlg::CSetupOffsetDepthDlg(QWidget *parent)
    : CSetupOffsetPage(parent, "Depth", "CSetupOffsetDepthDlg")
    , m_maxFt(feetOf(kMaxOffsetMm))
{
    const DialogUnits du(font());
    resize(du.size(430, 187));
    // The object name carries the id as text, so that a control can be found by its number.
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
    m_edit = make(new QLineEdit(this), IdOffset, du.rect(90, 70, 70, 14));
    // Only what can be an offset is taken as it is typed. The edit's check holds it at the limit
    // of the unit shown; this one takes any offset within the wider limit of the two units.
    const int32_t widest = std::max(kMaxOffsetMm, m_maxFt) / 10;
    m_edit->setValidator(
        new CNumberValidator(2, -widest, widest, CNumberValidator::Beyond::Hold, m_edit));
    make(new QLabel(QStringLiteral("Offset:"), this), IdOffsetLabel, du.rect(14, 72, 70, 12));
    make(new QLabel(QStringLiteral("Depth:"), this), IdDepthLabel, du.rect(14, 52, 70, 12));
    m_depth = make(new QLabel(QStringLiteral("---.--"), this), IdDepth, du.rect(90, 52, 70, 12));
    m_units = make(new QComboBox(this), IdUnits, du.rect(170, 70, 70, 14));
    m_instructions
        = make(new QLabel(QStringLiteral("TBD"), this), IdInstructions, du.rect(14, 96, 400, 50));
    m_instructions->setWordWrap(true);
    m_instructions->hide();
    m_sensor = make(new QLabel(QStringLiteral("TBD"), this), IdSensor, du.rect(14, 10, 400, 12));
    m_sensor->hide();
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    QObject::connect(m_zero, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Unlike a signal for user choices alone, currentIndexChanged also fires when the code fills
    // the box or sets the index, and textChanged below also fires on setText. That is why the
    // handlers test m_guard.
    QObject::connect(
        m_units, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeComboUnits(); });
    QObject::connect(m_edit, &QLineEdit::textChanged, this, [this] { OnEnUpdateEditOffset(); });
}

CSetupOffsetDepthDlg::~CSetupOffsetDepthDlg() = default;

void CSetupOffsetDepthDlg::SetDataPtr(CWxData *data)
{
    try {
        m_data = data;
        if (!m_data)
            return;
        m_simulating = m_data->IsSimulating();
        m_unit = m_data->GetUnits(3) == 1 ? 1 : 0;
        // The box has its two entries only after OnInitDialog; before that m_unit alone is set,
        // and OnInitDialog reads the unit again when it fills the box.
        if (m_units->count() == 2) {
            m_guard = true;
            m_units->setCurrentIndex(m_unit);
            m_guard = false;
        }
        DisplaySensorId();
    }
    DEPTH_CATCH("SetDataPtr")
}

// Gives 1500 as "1.50", with the local decimal sign, and kNoValue as an empty text, which
// CompareOffsets reads back as kNoValue.
QString CSetupOffsetDepthDlg::OffsetText(int32_t thousandths) const
{
    if (thousandths == kNoValue)
        return QString();
    QString text = QString::asprintf("%.2f", thousandths / 1000.0);
    CUtilityConvert::US_to_Local_Number(text);
    return text;
}

void CSetupOffsetDepthDlg::OnInitDialog()
{
    try {
        m_font = QFont(QStringLiteral("MS Sans Serif"), 12);
        for (QWidget *w : findChildren<QWidget *>())
            if (!qobject_cast<QPushButton *>(w))
                w->setFont(m_font);
        // Clearing and filling the box changes its index several times; the guard keeps
        // OnSelchangeComboUnits from taking these steps for a change of unit.
        m_guard = true;
        m_units->clear();
        m_units->addItem(QStringLiteral("feet"));
        m_units->addItem(QStringLiteral("meters"));
        m_unit = m_data && m_data->GetUnits(3) == 1 ? 1 : 0;
        m_units->setCurrentIndex(m_unit);
        m_guard = false;
        DisplaySensorId();
        DisplayInstructions();
        // The saved offset in the unit shown beside it.
        m_guard = true;
        m_edit->setText(OffsetText(m_unit == 1 ? m_savedMm : feetOf(m_savedMm)));
        m_guard = false;
        Listen();
        EnableControls(true);
    }
    DEPTH_CATCH("OnInitDialog")
}

// Forgets the known offset, queries the sensor and waits for the reply. Without a reply, in
// simulation or without an interface, the controls stay disabled.
void CSetupOffsetDepthDlg::Request(bool)
{
    try {
        m_simulating = m_data ? m_data->IsSimulating() : true;
        EnableControls(false);
        // Cleared before the query, because OnOffsetMsg ignores a reply while m_received is set.
        m_received = false;
        // With the edited value equal to the saved one, OnOffsetMsg sees no pending edit and
        // writes the reply into the field.
        m_savedMm = m_editedMm = m_editedFt = kNoValue;
        // An empty edit stands for no value, so that the reply fills it in.
        m_guard = true;
        m_edit->clear();
        m_guard = false;
        if (HasInterface() && !m_simulating && !m_received && !s_requestRunning) {
            // The flag stays up while pumpUntil handles messages, so that a Request started from
            // one of them does not send a second query into this wait.
            s_requestRunning = true;
            platform::debugOutput("CSetupOffsetDepthDlg::Request: Requesting Offsets\n");
            const uint32_t start = platform::wallSeconds();
            m_data->GetInterface()->QueryOffsetInfo(1, 0);
            platform::pumpUntil(
                [&] {
                    // Whole seconds make the wait uneven: begun at 10.9 s, start is 10 and the
                    // wait ends at 12.0, after 1.1 s; begun at 10.0 s it lasts 2 s. A reply ends
                    // it earlier.
                    return m_received
                        || platform::wallSeconds() - start >= setupoffsetdepthdlg::kReplySeconds;
                },
                kReplyLimitMs);
            s_requestRunning = false;
            EnableControls(m_received);
            CUtility::PumpMessage(0);
        }
    } catch (...) {
        // If the flag stayed set after an exception, no later request would be sent.
        s_requestRunning = false;
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDepthDlg::Request\n");
    }
}

intptr_t CSetupOffsetDepthDlg::OnOffsetMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        // Takes only the first depth reply after a Request; other offsets, a null pointer and
        // repeated replies are dropped.
        if (wParam != OfDepth || lParam == 0 || m_received)
            return 0;
        const int32_t previous = m_savedMm;
        // lParam is the address of the offset in millimetres and is read within this call; the
        // page keeps only the rounded value.
        const int32_t value = *reinterpret_cast<const int32_t *>(lParam);
        m_savedMm = value == kNoValue ? kNoValue : RoundOffset(value);
        // The field is overwritten only if the edited value still matches the old saved one; an
        // offset already changed by the user stays as typed.
        if (m_editedMm == previous) {
            m_edit->setText(OffsetText(m_unit == 1 ? m_savedMm : feetOf(m_savedMm)));
            CompareOffsets();
        }
        // Received first, so that a reply after the wait also enables Zero and Cancel.
        m_received = true;
        EnableControls(true);
    }
    DEPTH_CATCH("OnOffsetMsg")
    return 0;
}

intptr_t CSetupOffsetDepthDlg::OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        if (wParam != MdDepth || lParam == 0)
            return 0;
        // The main window passes the depth on in feet, as the sensor reports it.
        m_depthFt = *reinterpret_cast<const double *>(lParam);
        // 999999.0 is passed on unconverted so that UpdateDepthValue can recognise it in m_depthM.
        // The label then keeps the last depth shown.
        m_depthM = m_depthFt == 999999.0 ? m_depthFt : CUtilityConvert::Feet_to_Meters(m_depthFt);
        UpdateDepthValue();
    }
    DEPTH_CATCH("OnMeasuredDataMsg")
    return 0;
}

void CSetupOffsetDepthDlg::UpdateDepthValue()
{
    if (m_depthM == 999999.0)
        return;
    QString text = QString::asprintf("%.2f", m_unit == 1 ? m_depthM : m_depthFt);
    CUtilityConvert::US_to_Local_Number(text);
    m_depth->setText(text);
}

// Writes the edited offset from the field of the shown unit, without converting. Callers raise
// m_guard, as otherwise the handler would parse the two-decimal text and replace both edited
// values.
void CSetupOffsetDepthDlg::UpdateOffsetValue()
{
    m_edit->setText(OffsetText(m_unit == 1 ? m_editedMm : m_editedFt));
}

// Besides comparing, this refreshes both edited values from the text, so callers that use
// m_editedMm call it first. In feet, "1.50" becomes 1500 in m_editedFt, and m_editedMm gets 457
// after RoundOffset. The comparison is in millimetres whatever the unit shown.
bool CSetupOffsetDepthDlg::CompareOffsets()
{
    QString text = m_edit->text().trimmed();
    if (!text.isEmpty()) {
        CUtilityConvert::Local_to_US_Number(text);
        const int32_t value = CUtilityConvert::Str_to_Int(text, 1000);
        if (m_unit == 0) {
            m_editedFt = value;
            m_editedMm = millimetresOf(value);
        } else {
            m_editedMm = value;
            m_editedFt = feetOf(value);
        }
    } else {
        m_editedMm = m_editedFt = kNoValue;
    }
    return m_savedMm != m_editedMm;
}

void CSetupOffsetDepthDlg::UpateChangeStatus()
{
    m_save->setEnabled(CompareOffsets());
}

void CSetupOffsetDepthDlg::OnEnUpdateEditOffset()
{
    if (m_guard)
        return;
    try {
        // The check below may rewrite the text, which would call this handler again from within
        // itself.
        m_guard = true;
        // An empty field skips the number check, so the user can clear it before typing a new
        // value.
        if (!m_edit->text().isEmpty()) {
            // The limits are in thousandths and the field has two decimals, so dividing by 10
            // gives hundredths: 5000 becomes 500, that is 5.00.
            const int32_t limit = (m_unit == 1 ? kMaxOffsetMm : m_maxFt) / 10;
            CUtilityValidate().NumEditValue(m_edit, 2, -limit, limit);
        }
        UpateChangeStatus();
        m_guard = false;
    } catch (...) {
        m_guard = false;
        platform::debugOutput("EXCEPTION THROWN: CSetupOffsetDepthDlg::OnEnUpdateEditOffset\n");
    }
}

void CSetupOffsetDepthDlg::OnSelchangeComboUnits()
{
    if (m_guard)
        return;
    try {
        // Index 0 is feet and 1 metres, in the order OnInitDialog adds them; no selection counts
        // as metres.
        const int unit = m_units->currentIndex() < 0 ? 1 : m_units->currentIndex();
        if (unit == m_unit)
            return;
        m_unit = unit;
        UpdateDepthValue();
        m_guard = true;
        UpdateOffsetValue();
        m_guard = false;
        DisplayInstructions();
        // Compares the stored values instead of calling CompareOffsets, which would parse the
        // rounded text in the new unit. Switching units and back therefore does not shift the
        // offset or make it look edited.
        m_save->setEnabled(m_received && m_savedMm != m_editedMm);
    }
    DEPTH_CATCH("OnSelchangeComboUnits")
}

// The edit also needs a known edited value, so it stays locked until a reply has filled it in,
// even when enable is true. The order matters in the last line: CompareOffsets runs only once a
// reply is there.
void CSetupOffsetDepthDlg::EnableControls(bool enable)
{
    m_edit->setEnabled(enable && m_editedMm != kNoValue);
    DisplayInstructions();
    m_zero->setEnabled(enable && m_received);
    m_cancel->setEnabled(enable && m_received);
    m_save->setEnabled(enable && m_received && CompareOffsets());
}

void CSetupOffsetDepthDlg::DisplayInstructions()
{
    m_instructions->setText(m_received
            ? QStringLiteral(
                "Enter a negative or positive offset of the depth transducer.\n"
                "Positive - indicates depth of transducer face below water surface.\n"
                "Negative - indicates depth of transducer face above keel of interest.")
            : QString::fromLatin1(setupoffsetdepthdlg::kNoOffsetText));
    m_instructions->show();
}

void CSetupOffsetDepthDlg::DisplaySensorId()
{
    try {
        // A simulated sensor has no identity to show; the label stays as it was, hidden at first.
        if (!HasInterface() || m_simulating)
            return;
        CWxInterface *wx = m_data->GetInterface();
        if (wx->GetSensorUsed(WxRoleWaterDepth) > 253)
            return;
        // One more than the length passed below, so that the zeroed buffer keeps its closing zero.
        char text[200] = {};
        wx->GetSensorInfo(WxRoleWaterDepth, 1, text, 199);
        m_sensor->setText(QString::fromLatin1(text));
        m_sensor->setVisible(text[0] != '\0');
    }
    DEPTH_CATCH("DisplaySensorId")
}

void CSetupOffsetDepthDlg::OnButtonHelp()
{
    try {
        m_helpBox.m_Title = QStringLiteral("Depth Offset Help");
        m_helpBox.m_HelpText = QString::fromLatin1(setupoffsetdepthdlg::kNoOffsetText);
        m_helpBox.DoModal();
    }
    DEPTH_CATCH("OnButtonHelp")
}

void CSetupOffsetDepthDlg::OnButtonDefaults()
{
    try {
        // Zero only fills in the field; the sensor gets the value when the user saves. Before a
        // reply there is no offset to replace, so nothing is written.
        if (m_received) {
            QString zero = QStringLiteral("0.00");
            CUtilityConvert::US_to_Local_Number(zero);
            m_edit->setText(zero);
        }
        // If the field already read 0.00, setText sends no signal, so the state of Save is brought
        // up to date here as well.
        UpateChangeStatus();
    }
    DEPTH_CATCH("OnButtonDefaults")
}

// Returns true when the offset went out, when there was nothing to save and when the simulator
// stood in, and false when it could not be sent.
bool CSetupOffsetDepthDlg::OnOK()
{
    // An operation that throws leaves the page as it stands: nothing counts as saved.
    bool saved = false;
    try {
        bool notSent = false;
        // This call also brings m_editedMm up to the text in the field, which is the value sent
        // below.
        if (CompareOffsets()) {
            m_simulating = m_data ? m_data->IsSimulating() : true;
            if (HasInterface() && !m_simulating) {
                // Request handles messages while it waits, and a close among them would come in
                // the middle of this method; closing is held off until it is back.
                if (m_tabParent)
                    m_tabParent->EnableClose(false);
                // The offset becomes the sensor's only once it went out; until then the edit
                // stays as typed (a request would clear it and wait for a reply that cannot come).
                const int32_t edited = m_editedMm;
                if (m_data->GetInterface()->SetOffsetDepth(edited)) {
                    m_savedMm = edited;
                    // Reads the offset back from the sensor, so that the page shows what it
                    // reports and not just what was typed.
                    Request(false);
                } else {
                    notSent = true;
                }
                if (m_tabParent)
                    m_tabParent->EnableClose(true);
            } else if (m_simulating) {
                platform::messageBox(
                    "Currently running in simulator mode\n\n  Depth offset will NOT be saved",
                    "Simulating", platform::MessageButtons::Ok, platform::MessageIcon::None, this);
                // In simulation the value counts as saved for this page only, which turns Save off
                // again.
                m_savedMm = m_editedMm;
            } else {
                // Not simulating, but with no interface to send through.
                notSent = true;
            }
            if (notSent)
                showNotSentMessage("Depth offset");
        }
        UpateChangeStatus();
        saved = !notSent;
    }
    DEPTH_CATCH("OnOK")
    return saved;
}

// Takes back the edit and leaves the page open: both edited values are set from the saved offset
// and the field is rewritten.
void CSetupOffsetDepthDlg::OnCancel()
{
    try {
        // Parses the field first, so that the test below compares what is typed now.
        CompareOffsets();
        if (m_savedMm != m_editedMm) {
            m_editedMm = m_savedMm;
            m_editedFt = feetOf(m_savedMm);
            m_guard = true;
            UpdateOffsetValue();
            m_guard = false;
        }
        // With the saved offset back in the field the two values agree again, which disables Save.
        UpateChangeStatus();
    }
    DEPTH_CATCH("OnCancel")
}

#undef DEPTH_CATCH
