/*
 * Edits the pitch/roll and compass damping and the rate gyro choice, and exchanges them with the
 * sensor. Values are held in twentieths of a second and shown as seconds. The m_sensor* values are
 * the sensor's, m_displayed* those last shown or read for saving, and m_taken* the last number
 * each edit held. RequestDamping sends a query and waits while OnInfoMsg passes the reply to
 * ProcessCompassMsg, which fills the page. OnOK sends what differs and queries again. The compass
 * value and the gyro choice travel as one number whose sign means the gyro is included.
 */
#include "app/setup/setupdampingdlg.h"

#include "app/common/numbertext_p.h"
#include "app/common/utilityconvert.h"
#include "app/common/utilityvalidate.h"
#include "app/common/windowmessages.h"
#include "app/setup/optionsdialogunits_p.h"

#include "platform/debugoutput.h"
#include "platform/numbertext.h"
#include "station0183/wxrecords.h"
#include "stationif/wxinterface.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace optionsdlu;

namespace {
constexpr int kAccessLevel = 5;
// RequestDamping sends this command to read the record, and OnButtonDefaults sends the next one
// for the reset.
constexpr int kQueryRecord = COMPASSCAL_QUERY;
constexpr int kResetDefaults = COMPASSCAL_DEFAULTS;

// A word holds a value when its magnitude is below NoValue. Negative words count too, since the
// compass word uses its sign for the rate gyro. The widening matters for the lowest int32_t, whose
// magnitude does not fit in 32 bits.
bool present(int32_t word)
{
    return std::abs(static_cast<long long>(word)) < COptionsPage::NoValue;
}

// The words of the record by number, as the sensor lays them out.
int32_t word(const T_WX0183_COMPASSCAL &r, int n)
{
    // The record is read as a row of 32-bit words counted from 0. Nothing checks n, so it must lie
    // within the record; this page reads words 2 to 10.
    const auto *words = reinterpret_cast<const int32_t *>(&r);
    return words[n];
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupdampingdlg {

// The greatest coefficients the edits take, in hundredths of a second: 120 and 10 seconds.
constexpr int CompassMost = 12000;
constexpr int PitchRollMost = 1000;
// A twentieth of a second is 5 hundredths, so the limits above become 12000 / 5 = 2400 and 1000 /
// 5 = 200 twentieths in heldDamping.
constexpr int HundredthsPerTwentieth = 5;

// 35 twentieths give 35 * 0.05, shown as "1.75", with the decimal sign of the local form.
QString secondsText(int twentieths)
{
    QString text = QString::asprintf("%.2f", twentieths * 0.05);
    CUtilityConvert::US_to_Local_Number(text);
    return text;
}

// Only what can be a coefficient is taken as it is typed; the page holds it at its limit when the
// editing ends, and a text without a digit then gives back the coefficient `taken` shows.
void takeCoefficients(QLineEdit *edit, int maximum, std::function<QString()> taken)
{
    // The edit is the validator's parent and deletes it. The fallback text is handed over as a
    // function, so it can show the coefficient that holds when it is asked for, not the one at
    // construction.
    auto *validator = new CNumberValidator(2, 0, maximum, CNumberValidator::Beyond::Hold, edit);
    validator->setNoNumberText(std::move(taken));
    edit->setValidator(validator);
}

// The ranges in this text, 0 to 200 and 0 to 2400, are written out by hand and must be changed
// together with PitchRollMost and CompassMost.
const char *const kHelpText
    = "Damping:\nThe damping coefficients are utilized to control the \"noise\" of the specified "
      "subsystem. The damping coefficients represent the number of twentieths of seconds (1/20 "
      "seconds).\nFor example:\n    The value 100 represents 5 seconds.\n    The value 35 "
      "represents 1.75 seconds.\n\nPitch/Roll Damping:\nThe Pitch/Roll damping coefficient is "
      "used to reduce erreonous Pitch/Roll data reported.\nThe valid range for the Pitch/Roll "
      "damping coefficient is 0 to 200 (i.e. 0 to 10 seconds)\n\nCompass Damping:\nThe Compass "
      "damping coefficient is used to reduce erreonous heading data reported. The compass "
      "damping coefficient may also be used for the rate gyro (if available). If a sensor does "
      "not contain a rate gyro this option is not available for modification.\nThe valid range "
      "for the Compass damping coefficient is 0 to 2400 (i.e. 0 to 2 minutes)\n\n";
}

} // namespace setupdampingdlg

CSetupDampingDlg::CSetupDampingDlg(QWidget *parent)
    : COptionsPage("CSetupDampingDlg", parent)
{
    auto *pitchRollGroup = new QGroupBox(QStringLiteral("Pitch/Roll Damping"), this);
    // OnInitDialog looks up the groups and labels by these object names to set their font, so a
    // name must be changed in both places.
    pitchRollGroup->setObjectName(QStringLiteral("1400"));
    pitchRollGroup->setGeometry(drect(30, 20, 370, 45));
    auto *label1 = new QLabel(QStringLiteral("Damping Coefficient:"), pitchRollGroup);
    label1->setObjectName(QStringLiteral("1401"));
    label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label1->setGeometry(drect(10, 18, 120, 14));
    m_pitchRoll = new QLineEdit(pitchRollGroup);
    m_pitchRoll->setGeometry(drect(135, 18, 60, 14));
    auto *unit1 = new QLabel(QStringLiteral("seconds"), pitchRollGroup);
    unit1->setObjectName(QStringLiteral("1402"));
    unit1->setGeometry(drect(200, 18, 60, 14));

    auto *compassGroup = new QGroupBox(QStringLiteral("Compass Damping"), this);
    compassGroup->setObjectName(QStringLiteral("1399"));
    compassGroup->setGeometry(drect(30, 75, 370, 65));
    auto *label2 = new QLabel(QStringLiteral("Damping Coefficient:"), compassGroup);
    label2->setObjectName(QStringLiteral("1382"));
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label2->setGeometry(drect(10, 18, 120, 14));
    m_compass = new QLineEdit(compassGroup);
    m_compass->setGeometry(drect(135, 18, 60, 14));
    auto *unit2 = new QLabel(QStringLiteral("seconds"), compassGroup);
    unit2->setObjectName(QStringLiteral("1386"));
    unit2->setGeometry(drect(200, 18, 60, 14));
    m_rateGyro = new QCheckBox(QStringLiteral("Include Rate Gyro"), compassGroup);
    m_rateGyro->setLayoutDirection(Qt::RightToLeft);
    m_rateGyro->setGeometry(drect(10, 40, 150, 14));

    m_defaults = new QPushButton(QStringLiteral("Defaults"), this);
    m_defaults->setGeometry(drect(30, 255, 50, 14));

    // The functions read m_takenCompass and m_takenPitchRoll through this, so each fallback text
    // follows the latest number.
    setupdampingdlg::takeCoefficients(m_compass, setupdampingdlg::CompassMost,
        [this] { return setupdampingdlg::secondsText(m_takenCompass); });
    setupdampingdlg::takeCoefficients(m_pitchRoll, setupdampingdlg::PitchRollMost,
        [this] { return setupdampingdlg::secondsText(m_takenPitchRoll); });
    // textChanged reports typing and text set by code alike; OnEnUpdateEdit tells them apart. Each
    // edit has its own reentry flag, passed by reference.
    QObject::connect(m_compass, &QLineEdit::textChanged, this,
        [this] { OnEnUpdateEdit(m_compass, m_reentryCompass); });
    QObject::connect(m_pitchRoll, &QLineEdit::textChanged, this,
        [this] { OnEnUpdateEdit(m_pitchRoll, m_reentryPitchRoll); });
    // When the editing ends, the text is put into its full form with two decimals.
    QObject::connect(m_compass, &QLineEdit::editingFinished, this,
        [this] { FinishEdit(m_compass, m_reentryCompass); });
    QObject::connect(m_pitchRoll, &QLineEdit::editingFinished, this,
        [this] { FinishEdit(m_pitchRoll, m_reentryPitchRoll); });
    // clicked comes from the person only, so SetRateGyroCheck does not lead here.
    QObject::connect(m_rateGyro, &QCheckBox::clicked, this, [this] { UpateChangeStatus(); });
    QObject::connect(m_defaults, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    InitializeValues();
}

// The values start at 30 twentieths, shown as 1.50 seconds, and equal in each set, so nothing
// counts as changed before the first reply. Edits that are still empty fall back on the taken
// values and also compare as equal.
void CSetupDampingDlg::InitializeValues()
{
    m_displayedCompass = m_displayedPitchRoll = m_sensorCompass = m_sensorPitchRoll = 30;
    m_displayedRateGyro = m_sensorRateGyro = 0;
    m_takenCompass = m_takenPitchRoll = 30;
    m_received = m_rateGyroAvailable = m_defaultsRequested = false;
    m_reentryCompass = m_reentryPitchRoll = false;
    m_saved.fill(0);
    m_data = nullptr;
}

// Takes twentieths and records them as the taken number as well, so that an edit emptied later
// falls back on this value. The callers hold m_reentryCompass, since setText emits textChanged.
void CSetupDampingDlg::SetCompassValue(int value)
{
    m_takenCompass = value;
    m_compass->setText(setupdampingdlg::secondsText(value));
}

// Works as SetCompassValue does, with m_reentryPitchRoll as the flag to hold.
void CSetupDampingDlg::SetPitchRollValue(int value)
{
    m_takenPitchRoll = value;
    m_pitchRoll->setText(setupdampingdlg::secondsText(value));
}

void CSetupDampingDlg::SetRateGyroCheck(int value)
{
    m_rateGyro->setChecked(value > 0);
}

// Reads an edit in twentieths without changing it. A text with no digit, the empty one included,
// gives the last number taken. Otherwise the seconds are multiplied by 20, held within the limits
// and cut to a whole number: "1.78" gives 35.6 and so 35, and "500" in the pitch/roll edit gives
// 200.
int CSetupDampingDlg::heldDamping(const QLineEdit *edit) const
{
    QString text = edit->text();
    if (std::none_of(text.begin(), text.end(), numbertext::isDigit))
        return edit == m_compass ? m_takenCompass : m_takenPitchRoll;
    CUtilityConvert::Local_to_US_Number(text);
    const int most
        = (edit == m_compass ? setupdampingdlg::CompassMost : setupdampingdlg::PitchRollMost)
        / setupdampingdlg::HundredthsPerTwentieth;
    const double twentieths = platform::leadingNumber(text.toStdString()) * 20.0;
    // The limits are applied before the cast, because a double too large for int must not be
    // converted.
    return static_cast<int>(std::clamp(twentieths, 0.0, static_cast<double>(most)));
}

// An edit other than m_compass is treated as the pitch/roll edit. The result is a reference, so
// callers can store through it.
int &CSetupDampingDlg::takenDamping(const QLineEdit *edit)
{
    return edit == m_compass ? m_takenCompass : m_takenPitchRoll;
}

// Compares the widgets themselves with the sensor values and leaves m_displayed* alone. Text is
// compared by its value in twentieths, so "1.5" and "1.50" are the same.
bool CSetupDampingDlg::CompareValues()
{
    bool changed = false;
    guarded("CompareValues", [&] {
        const int compass = heldDamping(m_compass);
        const int pitchRoll = heldDamping(m_pitchRoll);
        const int rateGyro = m_rateGyro->isChecked() ? 1 : 0;
        changed = compass != m_sensorCompass || pitchRoll != m_sensorPitchRoll
            || rateGyro != m_sensorRateGyro;
    });
    return changed;
}

void CSetupDampingDlg::UpateChangeStatus()
{
    guarded("UpateChangeStatus", [&] { m_save->setEnabled(CompareValues()); });
}

// Disabling shows the message only while no reply has come; after a reply the message is left as
// it is.
void CSetupDampingDlg::EnableDampingInputs(bool enable)
{
    guarded("EnableDampingInputs", [&] {
        m_compass->setEnabled(enable);
        m_pitchRoll->setEnabled(enable);
        if (enable)
            hideMessage();
        else if (!m_received)
            showMessage(QStringLiteral("Sensor does not support damping."));
    });
}

// Uses the same message as EnableDampingInputs and is called after it, so its message is the one
// that remains. A missing reply is reported before a missing gyro, because without a reply nothing
// is known about damping at all.
void CSetupDampingDlg::EnableRateGyroInputs(bool enable)
{
    guarded("EnableRateGyroInputs", [&] {
        m_rateGyro->setEnabled(enable);
        if (enable)
            hideMessage();
        else
            showMessage(!m_received        ? QStringLiteral("Sensor does not support damping.")
                    : !m_rateGyroAvailable ? QStringLiteral("Sensor does not have a Rate Gyro.")
                                           : QString());
    });
}

// Availability is told to the page from outside. It is stored because later replies and requests
// set the checkbox by it.
void CSetupDampingDlg::SetRateGyroAvailability(bool available)
{
    guarded("SetRateGyroAvailability", [&] {
        m_rateGyroAvailable = available;
        EnableRateGyroInputs(available);
    });
}

bool CSetupDampingDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        applyFont({ findChild<QWidget *>(QStringLiteral("1400")), m_pitchRoll,
            findChild<QWidget *>(QStringLiteral("1401")),
            findChild<QWidget *>(QStringLiteral("1402")),
            findChild<QWidget *>(QStringLiteral("1399")), m_compass,
            findChild<QWidget *>(QStringLiteral("1382")),
            findChild<QWidget *>(QStringLiteral("1386")), m_rateGyro, m_message });
        // Both flags are on while the edits are filled, so the texts are not handled as edits
        // before the checkbox is set as well.
        m_reentryCompass = m_reentryPitchRoll = true;
        SetCompassValue(m_sensorCompass);
        SetPitchRollValue(m_sensorPitchRoll);
        m_reentryCompass = m_reentryPitchRoll = false;
        SetRateGyroCheck(m_sensorRateGyro);
        recordOwnWindow();
    });
    return true;
}

