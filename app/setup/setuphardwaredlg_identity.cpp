// The sensor hardware page: the identity replies turned into what the page shows and allows.
#include "app/setup/setuphardwaredlg.h"

#include "app/common/utility.h"
#include "app/common/utility0183.h"
#include "app/common/utilityconvert.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QComboBox>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the sensor's identity replies into page texts, firmware numbers and enabled controls. A
// model reply selects the model code, a version reply then interprets hardware and firmware with
// that code, and number and self-test replies complete the identity shared with the self-test
// dialog. The handlers meet through members such as m_modelCode, m_firmware and m_hardwareType,
// which CheckMinRequirements reads to decide what the page allows. So the model has to be stored
// before the version reply is handled. VerifyReboot tells requested model replies from those of a
// restarted sensor. Exceptions end in a debug trace, so a bad reply doesn't reach the caller.
#define HW_CATCH(name)                                                                             \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupHardwareDlg::" name "\n");                  \
    }

namespace {

// Pairs the beginning of a model text with the code that ProcessHardwareVersion and
// CheckMinRequirements branch on. The codes are independent of the row order, so rows can move
// without renumbering.
struct ModelRow
{
    const char *prefix;
    int code;
};
// First match wins, so the longer texts that share a beginning come before the shorter ones.
constexpr ModelRow kModels[] = {
    { "KX410", 1 },
    { "RM410", 2 },
    { "KX420", 3 },
    { "VT-420", 4 },
    { "RM415", 5 },
    { "KX415", 6 },
    { "C7045", 8 },
    { "YR-812C", 7 },
    { "YC7045", 9 },
    { "NEF300", 11 },
    { "NE300", 12 },
    { "N300", 13 },
    { "NF300", 16 },
};

// Feature bit n is set when self-test item kFeatureItems[n] is fitted.
constexpr int kFeatureItems[] = { 9, 16, 12, 14, 15, 11, 17, 4, 13 };

// A reply field may fill all its bytes without a terminator, so strnlen bounds the read at
// kReplyTextBytes. A shorter field ends at its first null.
std::string text40(const char *field)
{
    return std::string(field, strnlen(field, kReplyTextBytes));
}

} // namespace

// Returns 0 for an empty or unlisted model, which takes the default paths elsewhere.
int CSetupHardwareDlg::ModelCode(const std::string &model)
{
    if (model.empty())
        return 0;
    // The comparison is anchored at position 0 and ignores what follows the prefix: "KX410 B"
    // gives 1, while "YC7045" passes the "C7045" row and gives 9.
    for (const ModelRow &row : kModels)
        if (model.compare(0, std::strlen(row.prefix), row.prefix) == 0)
            return row.code;
    return 0;
}

// A null record changes no identity and only refreshes the self-test status and the controls.
void CSetupHardwareDlg::ProcessModel(const ReplyModel *record)
{
    try {
        if (ReplyOfAGoneSensor("ProcessModel"))
            return;
        if (record) {
            // The sensor repeats its report, and the model of a repeat may be handled after that
            // report's version (inside a pump of the version or re-request): the sensor already
            // shown keeps its information. Another sensor, or none shown since a new selection or
            // applied settings, starts afresh.
            const std::string model = text40(record->model);
            if (m_model.empty() || model != m_model)
                ClearSensorInfo();
            // Stored after the clearing above, so that resetting the old sensor's information
            // can't wipe the new model.
            m_model = model;
            SetText(IdModel, QString::fromStdString(m_model));
            m_modelCode = ModelCode(m_model);
        }
        ProcessPOSTReceived();
    }
    HW_CATCH("ProcessModel")
}

