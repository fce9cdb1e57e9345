/*
 * Guides the user through calibrating a paddlewheel speed sensor: it reads the frequency/speed
 * table, samples pulses, water speed and ground speed, scales the table by ground over water
 * speed, writes it and checks what is read back. StepUp raises m_step and runs the matching step
 * method; buttons, timer ticks and table replies call it, and a step with nothing to do calls it
 * itself. Messages reach the handlers through onMessage while m_ownWindow is set. Once
 * m_cancelled, m_errorFlag or m_success is set, steps 6 to 8 fall through to the closing page.
 * Offline, the table comes from m_replay.
 */
#include "app/setup/calpaddledlg.h"

#include "app/common/utility.h"
#include "app/common/utilityconvert.h"
#include "app/common/wxdata.h"
#include "app/setup/dialogunits_p.h"
#include "app/setup/wizardtimer.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char *kCancelOption = "  CANCEL to cancel the calibration process.";
constexpr const char *kWaitText = "               Please Wait...";
constexpr uint32_t kPulsePgn = 65409;
// Largest distance from the reference sample, either way and inclusive, at which a pulse frequency
// still counts as the same speed; FindSteadyData and CalculateAverages share it.
constexpr double kFrequencyWindow = 2.0;
constexpr double kToleranceKnots = 0.2;
constexpr size_t kSteadyCount = 15;
// One more than kSteadyCount, because the newest sample is the reference and the 15 matching ones
// are looked for among those before it.
constexpr size_t kSteadyMinimum = 16;
constexpr size_t kAverageMinimum = 10;

// Closes a try block at the edge of a handler, so that an exception ends in the debug output
// instead of travelling on into the event loop. The name must be a string literal, since it is
// joined to the message by the preprocessor, and execution goes on after the block.
#define PADDLE_CATCH(name)                                                                         \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CCalPaddleDlg::" name "\n");                      \
    }

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace calpaddledlg {

QLabel *makeLabel(QWidget *parent, int id, const char *text, const QRect &rect, bool hidden)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    // The control id becomes the object name, so a control can be looked up by its number with
    // findChild.
    label->setObjectName(QString::number(id));
    label->setGeometry(rect);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setHidden(hidden);
    return label;
}

QPushButton *makeButton(QWidget *parent, int id, const char *text, const QRect &rect)
{
    auto *button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    // Without this, QDialog would let Return press whichever of these buttons has the focus, and a
    // stray key could move the wizard on.
    button->setAutoDefault(false);
    return button;
}

} // namespace calpaddledlg

// A table value in the sensor's units (tenths of a hertz, hundredths of a speed), truncated
// toward zero and held within the range of the wire's integers.
int wireValue(double value, int scale)
{
    // Truncation gives the integer that goes out: 5.678 at scale 100 becomes 567, not 568. Step8
    // uses the same function for its comparison, so both sides lose the same digits.
    const double scaled = std::trunc(value * scale);
    // Only NaN differs from itself. It becomes 0 here because clamp would pass it through, and
    // converting NaN to int is undefined.
    if (!(scaled == scaled))
        return 0;
    // Clamping comes before the cast, as converting a double outside the range of int is
    // undefined; both limits are exact as doubles.
    return static_cast<int>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

bool within(double value, double centre, double tolerance)
{
    // Both ends are included, so 10.0 is within 2.0 of 12.0. A NaN on either side gives false and
    // such a sample is not counted.
    return value >= centre - tolerance && value <= centre + tolerance;
}

} // namespace

CCalPaddleDlg::CCalPaddleDlg(QWidget *parent)
    : CHeldDialog(parent)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        // Messages may arrive as soon as the target exists; onMessage drops them until
        // OnInitDialog has set m_ownWindow.
        return onMessage(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("Paddlewheel Calibration"));
    const DialogUnits du(font());
    setFixedSize(du.size(453, 339));
    // OK (later "Next") and Cancel stand in each other's places of the layout; the object lives
    // across openings, so they are placed here once.
    m_ok = calpaddledlg::makeButton(this, IdOk, "OK", du.rect(394, 312, 50, 14));
    m_cancel = calpaddledlg::makeButton(this, IdCancel, "Cancel", du.rect(330, 312, 50, 14));
    m_adjust = calpaddledlg::makeButton(this, IdAdjust, "Adjust", du.rect(14, 312, 70, 14));
    m_replace = calpaddledlg::makeButton(this, IdReplace, "Replace", du.rect(92, 312, 70, 14));
    m_stepTitle = calpaddledlg::makeLabel(this, IdStep, "STEP 1", du.rect(14, 10, 425, 16), false);
    m_instructions = calpaddledlg::makeLabel(
        this, IdInstructions, "Put instructions here", du.rect(14, 32, 425, 170), false);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QString::number(IdProgress));
    m_progressBar->setGeometry(du.rect(14, 210, 425, 12));
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    m_remainingLabel = calpaddledlg::makeLabel(
        this, IdRemainingLabel, "Remaining", du.rect(14, 226, 60, 12), true);
    m_remaining
        = calpaddledlg::makeLabel(this, IdRemaining, "5:00", du.rect(76, 226, 40, 12), true);
    m_speedLabel = calpaddledlg::makeLabel(
        this, IdSpeedLabel, "Current Speed:", du.rect(14, 250, 90, 12), true);
    m_groundLabel
        = calpaddledlg::makeLabel(this, IdGroundLabel, "Ground", du.rect(110, 240, 80, 10), true);
    // The two value labels start out visible, unlike their captions; Step0 hides them on opening
    // through ShowSpeeds.
    m_groundValue = calpaddledlg::makeLabel(this, IdGround, "0", du.rect(110, 250, 80, 12), false);
    m_waterLabel
        = calpaddledlg::makeLabel(this, IdWaterLabel, "Water", du.rect(200, 240, 80, 10), true);
    m_waterValue = calpaddledlg::makeLabel(this, IdWater, "0", du.rect(200, 250, 80, 12), false);
    m_device = calpaddledlg::makeLabel(this, IdDevice, "Device", du.rect(14, 290, 425, 12), true);
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(m_adjust, &QPushButton::clicked, this, [this] { OnBnClickedAdjust(); });
    QObject::connect(m_replace, &QPushButton::clicked, this, [this] { OnBnClickedReplace(); });
}

