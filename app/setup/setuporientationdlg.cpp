/*
 * Edits three sensor offsets, held as whole tenths of a degree, in two parallel arrays: m_edited
 * for what the person sees and m_sensor for what the sensor is known to have. Replies from the
 * sensor fill both, the sub-dialogs and the Zero button change only the first, and Save is enabled
 * when a comparison finds them different. Opening creates the message window, stops the sensor's
 * transmission and asks for the offsets; CanExit() turns transmission on again and drops the
 * window. The assistant is the exception that writes to the sensor before Save, and it sends the
 * known offsets back when it ends.
 */
#include "app/setup/setuporientationdlg.h"

#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/notsentmessage_p.h"
#include "app/setup/optionsdialogunits_p.h"
#include "app/setup/setupazimuthdlg.h"
#include "app/setup/setuppitchdlg.h"
#include "app/setup/setuppitchrolldlg.h"
#include "app/setup/setuprolldlg.h"

#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <string>

using namespace optionsdlu;

namespace {
// In tenths of a degree, so the assistant's pitch and roll are limited to 45.0 degrees either way.
constexpr int kTiltLimit = 450;
constexpr int32_t kNoValue = 999999;
}

CSetupOrientationDlg::CSetupOrientationDlg(QWidget *parent)
    : CHeldDialog(parent)
    , runSubDialog([](QDialog &dialog) { return dialog.exec(); })
    , m_azimuthDlg(std::make_unique<CSetupAzimuthDlg>())
    , m_pitchDlg(std::make_unique<CSetupPitchDlg>())
    , m_pitchRollDlg(std::make_unique<CSetupPitchRollDlg>())
    , m_rollDlg(std::make_unique<CSetupRollDlg>())
    , m_font(QStringLiteral("MS Sans Serif"), 12)
{
    setWindowTitle(QStringLiteral("Sensor Orientation"));
    setFixedSize(dx(400), dy(250));
    const char *titles[3] = { "Azimuth Offset", "Pitch Offset", "Roll Offset" };
    for (int i = 0; i < 3; ++i) {
        auto *group = new QGroupBox(QString::fromLatin1(titles[i]), this);
        // Each group starts 60 units below the one before: 10, 70 and 130.
        group->setGeometry(drect(15, 10 + 60 * i, 370, 50));
        m_group[i] = group;
        m_current[i] = new QLabel(QStringLiteral("Current Setting:"), group);
        m_current[i]->setGeometry(drect(10, 20, 100, 14));
        m_value[i] = new QLabel(QStringLiteral("0.0"), group);
        m_value[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_value[i]->setGeometry(drect(115, 20, 60, 14));
        m_degrees[i] = new QLabel(QStringLiteral("Degrees"), group);
        m_degrees[i]->setGeometry(drect(180, 20, 60, 14));
        m_change[i] = new QPushButton(QStringLiteral("Change"), group);
        m_change[i]->setGeometry(drect(300, 18, 50, 14));
    }
    m_zero = new QPushButton(QStringLiteral("Zero"), this);
    m_zero->setGeometry(drect(15, 195, 60, 14));
    m_wizard = new QPushButton(QStringLiteral("Run Assistant"), this);
    m_wizard->setGeometry(drect(85, 195, 70, 14));
    m_default = new QPushButton(QStringLiteral("Default"), this);
    m_default->hide();
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_save->setGeometry(drect(275, 229, 50, 14));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(drect(335, 229, 50, 14));

    QObject::connect(m_change[Azimuth], &QPushButton::clicked, this, [this] { OnButtonAzimuth(); });
    QObject::connect(m_change[Pitch], &QPushButton::clicked, this, [this] { OnButtonPitch(); });
    QObject::connect(m_change[Roll], &QPushButton::clicked, this, [this] { OnButtonRoll(); });
    QObject::connect(m_zero, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
    QObject::connect(m_wizard, &QPushButton::clicked, this, [this] { OnButtonWizard(); });
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CSetupOrientationDlg::~CSetupOrientationDlg() = default;

// Logs an exception and lets the caller continue after the call. Methods that return a value set
// it outside the body or start from a failing one, as SetOffsets() does with false.
void CSetupOrientationDlg::guarded(const char *operation, const std::function<void()> &body) const
{
    try {
        body();
    } catch (...) {
        platform::debugOutput(
            std::string("EXCEPTION THROWN: CSetupOrientationDlg::") + operation + "\n");
    }
}

// Gives null both without data and when simulating, so callers need one test to decide whether
// anything can be sent. The result is looked up afresh on each call.
CWxInterface *CSetupOrientationDlg::commandInterface() const
{
    if (!m_data || m_data->IsSimulating())
        return nullptr;
    return m_data->GetInterface();
}

platform::MessageHandle CSetupOrientationDlg::Handle() const
{
    return m_ownWindow ? m_ownWindow->handle() : platform::MessageHandle {};
}

void CSetupOrientationDlg::SetDataPtr(CWxData *data)
{
    guarded("SetDataPtr", [&] {
        m_data = data;
        m_azimuthDlg->SetDataPtr(data);
        m_rollDlg->SetDataPtr(data);
        m_pitchDlg->SetDataPtr(data);
        m_pitchRollDlg->SetDataPtr(data);
    });
}

void CSetupOrientationDlg::EnableOffset(int which, bool enable)
{
    guarded("EnableOffset", [&] {
        // The caller counts from 1 and the arrays from 0, so 3 reaches index 2; other numbers are
        // ignored.
        if (which < 1 || which > 3)
            return;
        const int axis = which - 1;
        m_enabled[axis] = enable;
        // Before opening, only the flag is recorded, and InitializeOffsetControls() applies it
        // when the dialog opens.
        if (!m_ownWindow)
            return;
        m_current[axis]->setEnabled(enable);
        m_value[axis]->setEnabled(enable);
        // The assistant needs pitch or roll, so a change to azimuth alone cannot alter its button.
        if (which != 1)
            m_wizard->setEnabled(m_enabled[Pitch] || m_enabled[Roll]);
    });
}

void CSetupOrientationDlg::RequestOffset()
{
    guarded("RequestOffset", [&] {
        if (CWxInterface *wx = commandInterface()) {
            // Transmission stays off when this returns. CanExit() is what turns it on again, so
            // every way of closing has to pass through there.
            wx->EnableTransmission(false);
            platform::pumpOneMessage();
            wx->QueryOffsetInfo(0, 0);
            platform::pumpOneMessage();
        }
    });
}

void CSetupOrientationDlg::SetSentences(const T_WX0183_ENABLES *table)
{
    guarded("SetSentences", [&] { m_pitchRollDlg->SetSentences(table); });
}

void CSetupOrientationDlg::ClearSentences()
{
    guarded("ClearSentences", [&] { m_pitchRollDlg->ClearSentences(); });
}

// Returns true only if the interface accepted the offsets. Simulating, no data, a vanished
// interface and an exception all give false.
bool CSetupOrientationDlg::SetOffsets(int azimuth, int pitch, int roll)
{
    bool sent = false;
    guarded("SetOffsets", [&] {
        if (CWxInterface *wx = commandInterface()) {
            wx->EnableTransmission(false);
            platform::pumpOneMessage();
            // The pump may have run anything: the interface is asked for again.
            wx = commandInterface();
            sent = wx && wx->SetOffsetAttitude(azimuth, pitch, roll);
            platform::pumpOneMessage();
        }
    });
    return sent;
}

void CSetupOrientationDlg::UpateChangeStatus()
{
    guarded("UpateChangeStatus", [&] {
        // std::mismatch stops at the first differing axis, or at the end if there is none. With
        // edited values 0, 15, 0 against 0, 0, 0 it stops at index 1, which is not the end, so
        // Save is enabled.
        m_save->setEnabled(std::mismatch(m_edited, m_edited + 3, m_sensor).first != m_edited + 3);
    });
}

void CSetupOrientationDlg::InitializeOffsetControls()
{
    guarded("InitializeOffsetControls", [&] {
        for (int i = 0; i < 3; ++i)
            for (QWidget *w :
                { static_cast<QWidget *>(m_current[i]), static_cast<QWidget *>(m_value[i]),
                    static_cast<QWidget *>(m_degrees[i]), static_cast<QWidget *>(m_change[i]) })
                w->setEnabled(m_enabled[i]);
        m_wizard->setEnabled(m_enabled[Pitch] || m_enabled[Roll]);
    });
}

void CSetupOrientationDlg::InitializeFonts()
{
    guarded("InitializeFonts", [&] {
        for (int i = 0; i < 3; ++i)
            for (QWidget *w : { m_group[i], static_cast<QWidget *>(m_current[i]),
                     static_cast<QWidget *>(m_value[i]), static_cast<QWidget *>(m_degrees[i]) })
                w->setFont(m_font);
        for (QPushButton *b : m_change)
            b->setFont(font());
    });
}

void CSetupOrientationDlg::showValue(Axis axis, int value)
{
    // The division is by 10.0 because an integer division would lose the tenth: 15 shows as 1.5
    // and -7 as -0.7.
    m_editedText[axis] = QString::asprintf("%.1f", value / 10.0);
    m_value[axis]->setText(m_editedText[axis]);
}

void CSetupOrientationDlg::OnOpening()
{
    OnInitDialog();
}

bool CSetupOrientationDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        InitializeFonts();
        for (int i = 0; i < 3; ++i)
            m_editedText[i].clear(), m_sensorText[i].clear();
        m_pitchRollDlg->m_averagingTime = m_averagingTime;
        // Zeroes the edits, and the loop below copies them to the sensor side. Both sides then
        // agree, so the first reply is taken over on every axis it carries and Save starts
        // disabled.
        OnButtonDefaults();
        for (int i = 0; i < 3; ++i) {
            m_editedText[i] = QString::asprintf("%.1f", m_edited[i] / 10.0);
            m_sensor[i] = m_edited[i];
            m_sensorText[i] = QString::asprintf("%.1f", m_sensor[i] / 10.0);
        }
        UpateChangeStatus();
        InitializeOffsetControls();
        // Otherwise OnMeasuredDataMsg() could pass data to an assistant window left from an
        // earlier opening.
        m_pitchRollDlg->ClearOwnWindow();
        m_ownWindow = std::make_unique<platform::MessageTarget>(
            [this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
                if (message == WM_OFFSET_MSG)
                    return OnOffsetMsg(wParam, lParam);
                if (message == WM_MEASUREDDATA_MSG)
                    return OnMeasuredDataMsg(wParam, lParam);
                return 0;
            });
        // Comes last because the reply needs the window just created.
        RequestOffset();
    });
    return true;
}

