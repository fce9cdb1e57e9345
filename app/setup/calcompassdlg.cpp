/*
 * Leads the user through a compass calibration as a wizard whose page is the number in m_step.
 * Buttons, timer ticks and the sensor's status reports change m_flags and m_result, and UpdateStep
 * then turns the page according to them. Ticks and reports arrive through m_target in onMessage,
 * which passes them on just while the dialog is open. The methods that change the display also
 * pump messages, so a report can be handled in the middle of another method; that is why m_step
 * and the flags are read again after such calls. One object serves many openings: OnInitDialog
 * resets the run's state and CanExit ends it.
 */
#include "app/setup/calcompassdlg.h"

#include "app/common/utility.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/dialogunits_p.h"
#include "app/setup/wizardtimer.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>
#include <thread>

namespace {

constexpr int kAccessLevel = 5;
constexpr int CmdStart = COMPASSCAL_START;
constexpr int CmdStop = COMPASSCAL_STOP;
constexpr int CmdQuery = COMPASSCAL_QUERY;
// Ticks a cancel waits for the sensor to report that it stopped before the wizard shows the
// cancelled page on its own.
constexpr int kCancelWaitTicks = 10;

const char *const kStep1Text
    = "Verify that the sensor is mounted away from any metallic, ferrous and magnetic objects.  "
      "Examples of undesirable objects include:\n\n     Tool Boxes\n     Speakers\n     "
      "Electrical Cables\n     Engines\n\nVerify seas are calm.\n\nSelect NEXT to continue with "
      "Calibration.\nSelect CANCEL to cancel Calibration.";
const char *const kStep2Text
    = "Travelling at approximately 3 knots, start turning the vessel in a circle that will require "
      "approximately 2 to 3 minutes to complete, then click NEXT.\n\n\n\n\nSelect CANCEL to cancel "
      "Calibration.";
const char *const kStep3Text
    = "Continue turning the vessel until \"Calibration Finished\" appears on the screen.\n\n\n\n\n"
      "Select CANCEL to cancel Calibration.";
const char *const kFinished = "Calibration Finished";
const char *const kNotComplete = "Calibration NOT COMPLETE.\n\n";
const char *const kStartOver
    = "Please start over.\n\n\nSelect RESTART to restart.\nSelect CANCEL to cancel Calibration.";

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace calcompassdlg {

constexpr int32_t kNoValue = 999999;

QLabel *makeLabel(QWidget *parent, int id, const char *text, const QRect &rect)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    // The control's number becomes its object name, by which Qt can find it among the dialog's
    // children.
    label->setObjectName(QString::number(id));
    label->setGeometry(rect);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *makeButton(QWidget *parent, int id, const char *text, const QRect &rect)
{
    auto *button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace calcompassdlg

} // namespace

CCalCompassDlg::CCalCompassDlg(QWidget *parent)
    : CHeldDialog(parent)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("Compass Calibration"));
    // Positions are worked out once from the dialog's font as it is now; InitializeFonts later
    // changes the labels' font but not their rectangles.
    const DialogUnits du(font());
    setFixedSize(du.size(400, 281));
    // OK (later "Next") and Cancel stand in each other's places of the layout; the object lives
    // across openings, so they are placed here once.
    m_ok = calcompassdlg::makeButton(this, IdOk, "OK", du.rect(341, 246, 50, 14));
    m_cancel = calcompassdlg::makeButton(this, IdCancel, "Cancel", du.rect(277, 246, 50, 14));
    m_default = calcompassdlg::makeButton(this, IdDefault, "Default", du.rect(7, 246, 50, 14));
    m_default->hide();
    m_stepTitle = calcompassdlg::makeLabel(this, IdStep, "STEP 1", du.rect(14, 10, 372, 16));
    m_instructions = calcompassdlg::makeLabel(
        this, IdInstructions, "Put instructions here", du.rect(14, 32, 372, 150));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QString::number(IdProgress));
    m_progressBar->setGeometry(du.rect(14, 190, 372, 12));
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    m_remainingLabel
        = calcompassdlg::makeLabel(this, IdRemainingLabel, "Remaining", du.rect(14, 206, 60, 12));
    m_remainingLabel->hide();
    m_remaining = calcompassdlg::makeLabel(this, IdRemaining, "5:00", du.rect(76, 206, 40, 12));
    m_remaining->hide();
    m_device = calcompassdlg::makeLabel(this, IdDevice, "Device", du.rect(14, 224, 372, 12));
    m_device->hide();
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(m_default, &QPushButton::clicked, this, [] {});
}

