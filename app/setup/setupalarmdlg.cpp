/*
 * Builds a page of four alarm rows and keeps each row's threshold, unit and on/off state in the
 * registry under the connection's instance number. SetDataPtr reads the rows into m_records and
 * DisplaySettings copies them to the controls. When a control changes, UpateChangeStatus compares
 * controls with records and enables the matching Apply button. Apply runs TakeRow, which moves the
 * controls into the record, and then ApplyRow, which writes the record or deletes its key. One row
 * number indexes kKeys, m_records and m_rows, so their order has to agree.
 */
#include "app/setup/setupalarmdlg.h"

#include "app/common/utilityconvert.h"
#include "app/common/wxdata.h"
#include "platform/debugoutput.h"
#include "platform/numbertext.h"
#include "stationif/wxregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <strings.h>

namespace {

// The two parts are joined to a registry path such as "DepthAlarm\Low".
struct AlarmKey
{
    const char *key;
    const char *level;
};
// The entries stand in the order of the Row enum. Saved settings are found by these names, so a
// renamed key no longer finds them.
constexpr std::array<AlarmKey, CSetupAlarmDlg::RowCount> kKeys { {
    { "DepthAlarm", "Low" },
    { "BarometerAlarm", "Low" },
    { "WindAppSpeedAlarm", "High" },
    { "WindTrueSpeedAlarm", "High" },
} };

// In characters; it caps the text that is written and is the limit given when reading.
constexpr size_t kMaxValueText = 519;

// Goes right after a try block. The name has to be a string literal, because it is joined to its
// neighbours at compile time. Execution continues behind the macro, where functions with a result
// have their fallback return.
#define ALARM_CATCH(name)                                                                          \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupAlarmDlg::" name "\n");                     \
    }

} // namespace

CSetupAlarmDlg::CSetupAlarmDlg(QWidget *parent)
    : CSetupPage(parent)
    , m_registry(std::make_unique<CWxRegistry>())
{
    setFixedSize(645, 455);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(10);
    setFont(font);
    auto *text = Named(new QLabel(QStringLiteral("Put Instructions Here"), this), IdInstructions);
    text->setGeometry(15, 10, 615, 110);
    text->setWordWrap(true);

    // An apply of 0 means the row has no button of its own: both wind rows share the one in the
    // apparent wind row.
    struct RowSpec
    {
        int on, label, edit, unit, apply;
        const char *labelText;
        QStringList units;
        int y;
    };
    // The position in these lists is what is stored as "Unit", so a new order would change the
    // meaning of saved settings: 1 is "meters" for depth and "Knots" for wind.
    const QStringList distance { "feet", "meters", "km" };
    const QStringList pressure { "inHg", "mBars", "mPa" };
    const QStringList speed { "MPH", "Knots", "KPH", "mps" };
    const std::array<RowSpec, RowCount> specs { {
        { IdDepthOn, 1449, IdDepthEdit, IdDepthUnit, IdDepthApply, "Shallow:", distance, 150 },
        { IdPressureOn, 1463, IdPressureEdit, IdPressureUnit, IdPressureApply, "Low:", pressure,
            235 },
        { IdWindAppOn, 1455, IdWindAppEdit, IdWindAppUnit, IdWindApply, "Apparent:", speed, 320 },
        { IdWindTrueOn, 1456, IdWindTrueEdit, IdWindTrueUnit, 0, "True:", speed, 355 },
    } };
    const std::array<std::pair<int, const char *>, 3> groups { { { 1380, "Water Depth Alarm" },
        { 1461, "Barometric Pressure Alarm" }, { 1381, "Wind Speed Alarm" } } };
    for (int g = 0; g < 3; ++g) {
        auto *box
            = Named(new QGroupBox(QString::fromLatin1(groups[g].second), this), groups[g].first);
        // The boxes start at 125, 210 and 295, each 25 above its first row. The last is 120 high
        // and ends at 415, so it also encloses the second wind row at 355.
        box->setGeometry(10, 125 + g * 85, 620, g == 2 ? 120 : 75);
        // The boxes are siblings of the row controls, not their parents, so they go to the bottom
        // of the stack and cover none of them.
        box->lower();
    }
    for (int r = 0; r < RowCount; ++r) {
        const RowSpec &s = specs[r];
        auto &row = m_rows[r];
        row.on = Named(new QCheckBox(this), s.on);
        row.on->setGeometry(40, s.y, 20, 20);
        Named(new QLabel(QString::fromLatin1(s.labelText), this), s.label)
            ->setGeometry(80, s.y, 90, 20);
        row.edit = Named(new QLineEdit(this), s.edit);
        row.edit->setGeometry(175, s.y, 120, 22);
        // A threshold is typed as it is meant or not at all: a key that would take it past its
        // range, or make it no number, does not show.
        row.edit->setValidator(new CNumberValidator(
            ThresholdDecimals, 0, ThresholdMost, CNumberValidator::Beyond::Refuse, row.edit));
        row.unit = Named(new QComboBox(this), s.unit);
        row.unit->addItems(s.units);
        // Adding items to an empty combo box selects the first one; this takes the selection away
        // until DisplaySettings sets it. The signals are connected further down, so no handler
        // runs yet.
        row.unit->setCurrentIndex(-1);
        row.unit->setGeometry(310, s.y, 100, 22);
        if (s.apply) {
            auto *apply = Named(new QPushButton(QStringLiteral("Apply"), this), s.apply);
            apply->setGeometry(520, s.y, 80, 24);
            apply->setEnabled(false);
        }
        // clicked does not fire for setChecked, while the unit and edit signals below also fire
        // when DisplaySettings writes the controls.
        QObject::connect(row.on, &QCheckBox::clicked, this, [this] { UpateChangeStatus(); });
        QObject::connect(
            row.unit, &QComboBox::currentIndexChanged, this, [this] { UpateChangeStatus(); });
        QObject::connect(row.edit, &QLineEdit::textChanged, this, [this, r] { OnEnUpdate(r); });
    }
    QObject::connect(static_cast<QPushButton *>(Control(IdDepthApply)), &QPushButton::clicked, this,
        [this] { OnBnClickedApplyDepth(); });
    QObject::connect(static_cast<QPushButton *>(Control(IdPressureApply)), &QPushButton::clicked,
        this, [this] { OnBnClickedApplyPressure(); });
    QObject::connect(static_cast<QPushButton *>(Control(IdWindApply)), &QPushButton::clicked, this,
        [this] { OnBnClickedApplyWind(); });
    // This relies on the Row order: Depth and Pressure come before WindApp and get Low, the two
    // wind rows get High.
    for (int r = 0; r < RowCount; ++r)
        m_records[r].level = r < WindApp ? Low : High;
}

