/*
 * Runs the dialog that edits PGN intervals and priorities, with one tab page for each distinct
 * sensor address. The first showEvent sets it up: addresses decide the pages, then each role's
 * input list in m_PgnSettings is sorted into m_working, and records with a help title become page
 * rows. Edits and Defaults requests come back as messages to OnBroadCastMsg, which finds the page
 * concerned and changes m_working or the page. The input lists stay untouched until OnOK copies
 * the working lists back, so UpdateChanges can compare the two. Roles on one address share a page
 * and, on saving, its list.
 */
#include "app/setup/setupfunction2kdlg.h"

#include "app/common/entabctrl.h"
#include "app/common/setuptooltip.h"
#include "app/common/windowmessages.h"
#include "app/setup/bandwidthreadout.h"
#include "app/setup/setupfunction2kdev.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupfunction2kdlg {

void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetupFunction2kDlg::%s\n", name);
}

const QString Instructions = QString::fromUtf8(
    "You can modifiy the transmission  of individual NMEA 2000\u00AE Parameter Group Numbers "
    "(PGNs), by modifying the number of seconds between the transmission of each PGN and/or the "
    "priority of each PGN.  To turn off a specific PGN, set the interval to 0.00 then click the "
    "save button to exit.\n\n For more information, move your mouse cursor over the various "
    "items in the window.");

} // namespace setupfunction2kdlg

using R = CSetupFunction2kDlg;

// Being negative, this value fails the range test in InitializeDeviceTabs, so a role without a
// sensor gets no page.
constexpr int NoAddress = -1;
// The highest address that still gets a page; the limit itself is included.
constexpr int LastSensorAddress = 251;

const QString BandwidthTipStart
    = QStringLiteral("Percent of used bandwidth (amount of data transmitted by ");
const QString BandwidthTipEnd = QString::fromUtf8(
    " using the specified NMEA 2000\u00AE PGNs).\n\nDecrease the bandwidth percentage by "
    "either\n  - disabling some sentences (setting interval to zero)\n  - increasing the "
    "interval time between transmissions\n");

const QString PriorityTip = QStringLiteral(
    "The numeric value indicates the priority at which a PGN is transmitted. The higher the "
    "number the lower the priority.\n\nThe highest acceptable priority is 1.\nThe lowest "
    "acceptable priority is 7.\n");

const QString IntervalTip = QStringLiteral(
    "The numeric value indicates the time (in seconds) between successive transmissions of the "
    "same PGN.\n\nTo turn off transmission of a PGN set this value to zero (0).\n\nExample 1: a "
    "value of 0.1 indicates the sentence will be transmitted ten times per second.\nExample 2: a "
    "value of 0.2 indicates the sentence will be transmitted five times per second.\nExample 3: "
    "a value of 0.5 indicates the sentence will be transmitted twice per second.\nExample 4: a "
    "value of 1.0 indicates the sentence will be transmitted once per second.\nExample 5: a "
    "value of 2.0 indicates the sentence will be transmitted every 2 seconds.\n");

const QString DefaultsTip
    = QStringLiteral("Resets all PGN preferences to the default settings.\n\nNOTE: The defaults "
                     "are NOT saved until you click the Save button.\n");

const char *const PriorityQuestion
    = "Increasing the priority above the NMEA 2000\u00AE recommended standard.\n\nAre you sure "
      "you want to change the priority?";

// Tab titles: the role's name, and a suffix for each later role served by the same sensor.
struct TitleRole
{
    int role;
    const char *name;
};
// The order matters twice. It is the order of the tabs, and it decides which role owns a shared
// sensor: the first role listed with an address gets the page, and later roles with that address
// get none.
constexpr TitleRole PageOrder[] = {
    { R::Weather, "Stelvane" },
    { R::Compass, "Compass" },
    { R::Attitude, "Attitude" },
    { R::Gps, "GPS" },
    { R::Wind, "Wind" },
    { R::WaterDepth, "Water Depth" },
    { R::WaterSpeed, "Water Speed" },
    { R::WaterTemp, "Water Temp" },
};
// Keep this in the same order as PageOrder, because a page's title takes only the suffixes that
// follow its own entry. Weather and Compass have no entry: only Weather can own a page ahead of
// Compass, and its title takes no suffixes.
constexpr TitleRole TitleSuffixes[] = {
    { R::Attitude, "/Attitude" },
    { R::Gps, "/GPS" },
    { R::Wind, "/Wind" },
    { R::WaterDepth, "/WaterDepth" },
    { R::WaterSpeed, "/WaterSpeed" },
    { R::WaterTemp, "/WaterTemp" },
};