// Reads the hardware number according to m_modelCode, so the model must be known first. Codes
// without a case, such as 0, leave m_waas as it was and show an empty option text.
void CSetupHardwareDlg::ProcessHardwareVersion(int type)
{
    try {
        m_hardwareType = type;
        QString option;
        // The low six bits are shown as the hardware number for several models: a type of 200 is 3
        // * 64 + 8, so the page shows 8.
        const QString low6 = QString::number(type & 0x3F);
        switch (m_modelCode) {
        case 1:
            switch (type) {
            case 1:
                option = QStringLiteral("  BETA\n   NO GPS\n   NO TILT");
                break;
            case 2:
                option = QStringLiteral("   GPS\n   NO TILT");
                break;
            case 3:
                option = QStringLiteral("   GPS\n   TILT");
                break;
            case 4:
                option = QStringLiteral("   NO TILT\n   NO GPS\n   NO COMPASS");
                break;
            case 8:
            case 9:
                option = QStringLiteral("   GPS (WAAS)\n   TILT");
                break;
            }
            // For this model the type alone decides: 3 gives 1, while 8 and 9, the types described
            // as WAAS, give 2.
            m_waas = type >= 8 ? 2 : 1;
            break;
        case 3:
        case 4:
            option = QStringLiteral("   GPS (WAAS)\n   3D COMPASS\n");
            SetText(IdHardware, low6);
            m_waas = 2;
            break;
        case 5:
            option = QStringLiteral("   GPS (WAAS)\n   2D COMPASS\n   Humidity\n");
            SetText(IdHardware, low6);
            m_waas = 2;
            break;
        case 6:
            option = QStringLiteral("   GPS (WAAS)\n   2D COMPASS\n");
            SetText(IdHardware, low6);
            m_waas = 2;
            break;
        case 7:
        case 8:
        case 9:
            m_waas = 2;
            break;
        case 11:
        case 12:
        case 13:
        case 16:
            // These models carry the shown number in the five bits above the lowest three: 90 >> 3
            // is 11, and the mask keeps 11.
            SetText(IdHardware, QString::number((type >> 3) & 0x1F));
            m_waas = 0;
            break;
        default:
            break;
        }
        SetText(IdOptionText, option);
        Show(IdOptionText, true);
        // The options sheet takes the WAAS availability when it opens (OnBnClickedOptions).
    }
    HW_CATCH("ProcessHardwareVersion")
}

// Fills the version rows from the record, then asks for the self-test results once per sensor
// start. A null record skips the filling but still runs the query and the requirement check.
void CSetupHardwareDlg::ProcessVersionMsg(const ReplyVersion *record)
{
    try {
        if (ReplyOfAGoneSensor("ProcessVersionMsg"))
            return;
        CWxInterface *wx = Interface();
        if (record) {
            const int selected = GetSelectedSensor();
            const int source = wx ? int(wx->GetSourceSensor()) : 6;
            // The page follows the sensor that answered. A source outside the role range leaves
            // the selection alone. m_role changes before the combo box, so whatever reacts to the
            // index change already finds the new role.
            if (source >= 0 && source < RoleCount && source != selected) {
                m_role = source;
                m_source->setCurrentIndex(source);
            }
            // Bit 0 of pairValid marks the first text and bit 1 the second. With "1.005" and
            // "2.1", a value of 3 gives "1.005/2.1", 1 gives "1.005", 2 gives "--/2.1" and 0 gives
            // "--".
            auto combined = [record](int entry) {
                const bool hasA = record->pairValid[entry] & 1;
                const bool hasB = record->pairValid[entry] & 2;
                std::string text = hasA ? text40(record->pairs[entry][0]) : std::string("--");
                if (hasB)
                    text += "/" + text40(record->pairs[entry][1]);
                return text;
            };
            // Takes the first text of the pair as a whole number of thousandths, so "0.202"
            // becomes 202, the unit CheckMinRequirements compares in.
            auto version = [record](int entry) {
                return CUtilityConvert::Str_to_Int(
                    QString::fromStdString(text40(record->pairs[entry][0])), 1000);
            };
            SetText(IdFirmware1, QString::fromStdString(combined(0)));
            m_firmware[0] = version(0);
            const int rows[3][2] = { { IdFirmware2Label, IdFirmware2 },
                { IdFirmware3Label, IdFirmware3 }, { IdFirmware4Label, IdFirmware4 } };
            for (int entry = 1; entry < 4; ++entry) {
                const bool hasA = record->pairValid[entry] & 1;
                const bool hasB = record->pairValid[entry] & 2;
                // An entry with neither text gets version 0 and a hidden row, so nothing of an
                // earlier reply stays behind.
                if (!hasA && !hasB) {
                    m_firmware[entry] = 0;
                    SetRowShown(rows[entry - 1][0], rows[entry - 1][1], false);
                    continue;
                }
                SetText(rows[entry - 1][1], QString::fromStdString(combined(entry)));
                const std::string a = text40(record->pairs[entry][0]);
                // A row whose first text is only the "--" placeholder is hidden, unless a second
                // text gives it something to show.
                SetRowShown(
                    rows[entry - 1][0], rows[entry - 1][1], !(a.rfind("--", 0) == 0 && !hasB));
                m_firmware[entry] = version(entry);
            }
            const std::string hardware = text40(record->text[2]);
            SetText(IdHardware, QString::fromStdString(hardware));
            // Has to follow the SetText above: for several models this call replaces the raw
            // hardware text with a part of the number. atoi yields 0 when the text doesn't start
            // with a number.
            ProcessHardwareVersion(std::atoi(hardware.c_str()));
            m_oem = record->item0;
            SetText(IdOEM, QString::number(m_oem));
            const std::string gps = text40(record->text[1]);
            SetText(IdGPS, QString::fromStdString(gps));
            SetRowShown(IdGPSLabel, IdGPS, gps.rfind("--", 0) != 0);
            const std::string compass = text40(record->text[0]);
            SetText(IdCompass, QString::fromStdString(compass));
            SetRowShown(IdCompassLabel, IdCompass, compass.rfind("--", 0) != 0);
            IndicateWaiting(false);
        }
        // The flag limits the self-test query to one per start; VerifyReboot clears it when the
        // sensor restarts. It is set before the pump, because a version reply handled inside the
        // pump would otherwise query again.
        if (!m_versionReceived && wx) {
            // Nothing goes to a sensor while the simulator runs.
            if (!Simulating())
                wx->QueryPOSTInfo(0);
            m_versionReceived = true;
            CUtility::PumpMessage();
        }
        // Runs last because it judges the firmware and hardware numbers stored above.
        CheckMinRequirements();
    }
    HW_CATCH("ProcessVersionMsg")
}

