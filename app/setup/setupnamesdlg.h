#pragma once

#include "app/setup/setuppage.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CWxRegistry;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The "Names" page: a name for each sensor serial number the program knows, deleting a sensor
// with its stored history, and how the data store names its folders. Everything lives under the
// program key, common to all connections.
class CSetupNamesDlg : public CSetupPage
{
public:
    static constexpr int MaxEntries = 30;
    struct Entry
    {
        std::string serial;
        std::string name;
    };

    explicit CSetupNamesDlg(QWidget *parent = nullptr);
    ~CSetupNamesDlg() override;

    void GetNames();
    void OnSelChangeComboSerial();
    void OnButtonApply();
    void OnButtonApplyStore();
    void OnButtonDelete();
    void InitializeStoreIdentifier();
    // Empties and removes the folder subfolder below folder (the subfolder alone without an
    // accessor). The subfolder comes from sensor data and the registry: a name that is not one
    // plain folder name (path separators, "." or "..") is refused.
    bool RemoveAllFiles(const std::string &folder, const std::string &subfolder);
    static bool IsPlainFolderName(const std::string &name);

    const std::vector<Entry> &Entries() const { return m_entries; }

    enum Id : int {
        IdInstructions = 1262,
        IdSerial = 1257,
        IdName = 1258,
        IdApply = 1261,
        IdDelete = 1260,
        IdUseSerials = 1378,
        IdUseNames = 1379,
        IdNoIdentifier = 1377,
        IdApplyStore = 1263,
    };

protected:
    bool OnInitDialog() override;
    intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
    void showEvent(QShowEvent *event) override;

private:
    void RemoveFile(const std::filesystem::path &entry);
    bool DebugOn();

    std::vector<Entry> m_entries;
    std::unique_ptr<CWxRegistry> m_registry;
    QComboBox *m_serials = nullptr;
    QLineEdit *m_name = nullptr;
};
