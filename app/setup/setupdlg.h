#pragma once

#include "platform/messages.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <vector>

class CWxData;

// The setup sheet, run modally by the main window's setup button. While it is open the main
// window's setup-window handle names it, and the main window's replies reach it as messages that
// it hands on to its pages. Only what the main window uses of it is here so far.
class CSetupDlg : public QDialog
{
public:
    explicit CSetupDlg(QWidget *parent = nullptr);
    ~CSetupDlg() override;

    void SetWxData(CWxData *data) { m_data = data; }
    CWxData *WxData() const { return m_data; }
    // The main window's setup-window handle: set to this sheet once it is initialised, cleared
    // on its way out.
    void SetSetupWindowSlot(platform::MessageHandle *slot) { m_slot = slot; }
    platform::MessageHandle Handle() const { return m_target.handle(); }

    // Set by the main window while it sends the NMEA 0183 sentence enables; the sheet waits for
    // it up to kEnablingWaitMs when it opens.
    std::atomic<bool> m_enablingBusy = false;
    static constexpr int kEnablingWaitMs = 5000;

    // The pages' side: messages handed on, in order.
    struct Relayed
    {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    const std::vector<Relayed> &RelayedMessages() const { return m_relayed; }

    int exec() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    CWxData *m_data = nullptr;
    platform::MessageHandle *m_slot = nullptr;
    std::vector<Relayed> m_relayed;
    platform::MessageTarget m_target;
};