void CSetupHardwareDlg::ProcessNumberMsg(const ReplyIdentity *record)
{
    try {
        if (ReplyOfAGoneSensor("ProcessNumberMsg"))
            return;
        if (!record || GetSelectedSensor() < 0 || GetSelectedSensor() >= RoleCount)
            return;
        m_part = text40(record->text[0]);
        m_serial = text40(record->text[1]);
        SetText(IdPart, QString::fromStdString(m_part));
        SetText(IdSerial, QString::fromStdString(m_serial));
        // On NMEA 2000 the numbers come after the self-test results, which took the identity
        // known then: the saved results name the sensor as this page does.
        m_postDlg.SetIdentity({ m_model, m_part, m_serial, m_oem });
    }
    HW_CATCH("ProcessNumberMsg")
}

// Passes the results to the self-test dialog and derives the fitted features from them. Null
// results only refresh the status.
void CSetupHardwareDlg::ProcessPOSTMsg(const uint8_t *results)
{
    try {
        if (ReplyOfAGoneSensor("ProcessPOSTMsg")) {
            // A dropped reply also ends the retest, or the next sensor's results would be taken
            // for a retest and skip the compass request.
            m_retestPending = false;
            return;
        }
        if (results) {
            m_features = 0;
            m_postDlg.ClearResults();
            const CSetupPOSTDlg::Identity identity { m_model, m_part, m_serial, m_oem };
            m_postDlg.UpdatePOST(results, &identity, m_data);
            // 255 marks an item that isn't fitted; any other value counts as fitted, whatever the
            // test's outcome. If results[9] is 0 and results[16] is 255, bit 0 is set and bit 1
            // stays clear.
            for (int bit = 0; bit < 9; ++bit)
                if (results[kFeatureItems[bit]] != 255)
                    m_features |= 1u << bit;
            // Results of a retest don't request the compass data again. The pending flag is
            // therefore cleared only at the end, after this test has read it.
            if (!m_retestPending && (m_features & FeatCompass))
                RequestCompassData();
            EnableWindows(true);
        }
        ProcessPOSTReceived();
        m_retestPending = false;
    }
    HW_CATCH("ProcessPOSTMsg")
}

void CSetupHardwareDlg::ProcessPOSTReceived()
{
    try {
        CheckMinRequirements();
        const int status = m_postDlg.GetPOSTStatus();
        if (status == 0) {
            SetText(IdPOSTStatus, QStringLiteral("PASS"));
            // m_postReceived says that results exist, not that they are good: it is true for FAIL
            // as well and false only without a status.
            m_postReceived = true;
        } else if (status == CSetupPOSTDlg::NoStatus) {
            SetText(IdPOSTStatus, QStringLiteral("--"));
            m_postReceived = false;
        } else {
            SetText(IdPOSTStatus, QStringLiteral("FAIL"));
            m_postReceived = true;
        }
        Show(IdPOSTLabel, true);
        Show(IdPOSTStatus, true);
        Show(IdDetails, true);
        CWxInterface *wx = Interface();
        if (m_nmea2000Addressed || (wx && wx->CommBus() == WxBus0183))
            Show(IdRetest, true);
        EnableOrientation();
    }
    HW_CATCH("ProcessPOSTReceived")
}

