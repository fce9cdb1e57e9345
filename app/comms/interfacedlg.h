#pragma once

#include "platform/messages.h"

#include <QWidget>

#include <atomic>
#include <cstdint>

class CWxInterface;
class QCheckBox;

// The communications dialog: a child without caption that the main window creates hidden at
// start-up and keeps until it is destroyed itself; the start-up page and the setup sheet borrow
// it. Only what the main window uses of it is here so far.
class CInterfaceDlg : public QWidget
{
public:
    explicit CInterfaceDlg(QWidget *parent = nullptr);
    ~CInterfaceDlg() override;

    // programFilters: the program filters the NMEA 2000 messages itself, so the box "Legacy/
    // Hardware Filter Mode" is clear.
    void SetSoftwareMode(bool programFilters);
    bool GetSoftwareMode() const;
    // Loads the dialog's settings from the station interface when load is set.
    void InitializeIFSettings(CWxInterface *wxInterface, bool load);
    CWxInterface *Interface() const { return m_interface; }

    // Where the main window posts WM_PASSTHRU_MSG notices for the NMEA 2000 bus view.
    platform::MessageHandle Handle() const { return m_target.handle(); }
    // The bus view's side: the notices taken so far and the newest one's parameter.
    int PassthruNotices() const { return m_passthruNotices.load(); }
    intptr_t LastPassthru() const { return m_lastPassthru.load(); }

    static constexpr int kLegacyFilterId = 1543;

private:
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    QCheckBox *m_legacyFilter = nullptr;
    bool m_legacyChecked = false;
    CWxInterface *m_interface = nullptr;
    std::atomic<int> m_passthruNotices = 0;
    std::atomic<intptr_t> m_lastPassthru = 0;
    platform::MessageTarget m_target;
};