// Names in the bandwidth tips, by role, and the order of the other roles' suffixes.
constexpr const char *TipRoleNames[R::Roles] = { "Attitude", "Compass", "GPS", "Water Depth",
    "Water Speed", "Water Temperature", "Weather", "Wind" };
// This order affects only the text of the tips. Weather comes last, and a page's own role is left
// out when the names are joined.
constexpr int TipSuffixOrder[] = { R::Attitude, R::Compass, R::Gps, R::WaterDepth, R::WaterSpeed,
    R::WaterTemp, R::Wind, R::Weather };

} // namespace

CSetupFunction2kDlg::CSetupFunction2kDlg(QWidget *parent)
    : CSetupTransmissionDlg(parent, ScrollScope::CurrentTab, "CSetupFunction2kDlg")
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        // createPage hands this target's handle to the pages as their owner, so row changes and
        // Defaults requests from every tab arrive here.
        return OnBroadCastMsg(message, wParam, lParam);
    })
{
    setWindowTitle(QStringLiteral("Enable/Disable Functionality"));
    setFixedSize(Width, Height);
    // Until InitializeDeviceTabs runs, no role has a sensor.
    m_address.fill(NoAddress);
    QFont text(QStringLiteral("MS Sans Serif"));
    text.setPointSize(11);
    QFont big(QStringLiteral("MS Sans Serif"));
    big.setPointSize(12);
    m_instructions = new QLabel(QStringLiteral("Put Instructions Here"), this);
    m_instructions->setGeometry(10, 8, 740, 90);
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_instructions->setFont(text);
    m_tabs = new CEnTabCtrl(this);
    m_tabs->setGeometry(10, 105, TabsWidth, CSetupFunction2kDev::Height + 40);
    m_bandwidthLabel = new QLabel(QStringLiteral("Bandwidth Used"), this);
    // The dialog's bandwidth column, right of the tabs.
    constexpr int Column = 10 + TabsWidth + 10;
    m_bandwidthLabel->setGeometry(Column, 105, CSetupFunction2kDev::ColumnWidth, 22);
    m_bandwidthLabel->setFont(text);
    m_percent = new QLabel(QStringLiteral("0%"), this);
    m_percent->setGeometry(Column, 130, CSetupFunction2kDev::ColumnWidth, 24);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setFont(big);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(Column + (CSetupFunction2kDev::ColumnWidth - 30) / 2, 160, 30, 420);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setGeometry(Width - 230, Height - 45, 100, 32);
    // Enter triggers Save unless an auto-default button has the focus, which is why Cancel has
    // auto-default turned off below.
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(Width - 115, Height - 45, 100, 32);
    m_cancel->setAutoDefault(false);
    m_defaults = new QPushButton(QStringLiteral("Defaults"), this);
    m_defaults->setGeometry(10, Height - 45, 100, 32);
    m_defaults->hide();
    m_default = new QPushButton(QStringLiteral("Default"), this);
    m_default->setGeometry(120, Height - 45, 100, 32);
    m_default->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CSetupFunction2kDlg::~CSetupFunction2kDlg()
{
    CanExit();
}

void CSetupFunction2kDlg::SetDataPtr(CWxData *data)
{
    m_station.SetData(data);
}

int CSetupFunction2kDlg::DoModal()
{
    return exec();
}

CSetupFunction2kDev *CSetupFunction2kDlg::page(int role) const
{
    // A role outside the range gives null, and so does a role whose sensor is shown on another
    // role's page.
    return role >= 0 && role < Roles ? m_slots[role].page : nullptr;
}

void CSetupFunction2kDlg::showEvent(QShowEvent *event)
{
    // Setup waits for the first show, so the station and the input lists can be supplied after
    // construction. Showing the dialog again keeps the pages and the edits.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSetupFunction2kDlg::OnInitDialog()
{
    try {
        // Set before the work starts, so a setup that throws is not repeated at the next show.
        m_initialised = true;
        m_changed = false;
        CTransmissionStation *station = m_station.get();
        m_bitRate = !station || station->CommBus() == 1 ? 4800 : 250000;

        InitializeTips();
        CBandwidthReadout::SetUp(m_bar);
        // The pages must exist before the lists are filled, because InitializePgnLists puts its
        // rows into the pages held in m_slots.
        InitializeDeviceTabs();
        InitializePgnLists();
        m_instructions->setText(setupfunction2kdlg::Instructions);
        m_save->setEnabled(true);
    } catch (...) {
        setupfunction2kdlg::report("OnInitDialog");
    }
}

int CSetupFunction2kDlg::pageSlots() const
{
    return static_cast<int>(m_slots.size());
}

CSetupTransmissionDlg::PageSlot CSetupFunction2kDlg::pageAt(int slot) const
{
    const Slot &s = m_slots.at(slot);
    return { s.tab, s.page };
}

// The tabs are removed first, so the tab control no longer shows the pages when they are deleted.
// Resetting each slot clears its page pointer and tab number, and with them every lookup that goes
// through m_slots.
void CSetupFunction2kDlg::deletePages()
{
    if (m_tabs)
        m_tabs->RemoveAllTabs();
    for (Slot &slot : m_slots) {
        delete slot.page;
        slot = Slot {};
    }
}

// The data pointer and the station must be set before the page's OnInitDialog, which reads the bus
// from them to choose its bit rate. The page is stored under its role but is not yet on a tab.
void CSetupFunction2kDlg::createPage(int role, const QString &)
{
    auto *page = new CSetupFunction2kDev(this, m_target.handle());
    page->SetDataPtr(m_station.data());
    page->SetStation(m_station.injected());
    page->OnInitDialog();
    m_slots[role].page = page;
}

// Works in two passes: the first decides which roles get a page, the second titles the pages and
// puts them on tabs. Earlier pages are deleted first, so the method can run again.
void CSetupFunction2kDlg::InitializeDeviceTabs()
{
    try {
        deletePages();
        m_address.fill(NoAddress);
        if (m_station.IsSimulating()) {
            // Simulation uses two made-up sensors: address 1 serves Weather, Attitude, Compass,
            // Gps and Wind, and address 2 serves the three water roles. Only Weather and
            // WaterDepth get pages.
            m_address[Weather] = 1;
            m_address[WaterDepth] = 2;
            createPage(Weather, {});
            for (int role : { Attitude, Compass, Gps, Wind })
                m_address[role] = m_address[Weather];
            createPage(WaterDepth, {});
            m_address[WaterSpeed] = m_address[WaterTemp] = m_address[WaterDepth];
        } else if (CTransmissionStation *station = m_station.get()) {
            // All addresses are read before any page is made, because the loop below compares each
            // role with the ones ahead of it.
            for (int role = 0; role < Roles; ++role)
                m_address[role] = station->GetSensorUsed(role);
            for (size_t i = 0; i < std::size(PageOrder); ++i) {
                const int role = PageOrder[i].role;
                const int address = m_address[role];
                bool shared = false;
                // Looks only at roles earlier in PageOrder. With Weather and Compass at 5 and Gps
                // at 7, Compass finds 5 already taken, so pages are made for Weather and Gps.
                for (size_t k = 0; k < i; ++k)
                    shared = shared || m_address[PageOrder[k].role] == address;
                if (address >= 0 && address <= LastSensorAddress && !shared)
                    createPage(role, {});
            }
        }

        int added = 0;
        for (const TitleRole &entry : PageOrder) {
            Slot &slot = m_slots[entry.role];
            if (!slot.page)
                continue;
            QString title = QString::fromLatin1(entry.name);
            if (entry.role != Weather) {
                // Suffixes of the roles after this one in the suffix order.
                bool after = entry.role == Compass;
                // The address is compared before after is set, so a role never adds its own
                // suffix. With all water roles on one address, WaterDepth passes its own entry,
                // then collects the next two and becomes "Water Depth/WaterSpeed/WaterTemp".
                for (const TitleRole &suffix : TitleSuffixes) {
                    if (after && m_address[suffix.role] == m_address[entry.role])
                        title += QString::fromLatin1(suffix.name);
                    if (suffix.role == entry.role)
                        after = true;
                }
            }
            // The tab count tells whether the tab control took the page. If it did not grow, the
            // page is deleted and its slot emptied, and added stays as it was, so tab numbers have
            // no gaps.
            const int before = m_tabs->count();
            if (added == 0)
                m_tabs->LoadTabs(1, { { slot.page, title } });
            else
                m_tabs->AppendTab(slot.page, title);
            if (m_tabs->count() == before) {
                delete slot.page;
                slot = Slot {};
                continue;
            }
            slot.tab = added++;
            slot.page->SetCallbacks(this);
        }
        if (added > 0) {
            m_tabs->setCurrentIndex(0);
            m_tabs->EnableAllTabs();
            m_tabs->ShowSelectedTab();
        }
    } catch (...) {
        setupfunction2kdlg::report("InitializeDeviceTabs");
    }
}

// Copies the input list into the working list in rising order of PGN, then sub-id, by repeatedly
// picking the smallest key above the last one taken. Records with equal keys are reduced to the
// first of them, since the next key must be strictly greater. The input is left alone, and it ends
// at the first record with PGN 0.
void CSetupFunction2kDlg::SortPgnList(int slot)
{
    const PgnList &input = m_PgnSettings[slot];
    PgnList &working = m_working[slot];
    working.fill(T_PGN_SETTING {});
    int count = 0;
    while (count < MaxPgns && input[count].pgn != 0)
        ++count;
    bool first = true;
    uint64_t last = 0;
    for (int out = 0; out < count; ++out) {
        int best = -1;
        uint64_t bestKey = 0;
        for (int i = 0; i < count; ++i) {
            // Widening before the shift keeps all bits of the PGN. PGN 130306 with sub-id 2 gives
            // 130306 * 256 + 2 = 33358338, so the sub-id only decides between records of the same
            // PGN.
            const uint64_t key = (uint64_t { input[i].pgn } << 8) | input[i].subId;
            if ((first || key > last) && (best < 0 || key < bestKey)) {
                best = i;
                bestKey = key;
            }
        }
        // Reached when duplicates leave fewer distinct keys than count. The rest of the working
        // list keeps the default records from the fill.
        if (best < 0)
            break;
        working[out] = input[best];
        working[out].modified = 0;
        last = bestKey;
        first = false;
    }
}

// Finds the weight entry for a PGN and sub-id pair. The table is shared by all pages, and -1 means
// that no weight is known for the pair.
int CSetupFunction2kDlg::FindBandwidthPgn(uint32_t pgn, uint8_t subId) const
{
    for (int i = 0; i < m_bandwidthCount; ++i)
        if (m_bandwidth[i].pgn == pgn && m_bandwidth[i].subId == subId)
            return i;
    return -1;
}

// The search stops at PGN 0, so a record placed after an empty one would not be found.
int CSetupFunction2kDlg::FindPgnIndex(const PgnList &list, uint32_t pgn, uint8_t subId)
{
    for (int i = 0; i < MaxPgns && list[i].pgn != 0; ++i)
        if (list[i].pgn == pgn && list[i].subId == subId)
            return i;
    return -1;
}

// Compares pointers without reading through them, so an address taken from a message can be looked
// up even if its page has gone.
int CSetupFunction2kDlg::FindDeviceSlot(const QWidget *page) const
{
    if (!page)
        return -1;
    for (int slot = 0; slot < Roles; ++slot)
        if (m_slots[slot].page == page)
            return slot;
    return -1;
}

// Sorts the list of every role, but adds rows only where the role has a page. Help supplies the
// title and the weight, and a record without a title gets neither a row nor a weight entry.
// Without a station no help is fetched.
void CSetupFunction2kDlg::InitializePgnLists()
{
    try {
        m_bandwidthCount = 0;
        for (PgnList &list : m_working)
            list.fill(T_PGN_SETTING {});
        CTransmissionStation *station = m_station.get();
        for (int slot = 0; slot < Roles; ++slot) {
            SortPgnList(slot);
            CSetupFunction2kDev *page = m_slots[slot].page;
            if (!page)
                continue;
            const PgnList &working = m_working[slot];
            for (int i = 0; i < MaxPgns && working[i].pgn != 0; ++i) {
                const T_PGN_SETTING &r = working[i];
                PGN_HELP_T help;
                if (station) {
                    station->GetPGNHelp(r.pgn, r.subId, &help, false);
                    // The lookup widens step by step while the title is still empty: first the
                    // exact sub-id, then the PGN without a sub-id, and last the exact pair with
                    // the final argument true. PGN 130945 is left out of the last step.
                    if (help.title.empty() && r.subId != T_PGN_SETTING::NoSubId)
                        station->GetPGNHelp(r.pgn, T_PGN_SETTING::NoSubId, &help, false);
                    if (help.title.empty() && r.pgn != 130945)
                        station->GetPGNHelp(r.pgn, r.subId, &help, true);
                }
                // One entry serves every page that has the same PGN and sub-id, so a pair already
                // in the table is not added again.
                if (FindBandwidthPgn(r.pgn, r.subId) < 0 && !help.title.empty()
                    && m_bandwidthCount < MaxBandwidthEntries)
                    m_bandwidth[m_bandwidthCount++] = { r.pgn, r.subId, help.size };
                if (!help.title.empty())
                    page->AddPgn(r.pgn, r.subId, static_cast<int>(help.size),
                        QString::fromStdString(help.title), QString::fromStdString(help.text),
                        r.interval, r.currentPriority(), help.singleFrame, r.intervalAccess() == 1,
                        r.priorityAccess() == 1);
            }
        }
        // Must follow the loop above, because the total takes its weights from the table filled
        // there.
        UpdateBandwidth();
        for (int slot = 0; slot < Roles; ++slot) {
            CSetupFunction2kDev *page = m_slots[slot].page;
            if (!page || m_slots[slot].tab < 0)
                continue;
            // Names the page's own role first, then the other roles on its address. In simulation
            // the Weather page gives "the Weather/Attitude/Compass/GPS/Wind".
            QString sensor = QStringLiteral("the ") + QString::fromLatin1(TipRoleNames[slot]);
            for (int other : TipSuffixOrder)
                if (other != slot && m_address[other] == m_address[slot])
                    sensor += QStringLiteral("/") + QString::fromLatin1(TipRoleNames[other]);
            page->InitializeTips(
                BandwidthTipStart + sensor + QStringLiteral(" sensor") + BandwidthTipEnd,
                PriorityTip, IntervalTip, DefaultsTip);
        }
    } catch (...) {
        setupfunction2kdlg::report("InitializePgnLists");
    }
}

// Adds up the load of the working lists, each record's weight divided by what the bus carries in
// its interval. At 250000, a weight of 25 every 100 ms gives 25 / (0.1 * 25000) = 0.01, which is 1
// percent. Roles without a page are skipped, so a shared sensor is counted once. Records that are
// switched off or have no weight entry add nothing.
double CSetupFunction2kDlg::totalBandwidth() const
{
    const float charactersPerSecond = static_cast<float>(m_bitRate / 10);
    float load = 0.0f;
    for (int slot = 0; slot < Roles; ++slot) {
        if (!m_slots[slot].page)
            continue;
        const PgnList &working = m_working[slot];
        for (int i = 0; i < MaxPgns && working[i].pgn != 0; ++i) {
            const int entry = FindBandwidthPgn(working[i].pgn, working[i].subId);
            if (working[i].interval <= 0 || entry < 0)
                continue;
            load += static_cast<float>(m_bandwidth[entry].weight)
                / (static_cast<float>(working[i].interval / 1000.0) * charactersPerSecond);
        }
    }
    return static_cast<double>(load * 100.0f);
}

void CSetupFunction2kDlg::UpdateBandwidth()
{
    try {
        CBandwidthReadout::Show(m_percent, m_bar, totalBandwidth());
    } catch (...) {
        setupfunction2kdlg::report("UpdateBandwidth");
    }
}

const T_PGN_CHANGE *CSetupFunction2kDlg::liveChange(intptr_t lParam) const
{
    // A change is read only from a page that still lives: a message may outlast its page.
    const auto *change = reinterpret_cast<const T_PGN_CHANGE *>(lParam);
    // Only addresses are compared here; the caller reads the record after it is found inside the
    // array of a page that m_slots still holds. Null makes OnBroadCastMsg drop the message.
    for (const Slot &slot : m_slots) {
        if (!slot.page)
            continue;
        const T_PGN_CHANGE *first = slot.page->changeRecord(0);
        if (change >= first && change < first + CSetupFunction2kDev::MaxRows)
            return change;
    }
    return nullptr;
}

intptr_t CSetupFunction2kDlg::OnBroadCastMsg(uint32_t message, uintptr_t code, intptr_t lParam)
{
    if (message != WM_BROADCAST_MSG)
        return 0;
    switch (code) {
    case kPgnPriorityChanged:
        if (const T_PGN_CHANGE *change = liveChange(lParam))
            UpdatePriority(*change);
        break;
    case kPgnIntervalChanged:
        if (const T_PGN_CHANGE *change = liveChange(lParam))
            UpdateInterval(*change);
        break;
    case kPgnDefaults:
        // Here lParam is a page and not a change record, so it bypasses liveChange and is matched
        // by FindDeviceSlot instead.
        if (lParam != 0)
            ProcessFactoryDefaults(reinterpret_cast<const QWidget *>(lParam));
        break;
    default:
        break;
    }
    return 0;
}

// Takes over a priority edited on a page. The page shows the new value before it is accepted here,
// so a refused change has to be written back to the row.
void CSetupFunction2kDlg::UpdatePriority(const T_PGN_CHANGE &c)
{
    try {
        const int slot = FindDeviceSlot(c.page);
        if (slot < 0 || c.pgn == 0)
            return;
        const int index = FindPgnIndex(m_working[slot], c.pgn, c.subId);
        if (index < 0)
            return;
        T_PGN_SETTING &r = m_working[slot][index];
        CSetupFunction2kDev *page = m_slots[slot].page;
        // A lower number is a higher priority. The question comes only if the new number is below
        // both the current and the default one: with default 5, going from 6 to 4 asks, while 6 to
        // 5 or 3 to 4 does not.
        if (c.priority < r.currentPriority() && c.priority < r.defaultPriority()) {
            if (platform::messageBox(PriorityQuestion, "Verify Priority modification",
                    platform::MessageButtons::YesNo, platform::MessageIcon::None, this,
                    platform::MessageDefault::Second)
                != platform::MessageAnswer::Yes) {
                // Any answer but Yes restores the old number in the row, and the working record
                // stays as it was.
                page->UpdatePriority(c.row, r.currentPriority());
                return;
            }
        }
        // Only the low four bits take the new priority and the high four are kept, so 0x63 with a
        // new priority of 2 becomes 0x62.
        r.priority = static_cast<uint8_t>((r.priority & 0xF0) | (c.priority & 0x0F));
        UpdateChanges(false);
        // Yellow marks a priority above the default, whether or not a question was asked. With
        // default 5, a 3 turns the cell yellow and a return to 5 makes it white again.
        page->SetPriorityBackColor(
            c.row, c.priority < r.defaultPriority() ? QColor(255, 255, 0) : QColor(Qt::white));
    } catch (...) {
        setupfunction2kdlg::report("UpdatePriority");
    }
}

void CSetupFunction2kDlg::UpdateInterval(const T_PGN_CHANGE &c)
{
    try {
        const int slot = FindDeviceSlot(c.page);
        if (slot < 0 || c.pgn == 0)
            return;
        const int index = FindPgnIndex(m_working[slot], c.pgn, c.subId);
        if (index < 0)
            return;
        // The interval is in milliseconds, as the division by 1000 in totalBandwidth shows, and 0
        // switches the PGN off. It has to be stored before the total is recalculated below.
        m_working[slot][index].interval = c.interval;
        UpdateChanges(false);
        UpdateBandwidth();
    } catch (...) {
        setupfunction2kdlg::report("UpdateInterval");
    }
}

// Shows the default priority and interval in each row of one page. The working records are only
// read here; UpdatePriority and UpdateInterval write them when a change message for the row
// arrives.
void CSetupFunction2kDlg::ProcessFactoryDefaults(const QWidget *pageId)
{
    try {
        const int slot = FindDeviceSlot(pageId);
        if (slot < 0)
            return;
        CSetupFunction2kDev *page = m_slots[slot].page;
        const PgnList &working = m_working[slot];
        // Counts page rows and not records. If the second of three records has no weight entry, it
        // is skipped and the third is addressed as row 1.
        int k = 0;
        for (int i = 0; i < MaxPgns && working[i].pgn != 0; ++i) {
            if (FindBandwidthPgn(working[i].pgn, working[i].subId) < 0) {
                platform::debugOutput("Unknown PGN\n");
                continue;
            }
            if (m_slots[slot].tab >= 0 && page) {
                page->UpdatePriority(k, working[i].defaultPriority());
                page->UpdateInterval(k, working[i].defaultInterval);
            }
            ++k;
        }
    } catch (...) {
        setupfunction2kdlg::report("ProcessFactoryDefaults");
    }
}

// Compares the working lists with the input by PGN and sub-id, since sorting may have moved the
// records. With all false it stops at the first difference, which is enough to set m_changed; with
// all true it refreshes the modified flag of every record that has an input counterpart.
void CSetupFunction2kDlg::UpdateChanges(bool all)
{
    try {
        // Starting from false lets an edit that is later undone clear the changed state again.
        m_changed = false;
        for (int slot = 0; slot < Roles && (all || !m_changed); ++slot) {
            PgnList &working = m_working[slot];
            const PgnList &input = m_PgnSettings[slot];
            for (int i = 0; i < MaxPgns && working[i].pgn != 0; ++i) {
                const int found = FindPgnIndex(input, working[i].pgn, working[i].subId);
                if (found < 0)
                    continue;
                const bool modified = working[i].interval != input[found].interval
                    || working[i].currentPriority() != input[found].currentPriority();
                working[i].modified = modified ? 1 : 0;
                if (modified) {
                    platform::debugOutputF(
                        "CSetupFunction2kDlg::UpdateChanges: PGN %d modified\n", working[i].pgn);
                    m_changed = true;
                    // This leaves only the inner loop; the outer loop then ends because m_changed
                    // is set.
                    if (!all)
                        break;
                }
            }
        }
        if (m_save)
            m_save->setEnabled(true);
    } catch (...) {
        setupfunction2kdlg::report("UpdateChanges");
    }
}

void CSetupFunction2kDlg::InitializeTips()
{
    try {
        // The caption and the percentage below it are joined into one area, so a single tip covers
        // both.
        m_bandwidthRect = m_bandwidthLabel->geometry().united(m_percent->geometry());
        m_defaultsRect = m_defaults->geometry();
        m_cancelRect = m_cancel->geometry();
        m_saveRect = m_save->geometry();
        m_tip = CTipRelay::MakeTip(this, 500);
        if (!m_tip)
            return;
        // The chain stops at the first tool that fails, and the relay is then not installed, so
        // this tip gets no events.
        const bool added
            = m_tip->AddTool(this,
                  BandwidthTipStart + QStringLiteral("all of the sensors monitored by Nimbrel")
                      + BandwidthTipEnd,
                  &m_bandwidthRect, 0)
            && m_tip->AddTool(this, DefaultsTip, &m_defaultsRect, 1)
            && m_tip->AddTool(
                this, QStringLiteral("Exit without saving modifications"), &m_cancelRect, 2)
            && m_tip->AddTool(this, QStringLiteral("Exit and SAVE modifications"), &m_saveRect, 3);
        if (!added)
            return;
        m_relay->relay = [this](QWidget *, const QEvent *event) {
            if (m_tip)
                m_tip->RelayEvent(event, 0, 0);
        };
        m_relay->watch(this);
    } catch (...) {
        setupfunction2kdlg::report("InitializeTips");
    }
}

// Saves every page's working list and closes the dialog. The callback given to HoldClose starts
// this method from the top, and nothing has been changed by the time it returns true.
void CSetupFunction2kDlg::OnOK()
{
    if (HoldClose([this] { OnOK(); }))
        return;
    // Must run before the copy below: it compares with the old input, and the modified flags it
    // sets are copied along with the records.
    UpdateChanges(true);
    for (int slot = 0; slot < Roles; ++slot) {
        if (!m_slots[slot].page)
            continue;
        // Every role on the page's address receives the same list, including the page's own role.
        // In simulation the Weather list is also stored for Attitude, Compass, Gps and Wind. Roles
        // without a sensor match no page, so their lists stay as they are.
        for (int role = 0; role < Roles; ++role)
            if (m_address[role] == m_address[slot])
                m_PgnSettings[role] = m_working[slot];
    }
    closeSaved();
}
