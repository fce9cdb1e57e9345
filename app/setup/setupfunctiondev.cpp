/*
 * Builds one tab of the sentence dialog and stands between the tab's row list and the dialog that
 * owns it. AddSentence stores a copy of each row and hands the row to the list, so a list position
 * is also a place in the copy. Edits come back from the list by position, update the copy and go
 * on to the owner under the row's own index; settings from the owner arrive by index and are
 * turned back into a position. OnInitDialog has to come first, because it creates the controls and
 * empties the rows.
 */
#include "app/setup/setupfunctiondev.h"

#include "app/common/setuptooltip.h"
#include "app/setup/bandwidthreadout.h"
#include "app/setup/setupfunctionlist.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupfunctiondev {

void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetupFunctionDev::%s\n", name);
}

QFont sansSerif(int points)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(points);
    return font;
}

} // namespace setupfunctiondev

} // namespace

CSetupFunctionDev::CSetupFunctionDev(QWidget *parent)
    : CSetupDeviceTab(parent, "CSetupFunctionDev")
    , m_relay(new CTipRelay(this))
{
    resize(Width, Height);
}

CSetupFunctionDev::~CSetupFunctionDev()
{
    CanExit();
}

void CSetupFunctionDev::SetDataPtr(CWxData *data)
{
    m_station.SetData(data);
}

void CSetupFunctionDev::OnInitDialog()
{
    try {
        CTransmissionStation *station = m_station.get();
        // Fixes the line speed used by GetBandwidth for the life of the page, so the station must
        // be set before this runs. No station counts as the slow line.
        m_baud = !station || station->CommBus() == 1 ? 4800 : 250000;
        constexpr int Column = ListWidth + 20; // the bandwidth column

        m_note = new QLabel(this);
        m_note->setGeometry(10, 5, ListWidth, 142);
        m_note->setWordWrap(true);
        m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont noteFont(QStringLiteral("Arial"));
        noteFont.setWeight(QFont::Bold);
        // Scales with the screen: 15 pixels at 96 dpi, 30 at 192. Qt does not accept a pixel size
        // of zero, hence the lower bound of 1.
        noteFont.setPixelSize(std::max(logicalDpiY() * 15 / 96, 1));
        m_note->setFont(noteFont);
        m_note->hide();

        m_bandwidthLabel = new QLabel(QStringLiteral("Bandwidth Used"), this);
        m_bandwidthLabel->setGeometry(Column, 5, 130, 22);
        m_bandwidthLabel->setFont(setupfunctiondev::sansSerif(11));
        m_percent = new QLabel(QStringLiteral("0%"), this);
        m_percent->setGeometry(Column, 30, 130, 24);
        m_percent->setAlignment(Qt::AlignCenter);
        m_percent->setFont(setupfunctiondev::sansSerif(12));
        m_bar = new QProgressBar(this);
        m_bar->setGeometry(Column + 50, 60, 30, 400);
        CBandwidthReadout::SetUp(m_bar);
        m_intervalLabel = new QLabel(QStringLiteral("Interval"), this);
        m_intervalLabel->setGeometry(40, 150, 70, 20);
        m_intervalLabel->setFont(setupfunctiondev::sansSerif(11));
        m_hzLabel = new QLabel(QStringLiteral(" (Hz)"), this);
        m_hzLabel->setGeometry(125, 150, 70, 20);
        m_hzLabel->setFont(setupfunctiondev::sansSerif(11));
        m_defaults = new QPushButton(QStringLiteral("Defaults"), this);
        m_defaults->setGeometry(Column + 10, 480, 100, 30);
        m_defaults->setAutoDefault(false);
        connect(m_defaults, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
        m_placeholder = QRect(10, 172, ListWidth, 356);
        // The bandwidth tip covers both labels: tops at 5 and 30 with heights 22 and 24 unite into
        // one area 49 high.
        m_bandwidthRect = m_bandwidthLabel->geometry().united(m_percent->geometry());
        m_intervalRect = m_intervalLabel->geometry();
        m_defaultsRect = m_defaults->geometry();

        for (SENTENCE_ROW &row : m_rows)
            row = SENTENCE_ROW {};
        m_count = 0;

        m_list = new CSetupFunctionList(this);
        m_list->setGeometry(m_placeholder);
        m_list->SetControlFont(setupfunctiondev::sansSerif(12));
        m_list->setGeometry(m_placeholder);
        // The tab takes both callback roles for its list, so an edit reaches the copy here before
        // the dialog hears of it.
        m_list->SetCallbacks(this, this);
        m_list->show();
    } catch (...) {
        setupfunctiondev::report("OnInitDialog");
    }
}

void CSetupFunctionDev::SetCallbacks(CFnDlgCallbacks *scroll, CFn0183Callbacks *edits)
{
    m_ownerScroll = scroll;
    m_ownerEdits = edits;
}

void CSetupFunctionDev::SetName(const QString &name)
{
    m_name = name;
    if (m_list)
        m_list->SetName(name);
}

void CSetupFunctionDev::SetInfoText(const QString &text)
{
    if (!m_note)
        return;
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

void CSetupFunctionDev::AddSentence(const SENTENCE_ROW &row)
{
    try {
        // A row beyond the fiftieth is dropped without notice, in the list as well as here, which
        // keeps the two in step.
        if (m_count >= MaxRows)
            return;
        platform::debugOutputF("CSetupFunctionDev::AddSentence: Adding sentence %d\n", m_count);
        m_rows[m_count] = row;
        if (m_list) {
            m_list->AddSentence(row);
            m_list->setGeometry(m_placeholder);
        }
        ++m_count;
        UpdateBandwidth();
    } catch (...) {
        setupfunctiondev::report("AddSentence");
    }
}

// Looks up the stored index instead of computing it, so index 53 gives position 3 only if that row
// was added fourth. Returns -1 for an unknown index.
int CSetupFunctionDev::positionOf(int index) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_rows[i].index == index)
            return i;
    return -1;
}

