/*
 * Shows the sensor's fixed altitude with two radio choices, asks the sensor for them and sends
 * back what the person changed. The m_sensor* values hold what the sensor last reported or
 * accepted, the m_displayed* values what the page shows; NoValue marks an unknown one.
 * RequestOptions sends the query and waits while OnInfoMsg takes the reply, which moves a
 * displayed value only where no edit stands. CompareOptions reads the widgets and so decides
 * whether Save is enabled. OnOK sends and asks again, OnCancel goes back to the sensor values.
 * Code that sets the text holds m_reentry, or the text would count as typing.
 */
#include "app/setup/setupaltitudedlg.h"

#include "app/common/utility.h"
#include "app/common/utilityconvert.h"
#include "app/common/windowmessages.h"
#include "app/setup/optionsdialogunits_p.h"

#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>

using namespace optionsdlu;

namespace {
// One altitude request at a time across every page object of the program.
std::atomic<bool> s_requestRunning = false;

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupaltitudedlg {

// What the altitude field holds, in tenths of a metre (-999.9 to 40000.0 m).
constexpr int AltitudeLowest = -9999, AltitudeHighest = 400000;

// OnButtonHelp fills %1 with the lowest and %2 with the highest altitude, so both markers must
// stay and keep this order.
const char *const kHelpText
    = "Fixed Altitude:\nEnter the fixed altitude setting (%1 to %2, to the nearest .1 "
      "meter) to be used in calculating a more accurate GPS position when the GPS is operating in "
      "2D mode, and in calculating the barometric pressure altimeter setting provided in fields 1 "
      "and 3 of the transmitted $WIMDA sentence.\n\nGPS Position Calculations:\nWhen calculating "
      "a 2D position fix, the latitude/longitude values may have a relatively large error if the "
      "altitude of the GPS receiver is not set appropriately. This can be corrected by "
      "programming a fixed altitude offset into the unit and selecting \"Use Fixed Altitude Until "
      "3D Fix Acquired\".\n\nMDA Barometric Pressure Options:\nThe barometric pressure provided "
      "in the xxMDA sentence is the altimeter setting, which is the barometric pressure corrected "
      "for altitude above sea level.\nUse the \"Use Fixed Altitude when GPS Altitude "
      "Unavailable\" option to enable correcting for altitudes above sea level when the altitude "
      "is not available due to GPS not having a 3D fix.";
}

} // namespace setupaltitudedlg