intptr_t CSetupOrientationDlg::OnOffsetMsg(uintptr_t code, intptr_t lParam)
{
    guarded("OnOffsetMsg", [&] {
        const auto *reply = reinterpret_cast<const ReplyAttitudeOffsets *>(lParam);
        // Other codes are ignored here, and so is a message without a record.
        if (code != OfAttitude || !reply)
            return;
        platform::debugOutputF("CSetupOrientationDlg::OnOffsetMsg: Azimuth %.1f Pitch %.1f Roll "
                               "%.1f\n",
            reply->offset[0] / 10.0, reply->offset[1] / 10.0, reply->offset[2] / 10.0);
        for (int i = 0; i < 3; ++i) {
            // An offset the reply does not carry is no value: taking it would send the mark
            // back to the sensor as an offset with the next Save.
            if (reply->offset[i] == kNoValue)
                continue;
            // An axis the person has not touched follows the sensor; an edited one keeps its edit.
            // With 15 edited over a known 0, a reply of 20 leaves 15 on display and makes 20 the
            // value that Cancel goes back to.
            if (m_edited[i] == m_sensor[i]) {
                m_edited[i] = reply->offset[i];
                showValue(Axis(i), m_edited[i]);
            }
            m_sensor[i] = reply->offset[i];
            m_sensorText[i] = QString::asprintf("%.1f", m_sensor[i] / 10.0);
        }
    });
    return 0;
}

