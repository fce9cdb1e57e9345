/*
 * Runs the two-tab dialog that enables NMEA 0183 sentences and sets their intervals. LoadSentences
 * fills the row tables before the first show, which then builds a current and an opened table for
 * each tab, creates the pages and fills their lists. Edits return from the pages as tab x 50 +
 * position and change only the current tables; Save is enabled while these differ from the opened
 * ones. OnOK checks the bandwidth and only then copies the current settings into the rows, which
 * Sentences gives out, so until that point the row records keep their loaded settings.
 */
#include "app/setup/setupfunctiondlg.h"

#include "app/common/entabctrl.h"
#include "app/common/setuptooltip.h"
#include "app/setup/sentencetables.h"
#include "app/setup/setupfunctiondev.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupfunctiondlg {

void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetupFunctionDlg::%s\n", name);
}

const QString Instructions = QStringLiteral(
    "You can enable or disable the Tolvek instrument transmission  of individual NMEA 0183 "
    "sentences, and specify the number of seconds between the transmission of each sentence.\n\n"
    "For more information, move your mouse cursor over the various items in the window.\n");

} // namespace setupfunctiondlg

// Position 0 belongs to the user rows and 1 to the PC rows. The notes, tips, page slots and row
// indexes share this order, so a change has to be made in all of them.
const QString TabTitles[2]
    = { QStringLiteral("NMEA 0183 Display Settings"), QStringLiteral("PC Settings") };

const QString TabNotes[2] = {
    QStringLiteral(
        "IMPORTANT NOTE:\nEnabling/Disabling NMEA 0183 settings on this page will ONLY be "
        "effective when using the Tolvek instrument with various NMEA 0183 "
        "displays/instruments.\n\nIf using the Tolvek instrument with the "
        "Nimbrel\u2122 Software on your PC, you must enable/disable sentences under the "
        "PC Settings tab."),
    QStringLiteral(
        "IMPORTANT NOTE:\nEnabling/Disabling NMEA 0183 settings on this page will ONLY be "
        "effective while operating Nimbrel\u2122 Software on your PC.\n\nIf setting up "
        "the Tolvek instrument for separate displays/instruments, you must "
        "enable/disable sentences under the NMEA 0183 Display Settings Tab."),
};

const QString BandwidthTip = QStringLiteral(
    "Percent of available bandwidth (amount of data that can be transmitted by the Tolvek "
    "instrument using the current baud rate).\n\nDecrease the bandwidth percentage by either\n"
    "  - disabling some sentences\n  - increasing the interval time between transmissions\n");

const QString CheckTipRest = QStringLiteral(
    "\n\nThe numeric value indicates the time (in seconds) between successive transmissions of "
    "the same sentence.\n\nExample 1: a value of 0.1 indicates the sentence will be transmitted "
    "ten times per second.\nExample 2: a value of 0.2 indicates the sentence will be transmitted "
    "five times per second.\nExample 3: a value of 0.5 indicates the sentence will be transmitted "
    "twice per second.\nExample 4: a value of 1.0 indicates the sentence will be transmitted once "
    "per second.\nExample 5: a value of 2.0 indicates the sentence will be transmitted every 2 "
    "seconds.\n");

// CheckTipRest has to stay defined above this array: objects like these are initialised in their
// order in the source, and the joining happens at start-up.
const QString CheckTips[2] = {
    QStringLiteral("A check in the check box to the left of the value indicates that the sentence "
                   "will be ENABLED when the Tolvek instrument powers up.")
        + CheckTipRest,
    QStringLiteral("A check in the check box to the left of the value indicates that the sentence "
                   "will be ENABLED when the Tolvek instrument is used with the TOLVEK "
                   "Nimbrel\u2122 PC software.")
        + CheckTipRest,
};