// With keep true, values already received are kept and no query goes out. With keep false the
// inputs are off until a new reply arrives. The call waits for the reply before it returns.
void CSetupDampingDlg::RequestDamping(bool keep)
{
    guarded("RequestDamping", [&] {
        if (!keep) {
            // Both calls come before m_received is cleared, so after an earlier reply the page
            // does not report missing damping support during the wait.
            EnableDampingInputs(false);
            EnableRateGyroInputs(false);
            m_received = false;
        }
        CWxInterface *wx = stationInterface();
        if (wx && !isSimulating() && !m_received) {
            platform::debugOutput("CSetupDampingDlg::RequestDamping: Requesting Values\n");
            wx->CompassCalCommand(kQueryRecord, kAccessLevel);
            // This thread stands still for 200 ms before it starts to wait for the reply.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            waitForReply(m_received);
        }
        EnableDampingInputs(m_received);
        // The gyro input is only turned off here; ProcessCompassMsg turns it on when a reply
        // arrives. This follows the damping inputs because enabling those hides the message that
        // this call may show.
        if (!m_rateGyroAvailable || !m_received)
            EnableRateGyroInputs(false);
        platform::pumpOneMessage();
    });
}

// For InCompassCal the record must point to a T_WX0183_COMPASSCAL or be null. A null record
// changes nothing and does not end the wait for a reply.
intptr_t CSetupDampingDlg::OnInfoMsg(uintptr_t code, intptr_t record)
{
    guarded("OnInfoMsg", [&] {
        if (code != InCompassCal)
            return;
        platform::debugOutput("CSetupDampingDlg::OnInfoMsg: Compass\n");
        if (const auto *cal = reinterpret_cast<const T_WX0183_COMPASSCAL *>(record))
            ProcessCompassMsg(*cal);
    });
    return 0;
}

