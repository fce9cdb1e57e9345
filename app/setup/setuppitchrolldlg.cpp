/*
 * Measures pitch and roll by averaging live readings over a chosen number of timer ticks, and
 * keeps the results as offsets in tenths of a degree. Each opening runs OnInitDialog, which
 * creates the message target. Start then asks the sensor, when a command interface is available,
 * for a single sentence; measured-data messages feed the sums and timer ticks end the run. OK,
 * Cancel and Back all leave through CanExit, which stops the timer, sends the saved sentence table
 * again and drops the message target. A non-zero m_timerId marks a run in progress.
 */
#include "app/setup/setuppitchrolldlg.h"

#include "app/common/utility0183.h"
#include "app/common/utilitydirectory.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "app/setup/optionsdialogunits_p.h"
#include "app/setup/orientationdebug_p.h"

#include "instruments/agauge.h"
#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <cstring>
#include <string>
#include <utility>

using namespace optionsdlu;

namespace {
constexpr int kMinimumTime = 5, kMaximumTime = 120, kDefaultTime = 20;
constexpr double kLimit = 45.0;
// These are positions in the needle and caption lists built by pitchRollDesign; reordering either
// list means changing them too. Captions 0 and 1 are the fixed names, 2 and 3 the live readings.
constexpr int kPitchNeedle = 1, kRollNeedle = 0;
constexpr int kPitchCaption = 3, kRollCaption = 2;
constexpr int kPropValue = 0, kPropFrame = 14, kPropCaption = 46, kPropNeedle = 66,
              kPropText = -518;

// Two needles on two arcs of -45 to 45 degrees (roll across the top, pitch down the right side)
// and a caption for each.
instruments::GaugeModel pitchRollDesign()
{
    instruments::GaugeModel m;
    m.scales
        = { { -kLimit, kLimit, 0, 0, 315, 45, false }, { -kLimit, kLimit, 0, 0, 45, 135, false } };
    instruments::GaugeTickSet roll, pitch;
    roll.scale = 0;
    roll.start = pitch.start = -kLimit;
    roll.stop = pitch.stop = kLimit;
    roll.step = pitch.step = 15;
    pitch.scale = 1;
    m.tickSets = { roll, pitch };
    // The two empty captions receive the readings, each in the colour of its own needle.
    m.captions
        = { { QStringLiteral("Roll"), 0, 0, 0, 0.35 }, { QStringLiteral("Pitch"), 0, 0, 0.35, 0 },
              { QString(), 0x800000, 0, 0, -0.25 }, { QString(), 0x000080, 0, 0, -0.45 } };
    instruments::GaugeNeedle rollNeedle, pitchNeedle;
    rollNeedle.scale = 0;
    rollNeedle.colour = 0x800000;
    pitchNeedle.scale = 1;
    pitchNeedle.colour = 0x000080;
    m.needles = { rollNeedle, pitchNeedle };
    m.hubs = { {} };
    return m;
}
}