CSetupAltitudeDlg::CSetupAltitudeDlg(QWidget *parent)
    : COptionsPage("CSetupAltitudeDlg", parent)
{
    auto *label = new QLabel(QStringLiteral("Fixed Altitude:"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(drect(40, 20, 100, 14));
    // OnInitDialog finds this label by its object name to give it the page font, so the name must
    // be the same in both places. The other numbered names on this page serve the same purpose.
    label->setObjectName(QStringLiteral("1381"));
    m_altitude = new QLineEdit(this);
    m_altitude->setGeometry(drect(145, 20, 80, 14));
    // Only what can be an altitude is taken as it is typed; the edit's check holds it at its limit.
    m_altitude->setValidator(new CNumberValidator(1, setupaltitudedlg::AltitudeLowest,
        setupaltitudedlg::AltitudeHighest, CNumberValidator::Beyond::Hold, m_altitude));
    auto *unit = new QLabel(QStringLiteral("meters"), this);
    unit->setGeometry(drect(230, 20, 60, 14));
    unit->setObjectName(QStringLiteral("1384"));

    auto *gps = new QGroupBox(QStringLiteral("GPS Position Calculations"), this);
    gps->setGeometry(drect(30, 50, 370, 60));
    gps->setObjectName(QStringLiteral("1382"));
    // The index is the sensor value for the first choice only: 0 selects this radio, and a known
    // value other than 0 selects the second.
    m_position[0] = new QRadioButton(QStringLiteral("Do NOT Use Fixed Altitude"), gps);
    m_position[0]->setGeometry(drect(15, 15, 340, 14));
    m_position[1]
        = new QRadioButton(QStringLiteral("Use Fixed Altitude Until 3D Fix Acquired"), gps);
    m_position[1]->setGeometry(drect(15, 35, 340, 14));

    auto *mda = new QGroupBox(QStringLiteral("MDA Barometric Pressure Options"), this);
    mda->setGeometry(drect(30, 120, 370, 60));
    mda->setObjectName(QStringLiteral("1383"));
    // Pressure values start at 1, unlike the positions: index 0 stands for sensor value 1 and
    // index 1 for 2.
    m_pressure[0] = new QRadioButton(QStringLiteral("ALWAYS Use Fixed Altitude"), mda);
    m_pressure[0]->setGeometry(drect(15, 15, 340, 14));
    m_pressure[1]
        = new QRadioButton(QStringLiteral("Use Fixed Altitude when GPS Altitude Unavailable"), mda);
    m_pressure[1]->setGeometry(drect(15, 35, 340, 14));

    for (QRadioButton *radio : { m_position[0], m_position[1], m_pressure[0], m_pressure[1] }) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked from code,
        // yet SetPositionCheck and SetPressureCheck must be able to clear both radios for NoValue.
        // The click handler therefore keeps the pair exclusive itself.
        radio->setAutoExclusive(false);
        QObject::connect(radio, &QRadioButton::clicked, this, [this, radio] {
            // Auto radios: a click selects within its group.
            QRadioButton **group
                = (radio == m_position[0] || radio == m_position[1]) ? m_position : m_pressure;
            // Without auto-exclusion a click on the radio that is already checked unchecks it;
            // setting both states from the clicked radio checks it again. setChecked does not emit
            // clicked, so this handler is not entered a second time.
            group[0]->setChecked(group[0] == radio);
            group[1]->setChecked(group[1] == radio);
            UpateChangeStatus();
        });
    }
    QObject::connect(
        m_altitude, &QLineEdit::textChanged, this, [this] { OnEnUpdateEditAltitude(); });
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    InitializeValues();
}

// Sets each displayed value equal to its sensor value, so that nothing counts as changed before
// the first reply. The widgets are not touched: OnInitDialog fills them.
void CSetupAltitudeDlg::InitializeValues()
{
    m_displayedPosition = m_displayedPressure = m_displayedAltitude = NoValue;
    m_sensorPosition = m_sensorPressure = m_sensorAltitude = NoValue;
    m_data = nullptr;
    m_received = false;
    m_reentry = false;
}

// Turns tenths of a metre into text with one decimal, so 1234 becomes "123.4", and NoValue into an
// empty field. With locale set the number is put into the local form that ReadAltitude expects.
// setText emits textChanged, which is why the callers hold m_reentry around this call.
void CSetupAltitudeDlg::SetAltitudeText(int altitude, bool locale)
{
    QString text;
    if (altitude != NoValue) {
        text = QString::asprintf("%.1f", altitude / 10.0);
        if (locale)
            CUtilityConvert::US_to_Local_Number(text);
    }
    m_altitude->setText(text);
}

// The reverse of SetAltitudeText: "123.4" gives 1234, and an empty field gives NoValue, the same
// mark a sensor without an altitude has. The conversion works on a copy, so the field keeps its
// text.
int CSetupAltitudeDlg::ReadAltitude() const
{
    QString text = m_altitude->text();
    if (text.isEmpty())
        return NoValue;
    CUtilityConvert::Local_to_US_Number(text);
    return CUtilityConvert::Str_to_Int(text, 10);
}

// NoValue clears both radios. A known value other than 0, 254 for instance, shows as the second
// choice; CompareOptions relies on this same mapping.
void CSetupAltitudeDlg::SetPositionCheck(int value)
{
    m_position[0]->setChecked(value == 0);
    m_position[1]->setChecked(value != 0 && value != NoValue);
}

// Value 1 shows as the first choice and another known value as the second. NoValue clears and
// disables both; EnableControls may then set the enabled state anew from m_displayedPressure.
void CSetupAltitudeDlg::SetPressureCheck(int value)
{
    const bool known = value != NoValue;
    m_pressure[0]->setChecked(value == 1);
    m_pressure[1]->setChecked(known && value != 1);
    m_pressure[0]->setEnabled(known);
    m_pressure[1]->setEnabled(known);
}

// Besides comparing, this refreshes the m_displayed* values from the widgets. OnOK and OnCancel
// depend on that and call it before they use those values.
bool CSetupAltitudeDlg::CompareOptions()
{
    bool changed = false;
    guarded("CompareOptions", [&] {
        // A radio stands for several sensor values (position 254 shows as the second choice,
        // pressure 0 as the second): while the choice is the one the sensor's value shows, the
        // value is the sensor's own, so that showing it is no change and saving keeps it.
        const auto displayed
            = [](int first, int second, int sensor, bool firstChecked, bool secondChecked) {
                  // With neither radio checked the person has chosen nothing, so the value stays
                  // the sensor's, NoValue included.
                  if (!firstChecked && !secondChecked)
                      return sensor;
                  const int chosen = firstChecked ? first : second;
                  // Maps the sensor value to the choice it shows as. Position 254 with the second
                  // radio checked gives chosen 1 and shown 1, so 254 is kept; with the first radio
                  // checked, chosen 0 differs from 1 and 0 is the result. For NoValue nothing is
                  // shown, so a checked radio counts as a change.
                  const int shown = sensor == NoValue ? NoValue : sensor == first ? first : second;
                  return chosen == shown ? sensor : chosen;
              };
        m_displayedPosition = displayed(
            0, 1, m_sensorPosition, m_position[0]->isChecked(), m_position[1]->isChecked());
        m_displayedPressure = displayed(
            1, 2, m_sensorPressure, m_pressure[0]->isChecked(), m_pressure[1]->isChecked());
        m_displayedAltitude = ReadAltitude();
        // Clearing the field counts as a change too when the sensor has an altitude, since the
        // empty text reads as NoValue.
        changed = m_displayedPosition != m_sensorPosition || m_displayedPressure != m_sensorPressure
            || m_displayedAltitude != m_sensorAltitude;
    });
    return changed;
}

// Must run after a change to a widget or to a sensor value; it also brings the m_displayed* values
// up to date through CompareOptions.
void CSetupAltitudeDlg::UpateChangeStatus()
{
    guarded("UpateChangeStatus", [&] { m_save->setEnabled(CompareOptions()); });
}

// Enabling is per setting: a control stays off while its displayed value is NoValue, even with
// enable true. The message goes by m_received and not by enable, so callers must have m_received
// right before they call.
void CSetupAltitudeDlg::EnableControls(bool enable)
{
    guarded("EnableControls", [&] {
        m_altitude->setEnabled(enable && m_displayedAltitude != NoValue);
        for (QRadioButton *radio : m_position)
            radio->setEnabled(enable && m_displayedPosition != NoValue);
        for (QRadioButton *radio : m_pressure)
            radio->setEnabled(enable && m_displayedPressure != NoValue);
        QString text = QStringLiteral("Sensor does not support this feature.");
        if (m_received) {
            const bool altitude = m_displayedAltitude != NoValue;
            const bool position = m_displayedPosition != NoValue;
            const bool pressure = m_displayedPressure != NoValue;
            // The three flags serve as indexes, false as 0 and true as 1. A sensor with altitude
            // and pressure but no position gives texts[1][0][1], the text about the position
            // calculation setting; with all three present the text is empty.
            static const char *const texts[2][2][2] = {
                // [altitude][position][pressure]
                { { "Sensor does not support this feature.",
                      "Sensor does not support fixed altitude setting." },
                    { "Sensor does not support fixed altitude or barometric pressure setting.",
                        "" } },
                { { "Sensor does not support position calculations OR barometric pressure "
                    "setting.",
                      "Sensor does not support position calculation setting." },
                    { "Sensor does not support barometric pressure setting.", "" } },
            };
            text = QString::fromLatin1(texts[altitude][position][pressure]);
        }
        showMessage(text);
    });
}

bool CSetupAltitudeDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        applyFont({ findChild<QLabel *>(QStringLiteral("1381")),
            findChild<QLabel *>(QStringLiteral("1384")), m_altitude, m_position[0], m_position[1],
            m_pressure[0], m_pressure[1], findChild<QGroupBox *>(QStringLiteral("1382")),
            findChild<QGroupBox *>(QStringLiteral("1383")), m_message });
        m_reentry = false;
        // Keeps OnEnUpdateEditAltitude from handling the text set here as an edit.
        m_reentry = true;
        SetAltitudeText(m_sensorAltitude, false);
        m_reentry = false;
        SetPositionCheck(m_sensorPosition);
        SetPressureCheck(m_sensorPressure);
        recordOwnWindow();
        // Comes after SetPressureCheck, which sets the enabled state of its radios itself, so that
        // the final state is the one decided here.
        EnableControls(true);
    });
    return true;
}