void CSetupDampingDlg::ProcessCompassMsg(const T_WX0183_COMPASSCAL &r)
{
    guarded("ProcessCompassMsg", [&] {
        // A record in another state is ignored altogether: m_received stays as it was, and a
        // requested reset still awaits its record.
        switch (r.state) {
        case -1:
        case 0:
        case 1:
        case 2:
        case 6:
        case 8:
            break;
        default:
            return;
        }
        // Word 10 is the compass damping with the gyro choice in its sign, and word 9 the
        // pitch/roll damping.
        const int32_t compassWord = word(r, 10), pitchRollWord = word(r, 9);
        if (!m_defaultsRequested) {
            // Word n is kept at n - 2, so the nine words 2 to 10 fill entries 0 to 8. Word 8 is
            // needed again after a reset to defaults.
            for (int n = 2; n <= 10; ++n)
                m_saved[n - 2] = word(r, n);
            // The old values are kept because a displayed value may follow the sensor only if it
            // equalled the value being replaced.
            const int oldCompass = m_sensorCompass, oldPitchRoll = m_sensorPitchRoll,
                      oldRateGyro = m_sensorRateGyro;
            if (present(compassWord)) {
                // A word of -40 means 40 twentieths with the rate gyro, and 40 the same without
                // it. An absent word leaves both sensor values as they were.
                m_sensorCompass = std::abs(compassWord);
                m_sensorRateGyro = compassWord < 0 ? 1 : 0;
            }
            if (present(pitchRollWord))
                m_sensorPitchRoll = pitchRollWord;
            if (m_displayedCompass == oldCompass)
                m_displayedCompass = m_sensorCompass;
            if (m_displayedPitchRoll == oldPitchRoll)
                m_displayedPitchRoll = m_sensorPitchRoll;
            if (m_displayedRateGyro == oldRateGyro)
                m_displayedRateGyro = m_sensorRateGyro;
        } else {
            // Cleared first, so that just one record is taken as the result of the reset; a record
            // handled during the commands below goes through the ordinary branch.
            m_defaultsRequested = false;
            // The angular value stays the one from before the reset.
            for (int n = 2; n <= 7; ++n)
                m_saved[n - 2] = word(r, n);
            if (present(compassWord)) {
                // After a reset the displayed value is replaced even where it differed from the
                // sensor's, unlike in the ordinary branch.
                m_sensorCompass = m_displayedCompass = std::abs(compassWord);
                m_sensorRateGyro = m_displayedRateGyro = compassWord < 0 ? 1 : 0;
            }
            if (present(pitchRollWord)) {
                m_displayedPitchRoll = std::abs(pitchRollWord);
                m_sensorPitchRoll = pitchRollWord;
            }
            CWxInterface *wx = stationInterface();
            if (wx && !isSimulating()) {
                // The loop above stopped at word 7, so this entry still holds word 8 from before
                // the reset. If the reset changed it, the old value is sent back.
                const int32_t savedAngular = m_saved[8 - 2];
                if (savedAngular != word(r, 8))
                    wx->CompassCalSetAngular(static_cast<uint32_t>(savedAngular), kAccessLevel);
                // Builds the signed word again: 40 with the gyro gives -40. For a word that was
                // present this equals the word received and nothing is sent. If it was absent, the
                // earlier sensor value differs from it and is sent back.
                const int signedCompass = m_sensorRateGyro ? -m_sensorCompass : m_sensorCompass;
                if (signedCompass != compassWord)
                    wx->CompassCalDampRateGyro(signedCompass, kAccessLevel);
                if (m_sensorPitchRoll != pitchRollWord)
                    wx->CompassCalDampPitchRoll(
                        static_cast<uint32_t>(m_sensorPitchRoll), kAccessLevel);
            }
        }
        // From here both kinds of record share the path: the edits are filled from m_displayed*
        // under the flags, so that this does not count as typing.
        m_reentryCompass = m_reentryPitchRoll = true;
        SetCompassValue(m_displayedCompass);
        SetPitchRollValue(m_displayedPitchRoll);
        m_reentryCompass = m_reentryPitchRoll = false;
        SetRateGyroCheck(m_displayedRateGyro);
        // Must precede the two enabling calls, whose messages depend on it.
        m_received = true;
        EnableDampingInputs(true);
        EnableRateGyroInputs(m_rateGyroAvailable);
        UpateChangeStatus();
    });
}