CSetupPitchRollDlg::CSetupPitchRollDlg(QWidget *parent)
    : CHeldDialog(parent)
    , m_font(QStringLiteral("MS Sans Serif"), 12)
{
    setWindowTitle(QStringLiteral("Pitch and Roll Offset"));
    // The instructions column is wider and taller than the template's, so that the longest
    // step's text shows whole at the 12-point font.
    setFixedSize(dx(460), dy(250));
    auto *step = new QLabel(QStringLiteral("STEP 2"), this);
    step->setGeometry(drect(265, 7, 188, 14));
    m_instructions = new QLabel(QStringLiteral("Put instructions here"), this);
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_instructions->setGeometry(drect(265, 25, 188, 122));
    m_averagingLabel = new QLabel(QStringLiteral("Averaging:"), this);
    m_averagingLabel->setGeometry(drect(265, 150, 60, 12));
    m_timeText = new QLabel(QStringLiteral("30 seconds"), this);
    m_timeText->setGeometry(drect(325, 150, 70, 12));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setGeometry(drect(265, 165, 188, 14));
    auto *frame = new QGroupBox(QStringLiteral("Bitmap(s) Frame for size and location"), this);
    frame->setGeometry(drect(7, 7, 250, 200));
    frame->hide();
    m_gauge = new CAGauge(pitchRollDesign(), this);
    m_gauge->setGeometry(frame->geometry());
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setGeometry(drect(265, 185, 50, 14));
    m_zero = new QPushButton(QStringLiteral("Zero"), this);
    m_zero->setGeometry(drect(325, 185, 50, 14));
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(drect(7, 212, 250, 10));
    m_progress->hide();
    m_backButton = new QPushButton(QStringLiteral("Back"), this);
    m_backButton->setGeometry(drect(287, 229, 50, 14));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(drect(345, 229, 50, 14));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setGeometry(drect(403, 229, 50, 14));

    QObject::connect(m_backButton, &QPushButton::clicked, this, [this] { OnButtonBack(); });
    QObject::connect(m_start, &QPushButton::clicked, this, [this] { OnButtonStart(); });
    QObject::connect(m_zero, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Only user changes arrive here, since OnInitDialog blocks the slider's signals while it sets
    // it up.
    QObject::connect(m_slider, &QSlider::valueChanged, this,
        [this] { guarded("OnHScroll", [&] { UpdateAverageTime(); }); });
}

CSetupPitchRollDlg::~CSetupPitchRollDlg() = default;

// Logs any exception under the operation's name and swallows it, so the caller carries on and is
// not told. Guards nest: a failure in an inner step skips the rest of that step only, not the
// outer sequence.
void CSetupPitchRollDlg::guarded(const char *operation, const std::function<void()> &body) const
{
    try {
        body();
    } catch (...) {
        platform::debugOutput(
            std::string("EXCEPTION THROWN: CSetupPitchRollDlg::") + operation + "\n");
    }
}

void CSetupPitchRollDlg::SetSentences(const T_WX0183_ENABLES *table)
{
    // The table is copied, so the caller's need not outlive the call; null keeps the previous one.
    if (table)
        m_sentences = *table;
}

void CSetupPitchRollDlg::ClearSentences()
{
    std::memset(static_cast<void *>(&m_sentences), 0, sizeof m_sentences);
}

platform::MessageHandle CSetupPitchRollDlg::Handle() const
{
    // The handle is empty before the first opening and again after CanExit, so a sender can tell
    // when the dialog takes messages.
    return m_ownWindow ? m_ownWindow->handle() : platform::MessageHandle {};
}

CWxInterface *CSetupPitchRollDlg::commandInterface() const
{
    // Null without data or while simulating, so callers must test it. A run still averages the
    // readings it is sent in that case; only the sensor commands are left out.
    if (!m_data || m_data->IsSimulating())
        return nullptr;
    return m_data->GetInterface();
}

void CSetupPitchRollDlg::OnOpening()
{
    OnInitDialog();
}

// It did not open: the owner reads a cancel.
void CSetupPitchRollDlg::OnRefused()
{
    m_back = 0;
    m_cancelled = 1;
}

bool CSetupPitchRollDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        QString previous;
        // SetGaugeFrame opens its picture by a relative name, so the start directory has to be
        // current until it has run; the previous one is put back at the end.
        const bool switched = m_data
            && CUtilityDirectory::SwitchToDirectory(m_data->GetStartDirectory(), &previous);
        m_instructions->setText(QStringLiteral(
            "Allow the vehicle/vessel to stabilize to its most level state. If the vehicle/vessel "
            "is rocking back and forth, adjust the averaging control to the minimum amount "
            "necessary to achieve a stable reading. Then click Start.\n\nClick OK to accept the "
            "settings."));
        guarded("InitializeFonts", [&] {
            for (QWidget *w : { static_cast<QWidget *>(m_averagingLabel),
                     static_cast<QWidget *>(m_timeText), static_cast<QWidget *>(m_instructions) })
                w->setFont(m_font);
        });
        // Signals stay blocked because setRange can move the value, and valueChanged would then
        // overwrite m_averagingTime before it is read. With -1 stored, a fresh slider would jump
        // from 0 to 5 and the default of 20 would never be used.
        m_slider->blockSignals(true);
        m_slider->setRange(kMinimumTime, kMaximumTime);
        m_slider->setValue(m_averagingTime < 0 ? kDefaultTime : m_averagingTime);
        m_slider->blockSignals(false);
        // Called by hand as the signals were blocked; it also stores the value as the slider
        // limited it, so a stored 200 becomes 120.
        UpdateAverageTime();
        m_timerId = 0;
        m_progress->setRange(0, m_slider->maximum());
        m_progress->hide();
        SetGaugeFrame();
        // The offsets are in tenths of a degree and the gauge takes degrees: 125 is drawn as 12.5.
        DrawPitchGauge(m_pitch / 10.0);
        DrawRollGauge(m_roll / 10.0);
        // Created after the controls are filled in, so messages find the dialog ready.
        m_ownWindow = std::make_unique<platform::MessageTarget>(
            [this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
                if (message == WM_MEASUREDDATA_MSG)
                    return OnMeasuredDataMsg(wParam, lParam);
                if (message == platform::kTimerMessage)
                    OnTimer(static_cast<uint32_t>(wParam));
                return 0;
            });
        if (switched)
            CUtilityDirectory::SetDirectory(previous);
    });
    return true;
}