// With keep true, values already received stay and no query is sent. With keep false they are
// asked for again, the controls being off until the reply. The call waits for the reply before it
// returns.
void CSetupAltitudeDlg::RequestOptions(bool keep)
{
    guarded("RequestOptions", [&] {
        CWxInterface *wx = stationInterface();
        const bool simulating = isSimulating();
        if (!keep) {
            // Runs before m_received is cleared, so after an earlier reply the message still fits
            // that reply while the new one is awaited.
            EnableControls(false);
            m_received = false;
        }
        // The exchange stands last so that the flag is taken only when a request will really
        // follow. If it was already true, another page is waiting; this call returns before
        // Release exists and so does not clear the flag of that other request.
        if (!wx || simulating || m_received || s_requestRunning.exchange(true))
            return;
        // Released however the wait ends, so that a failed request does not block later ones.
        struct Release
        {
            ~Release() { s_requestRunning = false; }
        } release;
        platform::debugOutput("CSetupAltitudeDlg::RequestOptions: Requesting Altitude Settings\n");
        wx->QueryFixedAltitude();
        // The reply arrives through OnInfoMsg during this wait and sets m_received. If the wait
        // ends without one, the next line turns the controls off and shows that the feature is not
        // supported.
        waitForReply(m_received);
        EnableControls(m_received);
        platform::pumpOneMessage();
    });
}