intptr_t CSetupOrientationDlg::OnMeasuredDataMsg(uintptr_t code, intptr_t lParam)
{
    // At once: lParam is the sender's copy, which need not outlive this call.
    if (const platform::MessageHandle assistant = m_pitchRollDlg->Handle())
        assistant.send(WM_MEASUREDDATA_MSG, code, lParam);
    return 0;
}

void CSetupOrientationDlg::OnButtonAzimuth()
{
    guarded("OnButtonAzimuth", [&] {
        m_azimuthDlg->m_offsetValue = m_edited[Azimuth];
        // Marks a run on its own; OnButtonWizard() sets 1 for the same dialog object, so each
        // caller has to set it first.
        m_azimuthDlg->m_assistant = 0;
        runSubDialog(*m_azimuthDlg);
        // The outcome is read from the dialog's own flag and not from the exec() result. An
        // accepted value changes only m_edited, and the sensor gets it with Save.
        if (!m_azimuthDlg->m_cancelled) {
            m_edited[Azimuth] = m_azimuthDlg->m_offsetValue;
            showValue(Azimuth, m_edited[Azimuth]);
            UpateChangeStatus();
        }
    });
}

void CSetupOrientationDlg::OnButtonPitch()
{
    guarded("OnButtonPitch", [&] {
        m_pitchDlg->m_offsetValue = m_edited[Pitch];
        runSubDialog(*m_pitchDlg);
        if (!m_pitchDlg->m_cancelled) {
            m_edited[Pitch] = m_pitchDlg->m_offsetValue;
            showValue(Pitch, m_edited[Pitch]);
            UpateChangeStatus();
        }
    });
}

void CSetupOrientationDlg::OnButtonRoll()
{
    guarded("OnButtonRoll", [&] {
        m_rollDlg->m_offsetValue = m_edited[Roll];
        runSubDialog(*m_rollDlg);
        if (!m_rollDlg->m_cancelled) {
            m_edited[Roll] = m_rollDlg->m_offsetValue;
            showValue(Roll, m_edited[Roll]);
            UpateChangeStatus();
        }
    });
}