CCalPaddleDlg::~CCalPaddleDlg()
{
    KillWizardTimer();
}

void CCalPaddleDlg::SetDataPtr(CWxData *data)
{
    m_data = data;
    // Must be settled before SetSensor, which leaves the device line hidden when offline. A null
    // data pointer counts as offline.
    m_offline = !m_data || m_data->IsSimulating();
    SetSensor(m_sensorIndex);
}

void CCalPaddleDlg::SetSensor(int index)
{
    try {
        // Kept even when the checks below return early, because SetDataPtr and OnInitDialog call
        // again with the stored index once more is known.
        m_sensorIndex = index;
        // Hidden first, so each early return and an exception from the lookup leave no text of a
        // previous sensor on the page.
        m_device->hide();
        if (!HasInterface() || m_offline || m_cancelled || index < 0)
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
    }
    PADDLE_CATCH("SetSensor")
}

int CCalPaddleDlg::exec()
{
    // The object survives closing, so the flag is cleared for the next showEvent to set up the
    // wizard afresh.
    m_initialised = false;
    return CHeldDialog::exec();
}

void CCalPaddleDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once in one run, for instance after being minimised; the
    // flag keeps that from restarting the wizard. It is set before OnInitDialog, so a show event
    // arriving during the setup does not start it twice.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CCalPaddleDlg::OnInitDialog()
{
    try {
        // m_restored has to be cleared here, because Initialize deliberately carries it over.
        m_adjustMode = m_working = m_restored = m_cancelled = m_collecting = false;
        m_errorFlag = m_steady = m_success = false;
        // StepUp increments before it acts, so -1 makes the first call run step 0.
        m_step = -1;
        Initialize();
        InitializeFonts();
        m_timerId = 0;
        m_parentWnd = parentWidget();
        m_progressBar->setRange(0, 100);
        m_ok->setText(QStringLiteral("Next"));
        m_adjust->setEnabled(false);
        m_replace->setEnabled(false);
        m_ok->setEnabled(false);
        SetSensor(m_sensorIndex);
        // Has to precede StepUp: step 0 requests the table, and onMessage would discard the reply
        // while the handle is empty. Offline, the request is answered inside the call, so the
        // wizard is already on step 1 when StepUp returns.
        m_ownWindow = m_target.handle();
        StepUp();
    }
    PADDLE_CATCH("OnInitDialog")
}

void CCalPaddleDlg::InitializeFonts()
{
    m_textFont = QFont(QStringLiteral("MS Sans Serif"), 12);
    QWidget *const controls[]
        = { m_stepTitle, m_instructions, m_remainingLabel, m_remaining, m_device, m_speedLabel,
              m_groundLabel, m_groundValue, m_waterLabel, m_waterValue, m_adjust, m_replace };
    for (QWidget *w : controls)
        w->setFont(m_textFont);
}

void CCalPaddleDlg::Initialize()
{
    // Step0 calls this after a restore as well, and Step1 still needs the flag to report that the
    // table was restored. m_step is left alone for the same caller, which is already running as
    // step 0.
    const bool restored = m_restored;
    m_adjustMode = m_working = m_cancelled = m_collecting = false;
    m_errorFlag = m_steady = m_success = false;
    m_restored = restored;
    m_offline = !m_data || m_data->IsSimulating();
    m_error = 0;
    KillWizardTimer();
    m_current = m_readBack = m_new = T_N2KSPEEDCAL {};
    m_pulses.clear();
    m_water.clear();
    m_matched.clear();
    m_replay = Replay {};
    m_postPulse = T_N2KSPEEDPULSE {};
    m_postWater = ReplyWaterSpeed {};
    m_postGround = 0.0;
    // Marks that no ground speed has arrived yet; a sample taken before the first report carries
    // this -1.
    m_ground = -1.0;
    m_referenceGround = -1.0;
    m_tickLimit = 0;
    m_speedIndex = -1;
    // Forces the display unit to be read again by SpeedUnits, so a changed setting takes effect on
    // the next start from step 0.
    m_unit = -1;
}

bool CCalPaddleDlg::CanExit()
{
    try {
        KillWizardTimer();
        // With the handle empty, messages still on their way after closing are ignored by
        // onMessage.
        m_ownWindow = {};
        // The data pointer is not kept between openings: without a new SetDataPtr, the next one
        // runs offline, as Initialize treats null as simulating.
        m_data = nullptr;
        m_initialised = false;
    }
    PADDLE_CATCH("CanExit")
    return true;
}

bool CCalPaddleDlg::HasInterface() const
{
    return m_data && m_data->GetInterface();
}

void CCalPaddleDlg::StartWizardTimer()
{
    m_timerId = StartTimer(IDT_WIZARD, kWizardTickMs);
    // OnTimer ignores ticks while m_timerId is 0. Falling back to the requested id keeps the
    // collection marked as running and lets ticks that carry this id through.
    if (m_timerId == 0)
        m_timerId = IDT_WIZARD;
}

uint32_t CCalPaddleDlg::StartTimer(uint32_t id, int milliseconds)
{
    return m_target.startTimer(id, milliseconds);
}

