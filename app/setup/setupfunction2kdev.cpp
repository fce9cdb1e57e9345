/*
 * Builds one page of PGN rows and keeps two copies of them in step: m_rows, which feeds the
 * bandwidth sum, and the child list, which shows and edits them. OnInitDialog must run before the
 * first AddPgn, because AddPgn shows the controls made there and creates the list. An edit in the
 * list arrives at OnBroadCastMsg, is copied into the page's own change record and is posted on to
 * the owner. Calls from the owner go the other way, through UpdateInterval, UpdatePriority and
 * SetPriorityBackColor into the list. CanExit takes the list and the tip down.
 */
#include "app/setup/setupfunction2kdev.h"

#include "app/common/setuptooltip.h"
#include "app/common/windowmessages.h"
#include "app/setup/bandwidthreadout.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupfunction2kdev {

void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetupFunction2kDev::%s\n", name);
}

QFont sansSerif(int points)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(points);
    return font;
}

} // namespace setupfunction2kdev

const QString NotSupportedText = QStringLiteral(
    "Functionality required to display current PGN settings not supported.\nAND\nModification of "
    "PGN settings may not supported.\n\nDevice PGN settings will not be displayed OR altered.");

} // namespace

CSetupFunction2kDev::CSetupFunction2kDev(QWidget *parent, platform::MessageHandle owner)
    : CSetupDeviceTab(parent, "CSetupFunction2kDev")
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        // InitializePgnList gives this target's handle to the list, so the list's messages come to
        // the page first and not straight to the owner.
        return OnBroadCastMsg(message, wParam, lParam);
    })
    , m_owner(std::move(owner))
    , m_relay(new CTipRelay(this))
{
    resize(Width, Height);
}

CSetupFunction2kDev::~CSetupFunction2kDev()
{
    CanExit();
}

void CSetupFunction2kDev::SetDataPtr(CWxData *data)
{
    m_station.SetData(data);
}

