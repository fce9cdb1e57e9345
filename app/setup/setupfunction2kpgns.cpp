/*
 * Builds and runs a scrolling pane of PGN rows, each with a priority, an interval in seconds, a
 * derived frequency and a label. Spin buttons, typing and calls from the owner all end as text in
 * a row's edits, and the text change fills that row's change record and posts its address to the
 * owner. Numbers are shown in local format and converted back to US format before they are parsed.
 * Fonts are set first, then rows are added, then the tips are made, since each step uses what the
 * one before left. Scrolling goes out through the callbacks and comes back as relayed calls, with
 * flags telling the two directions apart.
 */
#include "app/setup/setupfunction2kpgns.h"

#include "app/common/numbertext_p.h"
#include "app/common/setuptooltip.h"
#include "app/common/utilityconvert.h"
#include "app/common/utilityinterval.h"
#include "app/common/utilityvalidate.h"
#include "app/common/windowmessages.h"
#include "app/setup/editselection_p.h"
#include "app/setup/fndlgcallbacks.h"
#include "app/setup/spinbutton.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupfunction2kpgns {

// Ends the catch blocks without rethrowing: many of these methods run from Qt signals, and Qt does
// not support exceptions passing through signal delivery.
void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetupFunction2kPgns::%s\n", name);
}

} // namespace setupfunction2kpgns

// Converts a copy, since the conversion works in place. 1500 ms becomes "1.50" and is shown as
// "1,50" where the comma is the decimal sign.
QString localText(const QString &usText)
{
    QString text = usText;
    CUtilityConvert::US_to_Local_Number(text);
    return text;
}

// The way back from localText. Parsing and any search for '.' must use this form, not the text of
// the edit.
QString usText(const QLineEdit *edit)
{
    QString text = edit->text();
    CUtilityConvert::Local_to_US_Number(text);
    return text;
}

// Two decimals give a resolution of 10 ms: 1234 ms is shown as 1.23 and reads back as 1230.
QString secondsText(int ms)
{
    return localText(QString::asprintf("%.2f", ms / 1000.0));
}

// Seconds with at most two decimals as milliseconds. Rounded: 0.57 s is 570 ms, not the 569
// that cutting the binary product would give.
int milliseconds(const QString &text)
{
    const double ms = std::round(numbertext::leadingDouble(text) * 1000.0);
    // Clamped before the cast because converting a double outside the range of int is undefined;
    // 3,000,000 s would be 3e9 ms and becomes 2e9.
    return static_cast<int>(std::clamp(ms, -2.0e9, 2.0e9));
}

} // namespace

CSetupFunction2kPgns::CSetupFunction2kPgns(QWidget *parent, platform::MessageHandle owner)
    : CScrollPane(parent)
    , m_owner(std::move(owner))
    , m_relay(new CTipRelay(this))
{
    m_tipFont = QFont(QStringLiteral("MS Sans Serif"));
    m_tipFont.setPointSize(10);
}

CSetupFunction2kPgns::~CSetupFunction2kPgns()
{
    CanExit();
}

// Reaches only rows added afterwards, because AddPgn applies the font while it places the widgets.
void CSetupFunction2kPgns::SetFonts(const QFont &rowFont)
{
    m_rowFont = rowFont;
    m_hasRowFont = true;
}

// Like the other widget getters below, gives null for a row that validRow rejects, so callers must
// check.
QLineEdit *CSetupFunction2kPgns::priorityEdit(int row) const
{
    return validRow(row) ? m_rows[row].priority : nullptr;
}

QLineEdit *CSetupFunction2kPgns::intervalEdit(int row) const
{
    return validRow(row) ? m_rows[row].interval : nullptr;
}

QLineEdit *CSetupFunction2kPgns::frequencyEdit(int row) const
{
    return validRow(row) ? m_rows[row].frequency : nullptr;
}

CSpinButton *CSetupFunction2kPgns::prioritySpin(int row) const
{
    return validRow(row) ? m_rows[row].prioritySpin : nullptr;
}

CSpinButton *CSetupFunction2kPgns::intervalSpin(int row) const
{
    return validRow(row) ? m_rows[row].intervalSpin : nullptr;
}

QLabel *CSetupFunction2kPgns::label(int row) const
{
    return validRow(row) ? m_rows[row].label : nullptr;
}

QColor CSetupFunction2kPgns::priorityColour(int row) const
{
    return validRow(row) ? m_rows[row].colour : QColor();
}