CCalCompassDlg::~CCalCompassDlg()
{
    // Covers a dialog destroyed while a run is on; m_target still exists here, since members are
    // destroyed after this body.
    KillWizardTimer();
}

void CCalCompassDlg::SetDataPtr(CWxData *data)
{
    m_data = data;
    // With no data the wizard counts as simulating, so no command is sent to a sensor.
    m_simulating = m_data ? m_data->IsSimulating() : true;
    SetSensor(m_sensorIndex);
}

void CCalCompassDlg::SetSensor(int index)
{
    try {
        m_simulating = m_data ? m_data->IsSimulating() : true;
        m_sensorIndex = index;
        // Hidden first, so that each early return below leaves no details of a previously chosen
        // sensor on show.
        m_device->hide();
        if (!HasInterface() || m_simulating || index < 0)
            return;
        T_2000SENSOR_DEF def;
        m_data->GetInterface()->GetSensor(index, &def);
        if (def.sensor.sourceAddress >= 252)
            return;
        m_device->setText(
            QStringLiteral("%1    P/N: %2    S/N: %3")
                .arg(QString::fromLatin1(def.modelId), QString::fromLatin1(def.partNumber),
                    QString::fromLatin1(def.serialCode)));
        m_device->show();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::SetSensor\n");
    }
}

int CCalCompassDlg::exec()
{
    // Makes the next showEvent set the wizard up afresh. Later show events of the same opening,
    // such as a restore after minimising, find the flag set and leave the run alone.
    m_initialised = false;
    return CHeldDialog::exec();
}

void CCalCompassDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CCalCompassDlg::OnInitDialog()
{
    // Nothing thrown may leave this method, because it runs inside a Qt event handler and Qt does
    // not support exceptions passing through its event loop.
    try {
        InitializeFonts();
        m_flags = 0;
        m_timerId = 0;
        m_result = ResultNone;
        m_cancelBeforeStart = false;
        m_cancelWaitTicks = 0;
        m_parentWnd = parentWidget();
        m_ok->setText(QStringLiteral("Next"));
        m_instructions->setText(QString::fromLatin1(kStep1Text));
        // UpdateStep counts up before it draws, so 0 here gives page 1.
        m_step = 0;
        UpdateStep();
        SetSensor(m_sensorIndex);
        // Comes last because onMessage drops messages while this handle is empty: what
        // UpdateStep's pumping brings in cannot reach a wizard that is still being set up.
        m_ownWindow = m_target.handle();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::OnInitDialog\n");
    }
}

void CCalCompassDlg::InitializeFonts()
{
    m_textFont = QFont(QStringLiteral("MS Sans Serif"), 12);
    m_fontCreated = true;
    for (QLabel *label : { m_stepTitle, m_instructions, m_device, m_remainingLabel, m_remaining })
        label->setFont(m_textFont);
}

// Ends the run's state and has to come before the dialog is closed. With the timer stopped and
// m_ownWindow empty, a tick or report still in the queue is ignored. The answer is true even when
// something throws.
bool CCalCompassDlg::CanExit()
{
    try {
        m_fontCreated = false;
        KillWizardTimer();
        m_ownWindow = {};
        m_initialised = false;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::CanExit\n");
    }
    return true;
}

intptr_t CCalCompassDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Nothing reaches a wizard that is not open, not even a report still queued when it closed.
    if (!m_ownWindow)
        return 0;
    if (message == platform::kTimerMessage)
        OnTimer(wParam);
    else if (message == WM_INFO_MSG)
        return OnInfoMsg(wParam, lParam);
    return 0;
}

void CCalCompassDlg::OnTimer(uintptr_t id)
{
    try {
        // A tick that was queued before KillWizardTimer is dropped here, as the id is 0 by then.
        if (m_timerId != 0 && id == m_timerId)
            CheckProgress();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::OnTimer\n");
    }
}