// Takes an altitude reply and ignores other codes; record must then point to a ReplyAltitude or be
// null. A displayed value follows the reply only if it equalled the old sensor value, so an edit
// in progress survives.
intptr_t CSetupAltitudeDlg::OnInfoMsg(uintptr_t code, intptr_t record)
{
    guarded("OnInfoMsg", [&] {
        if (code != InAltitude)
            return;
        if (const auto *reply = reinterpret_cast<const ReplyAltitude *>(record)) {
            // An altitude the field cannot hold (NMEA 2000 passes such a value on unconverted)
            // is none: shown as a number it would be saved back as one.
            const int altitude = reply->altitude >= setupaltitudedlg::AltitudeLowest
                    && reply->altitude <= setupaltitudedlg::AltitudeHighest
                ? reply->altitude
                : NoValue;
            // Compared before m_sensorAltitude is overwritten, or an edit could not be told from
            // an untouched value. With both at 1000 a reply of 1200 moves both; with 1100 typed,
            // the field keeps 1100, the sensor value becomes 1200 and Save stays enabled.
            if (m_displayedAltitude == m_sensorAltitude) {
                m_displayedAltitude = altitude;
                m_reentry = true;
                SetAltitudeText(altitude, true);
                m_reentry = false;
            }
            m_sensorAltitude = altitude;
            if (m_displayedPosition == m_sensorPosition) {
                m_displayedPosition = reply->use2d;
                SetPositionCheck(reply->use2d);
            }
            m_sensorPosition = reply->use2d;
            if (m_displayedPressure == m_sensorPressure) {
                m_displayedPressure = reply->pressureSetting;
                SetPressureCheck(reply->pressureSetting);
            }
            m_sensorPressure = reply->pressureSetting;
            // Set before EnableControls, which chooses its message by it.
            m_received = true;
            EnableControls(true);
            UpateChangeStatus();
        }
        // A null record also counts as an answer and leaves the values as they were.
        m_received = true;
    });
    return 0;
}

