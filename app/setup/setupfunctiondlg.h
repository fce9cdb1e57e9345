#pragma once

#include "app/common/utility0183.h"
#include "app/setup/fn0183callbacks.h"
#include "app/setup/sentencerow.h"
#include "app/setup/setupfunctiondev.h"
#include "app/setup/setuptransmissiondlg.h"
#include "app/setup/transmissionstation.h"
#include "platform/messages.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <memory>

class CEnTabCtrl;
class CSetupFunctionDev;
class CSetupToolTip;
class CTipRelay;
class CWxData;
class QLabel;
class QPushButton;

// "Enable/Disable Functionality" on NMEA 0183: which sentences the instrument sends, and how
// often, on two tabs: the instrument's own settings for other displays, and what the program
// asks for while it runs. The hardware page loads the rows before DoModal and, after IDOK,
// reads the edited user and PC rows back (Sentences) and sends and stores them; the dialog
// itself sends and stores nothing.
class CSetupFunctionDlg : public CSetupTransmissionDlg, public CFn0183Callbacks
{
public:
    enum RowTable { FactoryRows = 1, UserRows = 2, PcRows = 3 };
    static constexpr int MaxRows = 50;
    static constexpr int Width = CSetupFunctionDev::Width + 16;
    static constexpr int Height = 722;

    explicit CSetupFunctionDlg(QWidget *parent = nullptr);
    ~CSetupFunctionDlg() override;

    void SetDataPtr(CWxData *data);
    void SetStation(CTransmissionStation *station) { m_station.SetStation(station); }
    void ClearSentences(int type);
    void LoadSentences(int type, const T_WX0183_ENABLES *table);
    // The rows of a table (FactoryRows, UserRows, PcRows); after IDOK the edited ones.
    const SENTENCE_ROWS &Sentences(int type) const;
    int DoModal();

    // Set by the hardware page; the dialog estimates with 4800 baud whatever it says.
    int m_BaudRate = 4800;

    // The opening and closing steps, public so that tests can drive the dialog without a loop.
    void OnInitDialog();
    void OnOK() override;

    // From the tab pages.
    void SetDefaults(int index) override;
    void UpdateEnable(int index, int enabled) override;
    void UpdateInterval(int index, int interval, int second) override;

    static bool SentenceNotEqual(const EN_SENTENCE_T *record, const T_WX0183_ENABLES *table);

    // Where the hardware page relays replies while the dialog is open; it answers every one
    // with 0, as nothing the sensor says changes the rows being edited.
    platform::MessageHandle Handle() const { return m_target.handle(); }
    CSetupFunctionDev *page(int tab) const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *instructions() const { return m_instructions; }
    const T_WX0183_ENABLES &factoryDefaults() const { return m_factoryDefaults; }
    const T_WX0183_ENABLES &pcDefaults() const { return m_pcDefaults; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TabSlot
    {
        int tab = -1;
        CSetupFunctionDev *page = nullptr;
    };

    SENTENCE_ROWS *rows(int type);
    void InitializeFactory();
    void InitializeUser();
    void InitializeWeather();
    void InitializeDeviceTabs();
    void InitializeLists();
    void InitializeTips();
    void UpdateChanges();
    void deletePages() override;
    int pageSlots() const override;
    PageSlot pageAt(int slot) const override;

    platform::MessageTarget m_target { [](uint32_t, uintptr_t, intptr_t) {
        return intptr_t { 0 };
    } };
    CTransmissionStationRef m_station;
    SENTENCE_ROWS m_factoryRows;
    SENTENCE_ROWS m_userRows;
    SENTENCE_ROWS m_pcRows;
    T_WX0183_ENABLES m_factoryDefaults;
    T_WX0183_ENABLES m_userCurrent;
    T_WX0183_ENABLES m_userOpened;
    T_WX0183_ENABLES m_pcCurrent;
    T_WX0183_ENABLES m_pcOpened;
    T_WX0183_ENABLES m_pcDefaults;
    T_WX0183_ENABLES m_factoryText;
    std::array<TabSlot, 2> m_slots {};
    bool m_userChanged = false;
    bool m_pcChanged = false;

    QLabel *m_instructions = nullptr;
    QPushButton *m_save = nullptr;
    QFont m_textFont;
    QFont m_tipFont;
    QRect m_cancelRect, m_saveRect;
};