void CSetupPitchRollDlg::UpdateAverageTime()
{
    guarded("UpdateAverageTime", [&] {
        const int seconds = m_slider->value();
        m_averagingTime = seconds;
        // 45 gives "45 seconds", 60 gives "1.0 minute" and 90 gives "1.5 minutes".
        m_timeText->setText(seconds < 60 ? QString::asprintf("%d seconds", seconds)
                : seconds == 60          ? QString::asprintf("%.1f minute", seconds / 60.0)
                                         : QString::asprintf("%.1f minutes", seconds / 60.0));
    });
}

void CSetupPitchRollDlg::UpdateAverageProgressBar()
{
    guarded("UpdateAverageProgressBar", [&] {
        m_averagingTime = m_slider->value();
        m_progress->setRange(0, m_averagingTime);
        // The tick that ends a run takes m_elapsed one past the averaging time, so the bar's value
        // is capped. The bar hides one tick earlier, when the two are equal.
        m_progress->setValue(std::min(m_elapsed, m_averagingTime));
        if (m_elapsed >= m_averagingTime)
            m_progress->hide();
    });
}

void CSetupPitchRollDlg::EnableControls(bool enable)
{
    guarded("EnableControls", [&] {
        // The Start button is left out because it serves as Stop during a run. Locking the slider
        // keeps m_averagingTime fixed while ticks are compared with it.
        for (QWidget *w : { static_cast<QWidget *>(m_zero), static_cast<QWidget *>(m_ok),
                 static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_backButton),
                 static_cast<QWidget *>(m_slider) })
            w->setEnabled(enable);
    });
}

void CSetupPitchRollDlg::stopRun()
{
    if (m_ownWindow && m_timerId)
        m_ownWindow->stopTimer(m_timerId);
    // Cleared even when no timer was stopped, since this value alone decides whether readings and
    // ticks are accepted.
    m_timerId = 0;
}

