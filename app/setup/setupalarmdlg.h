/*
 * Pairs each alarm row's stored record with the controls that edit it, in two arrays indexed by
 * Row. A record holds what was last loaded or applied, and Apply is offered where the controls
 * differ from it.
 */
#pragma once

#include "app/common/utilityvalidate.h"
#include "app/setup/setuppage.h"

#include <array>
#include <memory>
#include <string>

class CWxRegistry;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The "Alarms" page: the main window's four threshold alarms (shallow water, low pressure, high
// apparent and true wind speed), kept in the registry under the connection's key.
class CSetupAlarmDlg : public CSetupPage
{
public:
    enum Level { Low = 0, High = 1 };
    // valueText is what is shown and stored, and value is the number read from its start. An empty
    // valueText means no threshold.
    struct AlarmRecord
    {
        bool enabled = false;
        int unit = 0;
        std::string valueText;
        double value = 0.0;
        int level = Low;
    };
    // These values index the row arrays, and RowCount gives their size, so it stays last.
    enum Row { Depth = 0, Pressure, WindApp, WindTrue, RowCount };
    // A threshold: 0 to 21474.83647, with five decimals (in units of the fifth decimal).
    static constexpr int ThresholdDecimals = 5;
    // The most a 32-bit int holds; with a sixth decimal the range would end at 2147.483647.
    static constexpr int ThresholdMost = 2147483647;

    explicit CSetupAlarmDlg(QWidget *parent = nullptr);
    // Defined in the source file, because unique_ptr needs the complete CWxRegistry to delete it.
    ~CSetupAlarmDlg() override;

    void SetDataPtr(CWxData *data) override;
    int AppInstance() const;
    const AlarmRecord &Record(int row) const { return m_records[row]; }

    bool ReadAlarmPreference(AlarmRecord &record, const std::string &key, const std::string &level);
    bool SetAlarmPreference(
        const AlarmRecord &record, const std::string &key, const std::string &level);
    // Without a level the path is the key alone.
    void DeleteAlarmPreference(const std::string &key, const std::string &level = {});

    void OnBnClickedApplyDepth();
    void OnBnClickedApplyPressure();
    void OnBnClickedApplyWind();

    // Template ids.
    enum Id : int {
        IdInstructions = 1262,
        IdDepthOn = 1459,
        IdDepthEdit = 1452,
        IdDepthUnit = 1478,
        IdDepthApply = 1475,
        IdPressureOn = 1472,
        IdPressureEdit = 1465,
        IdPressureUnit = 1480,
        IdPressureApply = 1474,
        IdWindAppOn = 1466,
        IdWindAppEdit = 1453,
        IdWindAppUnit = 1486,
        IdWindTrueOn = 1467,
        IdWindTrueEdit = 1454,
        IdWindTrueUnit = 1487,
        IdWindApply = 1484,
    };

protected:
    bool OnInitDialog() override;
    intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }

private:
    struct RowControls
    {
        QCheckBox *on = nullptr;
        QLineEdit *edit = nullptr;
        QComboBox *unit = nullptr;
        // True while the edit is being written or checked by code, so that its textChanged is
        // ignored.
        bool updating = false;
    };
    void DisplaySettings(int row);
    bool SettingsModified(int row) const;
    void UpateChangeStatus();
    void OnEnUpdate(int row);
    void TakeRow(int row);
    void ApplyRow(int row);

    std::array<AlarmRecord, RowCount> m_records;
    std::array<RowControls, RowCount> m_rows;
    std::unique_ptr<CWxRegistry> m_registry;
    CUtilityValidate m_validate;
};