intptr_t CCalCompassDlg::OnInfoMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        // For this kind of message lParam is the address of the sensor's record, which must still
        // be valid when the message is handled. Other kinds are ignored.
        if (wParam == InCompassCal)
            ProcessCompassCalMsg(reinterpret_cast<const int32_t *>(lParam));
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::OnInfoMsg\n");
    }
    return 0;
}

bool CCalCompassDlg::HasInterface() const
{
    return m_data && m_data->GetInterface();
}

bool CCalCompassDlg::Command(int command)
{
    // Callers check HasInterface first, since neither pointer is tested here.
    return m_data->GetInterface()->CompassCalCommand(command, kAccessLevel);
}

void CCalCompassDlg::StartWizardTimer()
{
    m_timerId = StartTimer(IDT_WIZARD, kWizardTickMs);
    // Without an event loop no timer can run; the id still marks the run, so that ticks given by
    // hand are taken.
    if (m_timerId == 0)
        m_timerId = IDT_WIZARD;
}

uint32_t CCalCompassDlg::StartTimer(uint32_t id, int milliseconds)
{
    return m_target.startTimer(id, milliseconds);
}

// May be called with no timer running. Methods that end a run call it before they turn the page,
// so that no tick comes in while UpdateStep pumps messages.
void CCalCompassDlg::KillWizardTimer()
{
    if (m_timerId != 0)
        m_target.stopTimer(m_timerId);
    m_timerId = 0;
}

void CCalCompassDlg::ShowCancelOk(bool cancelShown, bool okShown, const char *okText)
{
    m_cancel->setVisible(cancelShown);
    // A null text keeps the old caption. The caption is more than display: OnOK compares it with
    // "Restart" to choose between starting over and closing.
    if (okText)
        m_ok->setText(QString::fromLatin1(okText));
    m_ok->setVisible(okShown);
    CUtility::PumpMessage(0);
}

void CCalCompassDlg::ShowStep(bool shown, const char *text)
{
    if (text)
        m_stepTitle->setText(QString::fromLatin1(text));
    m_stepTitle->setVisible(shown);
    CUtility::PumpMessage(0);
}

void CCalCompassDlg::ShowInstructions(bool shown, const QString &text)
{
    m_instructions->setText(text);
    m_instructions->setVisible(shown);
    CUtility::PumpMessage(0);
}

void CCalCompassDlg::ShowProgress(bool shown)
{
    m_progressBar->setVisible(shown);
    m_remainingLabel->setVisible(shown);
    m_remaining->setVisible(shown);
    CUtility::PumpMessage(0);
}

void CCalCompassDlg::UpdateProgress()
{
    // The count can pass the limit by a tick or more, while the bar's range, set in
    // StartCalibration, ends at it.
    m_progressBar->setValue(static_cast<int>(std::min(m_progress, kRunLimit)));
    if (m_progress >= kRunLimit)
        m_progressBar->hide();
    CUtility::PumpMessage(0);
}

void CCalCompassDlg::UpdateTime()
{
    // Both are converted to int before the subtraction, so a count past the limit gives a negative
    // number. With 125 left the label reads "2:05"; at 0 it is set to "0:00" and then hidden.
    const int remaining = static_cast<int>(kRunLimit) - static_cast<int>(m_progress);
    if (remaining >= 0)
        m_remaining->setText(QString::asprintf("%d:%02d", remaining / 60, remaining % 60));
    if (remaining <= 0) {
        m_remaining->hide();
        m_remainingLabel->hide();
    }
    CUtility::PumpMessage(0);
}

QString CCalCompassDlg::FailureText() const
{
    // The second number of the last report gives the cause. It is zeroed on page 2 and again at
    // the start, so a cause from an earlier run does not show up here.
    const int reason = m_status[1];
    if (reason == 1)
        return QString::asprintf("%sCalibration Timed-Out.\n\n%s", kNotComplete, kStartOver);
    if (reason == 2)
        return QString::asprintf("%sTilt Error\n\n%s", kNotComplete, kStartOver);
    // Reached when the report names neither cause. An accepted start means the run itself failed;
    // without one the text below says that it could not begin, with a hint that depends on the
    // bus.
    if (m_flags & FlagStartAccepted)
        return QString::asprintf("%s%s", kNotComplete, kStartOver);
    QString text = QStringLiteral("Unable to start calibration.\n\n");
    if (HasInterface()) {
        text += m_data->GetInterface()->CommBus() == WxBus2000
            ? QStringLiteral("Insufficient Access.\n")
            : QStringLiteral("Check sensor power/communications.\n");
    }
    return text;
}

