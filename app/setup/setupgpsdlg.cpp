/*
 * Runs the options page on which the user reads and changes a sensor's GPS fix mode and WAAS
 * setting. Each setting is held twice, as last known from the sensor and as shown by the radio
 * buttons, and Save is offered while the two differ. RequestOptions queries the sensor, and the
 * reply comes in through OnInfoMsg, which updates the values and the received flags. OnOK sends
 * what differs and then queries again, while OnCancel puts the buttons back to the sensor's
 * values. SetWAASAvailability has to be called before RequestOptions, which queries WAAS only when
 * the availability is 2.
 */
#include "app/setup/setupgpsdlg.h"

#include "app/common/windowmessages.h"
#include "app/setup/optionsdialogunits_p.h"

#include "platform/debugoutput.h"
#include "station0183/wxrecords.h"
#include "stationif/wxinterface.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <thread>

using namespace optionsdlu;

namespace {
constexpr int kBus2000 = 2;

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupgpsdlg {

const char *const kHelpText
    = "GPS Options:\nThe internal GPS receiver can calculate a position fix when it has achieved "
      "a lock on at least three GPS satellites. If it has achieved a lock on four or more "
      "satellites, the unit may be able to calculate a 3D position fix, meaning it can determine "
      "latitude, longitude, and altitude. But if it has achieved a lock on only three "
      "satellites, it may only be able to calculate a 2D position fix, meaning it can determine "
      "latitude and longitude, but not altitude.\nBy default, the unit will automatically "
      "calculate a 3D position fix if it is able to, but will fall back to 2D position fixing if "
      "there are not enough satellites being tracked.\n\nIt is possible to restrict the "
      "operation of the GPS to only allow 3D position fixes by selecting \"Use 3D Fix Only\". If "
      "this is done, then the unit will not calculate a position fix until it has achieved a "
      "lock on at least four satellites.\n\nNote that sometimes the GPS may be tracking at least "
      "four satellites, but is still unable to calculate a position fix. This is because the "
      "positions of the satellites in the sky must be satisfactory in order to achieve good "
      "geometry in the fix calculation, as determined by the HDOP, VDOP, and PDOP values.\n\nTo "
      "re-enable the automatic selection of 2D versus 3D fix calculations, select "
      "\"Automatically Select 2D/3D Fixes\".\n\n\nWAAS Options:\nIf the internal GPS receiver "
      "is WAAS enabled, the WAAS options are available. WAAS enabled GPS receivers are able to "
      "utilize the Wide Area Augmentation System (WAAS) to provide more accurate positioning "
      "data.\nBy default a unit with WAAS will automatically attempt to acquire a WAAS signal "
      "and report it as a differential signal. The Nimbrel software will display SD (satellite "
      "differential) above the satellite image whenever a differential signal is "
      "reported.\n\nSelect \"Disable\" to disable the WAAS capability.\n\nSelect \"Enable, "
      "Report Fixes As GPS\" to allow the unit to acquire WAAS but report all WAAS fixes as GPS "
      "instead of differential.\n\nSelect \"Enable, Report Fixes As Differential\" to enable the "
      "WAAS capability and report WAAS fixes as differential.\n";
}

} // namespace setupgpsdlg

// Radio buttons exclude each other among siblings, so the two group boxes must be their parents:
// with the page as parent, choosing a WAAS option would uncheck the fix mode.
CSetupGPSDlg::CSetupGPSDlg(QWidget *parent)
    : COptionsPage("CSetupGPSDlg", parent)
{
    auto *gps = new QGroupBox(QStringLiteral("GPS Options"), this);
    gps->setGeometry(drect(30, 20, 370, 60));
    // OnInitDialog finds this box and the WAAS box by these object names to give them the page
    // font, so a name has to change in both places.
    gps->setObjectName(QStringLiteral("1382"));
    m_fix[0] = new QRadioButton(QStringLiteral("Use 3D Fix Only"), gps);
    m_fix[0]->setGeometry(drect(15, 15, 340, 14));
    m_fix[1] = new QRadioButton(QStringLiteral("Automatically Select 2D/3D Fixes"), gps);
    m_fix[1]->setGeometry(drect(15, 35, 340, 14));
    auto *waas = new QGroupBox(QStringLiteral("WAAS Options"), this);
    waas->setGeometry(drect(30, 95, 370, 80));
    waas->setObjectName(QStringLiteral("1384"));
    m_waas[0] = new QRadioButton(QStringLiteral("Disable"), waas);
    m_waas[0]->setGeometry(drect(15, 15, 340, 14));
    m_waas[1] = new QRadioButton(QStringLiteral("Enable, Report Fixes As GPS"), waas);
    m_waas[1]->setGeometry(drect(15, 35, 340, 14));
    m_waas[2] = new QRadioButton(QStringLiteral("Enable, Report Fixes As Differential"), waas);
    m_waas[2]->setGeometry(drect(15, 55, 340, 14));
    // clicked comes from the user only; setChecked does not emit it. The code can therefore move
    // the buttons to a reported value without running the change check halfway through an update.
    for (QRadioButton *radio : { m_fix[0], m_fix[1], m_waas[0], m_waas[1], m_waas[2] })
        QObject::connect(radio, &QRadioButton::clicked, this, [this] { UpateChangeStatus(); });
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnButtonHelp(); });
    InitializeValues();
}