// Bounded by the array and not by the rows in use, so a row not yet added also has a record. This
// is the address that posted messages carry, which lets a receiver compare the two.
const T_PGN_CHANGE *CSetupFunction2kPgns::record(int row) const
{
    return row >= 0 && row < MaxRows ? &m_records[row] : nullptr;
}

// The shortest interval in milliseconds that the row accepts besides zero, whatever the names of
// the constants suggest. The row is not checked here; callers do that first.
int CSetupFunction2kPgns::minimumInterval(int row) const
{
    return m_rows[row].fastRate ? SlowestFastRate : SlowestNormalRate;
}

// Appends one row and wires it up; a call beyond MaxRows does nothing. The interval is shown as
// given, and the limits apply only once the text changes or editing ends.
void CSetupFunction2kPgns::AddPgn(const QString &title, const QString &text, int interval,
    int priority, bool fastRate, bool intervalAccess, bool priorityAccess)
{
    try {
        if (m_count >= MaxRows)
            return;
        const int n = m_count;
        Row &row = m_rows[n];
        // bottom() is the last pixel inside a QRect, so 1 steps past it and 2 is the gap: the
        // first row starts at 1, the second at 1 + RowHeight + 2.
        const int top = n == 0 ? 1 : m_rows[n - 1].priorityRect.bottom() + 1 + 2;
        int x = 1;
        const auto next = [&](int width, int gap) {
            const QRect rect(x, top, width, RowHeight);
            x += width + gap;
            return rect;
        };
        row.priorityRect = next(PriorityWidth, 1);
        row.prioritySpinRect = next(SpinWidth, 5);
        row.intervalRect = next(IntervalWidth, 1);
        row.intervalSpinRect = next(SpinWidth, 1);
        row.frequencyRect = next(IntervalWidth, 2);
        // Taken from the pane's width at this moment, so the pane needs its size before rows are
        // added. The lower bound keeps the rectangle from inverting in a narrow pane.
        const int labelRight = std::max(width() - ScrollBarWidth - 2 * SpinWidth, x + 1);
        row.labelRect = QRect(QPoint(x, top), QPoint(labelRight, top + RowHeight - 1));

        // A row without access still gets its widgets, only hidden, so code that reads or writes
        // them needs no special case.
        const auto place = [&](QWidget *w, const QRect &rect, bool shown) {
            w->setGeometry(rect);
            if (m_hasRowFont)
                w->setFont(m_rowFont);
            w->setVisible(shown);
        };
        row.priority = new QLineEdit(content());
        row.priority->setReadOnly(true);
        row.priority->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.priority->setText(localText(QString::asprintf("%d", priority)));
        place(row.priority, row.priorityRect, priorityAccess);
        row.prioritySpin = new CSpinButton(content());
        row.prioritySpin->setRange(0, 7);
        place(row.prioritySpin, row.prioritySpinRect, priorityAccess);

        row.interval = new QLineEdit(content());
        row.interval->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only what can be an interval in seconds is taken as it is typed; the row holds it at
        // its limits when the editing ends, and a text without a digit then gives back the
        // interval before.
        auto *validator = new CNumberValidator(
            2, 0, MaximumInterval / 10, CNumberValidator::Beyond::Hold, row.interval);
        // Reads intervalMs when it is called, not now, so it gives the last accepted interval. The
        // index is captured because the handlers also address rows by number.
        validator->setNoNumberText([this, n] { return secondsText(m_rows[n].intervalMs); });
        row.interval->setValidator(validator);
        row.intervalMs = interval;
        row.interval->setText(secondsText(interval));
        place(row.interval, row.intervalRect, intervalAccess);
        row.intervalSpin = new CSpinButton(content());
        row.intervalSpin->setRange(0, 6000);
        place(row.intervalSpin, row.intervalSpinRect, intervalAccess);
        row.frequency = new QLineEdit(content());
        row.frequency->setReadOnly(true);
        row.frequency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(row.frequency, row.frequencyRect, intervalAccess);
        CUtilityInterval::UpdateFrequency(row.interval, row.frequency, true);

        row.label = new QLabel(title, content());
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(row.label, row.labelRect, true);

        row.fastRate = fastRate;
        row.help = text;
        row.colour = Qt::white;
        paintPriority(n);
        // Connected after the initial texts are set, so building a row posts no change to the
        // owner.
        connect(row.priority, &QLineEdit::textChanged, this, [this, n] { OnUpdatePriority(n); });
        connect(row.interval, &QLineEdit::textChanged, this, [this, n] { OnUpdateInterval(n); });
        connect(row.interval, &QLineEdit::editingFinished, this, [this, n] { FinishInterval(n); });
        row.prioritySpin->onDeltaPos = [this, n](int delta) { OnDeltaPosPriority(n, delta); };
        row.intervalSpin->onDeltaPos = [this, n](int delta) { OnDeltaPosInterval(n, delta); };
        // Counted only once the row is complete; an exception before this leaves the index to the
        // next call.
        ++m_count;
        setContentHeight(std::max(contentHeight(), row.priorityRect.bottom() + 1 + 2));
    } catch (...) {
        setupfunction2kpgns::report("AddPgn");
    }
}