void CSetupFunction2kDev::OnInitDialog()
{
    try {
        CTransmissionStation *station = m_station.get();
        // The rate is 4800 without a station or on bus 1, and 250000 otherwise; bandwidth() turns
        // it into 480 or 25000 characters per second.
        m_bitRate = !station || station->CommBus() == 1 ? 4800 : 250000;
        constexpr int Column = ListWidth + 14; // the bandwidth column

        const auto label = [this](const QString &text, const QRect &rect, int points) {
            auto *l = new QLabel(text, this);
            l->setGeometry(rect);
            l->setFont(setupfunction2kdev::sansSerif(points));
            return l;
        };
        m_bandwidthLabel
            = label(QStringLiteral("Bandwidth Used"), QRect(Column, 5, ColumnWidth, 22), 11);
        m_percent = label(QStringLiteral("0%"), QRect(Column, 30, ColumnWidth, 24), 12);
        m_percent->setAlignment(Qt::AlignCenter);
        m_bar = new QProgressBar(this);
        // Centres the bar in its column: 714 + (124 - 30) / 2 puts the left edge at 761.
        m_bar->setGeometry(Column + (ColumnWidth - 30) / 2, 60, 30, 380);
        CBandwidthReadout::SetUp(m_bar);
        m_priorityLabel = label(QStringLiteral("Priority"), QRect(10, 5, 60, 20), 11);
        m_intervalLabel = label(QStringLiteral("Interval"), QRect(80, 5, 70, 20), 11);
        m_hzLabel = label(QStringLiteral(" (Hz)"), QRect(160, 5, 60, 20), 11);
        m_pgnLabel
            = label(QStringLiteral("Program Group Number (PGN)"), QRect(230, 5, 300, 20), 11);
        m_notSupported = label(QStringLiteral("Not supported"), QRect(20, 60, 540, 160), 12);
        m_notSupported->setWordWrap(true);
        m_notSupported->hide();
        m_defaults = new QPushButton(QStringLiteral("Defaults"), this);
        m_defaults->setGeometry(Column + (ColumnWidth - 100) / 2, 460, 100, 30);
        // In a dialog, an auto-default button takes the Enter key while it has the focus.
        // Switching that off keeps Enter from resetting the rows.
        m_defaults->setAutoDefault(false);
        connect(m_defaults, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
        m_placeholder = QRect(10, 30, ListWidth, 470);

        // The tip areas are taken from the finished layout. This one joins the caption and the
        // percentage, so one tip covers both.
        m_bandwidthRect = m_bandwidthLabel->geometry().united(m_percent->geometry());
        m_intervalRect = m_intervalLabel->geometry();
        m_priorityRect = m_priorityLabel->geometry();
        m_defaultsRect = m_defaults->geometry();
        m_rows.fill(Row {});
        m_count = 0;
        // A page starts with the message visible and leaves that state on its first AddPgn, so a
        // page that never gets a row keeps the message.
        ShowControls(false);
    } catch (...) {
        setupfunction2kdev::report("OnInitDialog");
    }
}

void CSetupFunction2kDev::ShowControls(bool show)
{
    try {
        if (!show)
            m_notSupported->setText(NotSupportedText);
        for (QWidget *w : std::initializer_list<QWidget *> { m_bandwidthLabel, m_percent,
                 m_intervalLabel, m_hzLabel, m_pgnLabel, m_priorityLabel, m_bar, m_defaults })
            w->setVisible(show);
        m_notSupported->setVisible(!show);
    } catch (...) {
        setupfunction2kdev::report("ShowControls");
    }
}

void CSetupFunction2kDev::InitializePgnList()
{
    try {
        m_list = new CSetupFunction2kPgns(this, m_target.handle());
        m_list->setGeometry(m_placeholder);
        m_list->SetFonts(setupfunction2kdev::sansSerif(12));
        m_list->SetCallbacks(this);
        m_list->show();
    } catch (...) {
        setupfunction2kdev::report("InitializePgnList");
    }
}

// Row n of m_rows must be row n of the list, because edits and updates are matched by row number
// alone. Both are therefore filled in one call, and m_count rises only after the list has taken
// the row, so an exception from the list leaves the count unchanged.
void CSetupFunction2kDev::AddPgn(uint32_t pgn, uint8_t subId, int weight, const QString &title,
    const QString &text, int interval, int priority, bool fastRate, bool intervalAccess,
    bool priorityAccess)
{
    try {
        if (m_count == 0) {
            ShowControls(true);
            if (!m_list)
                InitializePgnList();
        }
        // One row is always kept free.
        if (m_count + 1 >= MaxRows)
            return;
        // With m_count at 49 the test 49 + 1 >= 50 has already returned, so a page holds at most
        // 49 rows and further calls are dropped silently.
        Row &row = m_rows[m_count];
        row.pgn = pgn;
        row.subId = subId;
        row.weight = weight;
        row.title = title;
        row.text = text;
        row.interval = interval;
        row.priority = static_cast<uint8_t>(priority);
        row.fastRate = fastRate;
        row.intervalAccess = intervalAccess;
        row.priorityAccess = priorityAccess;
        if (m_list) {
            m_list->AddPgn(
                title, text, interval, priority, fastRate, intervalAccess, priorityAccess);
            m_list->setGeometry(m_placeholder);
        }
        ++m_count;
        UpdateBandwidth();
    } catch (...) {
        setupfunction2kdev::report("AddPgn");
    }
}

// Adds up each row's weight divided by the characters the bus can carry in one interval. At 4800,
// a weight of 48 every 1000 ms gives 48 / (1.0 * 480) = 0.1, returned as 10 percent. Rows with an
// interval of 0 or less are switched off and skipped, which also avoids a division by zero. The
// sum is not capped at 100.
double CSetupFunction2kDev::bandwidth() const
{
    const float charactersPerSecond = static_cast<float>(m_bitRate / 10);
    float load = 0.0f;
    for (int i = 0; i < m_count; ++i)
        if (m_rows[i].interval > 0)
            load += static_cast<float>(m_rows[i].weight)
                / (static_cast<float>(m_rows[i].interval / 1000.0) * charactersPerSecond);
    return static_cast<double>(load * 100.0f);
}

// The bound is MaxRows and not m_count, so the dialog can take record 0 as the start of the array
// even on a page without rows.
const T_PGN_CHANGE *CSetupFunction2kDev::changeRecord(int row) const
{
    return row >= 0 && row < MaxRows ? &m_records[row] : nullptr;
}

intptr_t CSetupFunction2kDev::OnBroadCastMsg(uint32_t message, uintptr_t code, intptr_t lParam)
{
    if (message != WM_BROADCAST_MSG || !m_list || lParam == 0)
        return 0;
    if (code != kPgnPriorityChanged && code != kPgnIntervalChanged)
        return 0;
    // Only a record of this page's own list is read.
    const auto *change = reinterpret_cast<const T_PGN_CHANGE *>(lParam);
    const T_PGN_CHANGE *first = m_list->record(0);
    if (change < first || change >= first + CSetupFunction2kPgns::MaxRows)
        return 0;
    const int row = change->row;
    if (row < 0 || row > MaxRows - 1)
        return 0;
    // The owner is given a pointer into m_records, which lives as long as the page. Each row has
    // one record, so a second edit of the same row overwrites it, and a message read late shows
    // the newest value.
    T_PGN_CHANGE &out = m_records[row];
    out.page = this;
    out.row = row;
    out.pgn = m_rows[row].pgn;
    out.subId = m_rows[row].subId;
    // Only the field that belongs to the code is set. The other keeps whatever an earlier change
    // left there, so a receiver must choose the field by the code.
    if (code == kPgnPriorityChanged) {
        out.priority = change->priority;
    } else {
        m_rows[row].interval = change->interval;
        UpdateBandwidth();
        out.interval = change->interval;
    }
    m_owner.post(WM_BROADCAST_MSG, code, reinterpret_cast<intptr_t>(&out));
    return 0;
}

// Brings the list, the page's own row and the readout to the new interval. This method posts
// nothing to the owner itself. The list gets the row number as it is, while m_rows changes only
// for a filled row.
void CSetupFunction2kDev::UpdateInterval(int row, int interval)
{
    try {
        if (m_list)
            m_list->UpdateInterval(row, interval);
        if (row >= 0 && row < m_count)
            m_rows[row].interval = interval;
        UpdateBandwidth();
    } catch (...) {
        setupfunction2kdev::report("UpdateInterval");
    }
}

void CSetupFunction2kDev::UpdatePriority(int row, int priority)
{
    // Priority plays no part in the bandwidth sum, so nothing is recalculated here.
    if (m_list)
        m_list->UpdatePriority(row, priority);
}

void CSetupFunction2kDev::SetPriorityBackColor(int row, const QColor &colour)
{
    if (m_list)
        m_list->SetPriorityBackColor(row, colour);
}

void CSetupFunction2kDev::OnButtonDefaults()
{
    // The third argument is the page itself and not a change record; the dialog finds the tab by
    // comparing this pointer with its pages.
    m_owner.send(WM_BROADCAST_MSG, kPgnDefaults, reinterpret_cast<intptr_t>(this));
}

bool CSetupFunction2kDev::MouseScroll(int flags, int delta, QPoint point)
{
    return m_list && m_list->MouseScroll(flags, delta, point);
}

void CSetupFunction2kDev::BarScrollV(int code, int position, QWidget *source)
{
    if (m_list)
        m_list->BarScrollV(code, position, source);
}

void CSetupFunction2kDev::DragScrollV(int flags, int distance, QWidget *source)
{
    platform::debugOutput("CSetupFunction2kDev::DragScrollV: Scrolling\n");
    if (m_list)
        m_list->DragScrollV(flags, distance, source);
}

// Call this after the rows are added: the list gets its tips only if it exists, and the first
// AddPgn creates it.
void CSetupFunction2kDev::InitializeTips(const QString &bandwidthTip, const QString &priorityTip,
    const QString &intervalTip, const QString &defaultsTip)
{
    try {
        m_tip = CTipRelay::MakeTip(this, 500);
        bool added = m_tip != nullptr;
        // An empty text is passed over without counting as a failure, but once AddTool returns 0
        // the remaining tools are not tried.
        const auto add = [&](const QString &text, const QRect *rect, int id) {
            if (added && !text.isEmpty())
                added = m_tip->AddTool(this, text, rect, id) != 0;
        };
        add(bandwidthTip, &m_bandwidthRect, 0);
        add(intervalTip, &m_intervalRect, 1);
        add(priorityTip, &m_priorityRect, 2);
        add(defaultsTip, &m_defaultsRect, 3);
        if (m_tip) {
            m_relay->relay = [this](QWidget *, const QEvent *event) {
                if (m_tip)
                    m_tip->RelayEvent(event, 0, 0);
            };
            m_relay->watch(this);
        }
        if (m_list)
            m_list->InitializeTips(priorityTip, intervalTip);
    } catch (...) {
        setupfunction2kdev::report("InitializeTips");
    }
}

void CSetupFunction2kDev::wheelEvent(QWheelEvent *event)
{
    // A purely horizontal wheel movement has a y of 0 and goes to the base class, as does any
    // movement on a page without a list. Otherwise the event is accepted whatever MouseScroll
    // returns, so it does not travel on to the parent.
    const int delta = event->angleDelta().y();
    if (delta != 0 && m_list) {
        m_list->setFocus();
        MouseScroll(0, delta, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

// The relay callback is cleared before the tip is destroyed, so no event is forwarded to a tip
// that is going away. Setting m_list to null after the delete lets this run twice and makes the
// forwarding methods do nothing afterwards.
void CSetupFunction2kDev::CanExit()
{
    try {
        if (m_relay)
            m_relay->relay = nullptr;
        m_tip.reset();
        delete m_list;
        m_list = nullptr;
    } catch (...) {
        setupfunction2kdev::report("CanExit");
    }
}