void CSetupPitchRollDlg::OnButtonStart()
{
    guarded("OnButtonStart", [&] {
        // A second press stops the run early. The sums and counts stay, so OK then uses the
        // average reached so far.
        if (m_timerId) {
            stopRun();
            EnableControls(true);
            m_start->setText(QStringLiteral("Start"));
            m_progress->hide();
            return;
        }
        EnableControls(false);
        if (CWxInterface *wx = commandInterface()) {
            wx->EnableTransmission(false);
            // XDRB is preferred and XDR is the fallback. With neither in the table, the sensor's
            // sentences are left as they are.
            int found = CUtility0183::FindSentence(&m_sentences, QStringLiteral("XDRB"));
            if (found < 0)
                found = CUtility0183::FindSentence(&m_sentences, QStringLiteral("XDR"));
            if (found >= 0) {
                wx->DisableAllWxData();
                // The changes go into a copy, so m_sentences keeps the settings that
                // ResetSentences sends back on closing.
                EN_SENTENCE_T record = m_sentences.record[found];
                record.flags |= 1;
                record.interval = 7;
                record.fineInterval = 70;
                wx->EnableSentence(&record);
            }
            wx->EnableTransmission(true);
        }
        m_start->setText(QStringLiteral("Stop"));
        // Counts and sums are cleared together, otherwise the new average would include readings
        // from the previous run.
        m_pitchSum = m_rollSum = 0.0;
        m_elapsed = 0;
        m_pitchCount = m_rollCount = 0;
        m_timerId = m_ownWindow ? m_ownWindow->startTimer(kTimerId, kTimerPeriodMs) : 0;
        if (!m_timerId)
            m_timerId = kTimerId; // ticks can still be delivered by hand
        UpdateAverageProgressBar();
        m_progress->show();
    });
}

void CSetupPitchRollDlg::OnTimer(uint32_t id)
{
    // Drops a tick that arrives after the run was stopped, when m_timerId is 0.
    if (id == 0 || id != m_timerId)
        return;
    if (orientationDebug())
        platform::debugOutput("processing CSetupPitchRollDlg::OnTimer\n");
    ++m_elapsed;
    // The test is "greater than", so readings are still taken during the last counted tick: with
    // 20 chosen, tick 21 ends the run.
    if (m_elapsed > m_averagingTime) {
        stopRun();
        EnableControls(true);
        m_start->setText(QStringLiteral("Start"));
    }
    UpdateAverageProgressBar();
}

intptr_t CSetupPitchRollDlg::OnMeasuredDataMsg(uintptr_t code, intptr_t lParam)
{
    // lParam is the address of a double in degrees, read only during this call. Readings beyond 45
    // degrees either way are discarded, not clamped, so they do not pull the average. Those before
    // the first tick are ignored too.
    const auto *value = reinterpret_cast<const double *>(lParam);
    if (!value || *value < -kLimit || *value > kLimit || !m_timerId || m_elapsed < 1
        || m_elapsed > m_averagingTime)
        return 0;
    if (code == MdPitch) {
        m_pitchSum += *value;
        ++m_pitchCount;
        // The needle shows the running mean, not the latest reading: 2.0 followed by 4.0 draws
        // 3.0.
        DrawPitchGauge(m_pitchSum / m_pitchCount);
    } else if (code == MdRoll) {
        m_rollSum += *value;
        ++m_rollCount;
        DrawRollGauge(m_rollSum / m_rollCount);
    }
    return 0;
}

void CSetupPitchRollDlg::DrawPitchGauge(double x)
{
    guarded("DrawPitchGauge", [&] {
        if (x < -kLimit || x > kLimit)
            return;
        // The value carries no needle number, so the needle is selected before it is set; the
        // caption below works the same way.
        m_gauge->putProperty(kPropNeedle, instruments::shortValue(kPitchNeedle));
        // The pitch scale runs downwards from -45, so the sign is turned to make positive pitch
        // point up. The caption keeps the real sign: 10 puts the needle at -10 and reads 10.0.
        m_gauge->putProperty(kPropValue, instruments::doubleValue(-x));
        m_gauge->putProperty(kPropCaption, instruments::shortValue(kPitchCaption));
        m_gauge->putProperty(
            kPropText, instruments::textValue(QString::asprintf("%.1f", x) + QChar(176)));
    });
}

void CSetupPitchRollDlg::DrawRollGauge(double x)
{
    guarded("DrawRollGauge", [&] {
        // A value outside the scale leaves the needle and the text as they were.
        if (x < -kLimit || x > kLimit)
            return;
        m_gauge->putProperty(kPropNeedle, instruments::shortValue(kRollNeedle));
        m_gauge->putProperty(kPropValue, instruments::doubleValue(x));
        m_gauge->putProperty(kPropCaption, instruments::shortValue(kRollCaption));
        m_gauge->putProperty(
            kPropText, instruments::textValue(QString::asprintf("%.1f", x) + QChar(176)));
    });
}