// Separates typing from text set by code: setText clears the edit's modified mark, while typing
// sets it.
void CSetupDampingDlg::OnEnUpdateEdit(QLineEdit *edit, bool &reentry)
{
    if (reentry)
        return;
    // What the person types stays as typed while they type (the edit takes only what can be a
    // coefficient) and counts at once; a text set otherwise is shown in full form at once.
    if (!edit->isModified()) {
        FinishEdit(edit, reentry);
        return;
    }
    guarded(edit == m_compass ? "OnEnUpdateEditCompass" : "OnEnUpdateEditPitchRoll", [&] {
        // Records the number with each change. After "2.5" the taken value is 50, and if the whole
        // text is then deleted at once, heldDamping still returns 50.
        takenDamping(edit) = heldDamping(edit);
        UpateChangeStatus();
    });
}

// Puts the text into the form of the value it stands for: "1.78" becomes "1.75", and an empty text
// becomes the last number taken.
void CSetupDampingDlg::FinishEdit(QLineEdit *edit, bool &reentry)
{
    if (reentry)
        return;
    // The setText below emits textChanged, which would otherwise lead back here. The flag is
    // cleared outside the guarded part, so an exception caught there cannot leave the edit
    // ignored.
    reentry = true;
    guarded(edit == m_compass ? "FinishEditCompass" : "FinishEditPitchRoll", [&] {
        const int value = heldDamping(edit);
        takenDamping(edit) = value;
        const QString shown = setupdampingdlg::secondsText(value);
        // An equal text is left alone, because setText would move the cursor and drop the undo
        // history.
        if (edit->text() != shown)
            edit->setText(shown);
        UpateChangeStatus();
    });
    reentry = false;
}