void CSetupOrientationDlg::OnButtonDefaults()
{
    guarded("OnButtonDefaults", [&] {
        for (int i = 0; i < 3; ++i) {
            m_edited[i] = 0;
            m_value[i]->setText(QStringLiteral("0.0"));
        }
        // Only the edits became zero. If the sensor holds other offsets this enables Save, and
        // nothing is sent until then.
        UpateChangeStatus();
    });
}

void CSetupOrientationDlg::OnButtonWizard()
{
    guarded("OnButtonWizard", [&] {
        m_azimuthDlg->m_offsetValue = m_edited[Azimuth];
        m_azimuthDlg->m_assistant = 1;
        for (;;) {
            // Reset on each pass, because with azimuth disabled the dialog is not run and a cancel
            // left from earlier would end the loop.
            m_azimuthDlg->m_cancelled = 0;
            if (m_enabled[Azimuth])
                runSubDialog(*m_azimuthDlg);
            if (m_azimuthDlg->m_cancelled)
                break;
            // The sensor takes the chosen azimuth with zero pitch and roll for as long as the
            // assistant runs. These are temporary, and the call after the loop undoes them.
            SetOffsets(m_azimuthDlg->m_offsetValue, 0, 0);
            CSetupPitchRollDlg &assistant = *m_pitchRollDlg;
            // The assistant works with the opposite sign, so values are negated on the way in and
            // again on the way out: an edited -12 enters as 12 and, left unchanged, returns as
            // -12.
            assistant.m_pitch = -m_edited[Pitch];
            assistant.m_roll = -m_edited[Roll];
            assistant.m_back = 0;
            assistant.m_cancelled = 0;
            runSubDialog(assistant);
            // Back is tested before cancel and starts another pass. The azimuth dialog keeps the
            // value just chosen there, since that is seeded only once before the loop, while pitch
            // and roll start again from m_edited.
            if (assistant.m_back)
                continue;
            if (assistant.m_cancelled)
                break;
            m_edited[Azimuth] = m_azimuthDlg->m_offsetValue;
            // Negated first and then limited: -600 from the assistant becomes 600 and is stored as
            // 450.
            m_edited[Pitch] = std::clamp(-assistant.m_pitch, -kTiltLimit, kTiltLimit);
            m_edited[Roll] = std::clamp(-assistant.m_roll, -kTiltLimit, kTiltLimit);
            for (int i = 0; i < 3; ++i)
                showValue(Axis(i), m_edited[i]);
            UpateChangeStatus();
            break;
        }
        // The sensor gets back the offsets it had; new ones go only with Save.
        SetOffsets(m_sensor[Azimuth], m_sensor[Pitch], m_sensor[Roll]);
    });
}

bool CSetupOrientationDlg::CanExit()
{
    guarded("CanExit", [&] {
        if (CWxInterface *wx = commandInterface()) {
            // Undoes the hold begun in RequestOffset(), while the dialog still has its window.
            wx->EnableTransmission(true);
            platform::pumpOneMessage();
        }
        m_ownWindow.reset();
    });
    return true;
}

void CSetupOrientationDlg::OnOK()
{
    if (HoldClose([this] { OnOK(); }))
        return;
    // With nothing changed, or no interface to send through, the dialog closes without sending. In
    // the second case m_sensor keeps its old values.
    if (std::mismatch(m_edited, m_edited + 3, m_sensor).first != m_edited + 3
        && commandInterface()) {
        // The offsets become the sensor's only once they went out; otherwise the person is told
        // and the dialog stays open with the edits.
        if (!setupdialogs::sentOrTold(
                SetOffsets(m_edited[Azimuth], m_edited[Pitch], m_edited[Roll]),
                "CSetupOrientationDlg", "Orientation offsets", this))
            return;
        for (int i = 0; i < 3; ++i) {
            m_sensor[i] = m_edited[i];
            m_sensorText[i] = m_editedText[i];
        }
    }
    CanExit();
    accept();
}

void CSetupOrientationDlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    guarded("OnCancel", [&] {
        for (int i = 0; i < 3; ++i) {
            // The edits return to the last known sensor values, so nothing has to be sent.
            m_edited[i] = m_sensor[i];
            m_editedText[i] = m_sensorText[i];
        }
    });
    CanExit();
    // Names the base class because the override below calls OnCancel(), and a plain reject() would
    // recurse without end.
    QDialog::reject();
}

void CSetupOrientationDlg::reject()
{
    // Qt calls reject() for Escape and for closing a visible dialog, so both restore the edits and
    // turn transmission on just as the Cancel button does.
    OnCancel();
}