// Changes only the list. The copy that GetBandwidth reads follows when the list calls
// UpdateEnable.
void CSetupFunctionDev::SetEnable(int index, int enabled)
{
    const int position = positionOf(index);
    if (position >= 0 && m_list)
        m_list->SetEnable(position, enabled != 0);
}

void CSetupFunctionDev::SetInterval(int index, const EN_SENTENCE_T &record)
{
    const int position = positionOf(index);
    if (position >= 0 && m_list)
        m_list->SetInterval(position, record);
    UpdateBandwidth();
}

// Adds up, for each enabled row, its characters divided by what the line could carry in the row's
// interval, at ten bits a character. At 4800 baud that is 480 characters a second, so 48
// characters with interval 10 (tenths, 1.0 s) take 10 percent; fineInterval 50 (hundredths, 0.5 s)
// takes 20. The sum is not capped at 100.
double CSetupFunctionDev::GetBandwidth() const
{
    const double charactersPerSecond = m_baud / 10.0;
    double load = 0.0;
    for (int i = 0; i < m_count; ++i) {
        const SENTENCE_ROW &row = m_rows[i];
        const EN_SENTENCE_T &r = row.record;
        if (!(r.flags & EN_SENTENCE_T::Enabled))
            continue;
        double seconds = 0.0;
        if (r.flags & EN_SENTENCE_T::UseFineInterval)
            seconds = static_cast<uint32_t>(r.fineInterval) / 100.0;
        else
            seconds = static_cast<uint32_t>(r.interval) / 10.0;
        // A zero interval would divide by zero; such a row adds no load.
        if (seconds == 0.0)
            continue;
        load += row.typicalLength / (charactersPerSecond * seconds);
    }
    return load * 100.0;
}

// Does nothing for the list; a reset starts at OnButtonDefaults and returns from the dialog
// through SetEnable and SetInterval.
void CSetupFunctionDev::SetDefaults(int) { }