// Gives both copies of the fix mode the same value, so that it does not count as changed before
// the sensor has answered. The radio buttons are not touched here; OnInitDialog checks them from
// these values.
void CSetupGPSDlg::InitializeValues()
{
    m_sensorFix = m_displayedFix = 3;
    m_sensorWAAS = 2;
    m_waasAvailability = 0;
    m_fixReceived = m_fixAwaited = m_waasReceived = m_waasAwaited = false;
    m_data = nullptr;
}

// Without an interface the answer is false, so the page then keeps the WAAS choice that
// SetWAASCheck hides on NMEA 2000.
bool CSetupGPSDlg::onNmea2000() const
{
    CWxInterface *wx = stationInterface();
    return wx && wx->CommBus() == kBus2000;
}

// Only 2 selects the first button; any other value, such as 1 or 3, shows as automatic.
void CSetupGPSDlg::SetGPSCheck(int value)
{
    m_fix[0]->setChecked(value == 2);
    m_fix[1]->setChecked(value != 2);
}

// Checks one button and leaves it to the exclusive group to uncheck the others. A value other than
// 0 or 1 falls to index 2, so the array is never indexed out of range.
void CSetupGPSDlg::SetWAASCheck(int value)
{
    if (onNmea2000())
        m_waas[1]->hide();
    const int index = value == 0 ? 0 : value == 1 ? 1 : 2;
    m_waas[index]->setChecked(true);
}

// Availability 2 presets WAAS to 2 and any other availability to 0. Sensor and displayed value are
// set together, so the preset does not look like a change made by the user.
void CSetupGPSDlg::SetWAASAvailability(int availability)
{
    guarded("SetWAASAvailability", [&] {
        m_waasAvailability = availability;
        const int value = availability == 2 ? 2 : 0;
        m_sensorWAAS = m_displayedWAAS = value;
        SetWAASCheck(value);
    });
}

// Reads the radio buttons into the displayed values and tells whether either differs from the
// sensor's. OnOK and OnCancel rely on that refresh as well as on the result. If no button of a
// group is checked, the sensor's value is taken, so an unset group never counts as changed.
bool CSetupGPSDlg::CompareOptions()
{
    bool changed = false;
    guarded("CompareOptions", [&] {
        m_displayedFix = m_fix[0]->isChecked() ? 2 : m_fix[1]->isChecked() ? 3 : m_sensorFix;
        m_displayedWAAS = m_waas[0]->isChecked() ? 0
            : m_waas[1]->isChecked()             ? 1
            : m_waas[2]->isChecked()             ? 2
                                                 : m_sensorWAAS;
        changed = m_displayedFix != m_sensorFix || m_displayedWAAS != m_sensorWAAS;
    });
    return changed;
}

void CSetupGPSDlg::UpateChangeStatus()
{
    guarded("UpateChangeStatus", [&] { m_save->setEnabled(CompareOptions()); });
}