const QString DefaultsTips[2] = {
    QStringLiteral("Resets the Tolvek instrument NMEA 0183 sentence enable/disable settings to the "
                   "factory default settings.\n\nNOTE: The defaults are NOT saved until you click "
                   "the Save button.\n"),
    QStringLiteral("Resets all Nimbrel\u2122 PC Software NMEA sentence preferences to the default "
                   "settings.\n\nNOTE: The defaults are NOT saved until you click the Save "
                   "button.\n"),
};

const QString NoHelp
    = QStringLiteral("\nNo help Available\n\nBandwidth NOT accurate when enabled\n");
// Used as the typical length of a sentence without a help entry. At 4800 baud and one transmission
// a second it counts as about 2 percent, whatever the real length, which is why the text above
// warns about accuracy.
constexpr int NoHelpLength = 10;

const char *const BandwidthQuestion
    = "The currently enabled NMEA 0183 sentences and time intervals you have selected exceed\n"
      "the recommended bandwidth of 100% or below.\n\nIf you choose to continue you may see "
      "intermittent data resulting in screen\nflickering.\n\nPlease adjust the bandwidth to 100% "
      "or below.\n\nTo return to modifying the NMEA 0183 sentence selection please select OK.";

void clearTable(T_WX0183_ENABLES &table)
{
    table = T_WX0183_ENABLES {};
}

std::string nameOf(const SENTENCE_ROW &row)
{
    return CUtility0183::recordName(row.record);
}

// The record of that name, appended when missing and there is room; null when full.
EN_SENTENCE_T *findOrAppend(T_WX0183_ENABLES &table, const std::string &name)
{
    const int found = CUtility0183::FindSentence(&table, QString::fromStdString(name));
    if (found >= 0)
        return &table.record[found];
    if (table.count >= T_WX0183_ENABLES::MaxRecords)
        return nullptr;
    EN_SENTENCE_T &record = table.record[table.count++];
    record = EN_SENTENCE_T {};
    CUtility0183::setRecordName(record, name);
    return &record;
}

// Leaves the name of the target alone and takes only the low eight flag bits. OnOK therefore must
// not copy whole flags back.
void copySetting(EN_SENTENCE_T &to, const EN_SENTENCE_T &from)
{
    to.flags = from.flags & 0xFF;
    to.interval = from.interval;
    to.fineInterval = from.fineInterval;
}

} // namespace

CSetupFunctionDlg::CSetupFunctionDlg(QWidget *parent)
    : CSetupTransmissionDlg(parent, ScrollScope::EveryTab, "CSetupFunctionDlg")
{
    setWindowTitle(QStringLiteral("Enable/Disable Functionality"));
    setFixedSize(Width, Height);
    m_instructions = new QLabel(this);
    m_instructions->setGeometry(12, 8, Width - 24, 90);
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tabs = new CEnTabCtrl(this);
    m_tabs->setGeometry(10, 105, Width - 20, CSetupFunctionDev::Height + 30);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setGeometry(Width - 230, Height - 45, 100, 32);
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(Width - 115, Height - 45, 100, 32);
    // Keeps Cancel from taking over the Enter key from Save when it has the focus.
    m_cancel->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    for (int type : { FactoryRows, UserRows, PcRows })
        ClearSentences(type);
}

CSetupFunctionDlg::~CSetupFunctionDlg()
{
    // The pages hold callbacks into this dialog, so they are deleted while its members still
    // exist; Qt's own deletion of child widgets would come after those are gone.
    deletePages();
}

void CSetupFunctionDlg::SetDataPtr(CWxData *data)
{
    m_station.SetData(data);
}

// Gives null for an unknown type, which each caller has to check.
SENTENCE_ROWS *CSetupFunctionDlg::rows(int type)
{
    switch (type) {
    case FactoryRows:
        return &m_factoryRows;
    case UserRows:
        return &m_userRows;
    case PcRows:
        return &m_pcRows;
    default:
        return nullptr;
    }
}