// Recomputes what the page allows from the stored versions. It is called after model, version and
// self-test replies, since each can change the answer.
void CSetupHardwareDlg::CheckMinRequirements()
{
    try {
        m_functionsSupported = false;
        // Without sensor data, or with the simulator running, there is no firmware to judge, so
        // everything is supported.
        if (!m_data || Simulating()) {
            m_compassData = true;
            m_functionsSupported = true;
        } else if (m_modelCode == 1 || m_modelCode == 2) {
            // CheckFirmwareRequirements: 0.202 to 0.999, and 1.005 on.
            const int v = m_firmware[0];
            // Versions are in thousandths: 202, 999 and 1005 pass, while 201 and 1003 don't.
            m_functionsSupported = (v >= 202 && v <= 999) || v >= 1005;
            if (m_hardwareType <= 0)
                m_compassData = false;
        } else {
            // SetDefaultRequirements
            m_functionsSupported = true;
            m_waas = 2;
        }
        // The flags above are kept even while the page has no window; only the controls need one.
        if (Exists()) {
            Enable(IdFunction, m_functionsSupported && m_pageEnabled);
            Enable(IdOptions, m_pageEnabled);
            Enable(IdCalCompass, m_compassData && m_pageEnabled);
        }
    }
    HW_CATCH("CheckMinRequirements")
}

// Sorts a model reply into one of four cases: sent by the sentence set, requested, a restart, or a
// second device on a combiner port. m_requestCounter holds the number of requested replies still
// expected.
void CSetupHardwareDlg::VerifyReboot()
{
    try {
        CWxInterface *wx = Interface();
        const bool bus2000 = wx && wx->CommBus() == WxBus2000;
        const bool combiner = !bus2000 && wx && wx->IsCombinerPort(wx->CommPort());
        const int64_t now = platform::monotonicMs();
        char trace[80];
        if (m_requestCounter <= 0 && !bus2000 && ModelSentenceSent()) {
            // The sensor sends its model as the sentence set asks: no restart, and no other
            // device on the combiner's port.
            m_lastModelMs = now;
            platform::debugOutput("CSetupHardwareDlg::VerifyReboot: MODEL as the sentence set "
                                  "asks\n");
            return;
        }
        // Only an unrequested reply on a combiner port within 2000 ms of the last accepted one
        // points to another device. With the last at 10000, one at 11500 leads to the warning and
        // one at 12500 counts as a restart.
        if (now - m_lastModelMs > 2000 || m_requestCounter > 0 || bus2000 || !combiner) {
            m_lastModelMs = now;
            std::snprintf(trace, sizeof trace, "CSetupHardwareDlg::VerifyReboot: MODEL -> #%d\n",
                m_requestCounter);
            platform::debugOutput(trace);
            if (m_requestCounter > 0) {
                --m_requestCounter;
                m_combinerWarned = false;
            } else {
                // A model reply nobody asked for: the sensor has restarted.
                platform::debugOutput("CSetupHardwareDlg::VerifyReboot: Received VERSION_MODEL - "
                                      "requesting VERSION\n");
                // Clearing m_versionReceived makes the version reply requested here query the
                // self-test results again.
                m_versionReceived = m_functionData = false;
                RequestData(1);
            }
            std::snprintf(trace, sizeof trace, "CSetupHardwareDlg::VerifyReboot: MODEL -> #%d\n",
                m_requestCounter);
            platform::debugOutput(trace);
        } else if (!m_combinerWarned) {
            // Set before the box opens, so that a further model reply handled while it is up
            // doesn't open a second one. A requested reply resets it.
            m_combinerWarned = true;
            if (!m_busy && !m_nmea2000Chosen)
                platform::messageBox(
                    "Nimbrel performance is DEGRADED\ndue to an NMEA display or sensor that\nis "
                    "connected tothe NMEA in/out port\non the combiner.\n\nPlease either turn off "
                    "or remove the NMEA\ndevice before continuing with Advanced Setup.\n\nNOTE:\n "
                    "The NMEA display or sensor may be turned back on or\n added back after "
                    "exiting Advanced Setup.",
                    "NMEA0183 Device Detected", platform::MessageButtons::Ok,
                    platform::MessageIcon::None, this);
        }
    }
    HW_CATCH("VerifyReboot")
}

// Tells whether the sentence set in use makes the sensor send its model unasked. A set that hasn't
// been received counts as not sending it.
bool CSetupHardwareDlg::ModelSentenceSent() const
{
    const T_WX0183_ENABLES *sent = m_sensorSetKind == KindPC ? MainEnables()
        : m_sentencesReceived[m_sensorSetKind - 1]           ? &m_sentences[m_sensorSetKind - 1]
                                                             : nullptr;
    const int row = CUtility0183::FindSentence(sent, QStringLiteral("MDL"));
    // sent may be null here; the row test comes first so that it is dereferenced only after a
    // sentence was found.
    return row >= 0 && (sent->record[row].flags & EN_SENTENCE_T::Enabled);
}

#undef HW_CATCH