// The message has to cover both settings, because they share one message line. Enabling the fix
// buttons therefore hides it only if WAAS is not still waiting for an answer; EnableWAASControls
// does the same the other way round.
void CSetupGPSDlg::EnableGPSControls(bool enable)
{
    guarded("EnableGPSControls", [&] {
        m_fix[0]->setEnabled(enable);
        m_fix[1]->setEnabled(enable);
        if (enable) {
            if (waasPending())
                showMessage(QStringLiteral("Sensor does not support the WAAS options."));
            else
                hideMessage();
        } else {
            // An option is pending while it is awaited and no reply has come. Both pending gives
            // the common text, the fix mode alone gives its own, and otherwise the text is empty,
            // as when the page is merely locked before a query.
            showMessage(fixPending() && waasPending()
                    ? QStringLiteral("Sensor does not support these options.")
                    : fixPending() ? QStringLiteral("Sensor does not support the GPS fix options.")
                                   : QString());
        }
    });
}

void CSetupGPSDlg::EnableWAASControls(bool enable)
{
    guarded("EnableWAASControls", [&] {
        for (QRadioButton *radio : m_waas)
            radio->setEnabled(enable);
        if (enable) {
            if (fixPending())
                showMessage(QStringLiteral("Sensor does not support the GPS fix options."));
            else
                hideMessage();
        } else {
            showMessage(fixPending() && waasPending()
                    ? QStringLiteral("Sensor does not support these options.")
                    : waasPending() ? QStringLiteral("Sensor does not support the WAAS options.")
                                    : QString());
        }
    });
}

bool CSetupGPSDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        applyFont({ m_fix[0], m_fix[1], m_waas[0], m_waas[1], m_waas[2],
            findChild<QGroupBox *>(QStringLiteral("1382")),
            findChild<QGroupBox *>(QStringLiteral("1384")), m_message });
        SetGPSCheck(m_sensorFix);
        SetWAASCheck(m_sensorWAAS);
        recordOwnWindow();
    });
    return true;
}

