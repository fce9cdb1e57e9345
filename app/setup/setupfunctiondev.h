#pragma once

#include "app/setup/fn0183callbacks.h"
#include "app/setup/sentencerow.h"
#include "app/setup/setupdevicetab.h"
#include "app/setup/transmissionstation.h"

#include <QFont>
#include <QRect>
#include <QWidget>

#include <array>
#include <memory>

class CSetupFunctionList;
class CSetupToolTip;
class CTipRelay;
class CWxData;
class QLabel;
class QProgressBar;
class QPushButton;

// One tab of the NMEA 0183 sentence dialog: a note, the share of the line's bandwidth that the
// tab's enabled sentences take, and the scrolling sentence rows. It keeps its own copy of the
// rows for the estimate and passes every edit and scroll on to its dialog, edits by
// tab x 50 + position.
class CSetupFunctionDev : public CSetupDeviceTab, public CFn0183Callbacks
{
public:
    static constexpr int MaxRows = 50;
    // The rows' list is wide enough for the longest sentence name at the rows' font; the
    // bandwidth column stands to its right.
    static constexpr int ListWidth = 700;
    static constexpr int Width = ListWidth + 166;
    static constexpr int Height = 540;

    explicit CSetupFunctionDev(QWidget *parent = nullptr);
    ~CSetupFunctionDev() override;

    void SetDataPtr(CWxData *data);
    void SetStation(CTransmissionStation *station) { m_station.SetStation(station); }
    // Builds the page's controls and its list; the owner calls it once the page exists.
    void OnInitDialog();
    void SetCallbacks(CFnDlgCallbacks *scroll, CFn0183Callbacks *edits);
    void SetName(const QString &name);
    void SetInfoText(const QString &text);
    void AddSentence(const SENTENCE_ROW &row);
    void InitializeTips(const QString &bandwidthTip, const QString &checkTip,
        const QString &intervalTip, const QString &defaultsTip);
    void SetEnable(int index, int enabled);
    void SetInterval(int index, const EN_SENTENCE_T &record);
    // Percent of the line's capacity that the enabled rows take.
    double GetBandwidth() const;

    bool MouseScroll(int flags, int delta, QPoint point) override;
    void BarScrollV(int code, int position, QWidget *source) override;
    void DragScrollV(int flags, int distance, QWidget *source) override;

    // The row list's callbacks, by position in this tab.
    void SetDefaults(int index) override;
    void UpdateEnable(int position, int enabled) override;
    void UpdateInterval(int position, int interval, int second) override;

    void OnButtonDefaults();

    int baudRate() const { return m_baud; }
    int rowCount() const { return m_count; }
    const SENTENCE_ROW &row(int i) const { return m_rows.at(i); }
    const QString &name() const { return m_name; }
    CSetupFunctionList *list() const { return m_list; }
    QLabel *note() const { return m_note; }
    QPushButton *defaultsButton() const { return m_defaults; }
    CSetupToolTip *toolTip() const { return m_tip.get(); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    double BandwidthUsed() const override { return GetBandwidth(); }

private:
    void CanExit();
    int positionOf(int index) const;

    CTransmissionStationRef m_station;
    int m_baud = 4800;
    std::array<SENTENCE_ROW, MaxRows> m_rows {};
    int m_count = 0;
    CFn0183Callbacks *m_ownerEdits = nullptr;
    CSetupFunctionList *m_list = nullptr;
    QString m_name;

    QLabel *m_note = nullptr;
    QLabel *m_bandwidthLabel = nullptr;
    QLabel *m_intervalLabel = nullptr;
    QLabel *m_hzLabel = nullptr;
    QRect m_placeholder;
    QPushButton *m_defaults = nullptr;

    std::unique_ptr<CSetupToolTip> m_tip;
    CTipRelay *m_relay = nullptr;
    QRect m_bandwidthRect, m_intervalRect, m_defaultsRect;
};
