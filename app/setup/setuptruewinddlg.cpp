/*
 * Edits one yes/no option of the sensor, number 1, through a checkbox. m_sensorValue is what the
 * sensor last reported or was sent, m_displayedValue is the page's choice, and Save is enabled
 * while the two differ. RequestOptions asks for the value and OnInfoMsg takes in the reply,
 * setting m_received. OnOK sends a changed value and then asks again, so the page ends up showing
 * what the sensor reports.
 */
#include "app/setup/setuptruewinddlg.h"

#include "app/common/windowmessages.h"
#include "app/setup/optionsdialogunits_p.h"

#include "platform/debugoutput.h"
#include "station0183/wxrecords.h"
#include "stationif/wxinterface.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace optionsdlu;

namespace {
// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setuptruewinddlg {

const char *const kHelpText
    = "The internal compass in the model KX410 Stelvane is not compensated for pitch and roll of "
      "the vessel.  If the local magnetic inclination (dip) is severe, this can produce "
      "significant errors in the compass heading when the vessel is not level.  Since the compass "
      "heading is used in the calculations for true wind, this can also result in significant "
      "errors in the reported true wind speed and direction.  (Apparent wind is not "
      "affected.)\n\nThe preferred method to address this issue would be to provide heading data "
      "to the Stelvane from an external pitch-and-roll-compensated compass.  Alternatively, the "
      "Stelvane can be instructed to use Course Over Ground (COG) provided by an internal or "
      "external GPS in place of the internal compass heading in the calculations for true wind.  "
      "To enable this feature, check the checkbox \"Allow use of COG instead of internal  compass "
      "heading in True Wind calculations\".  If this feature is enabled, then the COG will be "
      "used instead of internal compass heading for calculation of true wind only if the GPS has "
      "achieved a fix, and if the Speed Over Ground (SOG) is greater than 3 knots.  If there is "
      "no GPS fix, or if the SOG is 3 knots or less, then the internal compass heading will be "
      "used.\n\nDo be aware when using this feature that Heading and COG are not the same.  "
      "Heading refers to the direction the front/bow of the vessel is pointing.  COG refers to "
      "the direction the vessel is traveling.  While in an automobile these values are likely to "
      "be nearly identical, in a boat they can differ because of the effects of wind and current "
      "on the vessel.  The rationale for using COG instead of heading in the calculations for "
      "true wind is that the difference between COG and actual heading might be less than the "
      "error in the reported compass heading due to dip.\n\nThe setting is saved in nonvolatile "
      "EEPROM within the Stelvane sensor.  This feature is turned off by default.";
}

} // namespace setuptruewinddlg

CSetupTrueWindDlg::CSetupTrueWindDlg(QWidget *parent)
    : COptionsPage("CSetupTrueWindDlg", parent)
{
    // The template's box wraps its text; Qt's does not, so the text breaks where it fits.
    m_check = new QCheckBox(QStringLiteral("Allow the use of COG instead of the internal\ncompass "
                                           "heading in the True Wind calculations."),
        this);
    m_check->setGeometry(drect(40, 40, 350, 40));
    // Qt emits clicked for the user's action but not for setChecked, so code that sets the box
    // must call UpateChangeStatus itself where Save should follow.
    QObject::connect(m_check, &QCheckBox::clicked, this, [this] { UpateChangeStatus(); });
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    InitializeValues();
}

void CSetupTrueWindDlg::InitializeValues()
{
    m_displayedValue = 0;
    m_sensorValue = 0;
    m_received = false;
}

void CSetupTrueWindDlg::SetTrueWindCheck(int value)
{
    // Only 1 checks the box; any other number clears it.
    m_check->setChecked(value == 1);
}

// More than a comparison: it first copies the box into m_displayedValue, so callers can rely on
// that member afterwards. If the body throws before the comparison, the answer is false.
bool CSetupTrueWindDlg::CompareOptions()
{
    bool changed = false;
    guarded("CompareOptions", [&] {
        m_displayedValue = m_check->isChecked() ? 1 : 0;
        changed = m_displayedValue != m_sensorValue;
    });
    return changed;
}

void CSetupTrueWindDlg::UpateChangeStatus()
{
    guarded("UpateChangeStatus", [&] { m_save->setEnabled(CompareOptions()); });
}

// Disabling also shows a message: an empty one if the sensor has answered before, otherwise that
// the feature isn't supported.
void CSetupTrueWindDlg::EnableControls(bool enable)
{
    guarded("EnableControls", [&] {
        m_check->setEnabled(enable);
        if (enable)
            hideMessage();
        else
            showMessage(
                m_received ? QString() : QStringLiteral("Sensor does not support this feature."));
    });
}