// Queries the fix mode and then WAAS, skipping a setting already received. With keep false, both
// count as unknown again and are read afresh; with keep true, only what is missing is asked for.
// Without an interface, or while simulating, nothing is sent and the buttons stay as they were
// left above.
void CSetupGPSDlg::RequestOptions(bool keep)
{
    guarded("RequestOptions", [&] {
        CWxInterface *wx = stationInterface();
        const bool simulating = isSimulating();
        // The controls are disabled before the flags are cleared. On NMEA 2000 an option can be
        // both received and awaited again; clearing first would make it pending, and the page
        // would call it unsupported before asking.
        if (!keep) {
            EnableGPSControls(false);
            EnableWAASControls(false);
            m_fixReceived = m_waasReceived = false;
        }
        if (!wx || simulating)
            return;
        const bool nmea2000 = wx->CommBus() == kBus2000;
        if (!m_fixReceived) {
            platform::debugOutput("CSetupGPSDlg::RequestOptions: Requesting Option\n");
            // On NMEA 2000 either query awaits both options, so one reply that carries both
            // settles both. On another bus the query awaits its own option alone, and OnInfoMsg
            // ignores the other one.
            m_fixAwaited = true;
            m_waasAwaited = nmea2000;
            wx->QueryOptionInfo(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            waitForReply(m_fixReceived);
            // Still false after the wait means that no fix mode came: the buttons stay disabled,
            // and the pending flag makes the message say that the sensor does not support it.
            EnableGPSControls(m_fixReceived);
            platform::pumpOneMessage();
        }
        if (!m_waasReceived) {
            if (m_waasAvailability == 2) {
                m_waasAwaited = true;
                m_fixAwaited = nmea2000;
                wx->QueryOptionInfo(3);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                waitForReply(m_waasReceived);
                EnableWAASControls(m_waasReceived);
            } else {
                // Without WAAS there is nothing to ask: both copies become 0 and \"Disable\" is
                // checked, so the setting cannot show up as a change.
                m_sensorWAAS = m_displayedWAAS = 0;
                SetWAASCheck(0);
            }
        }
    });
}

// Takes the reply to a query of RequestOptions. An option is used only if its valid bit is set and
// it is awaited, so unrequested records leave the page alone.
intptr_t CSetupGPSDlg::OnInfoMsg(uintptr_t code, intptr_t record)
{
    guarded("OnInfoMsg", [&] {
        const auto *options = reinterpret_cast<const T_WX0183_OPTIONS *>(record);
        if (code != InOptions || !options)
            return;
        // Option n has bit 1 << (n - 1) and its value at index n - 1: the fix mode, option 2, is
        // bit 2 and value[1]; WAAS, option 3, is bit 4 and value[2].
        if ((options->validBits & 2) && m_fixAwaited) {
            const int value = options->value[1];
            if (value >= 1 && value <= 3) {
                // A choice the user has made but not saved survives the reply. With sensor 3 and
                // displayed 2, a reply of 3 leaves 2 checked; with both at 3, a reply of 2 moves
                // both to 2.
                if (m_displayedFix == m_sensorFix) {
                    m_displayedFix = value;
                    SetGPSCheck(value);
                }
                m_sensorFix = value;
            }
            // A value out of range still counts as an answer: the earlier value stays, and the
            // wait ends.
            m_fixReceived = true;
            m_fixAwaited = false;
            EnableGPSControls(true);
        }
        if ((options->validBits & 4) && m_waasAwaited) {
            int value = options->value[2];
            // SetWAASCheck hides the button for 1 on NMEA 2000, so that value is shown and kept as
            // 2.
            if (onNmea2000() && value == 1)
                value = 2;
            if (value >= 0 && value <= 2) {
                if (m_displayedWAAS == m_sensorWAAS) {
                    m_displayedWAAS = value;
                    SetWAASCheck(value);
                }
                m_sensorWAAS = value;
            }
            m_waasReceived = true;
            m_waasAwaited = false;
            EnableWAASControls(true);
        }
    });
    return 0;
}

// Returns true if nothing had to be sent or everything went out, and false if a command failed. In
// the simulator the displayed values are simply adopted as the sensor's.
bool CSetupGPSDlg::OnOK()
{
    // An operation that throws leaves the page as it stands: nothing counts as saved.
    bool saved = false;
    guarded("OnOK", [&] {
        bool notSent = false;
        if (CompareOptions()) {
            CWxInterface *wx = stationInterface();
            if (isSimulating()) {
                showSimulatorMessage(QStringLiteral("GPS options"));
                m_sensorFix = m_displayedFix;
                m_sensorWAAS = m_displayedWAAS;
            } else {
                // Read before the first command leaves: sending may handle the sensor's replies.
                const int fix = m_displayedFix, waas = m_displayedWAAS;
                // A value becomes the sensor's only once its command went out.
                bool allSent = wx != nullptr;
                if (allSent && fix != m_sensorFix) {
                    if (wx->SetOption(2, fix))
                        m_sensorFix = fix;
                    else
                        allSent = false;
                }
                // A failed fix command skips this one. If the fix mode went out and WAAS fails,
                // only WAAS still differs, so Save stays enabled and the next attempt sends just
                // that. The interface is looked up again because the first command may have
                // handled messages.
                if (allSent && waas != m_sensorWAAS) {
                    if ((wx = stationInterface()) && wx->SetOption(3, waas))
                        m_sensorWAAS = waas;
                    else
                        allSent = false;
                }
                if (allSent) {
                    // Reads both settings back, so that the page ends up showing what the sensor
                    // reports and not just what was sent.
                    RequestOptions(false);
                } else {
                    notSent = true;
                    showNotSentMessage(QStringLiteral("GPS options"));
                }
            }
        }
        UpateChangeStatus();
        saved = !notSent;
    });
    return saved;
}

void CSetupGPSDlg::OnCancel()
{
    guarded("OnCancel", [&] {
        // Brings the displayed values up to date with the buttons first; the comparisons below
        // would otherwise work on the state of the last check.
        CompareOptions();
        if (m_displayedFix != m_sensorFix) {
            m_displayedFix = m_sensorFix;
            SetGPSCheck(m_sensorFix);
        }
        if (m_displayedWAAS != m_sensorWAAS) {
            m_displayedWAAS = m_sensorWAAS;
            SetWAASCheck(m_sensorWAAS);
        }
        UpateChangeStatus();
    });
}

// Leaves the decision to exitCheck, which gets the result of a fresh comparison. The answer starts
// as true, so it stays true unless exitCheck returns something else.
bool CSetupGPSDlg::RestoreOptions(bool ask)
{
    bool result = true;
    guarded("RestoreOptions", [&] {
        result = exitCheck(ask, CompareOptions(),
            QStringLiteral("GPS options have been modified.\n\nWould you like to save them?\n\n"),
            QStringLiteral("GPS Option modified"));
    });
    return result;
}

void CSetupGPSDlg::OnButtonHelp()
{
    guarded("OnButtonHelp", [&] {
        showHelp(QStringLiteral("GPS Option Help"), QString::fromUtf8(setupgpsdlg::kHelpText));
    });
}