void CSetupFunction2kPgns::OnDeltaPosPriority(int row, int delta)
{
    if (validRow(row))
        IncrementPriority(row, delta, 1, 7);
}

// Only the sign of delta matters, and the start value comes from the edit: 3 with a delta of -5
// gives 2. At a limit the text stays the same, so no textChanged follows and nothing is posted.
void CSetupFunction2kPgns::IncrementPriority(int row, int delta, int minimum, int maximum)
{
    try {
        QLineEdit *edit = m_rows[row].priority;
        int priority = numbertext::leadingInt(usText(edit));
        priority += delta < 0 ? -1 : 1;
        priority = std::clamp(priority, minimum, maximum);
        edit->setText(localText(QString::asprintf("%d", priority)));
    } catch (...) {
        setupfunction2kpgns::report("IncrementPriority");
    }
}

void CSetupFunction2kPgns::OnDeltaPosInterval(int row, int delta)
{
    if (validRow(row))
        IncrementInterval(row, delta, minimumInterval(row), MaximumInterval);
}

// Steps the interval from the edit's text and writes it back; the resulting textChanged records
// and posts it through FinishInterval.
void CSetupFunction2kPgns::IncrementInterval(int row, int delta, int minimum, int maximum)
{
    try {
        QLineEdit *edit = m_rows[row].interval;
        const int oldLength = static_cast<int>(edit->text().size());
        const editselection::Selection s = editselection::of(edit);
        const QString text = usText(edit);
        int value = milliseconds(text);
        const int dot = static_cast<int>(text.indexOf(QLatin1Char('.')));

        // The digit at the caret sets the step, smaller near zero.
        int step = 1000;
        // In "1.50" a caret at 0 steps by 1 s, at 1 or 2 by 0.1 s, and at 3 or 4 by 0.01 s.
        if (s.end > dot + 1)
            step = 10;
        else if (s.end == dot || s.end == dot + 1)
            step = 100;
        // Going down, the step must be smaller than the value, so 1.00 with a 1 s step goes to
        // 0.90 and not straight to zero.
        if (delta < 0) {
            while (step > 1 && value <= step)
                step /= 10;
            step = -step;
        } else {
            // Going up, an equal step is kept: 1.00 goes to 2.00, while 0.50 drops to a 0.1 s step
            // and goes to 0.60.
            while (step > 1 && value < step)
                step /= 10;
        }
        // From zero the step has shrunk to 1 ms; adding it would land below the minimum and be
        // reset to zero, so the value jumps to the minimum instead.
        if (delta >= 0 && value == 0)
            value = minimum;
        else
            value += step;
        // Values between zero and the minimum are not kept, so stepping down past the minimum
        // gives zero.
        if (value < minimum)
            value = 0;
        value = std::min(value, maximum);
        edit->setText(secondsText(value));
        RestoreSelection(edit, oldLength, s.start, s.end);
    } catch (...) {
        setupfunction2kpgns::report("IncrementInterval");
    }
}

// Keeps the caret by the same digit when the text grows or shrinks at the front: with the caret at
// 1 in "9.90", a step to "10.00" moves it to 2, still before the point.
void CSetupFunction2kPgns::RestoreSelection(QLineEdit *edit, int oldLength, int start, int end)
{
    try {
        const int length = static_cast<int>(edit->text().size());
        if (length > oldLength) {
            if (start > 0 && start <= end)
                ++start;
            if (end < oldLength)
                ++end;
        } else if (length < oldLength) {
            if (start > 0)
                --start;
            if (end > 0)
                --end;
        }
        if (length == 0)
            return;
        // Start is clamped first because it is the lower bound for end. A caret at 4 of 4 in a
        // text that grows to 5 gives start 5 and end 4, and this brings end to 5.
        start = std::clamp(start, 0, length);
        end = std::clamp(end, start, length);
        editselection::select(edit, start, end);
    } catch (...) {
        setupfunction2kpgns::report("RestoreSelection");
    }
}

