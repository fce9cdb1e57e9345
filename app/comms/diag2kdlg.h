#pragma once

#include "platform/messages.h"

#include <QDialog>
#include <QFont>

#include <array>

class CTreeCtrlEx;
class CommsLink;
class QRadioButton;
class QTreeWidgetItem;
struct T_2000SENSOR_DEF;
struct T_PGN;

// "NMEA 2000® Bus": every node of the station interface's sensor table as a tree, grouped by
// class and function, by manufacturer or by relevance to this system, with its product,
// configuration and claim information and its PGN lists. While shown the gateway listens to
// everything (mode 1) and each passed-through frame rewrites its PGN's line under the sending
// node, so the user watches each node's live traffic. Window thread only.
class CDiag2kDlg : public QDialog
{
public:
    enum ControlId : int {
        IdTree = 1276,
        IdByFunction = 1281,
        IdByManufacturer = 1282,
        IdByRelevance = 1283,
    };
    static constexpr const char *kTransmitBranch = "PGN List - Transmit PGNs";
    static constexpr const char *kReceiveBranch = "PGN List - Received PGNs";

    // A top-level window owned by parent's window; hidden until shown.
    explicit CDiag2kDlg(QWidget *parent = nullptr);
    ~CDiag2kDlg() override;

    // Where the closing notice (WM_BROADCAST_MSG 3, lParam this view) goes.
    void SetParentDlg(platform::MessageHandle parent) { m_parent = parent; }
    void SetInterface(CommsLink *link) { m_interface = link; }
    CommsLink *Interface() const { return m_interface; }
    // Extra trace lines while the program's debug flag is set.
    void SetDebug(bool on) { m_debug = on; }
    // Rebuilds the whole tree from the sensor table.
    void InitializeList();
    // Where the owner posts WM_PASSTHRU_MSG.
    platform::MessageHandle Handle() const { return m_target.handle(); }

    int GetListMode();
    void SetListMode(int mode);
    CTreeCtrlEx *Tree() const { return m_tree; }
    QRadioButton *Radio(int id) const;
    int SensorCount() const { return m_sensorCount; }

    // The lParam of the closing notice.
    intptr_t OwnWindow() const { return reinterpret_cast<intptr_t>(this); }

    void UpdateTxdPgnData(uint32_t notice);
    QTreeWidgetItem *LocateSensorBranch(int address);
    static QTreeWidgetItem *LocateBranch(QTreeWidgetItem *parent, const QString &text);
    static QTreeWidgetItem *LocatePgnBranch(QTreeWidgetItem *parent, uint32_t pgn);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnShowWindow(bool shown);
    void InitializeCtrls();
    void sortRootLevel();
    QTreeWidgetItem *InsertAtRoot(const QString &text);
    QTreeWidgetItem *InsertAsChild(QTreeWidgetItem *parent, const QString &text);
    QTreeWidgetItem *insertSorted(QTreeWidgetItem *parent, const QString &text);
    QTreeWidgetItem *append(QTreeWidgetItem *parent, const QString &text, uint32_t data = 0);
    void AddProductInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record);
    void AddConfigInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record);
    void AddAddressInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record);
    void AddRxPgnInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record);
    void AddTxPgnInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record);
    static QString pgnLine(uint32_t pgn, const T_PGN &record);

    CTreeCtrlEx *m_tree = nullptr;
    std::array<QRadioButton *, 3> m_radios {};
    platform::MessageHandle m_parent;
    int m_sensorCount = 0;
    CommsLink *m_interface = nullptr;
    QFont m_listFont;
    int m_listMode = 0;
    bool m_debug = true;
    bool m_shown = false;
    platform::MessageTarget m_target;
};