// The frame picture with its corner colour replaced by the dialog's button face; without the
// file the gauge keeps its own frame.
void CSetupPitchRollDlg::SetGaugeFrame()
{
    guarded("SetGaugeFrame", [&] {
        // The format is named because the .skn extension does not tell that the file is a bitmap.
        QImage frame(QStringLiteral("PitchRoll_Setup.skn"), "BMP");
        if (frame.isNull())
            return;
        // The loop below reads each pixel as one 32-bit QRgb, which a palette or 24-bit image
        // would not allow.
        frame = frame.convertToFormat(QImage::Format_RGB32);
        // The bottom-left pixel gives the colour to replace, wherever it occurs in the picture.
        const QRgb key = frame.pixel(0, frame.height() - 1);
        const QRgb face = palette().color(QPalette::Button).rgb();
        for (int y = 0; y < frame.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                if (line[x] == key)
                    line[x] = face;
        }
        m_gauge->putProperty(kPropFrame, instruments::pictureValue(frame));
    });
}

void CSetupPitchRollDlg::OnButtonDefaults()
{
    m_pitch = m_roll = 0;
    // With the counts at 0, OnOK keeps these zeros instead of replacing them with the last run's
    // averages.
    m_pitchCount = m_rollCount = 0;
    DrawPitchGauge(0);
    DrawRollGauge(0);
}

void CSetupPitchRollDlg::ResetSentences()
{
    guarded("ResetSentences", [&] {
        // Runs on every close, whether or not a run was started. Everything is disabled first, so
        // the sentence chosen by OnButtonStart does not stay on unless the saved table enables it.
        if (CWxInterface *wx = commandInterface()) {
            wx->EnableTransmission(false);
            wx->DisableAllWxData();
            CUtility0183::TransmitEnables(wx, &m_sentences);
            wx->EnableTransmission(true);
        }
    });
}

bool CSetupPitchRollDlg::CanExit()
{
    guarded("CanExit", [&] {
        // The timer is stopped while m_ownWindow still exists, because stopRun needs it.
        // ResetSentences catches its own exceptions, so a failed command does not prevent the
        // target from being dropped.
        stopRun();
        ResetSentences();
        m_ownWindow.reset();
        m_progress->hide();
    });
    return true;
}

void CSetupPitchRollDlg::OnOK()
{
    // Tested before anything changes: when the close is held, the results stay untouched and the
    // callback can run the whole method again.
    if (HoldClose([this] { OnOK(); }))
        return;
    m_back = 0;
    // Without readings the old offset stays. Otherwise the mean is converted to tenths and cut
    // towards zero: readings adding up to 3.81 over 3 samples give 1.27, stored as 12, and -1.27
    // gives -12.
    if (m_pitchCount > 0)
        m_pitch = static_cast<int>(m_pitchSum / m_pitchCount * 10);
    if (m_rollCount > 0)
        m_roll = static_cast<int>(m_rollSum / m_rollCount * 10);
    CanExit();
    accept();
}

void CSetupPitchRollDlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    m_back = 0;
    m_cancelled = 1;
    CanExit();
    // Called on QDialog directly, because this class's reject() leads back here and would recurse.
    QDialog::reject();
}

void CSetupPitchRollDlg::reject()
{
    // Escape and the window's close button arrive here, so they get the same cleanup as Cancel.
    OnCancel();
}

void CSetupPitchRollDlg::OnButtonBack()
{
    if (HoldClose([this] { OnButtonBack(); }))
        return;
    // Back closes with accept() just as OK does, so the owner has to look at m_back to tell them
    // apart. m_pitch and m_roll are not updated from the averages on this path.
    m_back = 1;
    CanExit();
    accept();
}