void CCalPaddleDlg::KillWizardTimer()
{
    if (m_timerId != 0)
        m_target.stopTimer(m_timerId);
    // Clearing the id makes OnTimer reject a tick that was already queued, and makes a second call
    // harmless.
    m_timerId = 0;
}

intptr_t CCalPaddleDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_ownWindow)
        return 0;
    if (message == platform::kTimerMessage)
        OnTimer(wParam);
    else if (message == WM_SPEED_MSG)
        return OnSpeedMsg(wParam, lParam);
    return 0;
}

void CCalPaddleDlg::OnTimer(uintptr_t id)
{
    try {
        if (m_timerId != 0 && id == m_timerId)
            CheckProgress();
    }
    PADDLE_CATCH("OnTimer")
}

intptr_t CCalPaddleDlg::OnSpeedMsg(uintptr_t wParam, intptr_t lParam)
{
    try {
        // lParam carries the address of a record whose type follows from wParam, so it has to stay
        // valid for the length of the call; null is ignored.
        if (lParam == 0)
            return 0;
        switch (wParam) {
        case SpSog:
            // Ground speed matters from the START page to the end of the collection; in other
            // steps neither the display nor m_ground changes.
            if (m_step == 2 || m_step == 3)
                ProcessSOGMsg(*reinterpret_cast<const double *>(lParam));
            break;
        case SpWaterSpeed:
            ProcessWaterSpeedMsg(reinterpret_cast<const ReplyWaterSpeed *>(lParam));
            break;
        case SpSpeedCal:
            ProcessSpeedCalMsg(reinterpret_cast<const T_N2KSPEEDCAL *>(lParam));
            break;
        case SpSpeedPulse:
            ProcessPulseMsg(reinterpret_cast<const T_N2KSPEEDPULSE *>(lParam));
            break;
        default:
            break;
        }
    }
    PADDLE_CATCH("OnSpeedMsg")
    return 0;
}

// Display helpers.