// Handles a change of the text that the page did not make itself. An empty field skips the range
// check, so the person can clear it before typing a new number.
void CSetupAltitudeDlg::OnEnUpdateEditAltitude()
{
    if (m_reentry)
        return;
    // The range check may rewrite the text, which would emit textChanged and lead back here.
    m_reentry = true;
    guarded("OnEnUpdateEditAltitude", [&] {
        if (!m_altitude->text().isEmpty())
            m_validate.NumEditValue(
                m_altitude, 1, setupaltitudedlg::AltitudeLowest, setupaltitudedlg::AltitudeHighest);
        UpateChangeStatus();
    });
    m_reentry = false;
}

// Returns true when there was nothing to save or the values went out, and false when they were not
// sent or an operation threw.
bool CSetupAltitudeDlg::OnOK()
{
    // An operation that throws leaves the page as it stands: nothing counts as saved.
    bool saved = false;
    guarded("OnOK", [&] {
        bool notSent = false;
        if (CompareOptions()) {
            CWxInterface *wx = stationInterface();
            // Tested before the interface is used, so the simulator needs none: the edits simply
            // become the sensor values.
            if (isSimulating()) {
                showSimulatorMessage(QStringLiteral("Altitude settings"));
                m_sensorAltitude = m_displayedAltitude;
                m_sensorPosition = m_displayedPosition;
                m_sensorPressure = m_displayedPressure;
            } else {
                // Read before the command leaves: sending may handle the sensor's replies.
                const int altitude = m_displayedAltitude, position = m_displayedPosition,
                          pressure = m_displayedPressure;
                // The values become the sensor's only once they went out.
                if (wx && wx->SetFixedAltitude(altitude, position, pressure)) {
                    // Stored before the new request, so that displayed and sensor values agree and
                    // the page can follow what the sensor reports back.
                    m_sensorAltitude = altitude;
                    m_sensorPosition = position;
                    m_sensorPressure = pressure;
                    RequestOptions(false);
                } else {
                    notSent = true;
                    showNotSentMessage(QStringLiteral("Altitude settings"));
                }
            }
        }
        UpateChangeStatus();
        saved = !notSent;
    });
    return saved;
}

// Discards the edits without sending anything. CompareOptions first reads the widgets, so just the
// settings that differ are written back.
void CSetupAltitudeDlg::OnCancel()
{
    guarded("OnCancel", [&] {
        CompareOptions();
        if (m_displayedAltitude != m_sensorAltitude) {
            m_displayedAltitude = m_sensorAltitude;
            m_reentry = true;
            SetAltitudeText(m_sensorAltitude, true);
            m_reentry = false;
        }
        if (m_displayedPosition != m_sensorPosition) {
            m_displayedPosition = m_sensorPosition;
            SetPositionCheck(m_sensorPosition);
        }
        if (m_displayedPressure != m_sensorPressure) {
            m_displayedPressure = m_sensorPressure;
            SetPressureCheck(m_sensorPressure);
        }
        UpateChangeStatus();
    });
}

// Hands exitCheck the result of a fresh comparison; result stays true if the check throws.
bool CSetupAltitudeDlg::RestoreOptions(bool ask)
{
    bool result = true;
    guarded("RestoreOptions", [&] {
        result = exitCheck(ask, CompareOptions(),
            QStringLiteral("Altitude settings have been modified.\n\nWould you like to save "
                           "them?\n\n"),
            QStringLiteral("Altitude modified"));
    });
    return result;
}

void CSetupAltitudeDlg::OnButtonHelp()
{
    guarded("OnButtonHelp", [&] {
        // The range the help gives is the field's own, in the form the field shows numbers.
        const auto shown = [](int tenths) {
            // Gives "-999.9" for -9999 and "40000.0" for 400000, before the change to the local
            // number form.
            QString text = QString::asprintf("%.1f", tenths / 10.0);
            CUtilityConvert::US_to_Local_Number(text);
            return text;
        };
        showHelp(QStringLiteral("Altitude Option Help"),
            QString::fromUtf8(setupaltitudedlg::kHelpText)
                .arg(shown(setupaltitudedlg::AltitudeLowest),
                    shown(setupaltitudedlg::AltitudeHighest)));
    });
}