// Moves to the next page and draws it. Since the count goes up first, a caller that wants a
// certain page sets m_step to one less: Restart sets 1 to get page 2, and a cancel sets 3 to get
// page 4. Numbers above 5 draw nothing, so an extra call after the end leaves the last page
// standing.
void CCalCompassDlg::UpdateStep()
{
    ++m_step;
    switch (m_step) {
    case 1:
        ShowStep(true, "Step 1");
        ShowInstructions(true, QString::fromLatin1(kStep1Text));
        ShowCancelOk(true, true, "Next");
        break;
    case 2:
        // A restart comes through here, so the last run's result and status are dropped before
        // page 4 could read them.
        m_result = ResultNone;
        m_status.fill(0);
        ShowStep(true, "Step 2");
        ShowInstructions(true, QString::fromLatin1(kStep2Text));
        ShowCancelOk(true, true, "Next");
        break;
    case 3:
        ShowStep(true, "Calibration in Progress");
        ShowInstructions(true, QString::fromLatin1(kStep3Text));
        ShowCancelOk(true, false);
        break;
    case 4:
        ShowProgress(false);
        if (m_result == ResultCompleted) {
            ShowStep(true, kFinished);
            ShowInstructions(true, QStringLiteral("Calibration COMPLETED successfully.\n\n"));
            // Skips number 5, whose page says "CANCELLED". Without this the next UpdateStep, such
            // as the one at the end of CheckProgress, would draw that page over the outcome.
            ++m_step;
            ShowCancelOk(false, true, "OK");
        } else if (m_result == ResultFailed) {
            ShowStep(true, kFinished);
            ShowInstructions(true, FailureText());
            ++m_step;
            ShowCancelOk(true, true, "Restart");
        } else {
            // No result, or a stopped one: the page waits without buttons until a report, a tick
            // or the caller leads on to page 5.
            ShowStep(false, nullptr);
            ShowInstructions(true,
                QStringLiteral("Attempting to cancel calibration process.\n\nPlease wait...\n\n"));
            ShowCancelOk(false, false);
        }
        break;
    case 5:
        ShowStep(true, kFinished);
        ShowInstructions(true, QStringLiteral("Calibration has been CANCELLED.\n\n"));
        ShowProgress(false);
        ShowCancelOk(false, true, "OK");
        break;
    default:
        break;
    }
}