bool CSetupTrueWindDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        applyFont({ m_check, m_message });
        // Opening starts from the sensor's value, so an edit left from earlier is dropped.
        m_displayedValue = m_sensorValue;
        SetTrueWindCheck(m_displayedValue);
        recordOwnWindow();
    });
    return true;
}

// With keep set, a value already received is used again without a query. Otherwise the flag is
// cleared and the box disabled until a reply comes. No query goes out without an interface or
// while simulating.
void CSetupTrueWindDlg::RequestOptions(bool keep)
{
    guarded("RequestOptions", [&] {
        if (!keep) {
            EnableControls(false);
            m_received = false;
        }
        CWxInterface *wx = stationInterface();
        if (wx && !isSimulating() && !m_received) {
            platform::debugOutput("CSetupTrueWindDlg::RequestOptions: Requesting Option\n");
            wx->QueryOptionInfo(1);
            waitForReply(m_received);
        }
        // The flag is still false if no reply came, which leaves the box disabled with the message
        // that the feature isn't supported.
        EnableControls(m_received);
        platform::pumpOneMessage();
    });
}

intptr_t CSetupTrueWindDlg::OnInfoMsg(uintptr_t code, intptr_t record)
{
    guarded("OnInfoMsg", [&] {
        const auto *options = reinterpret_cast<const T_WX0183_OPTIONS *>(record);
        // Bit 0 of validBits must be set for value[0] to be used; other records are ignored.
        if (code != InOptions || !options || !(options->validBits & 1))
            return;
        // Set ahead of the range check, so a reply with a number other than 0 or 1 still counts as
        // received, though neither stored value changes.
        m_received = true;
        const int value = options->value[0];
        if (value != 0 && value != 1)
            return;
        // Must be tested before m_sensorValue is overwritten, since equality means there is no
        // unsaved edit. With both at 0, a reply of 1 checks the box. With the user's 1 against the
        // sensor's 0, the edit stays, and a reply of 1 makes both equal and turns Save off.
        if (m_displayedValue == m_sensorValue) {
            m_displayedValue = value;
            SetTrueWindCheck(value);
        }
        m_sensorValue = value;
        EnableControls(true);
        UpateChangeStatus();
    });
    return 0;
}

// Returns true when nothing had to be saved as well as after a successful save; false means the
// value wasn't sent or an exception cut the work short.
bool CSetupTrueWindDlg::OnOK()
{
    // An operation that throws leaves the page as it stands: nothing counts as saved.
    bool saved = false;
    guarded("OnOK", [&] {
        bool notSent = false;
        if (CompareOptions()) {
            CWxInterface *wx = stationInterface();
            if (isSimulating()) {
                showSimulatorMessage(QStringLiteral("True Wind COG option"));
                // There is no sensor to answer while simulating, so the choice is taken over at
                // once and Save goes off.
                m_sensorValue = m_displayedValue;
            } else {
                // Read before the command leaves: sending may handle the sensor's replies.
                const int value = m_displayedValue;
                // The value becomes the sensor's only once it went out.
                if (wx && wx->SetOption(1, value)) {
                    // Stored before the new query so that OnInfoMsg sees no open edit and lets the
                    // box follow the reply. If 1 was sent and the sensor still reports 0, the box
                    // goes back to 0.
                    m_sensorValue = value;
                    RequestOptions(false);
                } else {
                    notSent = true;
                    showNotSentMessage(QStringLiteral("True Wind COG option"));
                }
            }
        }
        UpateChangeStatus();
        saved = !notSent;
    });
    return saved;
}

void CSetupTrueWindDlg::OnCancel()
{
    guarded("OnCancel", [&] {
        // Checks the box as well as the stored choice, because m_displayedValue follows the box
        // only when CompareOptions runs.
        if (m_displayedValue != m_sensorValue || (m_check->isChecked() ? 1 : 0) != m_sensorValue) {
            m_displayedValue = m_sensorValue;
            SetTrueWindCheck(m_sensorValue);
        }
        UpateChangeStatus();
    });
}

bool CSetupTrueWindDlg::RestoreOptions(bool ask)
{
    // Stays true if the check throws. CompareOptions runs before exitCheck is entered, so the
    // decision rests on the box as it stands now.
    bool result = true;
    guarded("RestoreOptions", [&] {
        result = exitCheck(ask, CompareOptions(),
            QStringLiteral("True Wind option has been modified.\n\nWould you like to save "
                           "it?\n\n"),
            QStringLiteral("True Wind Option modified"));
    });
    return result;
}

void CSetupTrueWindDlg::OnButtonHelp()
{
    guarded("OnButtonHelp", [&] {
        showHelp(QStringLiteral("True Wind Option Help"),
            QString::fromUtf8(setuptruewinddlg::kHelpText));
    });
}
