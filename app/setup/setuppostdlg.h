#pragma once

#include "app/common/helddialog.h"

#include <array>
#include <cstdint>
#include <string>

class CWxData;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// The modal "Power-On Self-Test Results" dialog of the sensor hardware page: one row per fitted
// test item with "PASS" or its failure number, saved with the sensor's identity and a date and
// time stamp to a text file.
class CSetupPOSTDlg : public CHeldDialog
{
public:
    static constexpr int ItemCount = 30;
    static constexpr int NoStatus = 999999;
    struct Identity
    {
        std::string model;
        std::string part;
        std::string serial;
        int oem = -1;
    };

    explicit CSetupPOSTDlg(QWidget *parent = nullptr);
    ~CSetupPOSTDlg() override;

    // New results (null: none) with the identity they belong to (null: cleared).
    void UpdatePOST(const uint8_t *results, const Identity *identity, CWxData *data);
    // The sensor's identity as it became known after its results (each text up to 99 characters).
    void SetIdentity(const Identity &identity);
    void ClearResults();
    // The sum of the results of the fitted items; NoStatus when no item is fitted.
    int GetPOSTStatus() const;
    const std::array<uint8_t, ItemCount> &Results() const { return m_results; }
    static const std::array<const char *, ItemCount> &ItemNames();

    // The file's text: the stamp (date and time as DateTimeStamp gives them), the identity and
    // one line per fitted item.
    std::string ResultsText(const std::string &date, const std::string &time) const;
    // Date ("Jan 02, 2013") and time ("14:35") from the run-time library's text of a time.
    static void DateTimeStamp(const std::string &ctimeText, std::string &date, std::string &time);
    // Asks for a file and writes the results; false when nothing was written.
    bool OnBnClickedFile();

    int RowCount() const { return m_rowCount; }
    QString RowText(int row) const;

    enum Id : int { IdClose = 1, IdSaveFile = 1543, IdListArea = 1388 };

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void AddResult(const char *name, int result);
    void CleanResultControls();
    bool GetSaveFile();

    std::array<uint8_t, ItemCount> m_results {};
    Identity m_identity;
    CWxData *m_data = nullptr;
    bool m_opened = false;
    int m_rowCount = 0;
    std::array<QLabel *, ItemCount> m_names {};
    std::array<QLabel *, ItemCount> m_values {};
    QScrollArea *m_list = nullptr;
    QWidget *m_rows = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_save = nullptr;
    std::string m_lastPath;
};