const SENTENCE_ROWS &CSetupFunctionDlg::Sentences(int type) const
{
    // An unknown type gets this shared empty table, so the returned reference is valid in either
    // case. The cast only lets the const method reuse the lookup in rows().
    static const SENTENCE_ROWS none;
    SENTENCE_ROWS *table = const_cast<CSetupFunctionDlg *>(this)->rows(type);
    return table ? *table : none;
}

void CSetupFunctionDlg::ClearSentences(int type)
{
    if (SENTENCE_ROWS *table = rows(type)) {
        for (SENTENCE_ROW &row : table->row) {
            row = SENTENCE_ROW {};
            row.index = 0;
        }
        table->count = 0;
    }
}

// Replaces the whole table of that type. A null source or an unknown type leaves the rows as they
// were.
void CSetupFunctionDlg::LoadSentences(int type, const T_WX0183_ENABLES *table)
{
    try {
        SENTENCE_ROWS *target = rows(type);
        if (!target || !table)
            return;
        ClearSentences(type);
        // Keeps a negative or oversized count from driving the loop outside the row array.
        const int count = std::clamp<int>(table->count, 0, MaxRows);
        for (int i = 0; i < count; ++i) {
            // The first record without a name ends the table: with names A, B, none, C only A and
            // B are loaded.
            if (CUtility0183::recordName(table->record[i]).empty())
                break;
            target->row[target->count++].record = table->record[i];
        }
    } catch (...) {
        setupfunctiondlg::report("LoadSentences");
    }
}

int CSetupFunctionDlg::DoModal()
{
    return exec();
}

CSetupFunctionDev *CSetupFunctionDlg::page(int tab) const
{
    return tab >= 0 && tab < 2 ? m_slots[tab].page : nullptr;
}