// Returns true when nothing differed or the values went out, false when a command was not sent or
// an operation threw. If the compass command goes out and the pitch/roll command does not, the
// first value counts as the sensor's and the second stays an edit.
bool CSetupDampingDlg::OnOK()
{
    // An operation that throws leaves the page as it stands: nothing counts as saved.
    bool saved = false;
    guarded("OnOK", [&] {
        bool notSent = false;
        // Save ends the editing: the edits show what is sent.
        FinishEdit(m_compass, m_reentryCompass);
        FinishEdit(m_pitchRoll, m_reentryPitchRoll);
        if (CompareValues()) {
            CWxInterface *wx = stationInterface();
            if (isSimulating()) {
                showSimulatorMessage(QStringLiteral("Damping Coefficients"));
                // The values as they stood before the edits were read: the edit stays changed.
                m_sensorCompass = m_displayedCompass;
                m_sensorPitchRoll = m_displayedPitchRoll;
                m_sensorRateGyro = m_displayedRateGyro;
            } else {
                // Every value is read before the first command leaves: sending pumps messages
                // (the access-level exchange on NMEA 2000), and the sensor's answer to the first
                // command, handled there, writes the values held before the edits back into them.
                m_displayedCompass = heldDamping(m_compass);
                m_displayedRateGyro = m_rateGyro->isChecked() ? 1 : 0;
                m_displayedPitchRoll = heldDamping(m_pitchRoll);
                // A value becomes the sensor's only once its command went out: what did not stays
                // an edit of the person's.
                bool allSent = wx != nullptr;
                // A copy, since a record handled while the compass command is sent can change
                // m_displayedPitchRoll.
                const int pitchRoll = m_displayedPitchRoll;
                // One command carries the damping and the gyro choice, so a change of either sends
                // both.
                if (allSent
                    && (m_displayedCompass != m_sensorCompass
                        || m_displayedRateGyro != m_sensorRateGyro)) {
                    const int compass = m_displayedCompass, rateGyro = m_displayedRateGyro;
                    // The sign is built as ProcessCompassMsg reads it: 40 with the gyro goes out
                    // as -40.
                    if (wx->CompassCalDampRateGyro(rateGyro ? -compass : compass, kAccessLevel)) {
                        m_sensorCompass = compass;
                        m_sensorRateGyro = rateGyro;
                    } else {
                        allSent = false;
                    }
                }
                if (allSent && pitchRoll != m_sensorPitchRoll) {
                    // The interface is fetched again because messages handled during the first
                    // command may have changed it; null counts as not sent.
                    if ((wx = stationInterface())
                        && wx->CompassCalDampPitchRoll(
                            static_cast<uint32_t>(pitchRoll), kAccessLevel))
                        m_sensorPitchRoll = pitchRoll;
                    else
                        allSent = false;
                }
                if (allSent) {
                    // Reads the values back from the sensor, and only after the needed commands
                    // all went out; otherwise the reply could overwrite the edit that was not
                    // sent.
                    RequestDamping(false);
                } else {
                    notSent = true;
                    showNotSentMessage(QStringLiteral("Damping Coefficients"));
                }
            }
        }
        UpateChangeStatus();
        saved = !notSent;
    });
    return saved;
}

