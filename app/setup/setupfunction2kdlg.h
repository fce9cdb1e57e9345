#pragma once

#include "app/setup/pgnsetting.h"
#include "app/setup/setupfunction2kdev.h"
#include "app/setup/setuptransmissiondlg.h"
#include "app/setup/transmissionstation.h"
#include "platform/messages.h"

#include <QDialog>
#include <QFont>
#include <QRect>

#include <array>
#include <memory>

class CEnTabCtrl;
class CSetupFunction2kDev;
class CSetupToolTip;
class CTipRelay;
class CWxData;
class QLabel;
class QProgressBar;
class QPushButton;

// "Enable/Disable Functionality" on NMEA 2000: the transmission interval and priority of each
// PGN of each sensor, one tab per sensor address among the eight roles, with the bus bandwidth
// that all of them take. The hardware page fills the input lists (one per role) before DoModal;
// after IDOK they hold the edited records, those that differ from what was given marked
// `modified`, copied to every role of the same sensor. The dialog sends nothing itself.
class CSetupFunction2kDlg : public CSetupTransmissionDlg
{
public:
    static constexpr int Roles = 8;
    static constexpr int MaxPgns = 50;
    static constexpr int MaxBandwidthEntries = 50;
    enum Role {
        Attitude = 0,
        Compass = 1,
        Gps = 2,
        WaterDepth = 3,
        WaterSpeed = 4,
        WaterTemp = 5,
        Weather = 6,
        Wind = 7
    };
    using PgnList = std::array<T_PGN_SETTING, MaxPgns>;
    static constexpr int TabsWidth = CSetupFunction2kDev::Width + 19;
    static constexpr int Width = TabsWidth + 20 + CSetupFunction2kDev::ColumnWidth + 3;
    static constexpr int Height = 720;

    explicit CSetupFunction2kDlg(QWidget *parent = nullptr);
    ~CSetupFunction2kDlg() override;

    void SetDataPtr(CWxData *data);
    void SetStation(CTransmissionStation *station) { m_station.SetStation(station); }
    int DoModal();

    // Input lists by role, written by the hardware page before DoModal and read after it.
    std::array<PgnList, Roles> m_PgnSettings {};

    void OnInitDialog();
    void OnOK() override;

    platform::MessageHandle Handle() const { return m_target.handle(); }
    // The page of a role's slot; null when the role has none of its own.
    CSetupFunction2kDev *page(int role) const;
    const PgnList &workingList(int role) const { return m_working.at(role); }
    int roleAddress(int role) const { return m_address.at(role); }
    int bandwidthEntries() const { return m_bandwidthCount; }
    double totalBandwidth() const;
    QLabel *percentText() const { return m_percent; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *instructions() const { return m_instructions; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Slot
    {
        int tab = -1;
        CSetupFunction2kDev *page = nullptr;
    };
    struct BandwidthEntry
    {
        uint32_t pgn = 0;
        uint8_t subId = 0;
        uint32_t weight = 0;
    };

    intptr_t OnBroadCastMsg(uint32_t message, uintptr_t code, intptr_t lParam);
    const T_PGN_CHANGE *liveChange(intptr_t lParam) const;
    void InitializeDeviceTabs();
    void InitializePgnLists();
    void InitializeTips();
    void SortPgnList(int slot);
    int FindBandwidthPgn(uint32_t pgn, uint8_t subId) const;
    int FindDeviceSlot(const QWidget *page) const;
    static int FindPgnIndex(const PgnList &list, uint32_t pgn, uint8_t subId);
    void UpdateBandwidth();
    void UpdatePriority(const T_PGN_CHANGE &change);
    void UpdateInterval(const T_PGN_CHANGE &change);
    void ProcessFactoryDefaults(const QWidget *page);
    void UpdateChanges(bool all);
    void createPage(int role, const QString &title);
    void deletePages() override;
    int pageSlots() const override;
    PageSlot pageAt(int slot) const override;

    platform::MessageTarget m_target;
    CTransmissionStationRef m_station;
    int m_bitRate = 4800;
    std::array<int, Roles> m_address {};
    std::array<Slot, Roles> m_slots {};
    std::array<PgnList, Roles> m_working {};
    std::array<BandwidthEntry, MaxBandwidthEntries> m_bandwidth {};
    int m_bandwidthCount = 0;
    bool m_changed = false;

    QLabel *m_instructions = nullptr;
    QLabel *m_bandwidthLabel = nullptr;
    QLabel *m_percent = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_defaults = nullptr;
    QPushButton *m_default = nullptr;
    QRect m_bandwidthRect, m_defaultsRect, m_cancelRect, m_saveRect;
};