// The pages are built at the first show only, so showing the dialog again keeps them and their
// edits. The flag is set at the start of OnInitDialog, so a failed build is not repeated either.
void CSetupFunctionDlg::showEvent(QShowEvent *event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSetupFunctionDlg::OnInitDialog()
{
    try {
        m_initialised = true;
        m_userChanged = m_pcChanged = false;
        m_textFont = QFont(QStringLiteral("MS Sans Serif"));
        m_textFont.setPointSize(11);
        m_tipFont = QFont(QStringLiteral("MS Sans Serif"));
        m_tipFont.setPointSize(10);
        m_BaudRate = 4800;

        m_instructions->setFont(m_textFont);

        // The order matters: the setting tables come before the pages, whose edits are written to
        // them, and the pages before InitializeLists, which fills them. The button rectangles are
        // taken before InitializeTips hands them to the tip.
        InitializeFactory();
        InitializeUser();
        InitializeWeather();
        m_cancelRect = m_cancel->geometry();
        m_saveRect = m_save->geometry();
        InitializeDeviceTabs();
        InitializeLists();
        InitializeTips();

        m_tabs->SetBkgndColor(QColor());
        m_tabs->SetDrawMode(1);
        CEnTabCtrl::SetDrawStyle(true, 36);
        m_instructions->setText(setupfunctiondlg::Instructions);
        // Comes after the lists are filled, because an edit reported during the filling would set
        // this button through UpdateChanges.
        m_save->setEnabled(false);
    } catch (...) {
        setupfunctiondlg::report("OnInitDialog");
    }
}

// Builds one table from the built-in text and another from the loaded factory rows; SetDefaults
// uses the second for the first tab. Both are cleared first, so the repeated call from
// InitializeLists gives the same result.
void CSetupFunctionDlg::InitializeFactory()
{
    clearTable(m_factoryText);
    m_factoryText.count = CUtility0183::ParseSentenceTable(
        QString::fromLatin1(sentencetables::FactorySentenceDefaults), m_factoryText.record,
        MaxRows);
    clearTable(m_factoryDefaults);
    for (int i = 0; i < m_factoryRows.count && i < MaxRows; ++i) {
        const std::string name = nameOf(m_factoryRows.row[i]);
        if (name.empty())
            break;
        // Rows with the same name share one record, and the last of them sets its values.
        if (EN_SENTENCE_T *record = findOrAppend(m_factoryDefaults, name))
            copySetting(*record, m_factoryRows.row[i].record);
    }
}

// Makes two equal copies of the user rows: one takes the edits, the other stays as the state to
// compare with.
void CSetupFunctionDlg::InitializeUser()
{
    clearTable(m_userCurrent);
    clearTable(m_userOpened);
    for (int i = 0; i < m_userRows.count && i < MaxRows; ++i) {
        const std::string name = nameOf(m_userRows.row[i]);
        if (name.empty())
            break;
        for (T_WX0183_ENABLES *table : { &m_userCurrent, &m_userOpened }) {
            // Appends without looking for the name, so record i belongs to row i even when a name
            // occurs twice. UpdateEnable and UpdateInterval address this table by position and
            // rely on that.
            EN_SENTENCE_T &record = table->record[table->count++];
            CUtility0183::setRecordName(record, name);
            copySetting(record, m_userRows.row[i].record);
        }
    }
}

void CSetupFunctionDlg::InitializeWeather()
{
    clearTable(m_pcCurrent);
    clearTable(m_pcOpened);
    clearTable(m_pcDefaults);
    // The PC tab resets to this built-in table, whereas the first tab resets to the factory rows
    // that were loaded.
    m_pcDefaults.count = CUtility0183::ParseSentenceTable(
        QString::fromLatin1(sentencetables::PCSentenceDefaults), m_pcDefaults.record, MaxRows);
    // Goes through the whole array, not just the counted rows, and passes over a row without a
    // name instead of stopping there.
    for (const SENTENCE_ROW &row : m_pcRows.row) {
        const std::string name = nameOf(row);
        if (name.empty())
            continue;
        for (T_WX0183_ENABLES *table : { &m_pcCurrent, &m_pcOpened })
            if (EN_SENTENCE_T *record = findOrAppend(*table, name))
                copySetting(*record, row.record);
    }
}

int CSetupFunctionDlg::pageSlots() const
{
    return static_cast<int>(m_slots.size());
}

// Pairs the page with its position in the tab control, which can differ from the slot number when
// a page was not added.
CSetupTransmissionDlg::PageSlot CSetupFunctionDlg::pageAt(int slot) const
{
    const TabSlot &s = m_slots.at(slot);
    return { s.tab, s.page };
}

void CSetupFunctionDlg::deletePages()
{
    // The control lets go of its tabs before the pages behind them are deleted. Emptying each slot
    // afterwards allows a second call, as happens when the tabs are built and later when the
    // dialog is destroyed.
    if (m_tabs)
        m_tabs->RemoveAllTabs();
    for (TabSlot &slot : m_slots) {
        delete slot.page;
        slot = TabSlot {};
    }
}

void CSetupFunctionDlg::InitializeDeviceTabs()
{
    try {
        deletePages();
        for (int tab = 0; tab < 2; ++tab) {
            auto *page = new CSetupFunctionDev(this);
            // The station has to be known before OnInitDialog, which derives the baud rate from
            // it. The name and note have to come after, since the list and the label that show
            // them are created there.
            page->SetDataPtr(m_station.data());
            page->SetStation(m_station.injected());
            page->OnInitDialog();
            page->SetCallbacks(this, this);
            page->SetName(TabTitles[tab]);
            page->SetInfoText(TabNotes[tab]);
            m_slots[tab].page = page;
        }
        int added = 0;
        for (int tab = 0; tab < 2; ++tab) {
            CSetupFunctionDev *page = m_slots[tab].page;
            const int before = m_tabs->count();
            // The first page that gets in starts the set of tabs and later ones are appended. If
            // the first page is refused, the second one takes this branch and becomes control
            // position 0, while its slot and row indexes stay those of tab 1.
            if (added == 0)
                m_tabs->LoadTabs(1, { { page, TabTitles[tab] } });
            else
                m_tabs->AppendTab(page, TabTitles[tab]);
            // An unchanged count is the sign that the control did not take the page. The page is
            // then deleted and its slot emptied, and the code that uses the slots checks for the
            // null.
            if (m_tabs->count() == before) {
                delete page;
                m_slots[tab] = TabSlot {};
                continue;
            }
            m_slots[tab].tab = added++;
        }
        if (added > 0) {
            m_tabs->setCurrentIndex(0);
            m_tabs->EnableAllTabs();
            m_tabs->ShowSelectedTab();
        }
    } catch (...) {
        setupfunctiondlg::report("InitializeDeviceTabs");
    }
}

void CSetupFunctionDlg::InitializeLists()
{
    try {
        InitializeFactory();
        for (int tab : { 1, 0 }) {
            CSetupFunctionDev *page = m_slots[tab].page;
            if (!page)
                continue;
            SENTENCE_ROWS &table = tab == 1 ? m_pcRows : m_userRows;
            for (int i = 0; i < table.count && i < MaxRows; ++i) {
                SENTENCE_ROW &row = table.row[i];
                const QString name = QString::fromStdString(nameOf(row));
                if (name.isEmpty())
                    break;
                SENTENCE_HELP_T help;
                // The help entry supplies title, text and typical length. Without one the name
                // serves as title, so the row can still be shown and edited.
                if (!CUtility0183::InputHelp(
                        QString::fromLatin1(sentencetables::SentenceHelpTable), name, &help)) {
                    help.key = help.title = name;
                    help.number = NoHelpLength;
                    help.text = NoHelp;
                }
                // These fields must be complete before AddSentence, because the page keeps its own
                // copy and bases its bandwidth estimate on this length.
                row.typicalLength = help.number;
                row.title = help.title;
                row.text = help.text;
                // Row 3 of the PC tab gets 3 + 1 x 50 = 53; the edit handlers undo this with a
                // division and a remainder.
                row.index = i + tab * MaxRows;
                platform::debugOutputF(
                    "CSetupFunctionDlg::InitializeLists: Adding sentence %d %d %s\n", i,
                    row.record.interval,
                    (row.record.flags & EN_SENTENCE_T::Enabled) ? "true" : "false");
                page->AddSentence(row);
            }
            page->InitializeTips(BandwidthTip, CheckTips[tab], CheckTips[tab], DefaultsTips[tab]);
        }
    } catch (...) {
        setupfunctiondlg::report("InitializeLists");
    }
}

void CSetupFunctionDlg::InitializeTips()
{
    try {
        m_tip = CTipRelay::MakeTip(this, 500);
        if (!m_tip)
            return;
        m_tip->textFont = m_tipFont;
        // Both tools have to be added; if either fails, the tip is dropped as a whole and no
        // events are relayed to it.
        if (!m_tip->AddTool(
                this, QStringLiteral("Exit without saving modifications"), &m_cancelRect, 33)
            || !m_tip->AddTool(this,
                QStringLiteral("Exit and SAVE modifications\n\nAvailable only if modifications "
                               "have been made."),
                &m_saveRect, 34)) {
            m_tip.reset();
            return;
        }
        m_relay->relay = [this](QWidget *, const QEvent *event) {
            if (m_tip)
                m_tip->RelayEvent(event, 0, 0);
        };
        m_relay->watch(this);
    } catch (...) {
        setupfunctiondlg::report("InitializeTips");
    }
}

// Uses the index only to find the tab, so 50 selects the PC tab. The defaults go to the page; this
// method does not write the current tables, which follow through UpdateEnable and UpdateInterval
// when the edits are reported back. Nothing reaches the rows until OnOK.
void CSetupFunctionDlg::SetDefaults(int index)
{
    try {
        const int tab = index / MaxRows;
        if (tab < 0 || tab > 1)
            return;
        CSetupFunctionDev *page = m_slots[tab].page;
        const T_WX0183_ENABLES &defaults = tab == 0 ? m_factoryDefaults : m_pcDefaults;
        const SENTENCE_ROWS &table = tab == 0 ? m_userRows : m_pcRows;
        if (!page)
            return;
        for (int i = 0; i < table.count && i < MaxRows; ++i) {
            const std::string name = nameOf(table.row[i]);
            if (name.empty())
                break;
            // Matched by name, because the defaults may be in another order than the rows. A
            // sentence without a default keeps its present setting.
            const int found = CUtility0183::FindSentence(&defaults, QString::fromStdString(name));
            if (found < 0)
                continue;
            const EN_SENTENCE_T &record = defaults.record[found];
            page->SetEnable(tab * MaxRows + i, (record.flags & EN_SENTENCE_T::Enabled) ? 1 : 0);
            page->SetInterval(tab * MaxRows + i, record);
        }
    } catch (...) {
        setupfunctiondlg::report("SetDefaults");
    }
}

void CSetupFunctionDlg::UpdateEnable(int index, int enabled)
{
    try {
        const int tab = index / MaxRows;
        const int position = index % MaxRows;
        // The sign has to be tested on the index itself: division rounds towards zero, so -3 / 50
        // is 0 and would pass for the first tab with a negative position.
        if (index < 0 || tab > 1)
            return;
        T_WX0183_ENABLES &table = tab == 0 ? m_userCurrent : m_pcCurrent;
        if (position < table.count) {
            EN_SENTENCE_T &r = table.record[position];
            r.flags = (r.flags & ~EN_SENTENCE_T::Enabled)
                | ((enabled & 1) ? EN_SENTENCE_T::Enabled : 0);
        }
        UpdateChanges();
    } catch (...) {
        setupfunctiondlg::report("UpdateEnable");
    }
}

// Splits the index as UpdateEnable does, so 53 is position 3 of the PC tab, and stores the tenths
// and the hundredths together. The opened table is left alone, as it is the measure for
// UpdateChanges.
void CSetupFunctionDlg::UpdateInterval(int index, int interval, int second)
{
    try {
        const int tab = index / MaxRows;
        const int position = index % MaxRows;
        if (index < 0 || tab > 1)
            return;
        T_WX0183_ENABLES &table = tab == 0 ? m_userCurrent : m_pcCurrent;
        if (position < table.count) {
            table.record[position].interval = interval;
            table.record[position].fineInterval = second;
        }
        UpdateChanges();
    } catch (...) {
        setupfunctiondlg::report("UpdateInterval");
    }
}

// Finds the counterpart by name. A null argument or a name that the table lacks counts as a
// difference.
bool CSetupFunctionDlg::SentenceNotEqual(const EN_SENTENCE_T *record, const T_WX0183_ENABLES *table)
{
    if (!record || !table)
        return true;
    const int found = CUtility0183::FindSentence(
        table, QString::fromStdString(CUtility0183::recordName(*record)));
    if (found < 0)
        return true;
    const EN_SENTENCE_T &other = table->record[found];
    if (other.interval != record->interval)
        return true;
    // Only the Enabled bit is compared; other flag bits do not make a change.
    return (other.flags & EN_SENTENCE_T::Enabled) != (record->flags & EN_SENTENCE_T::Enabled);
}

// Works both flags out anew from the tables rather than noting that an edit took place. An
// interval changed from 10 to 20 and back to 10 thus disables Save again, provided nothing else
// differs.
void CSetupFunctionDlg::UpdateChanges()
{
    m_userChanged = m_pcChanged = false;
    const auto changed = [](const SENTENCE_ROWS &rows, const T_WX0183_ENABLES &current,
                             const T_WX0183_ENABLES &opened) {
        for (int i = 0; i < rows.count && i < MaxRows; ++i) {
            const std::string name = nameOf(rows.row[i]);
            if (name.empty())
                break;
            const int found = CUtility0183::FindSentence(&current, QString::fromStdString(name));
            if (found >= 0 && SentenceNotEqual(&current.record[found], &opened))
                return true;
        }
        return false;
    };
    m_userChanged = changed(m_userRows, m_userCurrent, m_userOpened);
    m_pcChanged = changed(m_pcRows, m_pcCurrent, m_pcOpened);
    if (m_save)
        m_save->setEnabled(m_userChanged || m_pcChanged);
}

void CSetupFunctionDlg::OnOK()
{
    // HoldClose is given the means to run OnOK again; when it returns true, this call ends with
    // nothing checked or written.
    if (HoldClose([this] { OnOK(); }))
        return;
    try {
        // This message only informs: the bandwidth check and the copying below run in the same way
        // while simulating.
        if (m_station.IsSimulating())
            platform::messageBox(
                "Currently running in simulator mode\n\n  Preference will NOT be saved",
                "Simulating", platform::MessageButtons::Ok, platform::MessageIcon::None, this);

        const auto percent = [this](int tab) {
            const CSetupFunctionDev *page = m_slots[tab].page;
            // The fraction is cut off before the comparison, so 100.9 percent passes as 100 and
            // the question starts at 101. A page that was not added counts as 0.
            return page ? static_cast<int>(std::trunc(page->GetBandwidth())) : 0;
        };
        const int display = percent(0);
        const int pc = percent(1);
        if (pc > 100 || display > 100) {
            // When both tabs are over the limit, the PC tab is brought to the front and the
            // question is asked just once.
            const int tab = pc > 100 ? 1 : 0;
            // The slot's stored position is used because the control numbers only the tabs it
            // accepted.
            m_tabs->setCurrentIndex(m_slots[tab].tab >= 0 ? m_slots[tab].tab : tab);
            m_tabs->UpdateSelectedTab();
            // The answers run against habit: OK goes back to editing, as the text says, and only
            // Cancel continues with the save.
            if (platform::messageBox(BandwidthQuestion, "BANDWIDTH EXCEEDS 100%",
                    platform::MessageButtons::OkCancel, platform::MessageIcon::Warning, this)
                != platform::MessageAnswer::Cancel)
                return;
        }

        // Copies the edited settings into the rows by name, up to the first row without one. A row
        // whose name the current table lacks stays unchanged.
        const auto writeBack = [](SENTENCE_ROWS &rows, const T_WX0183_ENABLES &current) {
            for (int i = 0; i < rows.count && i < MaxRows; ++i) {
                EN_SENTENCE_T &row = rows.row[i].record;
                const std::string name = CUtility0183::recordName(row);
                if (name.empty())
                    break;
                const int found
                    = CUtility0183::FindSentence(&current, QString::fromStdString(name));
                if (found < 0)
                    continue;
                const EN_SENTENCE_T &edited = current.record[found];
                row.interval = edited.interval;
                row.fineInterval = edited.fineInterval;
                // Replaces just the Enabled bit, so the row keeps its other flags, including any
                // that copySetting cut off.
                row.flags = (row.flags & ~EN_SENTENCE_T::Enabled)
                    | (edited.flags & EN_SENTENCE_T::Enabled);
            }
        };
        writeBack(m_userRows, m_userCurrent);
        writeBack(m_pcRows, m_pcCurrent);
        closeSaved();
    } catch (...) {
        setupfunctiondlg::report("OnOK");
        // After a failure the dialog still closes as accepted, possibly with only part of the rows
        // updated. The qualified call goes straight to Qt's done, past any override.
        CanExit();
        QDialog::done(QDialog::Accepted);
    }
}