CSetupAlarmDlg::~CSetupAlarmDlg() = default;

// The registry instance for every read, write and delete here, so each connection has its own
// alarms; without data it is 1.
int CSetupAlarmDlg::AppInstance() const
{
    try {
        return m_data ? m_data->GetConnection() : 1;
    }
    ALARM_CATCH("AppInstance")
    return 1;
}

void CSetupAlarmDlg::SetDataPtr(CWxData *data)
{
    try {
        // The base call comes first because AppInstance, used by the reads below, goes by m_data.
        CSetupPage::SetDataPtr(data);
        if (!data)
            return;
        for (int r = 0; r < RowCount; ++r) {
            ReadAlarmPreference(m_records[r], kKeys[r].key, kKeys[r].level);
            DisplaySettings(r);
        }
    }
    ALARM_CATCH("SetDataPtr")
}

bool CSetupAlarmDlg::OnInitDialog()
{
    try {
        SetText(IdInstructions,
            QStringLiteral("To enable an alarm:\n\tPlace check mark in On/Off box next to desired "
                           "alarm type.\n\tAdd value that will trigger the alarm.\n\tSelect "
                           "appropriate units for value.\n\tClick Apply."));
        Publish(true);
        // DisplaySettings does nothing while the page does not exist, so records read before that
        // are shown here.
        for (int r = 0; r < RowCount; ++r)
            DisplaySettings(r);
    }
    ALARM_CATCH("OnInitDialog")
    return true;
}

bool CSetupAlarmDlg::ReadAlarmPreference(
    AlarmRecord &record, const std::string &key, const std::string &level)
{
    try {
        if (key.empty() || level.empty())
            return false;
        const std::string path = key + "\\" + level;
        const int n = AppInstance();
        std::string text;
        // "Value" decides: when it is missing or empty, the record keeps what it had and the call
        // still returns true. When it is there, a missing "Enabled" or "Unit" gives off and the
        // first unit.
        if (m_registry->ReadString(path, "Value", text, kMaxValueText, n) && !text.empty()) {
            record.valueText = text;
            record.value = platform::leadingNumber(text);
            record.enabled = false;
            record.unit = 0;
            int32_t number = 0;
            if (m_registry->ReadNumber(path, "Enabled", number, n) && number != 0)
                record.enabled = true;
            if (m_registry->ReadNumber(path, "Unit", number, n))
                record.unit = number;
        }
        if (strcasecmp(level.c_str(), "Low") == 0)
            record.level = Low;
        else if (strcasecmp(level.c_str(), "High") == 0)
            record.level = High;
        return true;
    }
    ALARM_CATCH("ReadAlarmPreference")
    return false;
}

bool CSetupAlarmDlg::SetAlarmPreference(
    const AlarmRecord &record, const std::string &key, const std::string &level)
{
    try {
        if (key.empty() || level.empty() || record.valueText.empty())
            return false;
        const std::string path = key + "\\" + level;
        const int n = AppInstance();
        // "Value" is written first, since the reader ignores the other two without it. If this
        // write fails, they are not written.
        if (!m_registry->WriteString(path, "Value", record.valueText.substr(0, kMaxValueText), n))
            return false;
        m_registry->WriteNumber(path, "Enabled", int32_t(record.enabled ? 1 : 0), n);
        m_registry->WriteNumber(path, "Unit", int32_t(record.unit), n);
        return true;
    }
    ALARM_CATCH("SetAlarmPreference")
    return false;
}