// Throws the edits away without sending anything. Setting the texts also resets the taken numbers,
// so a cancelled number does not come back when an edit is emptied.
void CSetupDampingDlg::OnCancel()
{
    guarded("OnCancel", [&] {
        m_displayedCompass = m_sensorCompass;
        m_displayedPitchRoll = m_sensorPitchRoll;
        m_displayedRateGyro = m_sensorRateGyro;
        m_reentryCompass = m_reentryPitchRoll = true;
        SetCompassValue(m_displayedCompass);
        SetPitchRollValue(m_displayedPitchRoll);
        m_reentryCompass = m_reentryPitchRoll = false;
        SetRateGyroCheck(m_displayedRateGyro);
        UpateChangeStatus();
    });
}

void CSetupDampingDlg::OnButtonDefaults()
{
    try {
        // Set before the command leaves, so that a reply handled while it is being sent already
        // takes the reset branch of ProcessCompassMsg.
        m_defaultsRequested = true;
        CWxInterface *wx = stationInterface();
        if (wx && !isSimulating()) {
            if (!wx->CompassCalCommand(kResetDefaults, kAccessLevel)) {
                // The reset did not go out, so the next record must be taken as an ordinary one.
                m_defaultsRequested = false;
                showNotSentMessage(QStringLiteral("Damping Defaults"));
                return;
            }
            // Passing false drops the received state and forces a new query, whose reply brings
            // the values after the reset.
            RequestDamping(false);
        }
    } catch (...) {
        // The page's defaults handler reports itself under this name.
        platform::debugOutput("EXCEPTION THROWN: CSetupFunctionDev::OnButtonDefaults\n");
    }
}

bool CSetupDampingDlg::RestoreDamping(bool ask)
{
    bool result = true;
    guarded("RestoreDamping", [&] {
        // Before a reply the page holds only its starting values, so there is nothing to ask about
        // and no change is reported.
        result = exitCheck(ask && m_received, m_received && CompareValues(),
            QStringLiteral("Damping values have been modified.\n\nWould you like to save "
                           "them?\n\n"),
            QStringLiteral("Damping modified"));
    });
    return result;
}

void CSetupDampingDlg::OnButtonHelp()
{
    guarded("OnButtonHelp", [&] {
        showHelp(QStringLiteral("Damping Help"), QString::fromUtf8(setupdampingdlg::kHelpText));
    });
}