// Fills the row's record from the edit and posts it. The PGN is read from the label, so a row's
// title must begin with its number.
void CSetupFunction2kPgns::OnUpdatePriority(int row)
{
    try {
        if (!validRow(row) || m_rows[row].priorityBusy)
            return;
        Row &r = m_rows[row];
        r.priorityBusy = true;
        const int priority = numbertext::leadingInt(usText(r.priority));
        T_PGN_CHANGE &change = m_records[row];
        change.row = row;
        change.pgn = static_cast<uint32_t>(numbertext::leadingInt(r.label->text()));
        change.priority = static_cast<uint8_t>(priority);
        // The message carries the address of the record, not a copy, so a later change to the row
        // alters what an unhandled message points to.
        m_owner.post(WM_BROADCAST_MSG, kPgnPriorityChanged, reinterpret_cast<intptr_t>(&change));
        r.priorityBusy = false;
    } catch (...) {
        // Cleared here too, as a flag left set would make the row ignore later priority changes.
        m_rows[row].priorityBusy = false;
        setupfunction2kpgns::report("OnUpdatePriority");
    }
}

void CSetupFunction2kPgns::OnUpdateInterval(int row)
{
    try {
        if (!validRow(row) || m_rows[row].intervalBusy)
            return;
        const QLineEdit *edit = m_rows[row].interval;
        // What the person types stays as typed while they type (the edit takes only what can be
        // an interval) and counts at once; a text without a digit leaves the interval before. A
        // text set otherwise is shown in full form at once.
        if (!edit->isModified()) {
            // setText clears the modified flag, so spin steps and UpdateInterval come this way
            // while typed text goes on below.
            FinishInterval(row);
            return;
        }
        const QString text = edit->text();
        // Counts each keystroke without touching the text: within the limits, typing 12 is taken
        // first as 1 s and then as 12 s.
        if (std::any_of(text.begin(), text.end(), numbertext::isDigit))
            takeInterval(row, heldInterval(row));
    } catch (...) {
        setupfunction2kpgns::report("OnUpdateInterval");
    }
}

// Brings the row to its limits and full form, and posts even when the value is the same as before.
// Without a digit in the text it falls back to intervalMs.
void CSetupFunction2kPgns::FinishInterval(int row)
{
    try {
        if (!validRow(row) || m_rows[row].intervalBusy)
            return;
        Row &r = m_rows[row];
        const QString text = r.interval->text();
        const int ms = std::any_of(text.begin(), text.end(), numbertext::isDigit)
            ? heldInterval(row)
            : r.intervalMs;
        const QString shown = secondsText(ms);
        if (shown != text) {
            // The flag stops the textChanged of this setText from entering again, so one change is
            // posted once.
            r.intervalBusy = true;
            r.interval->setText(shown);
            r.intervalBusy = false;
        }
        // Comes after the text is final, since the frequency is worked out from the interval edit.
        takeInterval(row, ms);
    } catch (...) {
        m_rows[row].intervalBusy = false;
        setupfunction2kpgns::report("FinishInterval");
    }
}

// Too short becomes zero, not the minimum, and too long becomes MaximumInterval: were the minimum
// 100 ms, 0.05 would give 0.
int CSetupFunction2kPgns::heldInterval(int row) const
{
    const int ms = milliseconds(usText(m_rows[row].interval));
    return ms < minimumInterval(row) ? 0 : std::min(ms, MaximumInterval);
}

// Common end of both interval paths. Only row and interval are written to the record; its PGN and
// priority are set by OnUpdatePriority.
void CSetupFunction2kPgns::takeInterval(int row, int ms)
{
    Row &r = m_rows[row];
    r.intervalMs = ms;
    T_PGN_CHANGE &change = m_records[row];
    change.row = row;
    change.interval = ms;
    CUtilityInterval::UpdateFrequency(r.interval, r.frequency, true);
    m_owner.post(WM_BROADCAST_MSG, kPgnIntervalChanged, reinterpret_cast<intptr_t>(&change));
}

// Caps the upper limit here and leaves the lower one to FinishInterval. A changed text is posted
// back to the owner; an equal one raises no textChanged, which ends such a round trip.
void CSetupFunction2kPgns::UpdateInterval(int row, int interval)
{
    try {
        if (!validRow(row))
            return;
        m_rows[row].interval->setText(secondsText(std::min(interval, MaximumInterval)));
    } catch (...) {
        setupfunction2kpgns::report("UpdateInterval");
    }
}

// A priority outside 1 to 7 is ignored, not clamped as a spin step is.
void CSetupFunction2kPgns::UpdatePriority(int row, int priority)
{
    try {
        if (!validRow(row) || priority < 1 || priority > 7)
            return;
        m_rows[row].priority->setText(localText(QString::asprintf("%d", priority)));
    } catch (...) {
        setupfunction2kpgns::report("UpdatePriority");
    }
}

