#pragma once

#include "app/setup/pgnsetting.h"
#include "app/setup/setupdevicetab.h"
#include "app/setup/transmissionstation.h"
#include "platform/messages.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class CSetupFunction2kPgns;
class CSetupToolTip;
class CTipRelay;
class CWxData;
class QLabel;
class QProgressBar;
class QPushButton;

// One tab of the NMEA 2000 PGN dialog, for one sensor address: its PGN rows in a scrolling list,
// the share of the bus they take, and a Defaults button. Row edits go up to the dialog as codes
// 50 and 51 with this page's change record of the row; Defaults as code 52. A page without rows
// says that the sensor does not support the PGN settings.
class CSetupFunction2kDev : public CSetupDeviceTab
{
public:
    static constexpr int MaxRows = 50;
    // The rows' list is wide enough for the longest PGN title at the rows' font; the page's
    // bandwidth column stands to its right.
    static constexpr int ListWidth = 700;
    static constexpr int ColumnWidth = 124;
    static constexpr int Width = ListWidth + ColumnWidth + 24;
    static constexpr int Height = 520;

    // Posts its changes to `owner` (the dialog).
    CSetupFunction2kDev(QWidget *parent, platform::MessageHandle owner);
    ~CSetupFunction2kDev() override;

    void SetDataPtr(CWxData *data);
    void SetStation(CTransmissionStation *station) { m_station.SetStation(station); }
    void OnInitDialog();
    void SetCallbacks(CFnDlgCallbacks *owner) { m_ownerScroll = owner; }
    void AddPgn(uint32_t pgn, uint8_t subId, int weight, const QString &title, const QString &text,
        int interval, int priority, bool fastRate, bool intervalAccess, bool priorityAccess);
    void InitializeTips(const QString &bandwidthTip, const QString &priorityTip,
        const QString &intervalTip, const QString &defaultsTip);
    void UpdatePriority(int row, int priority);
    void UpdateInterval(int row, int interval);
    void SetPriorityBackColor(int row, const QColor &colour);
    bool MouseScroll(int flags, int delta, QPoint point) override;
    void BarScrollV(int code, int position, QWidget *source) override;
    void DragScrollV(int flags, int distance, QWidget *source) override;
    void OnButtonDefaults();

    platform::MessageHandle Handle() const { return m_target.handle(); }
    double bandwidth() const;
    int rowCount() const { return m_count; }
    int rowInterval(int row) const { return m_rows.at(row).interval; }
    // The record a change message of that row points at.
    const T_PGN_CHANGE *changeRecord(int row) const;
    CSetupFunction2kPgns *list() const { return m_list; }
    QLabel *notSupported() const { return m_notSupported; }
    QPushButton *defaultsButton() const { return m_defaults; }
    CSetupToolTip *toolTip() const { return m_tip.get(); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    double BandwidthUsed() const override { return bandwidth(); }

private:
    struct Row
    {
        uint32_t pgn = 0xFFFFFFFF;
        uint8_t subId = T_PGN_SETTING::NoSubId;
        QString title;
        QString text;
        int interval = 0;
        uint8_t priority = 7;
        int weight = 0;
        bool fastRate = false;
        bool intervalAccess = false;
        bool priorityAccess = false;
    };

    intptr_t OnBroadCastMsg(uint32_t message, uintptr_t code, intptr_t lParam);
    void ShowControls(bool show);
    void InitializePgnList();
    void CanExit();

    platform::MessageTarget m_target;
    platform::MessageHandle m_owner;
    CTransmissionStationRef m_station;
    int m_bitRate = 4800;
    std::array<Row, MaxRows> m_rows {};
    std::array<T_PGN_CHANGE, MaxRows> m_records {};
    int m_count = 0;
    CSetupFunction2kPgns *m_list = nullptr;

    QLabel *m_bandwidthLabel = nullptr;
    QLabel *m_priorityLabel = nullptr;
    QLabel *m_intervalLabel = nullptr;
    QLabel *m_hzLabel = nullptr;
    QLabel *m_pgnLabel = nullptr;
    QLabel *m_notSupported = nullptr;
    QPushButton *m_defaults = nullptr;
    QRect m_placeholder;
    std::unique_ptr<CSetupToolTip> m_tip;
    CTipRelay *m_relay = nullptr;
    QRect m_bandwidthRect, m_intervalRect, m_priorityRect, m_defaultsRect;
};