// Only the lowest bit of enabled counts. The copy and the estimate are brought up to date before
// the owner is told, so an owner that asks for the bandwidth gets the new figure.
void CSetupFunctionDev::UpdateEnable(int position, int enabled)
{
    if (position < 0 || position >= m_count)
        return;
    EN_SENTENCE_T &r = m_rows[position].record;
    r.flags = (r.flags & ~EN_SENTENCE_T::Enabled) | ((enabled & 1) ? EN_SENTENCE_T::Enabled : 0);
    UpdateBandwidth();
    if (m_ownerEdits)
        m_ownerEdits->UpdateEnable(m_rows[position].index, enabled);
}

// Stores both forms, tenths in interval and hundredths in second; the row's UseFineInterval flag,
// which is not changed here, decides which one the estimate reads.
void CSetupFunctionDev::UpdateInterval(int position, int interval, int second)
{
    if (position < 0 || position >= m_count)
        return;
    m_rows[position].record.interval = interval;
    m_rows[position].record.fineInterval = second;
    UpdateBandwidth();
    if (m_ownerEdits)
        m_ownerEdits->UpdateInterval(m_rows[position].index, interval, second);
}

bool CSetupFunctionDev::MouseScroll(int flags, int delta, QPoint point)
{
    platform::debugOutput("CSetupFunctionDev::MouseScroll: Scrolling\n");
    return m_list && m_list->MouseScroll(flags, delta, point);
}

void CSetupFunctionDev::BarScrollV(int code, int position, QWidget *source)
{
    platform::debugOutput("CSetupFunctionDev::BarScrollV: Scrolling\n");
    if (m_list)
        m_list->BarScrollV(code, position, source);
}

void CSetupFunctionDev::DragScrollV(int flags, int distance, QWidget *source)
{
    platform::debugOutput("CSetupFunctionDev::DragScrollV: Scrolling\n");
    if (m_list)
        m_list->DragScrollV(flags, distance, source);
}

// Rounds the first row's index down to the tab's base, for example 53 to 50, from which the dialog
// derives the tab. Without rows the tab number is unknown, so nothing happens.
void CSetupFunctionDev::OnButtonDefaults()
{
    if (m_count > 0 && m_ownerEdits)
        m_ownerEdits->SetDefaults(m_rows[0].index - m_rows[0].index % MaxRows);
}

void CSetupFunctionDev::InitializeTips(const QString &bandwidthTip, const QString &checkTip,
    const QString &intervalTip, const QString &defaultsTip)
{
    try {
        m_tip = CTipRelay::MakeTip(this, 500);
        if (m_tip) {
            // The first tool that cannot be added stops the ones after it. An empty text is passed
            // over and uses up no id.
            bool added = true;
            int id = 0;
            if (!bandwidthTip.isEmpty())
                added = m_tip->AddTool(this, bandwidthTip, &m_bandwidthRect, id++);
            if (added && !checkTip.isEmpty())
                added = m_tip->AddTool(this, checkTip, &m_intervalRect, id++);
            if (added && !defaultsTip.isEmpty())
                m_tip->AddTool(this, defaultsTip, &m_defaultsRect, id++);
            m_relay->relay = [this](QWidget *, const QEvent *event) {
                if (m_tip)
                    m_tip->RelayEvent(event, 0, 0);
            };
            m_relay->watch(this);
        }
        if (m_list)
            m_list->InitializeTips(checkTip, intervalTip);
    } catch (...) {
        setupfunctiondev::report("InitializeTips");
    }
}

// Hands vertical turns to the owner with the global cursor position, instead of scrolling the list
// directly. A purely horizontal turn takes Qt's normal path.
void CSetupFunctionDev::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0 && m_ownerScroll) {
        m_ownerScroll->ScrollMouse(0, delta, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void CSetupFunctionDev::CanExit()
{
    try {
        // The handler is removed before the tip it uses is freed. The list goes while the tab is
        // still whole, since it holds callbacks into it, and clearing the pointer makes a second
        // call harmless.
        if (m_relay)
            m_relay->relay = nullptr;
        m_tip.reset();
        delete m_list;
        m_list = nullptr;
    } catch (...) {
        setupfunctiondev::report("CanExit");
    }
}