void CSetupAlarmDlg::DeleteAlarmPreference(const std::string &key, const std::string &level)
{
    try {
        std::string path = key;
        if (!level.empty())
            path += "\\" + level;
        if (path.empty())
            return;
        // The key type is state of the shared registry object, so it is put back before later
        // reads and writes use it.
        m_registry->SetMasterKeyType(3);
        m_registry->DeleteSubKey(path, AppInstance());
        m_registry->SetMasterKeyType(0);
    }
    ALARM_CATCH("DeleteAlarmPreference")
}

void CSetupAlarmDlg::DisplaySettings(int row)
{
    try {
        if (!Exists())
            return;
        RowControls &c = m_rows[row];
        const AlarmRecord &record = m_records[row];
        // Keeps OnEnUpdate from treating this text as the user's.
        c.updating = true;
        c.edit->setText(QString::fromStdString(record.valueText));
        c.updating = false;
        c.on->setChecked(record.enabled);
        // A stored unit outside the list leaves the combo box as it is: a 7 has no place among the
        // three pressure units.
        if (record.unit >= 0 && record.unit < c.unit->count())
            c.unit->setCurrentIndex(record.unit);
        const int apply = row == Depth ? IdDepthApply
            : row == Pressure          ? IdPressureApply
                                       : IdWindApply;
        // Comes last, because a changed unit above has already run UpateChangeStatus, which may
        // have enabled the button.
        Enable(apply, false);
    }
    ALARM_CATCH("DisplaySettings")
}

bool CSetupAlarmDlg::SettingsModified(int row) const
{
    try {
        const RowControls &c = m_rows[row];
        const AlarmRecord &record = m_records[row];
        return c.on->isChecked() != record.enabled
            || c.edit->text() != QString::fromStdString(record.valueText)
            || c.unit->currentIndex() != record.unit;
    }
    ALARM_CATCH("SettingsModified")
    return false;
}

void CSetupAlarmDlg::UpateChangeStatus()
{
    try {
        Enable(IdDepthApply, SettingsModified(Depth));
        Enable(IdPressureApply, SettingsModified(Pressure));
        Enable(IdWindApply, SettingsModified(WindApp) || SettingsModified(WindTrue));
    }
    ALARM_CATCH("UpateChangeStatus")
}

void CSetupAlarmDlg::OnEnUpdate(int row)
{
    static constexpr const char *kNames[RowCount] = { "OnEnUpdateDepthLow", "OnEnUpdatePressureLow",
        "OnEnUpdateWindApp", "OnEnUpdateWindTrue" };
    RowControls &c = m_rows[row];
    try {
        if (c.updating)
            return;
        // The check may rewrite the edit and so fire textChanged again; the flag ends that inner
        // call. An empty edit skips the check, because it stands for a removed alarm.
        c.updating = true;
        if (!c.edit->text().isEmpty())
            m_validate.NumEditValue(c.edit, ThresholdDecimals, 0, ThresholdMost, 0);
        UpateChangeStatus();
        c.updating = false;
    } catch (...) {
        // The catch is spelled out here because the name depends on the row and the flag must be
        // cleared, or the row would ignore later typing.
        c.updating = false;
        platform::debugOutput(
            std::string("EXCEPTION THROWN: CSetupAlarmDlg::") + kNames[row] + "\n");
    }
}

void CSetupAlarmDlg::TakeRow(int row)
{
    RowControls &c = m_rows[row];
    AlarmRecord &record = m_records[row];
    record.enabled = c.on->isChecked();
    QString text = c.edit->text();
    CUtilityConvert::Local_to_US_Number(text);
    record.valueText = text.toStdString();
    record.value = platform::leadingNumber(record.valueText);
    // With no unit selected the index is -1, which is stored as 0, the first unit.
    record.unit = std::max(0, c.unit->currentIndex());
}

// Works from the record alone, so TakeRow has to run first. An emptied threshold deletes the row's
// key, on/off state and unit included.
void CSetupAlarmDlg::ApplyRow(int row)
{
    if (m_records[row].valueText.empty())
        DeleteAlarmPreference(kKeys[row].key);
    else
        SetAlarmPreference(m_records[row], kKeys[row].key, kKeys[row].level);
}

void CSetupAlarmDlg::OnBnClickedApplyDepth()
{
    try {
        Enable(IdDepthApply, false);
        TakeRow(Depth);
        ApplyRow(Depth);
    }
    ALARM_CATCH("OnBnClickedApplyDepth")
}

void CSetupAlarmDlg::OnBnClickedApplyPressure()
{
    try {
        Enable(IdPressureApply, false);
        TakeRow(Pressure);
        ApplyRow(Pressure);
    }
    ALARM_CATCH("OnBnClickedApplyPressure")
}

void CSetupAlarmDlg::OnBnClickedApplyWind()
{
    try {
        // One button serves both rows. With 25 for apparent and nothing for true wind, the first
        // key is written and the second deleted.
        Enable(IdWindApply, false);
        TakeRow(WindApp);
        TakeRow(WindTrue);
        ApplyRow(WindApp);
        ApplyRow(WindTrue);
    }
    ALARM_CATCH("OnBnClickedApplyWind")
}

#undef ALARM_CATCH