void CSetupFunction2kPgns::SetPriorityBackColor(int row, const QColor &colour)
{
    try {
        if (!validRow(row))
            return;
        m_rows[row].colour = colour;
        paintPriority(row);
    } catch (...) {
        setupfunction2kpgns::report("SetPriorityBackColor");
    }
}

// Does not check the row, because AddPgn calls it before the new row is counted.
void CSetupFunction2kPgns::paintPriority(int row)
{
    QLineEdit *edit = m_rows[row].priority;
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, m_rows[row].colour);
    edit->setPalette(p);
    edit->update();
}

// Call after the last AddPgn, as only rows present now get a tip. If a tool cannot be added it
// returns before the relay is connected, so no events reach the tip.
void CSetupFunction2kPgns::InitializeTips(const QString &priorityTip, const QString &intervalTip)
{
    try {
        m_tip = CTipRelay::MakeTip(this, 200);
        if (!m_tip)
            return;
        m_tip->textFont = m_tipFont;
        for (int n = 0; n < m_count; ++n) {
            // Kept in a member because the tip is given the rectangle's address.
            m_tipRects[n] = m_rows[n].labelRect;
            if (!m_tip->AddTool(content(), m_rows[n].help, &m_tipRects[n], n))
                return;
        }
        if (m_count > 0) {
            const Row &first = m_rows[0];
            const Row &last = m_rows[m_count - 1];
            // The two column tips use the last two rectangles but the ids right after the rows:
            // with 3 rows, ids 0 to 2 are labels, 3 the priorities and 4 the intervals with their
            // spins and frequencies.
            m_tipRects[MaxRows] = first.priorityRect.united(last.priorityRect);
            m_tipRects[MaxRows + 1] = first.intervalRect.united(last.frequencyRect);
            if (!m_tip->AddTool(content(), priorityTip, &m_tipRects[MaxRows], m_count)
                || !m_tip->AddTool(content(), intervalTip, &m_tipRects[MaxRows + 1], m_count + 1))
                return;
        }
        m_relay->relay = [this](QWidget *, const QEvent *event) {
            if (m_tip)
                m_tip->RelayEvent(event, 0, 0);
        };
        m_relay->watch(this);
    } catch (...) {
        setupfunction2kpgns::report("InitializeTips");
    }
}

// Announces only scrolling that began in this pane; passing on a relayed one would send it round
// again.
void CSetupFunction2kPgns::barScrolled(int code, int position)
{
    if (!m_relayedBar && m_callbacks)
        m_callbacks->ScrollVBar(code, position, this);
}

// A wheel turn that starts here is only handed to the callbacks; the pane itself moves when
// MouseScroll calls this again with the flag set.
bool CSetupFunction2kPgns::wheelTurned(int delta)
{
    if (!m_relayedWheel) {
        if (m_callbacks)
            return m_callbacks->ScrollMouse(0, delta, QCursor::pos());
        return false;
    }
    // With no content the turn counts as handled although nothing moves.
    if (contentHeight() == 0)
        return true;
    wheelStep(delta);
    platform::debugOutputF("CSetupFunction2kPgns::OnMouseWheel: m_ScrollPos = %d\n", scrollPos());
    return true;
}

bool CSetupFunction2kPgns::MouseScroll(int, int delta, QPoint)
{
    m_relayedWheel = true;
    const bool scrolled = wheelTurned(delta);
    m_relayedWheel = false;
    return scrolled;
}

// The pane that announced the scroll passes itself as source and is skipped, since its own bar has
// already moved.
void CSetupFunction2kPgns::BarScrollV(int code, int position, QWidget *source)
{
    if (source == this)
        return;
    m_relayedBar = true;
    applyScrollCode(code, position);
    m_relayedBar = false;
}

void CSetupFunction2kPgns::DragScrollV(int, int distance, QWidget *source)
{
    try {
        if (source != this)
            scrollBy(distance);
    } catch (...) {
        setupfunction2kpgns::report("DragScrollV");
    }
}

// Ends a drag and takes down the tips. The destructor calls it as well, so it must stay harmless
// when run twice.
void CSetupFunction2kPgns::CanExit()
{
    try {
        if (dragging())
            releaseMouse();
        // Detached before the tip goes, because the relay function captures this pane and uses
        // m_tip.
        if (m_relay)
            m_relay->relay = nullptr;
        m_tip.reset();
    } catch (...) {
        setupfunction2kpgns::report("CanExit");
    }
}