void CCalPaddleDlg::ShowInstructions(
    bool shown, const QString &text, std::initializer_list<const char *> options)
{
    QString all = text;
    // The "Select" block appears when the first option is non-null; null entries after it are
    // skipped. Hidden instructions get the bare text.
    if (shown && options.size() > 0 && *options.begin()) {
        all += QStringLiteral("\nSelect\n");
        for (const char *option : options)
            if (option)
                all += QString::fromLatin1(option);
    }
    m_instructions->setText(all);
    m_instructions->setVisible(shown);
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::ShowButton(QPushButton *button, bool shown, bool enabled, const char *text)
{
    if (text)
        button->setText(QString::fromLatin1(text));
    // A button being hidden keeps its enabled state, so a call that shows one again has to pass
    // the state it wants.
    if (shown)
        button->setEnabled(enabled);
    button->setVisible(shown);
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::ShowCancelOk(bool cancelShown, bool okShown, const char *okText)
{
    m_cancel->setVisible(cancelShown);
    // Hiding Cancel also disables it, which is how the steps keep a cancel out while a table is
    // being written or verified.
    m_cancel->setEnabled(cancelShown);
    if (okText)
        m_ok->setText(QString::fromLatin1(okText));
    m_ok->setVisible(okShown);
    m_ok->setEnabled(okShown);
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::ShowStep(bool shown, const QString &text)
{
    m_stepTitle->setText(text);
    m_stepTitle->setVisible(shown);
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::ShowProgress(bool shown)
{
    m_progressBar->setVisible(shown);
    m_remainingLabel->setVisible(shown);
    m_remaining->setVisible(shown);
    if (shown)
        m_remaining->setText(QString::asprintf("%d:%02d", 2, 0));
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::ShowSpeeds(bool shown)
{
    QWidget *const controls[]
        = { m_speedLabel, m_groundLabel, m_groundValue, m_waterLabel, m_waterValue };
    for (QWidget *w : controls)
        w->setVisible(shown);
}

void CCalPaddleDlg::UpdateProgress()
{
    // The scale is fixed at 120 ticks, so 30 ticks give 25; changing kCollectTicks means changing
    // this number too. The cap matters because QProgressBar ignores a value beyond its range and
    // the bar would stop short of full.
    m_progressBar->setValue(std::min(100, static_cast<int>(m_tickCount / 120.0 * 100)));
    if (m_tickCount > m_tickLimit)
        m_progressBar->hide();
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::UpdateTime()
{
    // Subtracted as signed numbers, so that a count past the limit turns negative instead of
    // wrapping to a huge time. 75 ticks left show as 1:15.
    const int remaining = static_cast<int>(m_tickLimit) - static_cast<int>(m_tickCount);
    if (remaining >= 0)
        m_remaining->setText(QString::asprintf("%d:%02d", remaining / 60, remaining % 60));
    // At exactly zero the text is set to 0:00 and hidden at once, while CheckProgress lets the
    // timer run until the count has passed the limit.
    if (remaining <= 0) {
        m_remaining->hide();
        m_remainingLabel->hide();
    }
    CUtility::PumpMessage(0);
}

void CCalPaddleDlg::SpeedUnits()
{
    const int units = m_data ? m_data->GetUnits(1) : 0;
    // 0, 1 and 2 select knots, MPH and KPH, and any other setting falls back to metres per second
    // as 3. The order has to agree with StringSpeed and with the names in StringSpeedUnits. A
    // missing data object gives knots.
    m_unit = units >= 0 && units <= 2 ? units : 3;
}

QString CCalPaddleDlg::StringSpeed(double mps)
{
    // Negative means not read yet. The choice is then cached until Initialize resets it, so both
    // halves of a displayed speed use the same unit.
    if (m_unit < 0)
        SpeedUnits();
    double value = mps;
    if (m_unit == 0)
        value = CUtilityConvert::MPS_to_Knots(mps);
    else if (m_unit == 1)
        value = CUtilityConvert::MPS_to_MPH(mps);
    else if (m_unit == 2)
        value = CUtilityConvert::MPS_to_KPH(mps);
    return QString::asprintf("%.2f", value);
}

QString CCalPaddleDlg::StringSpeedUnits()
{
    if (m_unit < 0)
        SpeedUnits();
    static const char *const names[] = { "kts", "MPH", "KPH", "mps" };
    return QString::fromLatin1(names[std::clamp(m_unit, 0, 3)]);
}

QString CCalPaddleDlg::DisplaySpeed(double mps)
{
    return StringSpeed(mps) + QLatin1Char(' ') + StringSpeedUnits();
}

// Steps.

void CCalPaddleDlg::StepUp()
{
    // Since steps may call StepUp themselves, one call can run several steps nested in each other,
    // and m_step may be well ahead when it returns. An error set in step 5, for example, runs
    // through 6, 7 and 8 to 9 in a single call. To restart, callers set m_step to one below the
    // wanted step first.
    ++m_step;
    if (m_step < 0 || m_step > 9)
        return;
    static const char *const titles[] = { nullptr, nullptr, nullptr, "Collecting Data",
        "Data Collection Complete", "Processing Data", "Building Calibration Table",
        "Saving Calibration Table", "Verifying Calibration Table", nullptr };
    if (m_step <= 2)
        ShowStep(m_step != 0, QString::asprintf("Step %d", m_step));
    else if (m_step == 9)
        ShowStep(true,
            QString::fromLatin1(m_cancelled ? "Calibration Cancelled" : "Calibration Complete"));
    else {
        if (m_step == 6)
            ShowProgress(false);
        ShowStep(true, QString::fromLatin1(titles[m_step]));
    }
    switch (m_step) {
    case 0:
        Step0();
        break;
    case 1:
        Step1();
        break;
    case 2:
        Step2();
        break;
    case 3:
        Step3();
        break;
    case 4:
        Step4();
        break;
    case 5:
        Step5();
        break;
    case 6:
        Step6();
        break;
    case 7:
        Step7();
        break;
    case 8:
        Step8();
        break;
    case 9:
        Step9();
        break;
    default:
        break;
    }
}

void CCalPaddleDlg::Step0()
{
    ShowInstructions(true,
        QStringLiteral("Requesting current calibration information.\nThis may take a few "
                       "minutes.\n\n              Please wait...\n"),
        { kCancelOption });
    // Clears what an earlier round left behind, including its timer and samples, and must come
    // before the replay data and the table request below, whose results it would otherwise erase.
    Initialize();
    SpeedUnits();
    ShowSpeeds(false);
    ShowProgress(false);
    ShowCancelOk(true, false);
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    if (m_offline)
        InputSeaTrialData();
    // Online, the page stays until the sensor's table arrives and ProcessSpeedCalMsg steps on.
    // Offline, that handler is called directly, and step 1 is already showing when this returns.
    RequestCalData();
}

void CCalPaddleDlg::Step1()
{
    QString text;
    if (m_restored) {
        text = QStringLiteral("Paddlewheel/speed table restored.\n");
        // Used up here, so the notice is shown once and not on a later return to this page.
        m_restored = false;
    }
    text += QStringLiteral(
        "Select how the current paddlewheel speed calibration table will be modified:\n");
    ShowInstructions(true, text,
        { "  CALIBRATE to adjust paddlewheel/speed calibration table.\n",
            "  RESTORE to restorepaddle wheel/speed calibration table.\n", kCancelOption });
    m_speedIndex = -1;
    ShowCancelOk(true, false);
    ShowButton(m_adjust, true, true, "Calibrate");
    ShowButton(m_replace, true, true, "Restore");
}

void CCalPaddleDlg::Step2()
{
    // From here on OnCancel asks for confirmation and ends the run through the steps instead of
    // closing the dialog at once.
    m_working = true;
    ++m_speedIndex;
    m_tickLimit = 0;
    // Sampling starts from empty lists, otherwise readings from a previous speed could pass for
    // steady data or be matched with the new ones.
    m_pulses.clear();
    m_water.clear();
    m_matched.clear();
    ShowInstructions(true,
        QStringLiteral("It is recommended that the calibration be adjusted using the vessel's "
                       "CRUISING speed\n"),
        { "  START when desired speed has been reached AND\n        can be maintained for 60 "
          "seconds.\n",
            kCancelOption });
    ShowSpeeds(true);
    ShowButton(m_adjust, true, true, "START");
    ShowButton(m_replace, false, false);
    ShowCancelOk(true, false);
    if (m_offline)
        PostSeaTrialData();
}

void CCalPaddleDlg::Step3()
{
    // A cancel on the START page arrives here; going straight on to step 4 avoids starting the
    // timer and shows the interrupted page.
    if (m_cancelled) {
        StepUp();
        return;
    }
    ShowInstructions(true, QStringLiteral("Maintain this speed while data is collected.\n\n"),
        { kCancelOption });
    ShowProgress(true);
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    ShowCancelOk(true, false);
    // The samples are held in metres per second, so the 0.2 knots become about 0.103.
    // FindSteadyData, ProcessSOGMsg and CalculateAverages all rely on this value being set here
    // first.
    m_tolerance = CUtilityConvert::Knots_to_MPS(kToleranceKnots);
    m_steady = false;
    // Opens ProcessPulseMsg for samples; Step4 closes it again.
    m_collecting = true;
    if (!m_offline && !m_cancelled) {
        SetPulseRate(1000);
        CUtility::PumpMessage(0);
    }
    m_tickLimit = kCollectTicks;
    // Reset together with the limit and before the timer starts, as Initialize does not touch the
    // tick count.
    m_tickCount = 0;
    StartWizardTimer();
}

void CCalPaddleDlg::Step4()
{
    // A cancel during the collection gets here with the timer still running; a further tick would
    // call StepUp and leave this page.
    KillWizardTimer();
    ShowProgress(false);
    if (!m_offline)
        SetPulseRate(static_cast<uint32_t>(-2));
    m_collecting = false;
    // m_steady is what tells a finished collection from one that ran out of ticks. With steady
    // data the samples are matched and the wizard moves on without a button press.
    if (!m_cancelled && m_steady) {
        if (!m_pulses.empty())
            MatchSamples();
        ShowInstructions(true, QStringLiteral("Speed sampling COMPLETED."), { kCancelOption });
        ShowButton(m_adjust, false, false);
        ShowButton(m_replace, false, false);
        ShowCancelOk(true, false, "Next");
        StepUp();
        return;
    }
    ShowInstructions(true,
        QString::fromLatin1(
            m_cancelled ? "Speed sampling INTERRUPTED." : "Insufficient data, please start over."),
        { "  RESTART to restart.\n", kCancelOption });
    ShowButton(m_adjust, true, true, "Restart");
    ShowButton(m_replace, false, false);
    ShowCancelOk(true, false);
    // The run is over on this page, so Cancel now closes the dialog without asking.
    m_working = false;
}

void CCalPaddleDlg::Step5()
{
    if (m_matched.empty() || m_cancelled) {
        // Without a single matched sample there is no ratio: the calibration ends in a data
        // error instead of offering the unchanged table for saving.
        if (!m_cancelled) {
            m_errorFlag = true;
            m_error = ErrData;
        }
        StepUp();
        return;
    }
    ShowInstructions(true, QString::fromLatin1(kWaitText));
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    ShowCancelOk(false, false);
    if (!CalculateAverages()) {
        m_errorFlag = true;
        m_error = ErrAverages;
        StepUp();
        return;
    }
    const double w = m_averages.water;
    const double g = m_averages.ground;
    // The relative excess of water over ground speed: 5.0 against 4.5 gives 0.1, reported as 10.0%
    // OVER, and a ratio of 0.9. If either speed is 0.1 m/s or less, d is 0, which avoids dividing
    // by almost nothing and leaves the ratio at 1.
    const double d = (w > 0.1 && g > 0.1) ? 1.0 - g / w : 0.0;
    m_averages.ratio = 1.0 - d;
    LogData(LogAverage, &m_averages, "AVERAGE");
    // A deviation of up to 0.1% needs no new table: m_success is set, and steps 6 to 8 pass
    // through without writing to the sensor.
    if (std::fabs(d) > 0.001) {
        ShowStep(true, QStringLiteral("Data Report"));
        ShowInstructions(true,
            QString::asprintf("Reported Water Speed is  %.1f%% %s  reported Ground Speed.\n",
                std::fabs(d) * 100, d > 0 ? "OVER" : "UNDER"),
            { "  MODIFY to update table.\n", kCancelOption });
        ShowButton(m_adjust, true, true, "Modify");
        ShowCancelOk(true, false);
    } else {
        m_success = true;
        StepUp();
    }
}

void CCalPaddleDlg::Step6()
{
    if (m_cancelled || m_errorFlag || m_success) {
        StepUp();
        return;
    }
    ShowInstructions(true, QString::fromLatin1(kWaitText), { kCancelOption });
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    ShowCancelOk(true, false);
    if (m_current.pairCount == 0)
        return;
    m_new = T_N2KSPEEDCAL {};
    m_new.pairCount = m_current.pairCount;
    // The frequencies stay and the speeds are scaled: with a ratio of 0.9 a pair at 6.00 becomes
    // 5.40. The index stays in bounds because ProcessSpeedCalMsg limits the pair count on arrival.
    for (uint32_t i = 0; i < m_current.pairCount; ++i) {
        m_new.frequency[i] = m_current.frequency[i];
        m_new.speed[i] = m_current.speed[i] * m_averages.ratio;
    }
    SortCalTable(m_new);
    LogData(LogTable, &m_new, "Calibrated");
    ShowStep(true, QStringLiteral("Calibration Table Status"));
    ShowInstructions(true, QStringLiteral("Ready to Save modified Calibration Table.\n"),
        { "  SAVE to save table to sensor\n", kCancelOption });
    ShowButton(m_adjust, true, true, "Save");
    ShowCancelOk(true, false);
}

void CCalPaddleDlg::Step7()
{
    // The write command carries at most 25 pairs; a longer table is not sent at all.
    const bool writable = m_new.pairCount > 0 && m_new.pairCount <= kMaxWritePairs;
    if (!writable || m_cancelled || m_errorFlag || m_success) {
        // Tested before m_errorFlag is raised below, so that an error found in step 5 keeps its
        // code. On success the code set here has no effect, as Step9 looks at m_success first.
        if (!m_cancelled && !m_errorFlag)
            m_error = ErrData;
        if (!writable && !m_cancelled && !m_success)
            m_errorFlag = true;
        StepUp();
        return;
    }
    ShowInstructions(true,
        QStringLiteral("Attempting to save calibration information.\n\n            Please "
                       "wait...\n\n"),
        { kCancelOption });
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    // Cancel is taken away for the write and the pause after it, and comes back while the wizard
    // waits for the table to be read back.
    ShowCancelOk(false, false);
    WriteCalData();
    WaitSeconds(1);
    ShowInstructions(true,
        QStringLiteral("Requesting current calibration information.\nThis may take a few "
                       "minutes.\n\n             Please wait...\n"),
        { kCancelOption });
    ShowCancelOk(true, false);
    // In step 7 the reply lands in m_readBack, leaving m_new untouched for the comparison, and its
    // arrival starts step 8.
    RequestCalData();
}

void CCalPaddleDlg::Step8()
{
    if (m_new.pairCount == 0 || m_cancelled || m_errorFlag || m_success) {
        m_working = false;
        StepUp();
        return;
    }
    ShowInstructions(true, QString::fromLatin1(kWaitText));
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    ShowCancelOk(false, false);
    int error = 0;
    if (m_readBack.pairCount != m_new.pairCount) {
        error = ErrPairs;
    } else {
        for (uint32_t i = 0; i < m_new.pairCount; ++i) {
            // Compared as the integers that were sent, since scaling leaves digits the sensor
            // never received: a speed of 5.408 goes out as 540 and would differ as a double from a
            // 5.40 read back. Pairs are compared by position, so order counts too.
            if (wireValue(m_readBack.frequency[i], 10) != wireValue(m_new.frequency[i], 10)
                || wireValue(m_readBack.speed[i], 100) != wireValue(m_new.speed[i], 100)) {
                error = ErrValues;
                break;
            }
        }
    }
    if (error == 0) {
        m_success = true;
    } else {
        m_error = error;
        m_errorFlag = true;
    }
    // Both ways out of this step clear the flag, as the closing page has nothing left to cancel.
    m_working = false;
    StepUp();
}

void CCalPaddleDlg::Step9()
{
    QString text;
    // The order decides: a cancel outranks a success, and a success outranks a leftover error
    // code.
    if (m_cancelled) {
        text = QStringLiteral("Calibration has been CANCELLED.\n");
    } else if (m_success) {
        text = QStringLiteral("Paddlewheel Speed Calibration completed SUCCESSFULLY.\n");
    } else if (m_error == ErrPairs || m_error == ErrValues) {
        text = QStringLiteral("Error validating calibration table\n");
        text += m_error == ErrPairs
            ? QStringLiteral("Incorrect number of pairs received.\n")
            : QStringLiteral("Incorrect frequency/speed values received.\n");
    } else {
        // Codes other than the two from the verification, ErrAverages among them, end up here as a
        // data error.
        m_error = ErrData;
        text = QStringLiteral("Data error\nInvalid number of calibration pairs.\n");
    }
    ShowInstructions(true, text, { "  RESTART to restart.\n", "  EXIT to exit." });
    ShowButton(m_adjust, true, true, "Restart");
    ShowButton(m_replace, false, false);
    ShowCancelOk(false, true, "Exit");
}

// Commands.

void CCalPaddleDlg::SetPulseRate(uint32_t interval)
{
    if (m_offline || !HasInterface())
        return;
    CWxInterface *wx = m_data->GetInterface();
    // The selected source is state of the shared interface. It is saved and put back around the
    // call, so other users of the interface keep their own selection; the table request and the
    // write do the same.
    const uint32_t saved = wx->GetSourceSensor();
    wx->SetSourceSensor(WxRoleWaterSpeed);
    wx->SetPgnRate(kPulsePgn, interval, -1, 65535);
    wx->SetSourceSensor(saved);
}

void CCalPaddleDlg::RequestCalData()
{
    // The step decides what the coming reply is for: from step 4 on it is the check after a write,
    // before that it is the starting table, which also makes any computed table obsolete.
    if (m_step >= 4) {
        m_readBack = T_N2KSPEEDCAL {};
    } else {
        m_current = T_N2KSPEEDCAL {};
        m_new = T_N2KSPEEDCAL {};
    }
    if (!m_offline) {
        if (!HasInterface())
            return;
        CWxInterface *wx = m_data->GetInterface();
        const uint32_t saved = wx->GetSourceSensor();
        wx->SetSourceSensor(WxRoleWaterSpeed);
        wx->QueryWaterSpeedCal();
        wx->SetSourceSensor(saved);
        return;
    }
    // Offline there is no sensor to keep the new table, so the replay takes it over and the check
    // in step 8 finds what was "written".
    if (m_step > 6)
        m_replay.table = m_new;
    // A local copy, because handling the reply runs further steps before it returns, and the table
    // passed in must not depend on m_replay staying unchanged.
    const T_N2KSPEEDCAL table = m_replay.table;
    ProcessSpeedCalMsg(&table);
}

void CCalPaddleDlg::WriteCalData()
{
    if (m_offline || !HasInterface())
        return;
    uint32_t values[2 * kMaxWritePairs] = {};
    const int count = static_cast<int>(std::min<uint32_t>(m_new.pairCount, kMaxWritePairs));
    for (int i = 0; i < count; ++i) {
        // Frequency and speed alternate in the array: a pair of 12.5 and 3.25 takes two places as
        // 125 and 325.
        values[2 * i] = static_cast<uint32_t>(wireValue(m_new.frequency[i], 10));
        values[2 * i + 1] = static_cast<uint32_t>(wireValue(m_new.speed[i], 100));
    }
    CWxInterface *wx = m_data->GetInterface();
    const uint32_t saved = wx->GetSourceSensor();
    wx->SetSourceSensor(WxRoleWaterSpeed);
    wx->SetPaddleSpeed(5, count, values, m_data ? m_data->GetConnection() : 1);
    wx->SetSourceSensor(saved);
}

void CCalPaddleDlg::RestoreCalData()
{
    const auto answer = platform::messageBox(
        "Are you sure you want to restore the sensor\npaddlewheel/speed calibration table to "
        "the\nfactory defaults?",
        "Confirm Restore", platform::MessageButtons::YesNo, platform::MessageIcon::Question, this);
    if (answer != platform::MessageAnswer::Yes)
        return;
    ShowInstructions(true,
        QStringLiteral("Restoring factory calibration values.\n\n             Please wait...\n"),
        { kCancelOption });
    ShowButton(m_adjust, false, false);
    ShowButton(m_replace, false, false);
    ShowCancelOk(true, false);
    // Survives the Initialize in step 0, so the table read back is logged as restored and step 1
    // can announce it.
    m_restored = true;
    if (!m_offline && HasInterface()) {
        m_data->GetInterface()->SetPaddleSpeed(5, 254, nullptr, 1);
        WaitSeconds(1);
    }
    ShowCancelOk(false, false);
    // Starting over from step 0 fetches the table again, so that the wizard works with the
    // restored values and not with the old m_current.
    m_step = -1;
    StepUp();
}

// Replies.

void CCalPaddleDlg::ProcessSOGMsg(double knots)
{
    m_ground = CUtilityConvert::Knots_to_MPS(knots);
    m_groundValue->setText(DisplaySpeed(m_ground));
    if (m_step == 3) {
        // While collecting, the reference drifts halfway toward each reading that lies strictly
        // inside the tolerance: from 5.00 a reading of 5.08 moves it to 5.04, and one of 5.20
        // leaves it alone. In step 2 it simply follows the latest reading.
        if (m_ground > m_referenceGround - m_tolerance
            && m_ground < m_referenceGround + m_tolerance)
            m_referenceGround = (m_referenceGround + m_ground) / 2;
    } else if (m_step == 2) {
        m_referenceGround = m_ground;
    }
    if (m_collecting)
        LogData(LogSog, &knots, "SOG");
}

void CCalPaddleDlg::ProcessWaterSpeedMsg(const ReplyWaterSpeed *record)
{
    const double mps = CUtilityConvert::Knots_to_MPS(record->knots);
    // Each sample is stored with the ground speed known at that moment, which pairs the two
    // without comparing times. Once the list is full, further samples are shown but not stored.
    if (m_step == 3 && m_water.size() < kMaxSamples)
        m_water.push_back({ record->sequenceId, mps, m_ground });
    m_waterValue->setText(DisplaySpeed(mps));
    if (m_collecting)
        LogData(LogWater, record, "Waterms");
}

void CCalPaddleDlg::ProcessSpeedCalMsg(const T_N2KSPEEDCAL *table)
{
    if (table) {
        T_N2KSPEEDCAL copy = *table;
        // A reply cannot hold more pairs than the table has room for.
        if (copy.pairCount > kMaxTablePairs) {
            ++m_oversizedTables;
            platform::debugOutputF("CCalPaddleDlg::ProcessSpeedCalMsg: %u pairs claimed, %d kept\n",
                copy.pairCount, kMaxTablePairs);
            copy.pairCount = kMaxTablePairs;
        }
        const char *name = "";
        // The table is filed by step: before step 2 it is the starting table, after step 6 the one
        // read back. The log name is chosen before StepUp, because Step1 clears m_restored.
        if (m_step < 2) {
            m_current = copy;
            name = m_restored ? "RESTORED" : "ORIGINAL";
        } else if (m_step > 5) {
            name = "MODIFIED";
        }
        if (m_step > 6)
            m_readBack = copy;
        LogData(LogTable, &copy, name);
    }
    // The reply is what ends the waiting in steps 0 and 7; nothing else moves those pages on by
    // itself.
    StepUp();
}

void CCalPaddleDlg::ProcessPulseMsg(const T_N2KSPEEDPULSE *record)
{
    if (!m_collecting)
        return;
    // The first value is the duration and the second the pulse count, so 50 pulses over 2.0 give a
    // frequency of 25. The lower bound keeps the division away from zero.
    if (m_pulses.size() < kMaxSamples && record->first > 0.001) {
        m_pulses.push_back({ record->sequence, record->second / record->first, record->first,
            record->second, m_ground });
    }
    LogData(LogPulse, record, "PULSE");
}

void CCalPaddleDlg::CheckProgress()
{
    ++m_tickCount;
    // Searches the samples received up to now; replay samples requested just below are examined on
    // the next tick at the earliest.
    if (!m_steady)
        FindSteadyData();
    if (m_offline && !m_steady && m_step == 3)
        PostSeaTrialData();
    UpdateProgress();
    UpdateTime();
    // The id is tested again because a cancel or another step may have stopped the timer in the
    // meantime, and one more StepUp would then skip a page. The timer is stopped before stepping
    // for the same reason.
    if (m_timerId != 0 && (m_tickCount > m_tickLimit || m_steady)) {
        KillWizardTimer();
        StepUp();
    }
}

void CCalPaddleDlg::FindSteadyData()
{
    const size_t p = m_pulses.size();
    const size_t w = m_water.size();
    if (p < kSteadyMinimum || w < kSteadyMinimum)
        return;
    const double f = m_pulses[p - 1].frequency;
    const double water = m_water[w - 1].water;
    const double ground = m_water[w - 1].ground;
    size_t nf = 0, nw = 0, ng = 0;
    // Walks back from the sample before the newest pulse. Samples that stray are not counted but
    // do not reset the count either, so the matches need not be consecutive. With 16 samples of
    // both kinds, all 15 earlier ones have to agree.
    for (size_t i = p - 1; i-- > 0;) {
        if (within(m_pulses[i].frequency, f, kFrequencyWindow))
            ++nf;
        // The index comes from the pulse list, and the water list may be shorter.
        if (i < w) {
            if (within(m_water[i].water, water, m_tolerance))
                ++nw;
            if (within(m_water[i].ground, ground, m_tolerance))
                ++ng;
        }
        if (nf >= kSteadyCount && nw >= kSteadyCount && ng >= kSteadyCount) {
            m_steady = true;
            return;
        }
    }
}

void CCalPaddleDlg::MatchSamples()
{
    m_matched.clear();
    // Identifiers count up and start again after 252; a minute of samples spans at most one such
    // wrap, so "earlier" is the shorter way round from one identifier to the other.
    const auto earlier = [](uint8_t a, uint8_t b) { return int8_t(uint8_t(b - a)) > 0; };
    size_t j = 0;
    for (const PulseSample &pulse : m_pulses) {
        // Both lists are in order of arrival, so j never has to go back. It stays put after a
        // match, and a second pulse sample with the same identifier is paired with the same water
        // sample.
        while (j < m_water.size() && earlier(m_water[j].sequenceId, pulse.sequenceId))
            ++j;
        if (j < m_water.size() && m_water[j].sequenceId == pulse.sequenceId
            && m_matched.size() < kMaxSamples) {
            m_matched.push_back({ pulse.duration, pulse.pulses, m_water[j].water, m_water[j].ground,
                pulse.frequency });
        }
    }
}

bool CCalPaddleDlg::CalculateAverages()
{
    const size_t m = m_matched.size();
    // Also keeps m - 1 below from wrapping around on an empty list.
    if (m < kAverageMinimum)
        return false;
    // Tries the newest sample as the reference first and older ones after it, down to index 10,
    // and takes the first that has enough samples agreeing with it in all three quantities at
    // once.
    for (size_t r = m - 1; r >= kAverageMinimum; --r) {
        const MatchedSample &ref = m_matched[r];
        double f = ref.frequency, w = ref.water, g = ref.ground;
        size_t count = 1;
        for (size_t c = 0; c < m; ++c) {
            if (c == r)
                continue;
            const MatchedSample &s = m_matched[c];
            if (within(s.frequency, ref.frequency, kFrequencyWindow)
                && within(s.water, ref.water, m_tolerance)
                && within(s.ground, ref.ground, m_tolerance)) {
                ++count;
                // Halving at each step weights later samples more than a plain mean does: 10
                // followed by 12 and 9 gives 11 and then 10, not 10.33. Samples are tested against
                // the fixed reference, so this drift does not widen the window.
                f = (f + s.frequency) / 2;
                w = (w + s.water) / 2;
                g = (g + s.ground) / 2;
            }
        }
        if (count >= kAverageMinimum) {
            m_averages.frequency = f;
            m_averages.water = w;
            m_averages.ground = g;
            m_averages.ratio = 1.0;
            return true;
        }
    }
    return false;
}

void CCalPaddleDlg::SortCalTable(T_N2KSPEEDCAL &table)
{
    const uint32_t n = std::min<uint32_t>(table.pairCount, kMaxTablePairs);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            if (table.frequency[i] > table.frequency[j]) {
                // Frequency and speed live in separate arrays and have to move together, or a
                // speed would end up with the wrong frequency.
                std::swap(table.frequency[i], table.frequency[j]);
                std::swap(table.speed[i], table.speed[j]);
            }
        }
    }
}

// Buttons.

void CCalPaddleDlg::OnBnClickedAdjust()
{
    try {
        // One button serves several pages under changing captions, so the step decides what a
        // press means; in steps without a case it does nothing.
        switch (m_step) {
        case 1:
            m_adjustMode = true;
            StepUp();
            break;
        case 2:
        case 5:
        case 6:
            StepUp();
            break;
        case 4:
            m_step = 0;
            m_speedIndex = -1;
            StepUp();
            break;
        case 9:
            // Goes back to step 0, which resets the run and requests the table from the sensor
            // again.
            m_step = -1;
            StepUp();
            break;
        default:
            break;
        }
    }
    PADDLE_CATCH("OnBnClickedAdjust")
}

void CCalPaddleDlg::OnBnClickedReplace()
{
    try {
        if (m_step == 1)
            RestoreCalData();
    }
    PADDLE_CATCH("OnBnClickedReplace")
}

void CCalPaddleDlg::OnOK()
{
    // Next is a step and the last OK a close; pressed inside a wait of the wizard, either comes
    // after it, and a Next whose page has moved on meanwhile is dropped.
    const int step = m_step;
    if (step >= 9 ? HoldClose([this] { OnOK(); }) : HoldStep([this, step] {
            if (m_step == step)
                OnOK();
        }))
        return;
    try {
        if (m_step >= 9) {
            // Lets go of the timer, the message handle and the data before the modal loop ends.
            CanExit();
            QDialog::done(QDialog::Accepted);
        } else {
            StepUp();
        }
    }
    PADDLE_CATCH("OnOK")
}

void CCalPaddleDlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    try {
        if (m_working) {
            const auto answer = platform::messageBox(
                "Do you really want to CANCEL the calibration?", "Cancel confirmation",
                platform::MessageButtons::YesNo, platform::MessageIcon::None, this);
            if (answer != platform::MessageAnswer::Yes)
                return;
            // Set before StepUp, as the steps that follow look at it to fall through: from steps 2
            // and 3 the run ends on the interrupted page of step 4, from 5, 6 and 7 on the closing
            // page.
            m_cancelled = true;
            StepUp();
            KillWizardTimer();
            return;
        }
        CanExit();
        QDialog::done(QDialog::Rejected);
    }
    PADDLE_CATCH("OnCancel")
}

void CCalPaddleDlg::WaitSeconds(int seconds)
{
    CUtility::WaitSeconds(seconds);
}

#undef PADDLE_CATCH