void CCalCompassDlg::OnOK()
{
    // Next is a step and the last OK a close; pressed inside a wait of the wizard, either comes
    // after it, and a Next whose page has moved on meanwhile is dropped.
    const bool closes
        = m_step >= 5 && m_ok->text().compare(QStringLiteral("Restart"), Qt::CaseInsensitive) != 0;
    const int step = m_step;
    if (closes ? HoldClose([this] { OnOK(); }) : HoldStep([this, step] {
            if (m_step == step)
                OnOK();
        }))
        return;
    try {
        if (m_step >= 5) {
            if (m_ok->text().compare(QStringLiteral("Restart"), Qt::CaseInsensitive) == 0) {
                // Goes back to page 2, not page 1: the checks of the mounting are not asked for
                // again.
                m_step = 1;
                UpdateStep();
            } else {
                CanExit();
                QDialog::done(QDialog::Accepted);
                platform::debugOutput("Exiting CompassCal\n");
            }
        } else if (m_step == 2) {
            StartCalibration();
        } else {
            UpdateStep();
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::OnOK\n");
    }
}

void CCalCompassDlg::StartCalibration()
{
    // A finished run can leave the accepted flag set, and FailureText would then misread a restart
    // that fails to start.
    m_flags &= ~(FlagStartAccepted | FlagStartInFlight);
    if (m_timerId != 0) {
        KillWizardTimer();
        ShowProgress(false);
        UpdateStep();
        return;
    }
    m_ok->hide();
    m_progress = 0;
    m_status.fill(0);
    m_progressBar->setRange(0, static_cast<int>(kRunLimit));
    // With a real sensor the page does not turn here. ProcessCompassCalMsg starts the timer and
    // shows page 3 when the sensor reports status 5, so the time counts from then.
    if (HasInterface() && !m_simulating) {
        // While this is set OnCancel treats the run as busy and asks before it stops it.
        m_flags |= FlagStartInFlight;
        bool sent = Command(CmdStart);
        if (sent) {
            m_flags &= ~FlagStartInFlight;
            m_flags |= FlagStartAccepted;
            if (!(m_flags & FlagCancel))
                sent = Command(CmdQuery);
        }
        if (!sent && !(m_flags & FlagCancel)) {
            // Cleared before the page is drawn, because FailureText tests it. With no cause in
            // m_status either, the page says "Unable to start calibration."
            m_flags &= ~FlagStartAccepted;
            m_result = ResultFailed;
            // From 3 the count goes to 4, the page that shows a result; from 2 it would show the
            // "in progress" page.
            if (m_step == 2)
                m_step = 3;
            UpdateStep();
        }
    } else {
        // Without a sensor nobody reports that the run began, so it is marked as running and its
        // page shown at once.
        m_flags |= FlagRunning | FlagStartAccepted;
        StartWizardTimer();
        UpdateStep();
    }
    // A cancel that came during the start: CancelCalibration shows the waiting page, and the
    // further step leads on to the cancelled page.
    if (m_flags & FlagCancel) {
        CancelCalibration();
        UpdateStep();
    } else {
        UpdateProgress();
        UpdateTime();
        ShowProgress(true);
    }
}

void CCalCompassDlg::ProcessCompassCalMsg(const int32_t *record)
{
    if (!record)
        return;
    // The record must hold at least as many numbers as m_status. It is kept whole because
    // FailureText needs the second number later.
    std::memcpy(m_status.data(), record, sizeof(int32_t) * m_status.size());
    switch (m_status[0]) {
    case 0:
    case -1:
        // A report of no activity counts just when a run was on, so repeated ones do not turn the
        // page again.
        if (m_flags & (FlagRunning | FlagStartAccepted)) {
            // Cleared before UpdateStep, which pumps messages: a second such report handled in
            // there finds no run and does nothing.
            m_flags &= ~(FlagRunning | FlagStartAccepted | FlagStartInFlight);
            m_result = ResultStopped;
            KillWizardTimer();
            UpdateStep();
            // A sensor that stops on its own, outside a cancel, leaves the "attempting to
            // cancel" page with no tick and no button to lead on: the run is over, so say so.
            if (m_step == 4)
                UpdateStep();
        }
        break;
    // This status and the next just note the result. The run is ended by the following
    // CheckProgress, which stops the timer and turns the page.
    case 1:
        m_result = ResultCompleted;
        break;
    case 2:
        m_result = ResultFailed;
        break;
    case 5:
        m_flags |= FlagRunning;
        // The status can be repeated during the run; the first one, on page 2, starts the timer
        // and moves on to page 3.
        if (m_step == 2) {
            if (m_timerId == 0)
                StartWizardTimer();
            UpdateStep();
        }
        break;
    default:
        break;
    }
}

// Does the work of one tick: asks a sensor on the 2000 bus for its status, counts the time, and
// ends the run when a result has come or the limit is passed.
void CCalCompassDlg::CheckProgress()
{
    const bool onBus2000
        = HasInterface() && !m_simulating && m_data->GetInterface()->CommBus() == WxBus2000;
    if (m_cancelBeforeStart && m_step == 4) {
        // Waiting for the sensor to report that it stopped; it may never answer.
        if (onBus2000) {
            Command(CmdQuery);
            CUtility::PumpMessage(0);
        }
        // The page is checked again because the pumped reply may have led to page 5 already.
        // Otherwise the tenth tick gives up waiting and shows it.
        if (m_step == 4 && ++m_cancelWaitTicks >= kCancelWaitTicks) {
            KillWizardTimer();
            m_flags &= ~(FlagRunning | FlagStartAccepted | FlagStartInFlight);
            m_result = ResultStopped;
            UpdateStep();
        }
        return;
    }
    // A simulated run counts 15 a tick, so it needs about a fifteenth of the ticks: with 60 left,
    // four ticks bring it to 0.
    m_progress += m_simulating ? 15 : 1;
    if (onBus2000) {
        Command(CmdQuery);
        // The reply may be handled here and end the run; the steps below then only finish
        // the page it led to.
        CUtility::PumpMessage(0);
    }
    if (m_progress > kRunLimit && (m_flags & FlagRunning)) {
        KillWizardTimer();
        if (m_simulating) {
            m_flags &= ~FlagRunning;
            m_result = ResultCompleted;
            UpdateStep();
        } else {
            // Out of time with no result: the sensor is told to stop and the waiting page appears.
            // FlagRunning stays set, so the last lines do not turn the page again and the sensor's
            // stop report still finds a run to end.
            if (HasInterface())
                Command(CmdStop);
            UpdateStep();
        }
    } else if ((m_result == ResultCompleted || m_result == ResultFailed
                   || m_result == ResultStopped)
        && (m_flags & FlagRunning)) {
        KillWizardTimer();
        m_flags &= ~FlagRunning;
    }
    UpdateProgress();
    UpdateTime();
    // Turns the page once the run is over: 3 goes to 4 and, with a result, straight on to 5. If
    // the page was turned earlier in this tick, the count goes from 5 to 6 and nothing is drawn.
    if (!(m_flags & FlagRunning))
        UpdateStep();
}

void CCalCompassDlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    try {
        const int busy = FlagRunning | FlagStartAccepted | FlagStartInFlight;
        // On an outcome page the run is over, whatever flags it left.
        const bool closeNow = !(m_flags & busy) || m_step >= 5;
        if (!closeNow) {
            const auto answer = platform::messageBox(
                "Do you really want to CANCEL the calibration?", "Cancel confirmation",
                platform::MessageButtons::YesNo, platform::MessageIcon::None, this);
            if (answer != platform::MessageAnswer::Yes)
                return;
        }
        // StartCalibration tests this after its start command, and then neither sends a query nor
        // reports a failed start.
        m_flags |= FlagCancel;
        if (!closeNow) {
            if (HasInterface() && !m_simulating) {
                if (!(m_flags & FlagRunning)) {
                    m_step = 3;
                    UpdateStep();
                    // UpdateStep pumps messages and may also find a result, so the page can have
                    // moved past 4. The run is then over and there is nothing left to stop.
                    if (m_step != 4)
                        return;
                    // The start went out but the sensor has not reported that it runs: ask it to
                    // stop now, and give up waiting for its answer after a while.
                    m_cancelBeforeStart = true;
                    m_cancelWaitTicks = 0;
                    if (!Command(CmdStop))
                        platform::debugOutput("CCalCompassDlg::OnCancel: Error cancelling\n");
                    if (m_timerId == 0)
                        StartWizardTimer();
                } else {
                    // The timer is left running, so on the 2000 bus the ticks go on asking for the
                    // status until the sensor reports that it stopped.
                    UpdateStep();
                    CancelCalibration();
                }
            } else {
                // No sensor will answer, so both pages are shown from here: 3 to 4, a second's
                // wait, then 5. The pump comes before the pause because the sleep blocks this
                // thread and the waiting page could not be painted during it.
                KillWizardTimer();
                m_result = ResultStopped;
                UpdateStep();
                CUtility::PumpMessage(0);
                Pause(1000);
                UpdateStep();
            }
            return;
        }
        CanExit();
        QDialog::done(QDialog::Rejected);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CCalCompassDlg::OnCancel\n");
    }
}

void CCalCompassDlg::CancelCalibration()
{
    // Shows page 4 whichever page was up, and does so before the stop command goes out.
    m_step = 3;
    UpdateStep();
    if (!HasInterface() || m_simulating) {
        CUtility::PumpMessage(0);
        return;
    }
    if (!Command(CmdStop)) {
        platform::debugOutput("CCalCompassDlg::OnCancel: Error cancelling\n");
    } else if ((m_flags & (FlagRunning | FlagStartInFlight))
        || ((m_flags & FlagStartAccepted) && m_data->GetInterface()->CommBus() == WxBus2000)) {
        CUtility::PumpMessage(0);
        Command(CmdQuery);
    }
    CUtility::PumpMessage(0);
}

void CCalCompassDlg::Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
