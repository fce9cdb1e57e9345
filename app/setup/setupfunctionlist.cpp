/*
 * Builds the rows of one sentence tab and keeps each row's interval in step between what is typed,
 * what the arrows set and what is reported. Setup has an order: font and callbacks first, then
 * AddSentence for each row, then InitializeTips, which covers the rows present at that moment.
 * Changes to an interval's text arrive in OnUpdateInterval, where two guard bits per row tell the
 * list's own writing from other changes. Values are held and compared in hundredths of a second,
 * while m_mode picks the limits and the unit FormatInterval takes. User scrolling goes out through
 * one callback and returns through the mirrored calls.
 */
#include "app/setup/setupfunctionlist.h"

#include "app/common/setuptooltip.h"
#include "app/common/utilityconvert.h"
#include "app/common/utilityinterval.h"
#include "app/setup/editselection_p.h"
#include "app/setup/fn0183callbacks.h"
#include "app/setup/fndlgcallbacks.h"
#include "app/setup/spinbutton.h"
#include "app/setup/tiprelay.h"
#include "platform/debugoutput.h"

#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace {

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace setupfunctionlist {

// Much of the code here runs from Qt signals, and Qt does not support exceptions passing through
// its signal and event delivery, so the methods catch them, log them here and return normally.
void report(const char *name)
{
    platform::debugOutputF("EXCEPTION THROWN: CSetupFunctionList::%s\n", name);
}

} // namespace setupfunctionlist

} // namespace

CSetupFunctionList::CSetupFunctionList(QWidget *page)
    : CScrollPane(page)
    , m_relay(new CTipRelay(this))
{
    m_tipFont = QFont(QStringLiteral("MS Sans Serif"));
    m_tipFont.setPointSize(10);
}

CSetupFunctionList::~CSetupFunctionList()
{
    CanExit();
}

// The font reaches rows added after this call; rows already built keep theirs. Without a call the
// row controls keep the font Qt gives them.
void CSetupFunctionList::SetControlFont(const QFont &font)
{
    m_rowFont = font;
    m_hasRowFont = true;
}

// Both pointers are borrowed and must outlive their use here. Either may be null: without scroll
// the wheel moves this list directly, and without edits a change stays in the controls.
void CSetupFunctionList::SetCallbacks(CFnDlgCallbacks *scroll, CFn0183Callbacks *edits)
{
    m_scroll = scroll;
    m_edits = edits;
}

void CSetupFunctionList::SetName(const QString &name)
{
    m_name = name;
}

QCheckBox *CSetupFunctionList::checkBox(int r) const
{
    return validRow(r) ? m_rows[r].check : nullptr;
}

QLineEdit *CSetupFunctionList::intervalEdit(int r) const
{
    return validRow(r) ? m_rows[r].edit : nullptr;
}

CSpinButton *CSetupFunctionList::spinButton(int r) const
{
    return validRow(r) ? m_rows[r].spin : nullptr;
}

QLineEdit *CSetupFunctionList::frequencyEdit(int r) const
{
    return validRow(r) ? m_rows[r].frequency : nullptr;
}

QLabel *CSetupFunctionList::nameLabel(int r) const
{
    return validRow(r) ? m_rows[r].label : nullptr;
}

// Splits the value by the unit of the current mode, so callers holding hundredths must divide by
// 10 first in Tenths mode. In Tenths mode 125 gives 12 seconds and 50 hundredths, "0:12.50", with
// minutes left at 0; in Hundredths mode 6150 gives "1:01.50".
QString CSetupFunctionList::FormatInterval(int value) const
{
    int minutes = 0, seconds = 0, hundredths = 0;
    if (m_mode == Hundredths) {
        minutes = value / 6000;
        seconds = (value % 6000) / 100;
        hundredths = value % 100;
    } else {
        seconds = value / 10;
        hundredths = (value % 10) * 10;
    }
    QString text = QString::asprintf("%01d:%02d.%02d", minutes, seconds, hundredths);
    CUtilityConvert::US_to_Local_Number(text);
    return text;
}

// The result is in hundredths whatever the mode, unlike the argument of FormatInterval. The 64-bit
// value is clamped before the cast so that a huge number ends at the int limit instead of
// wrapping.
int CSetupFunctionList::ExtractInterval(const QString &localText)
{
    QString text = localText;
    CUtilityConvert::Local_to_US_Number(text);
    return static_cast<int>(std::clamp<int64_t>(CUtilityInterval::Hundredths(text),
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CSetupFunctionList::AddSentence(const SENTENCE_ROW &source)
{
    try {
        if (m_count >= MaxRows)
            return;
        const int r = m_count;
        if (r == 0)
            m_mode = Tenths;
        // One fine record turns the whole list to Hundredths, and later rows without the flag do
        // not turn it back. The texts of earlier rows can stay, since they already show two
        // decimals: 25 tenths was written as "0:02.50", which reads as 250 hundredths.
        if ((source.record.flags & EN_SENTENCE_T::UseFineInterval) && m_mode != Hundredths) {
            m_mode = Hundredths;
            // The rows before take hundredths now, as this one does.
            for (int before = 0; before < r; ++before)
                if (m_rows[before].validator)
                    m_rows[before].validator->setTenths(false);
        }
        platform::debugOutputF("CSetupFunctionList::AddSentence: Adding sentence %d\n", r);

        Row &row = m_rows[r];
        // QRect::bottom() is the last pixel inside the rectangle, hence the + 1. The first row has
        // top 1, height 22 and bottom 22, so the second starts at 22 + 1 + 5 = 28, and rows repeat
        // every 27 pixels.
        const int top = r == 0 ? 1 : m_rows[r - 1].labelRect.bottom() + 1 + 5;
        int x = 1;
        const auto next = [&](int width, int gap) {
            const QRect rect(x, top, width, RowHeight);
            x += width + gap;
            return rect;
        };
        row.checkRect = next(CheckWidth, 5);
        row.editRect = next(EditWidth, 1);
        row.spinRect = next(SpinWidth, 1);
        row.frequencyRect = next(EditWidth, 2);
        // The title takes the width left beside the scroll bar; x + 1 keeps the rectangle from
        // turning inside out when the list is very narrow.
        const int labelRight = std::max(width() - ScrollBarWidth - 2 * SpinWidth, x + 1);
        row.labelRect = QRect(QPoint(x, top), QPoint(labelRight, top + RowHeight - 1));

        const bool enabled = (source.record.flags & EN_SENTENCE_T::Enabled) != 0;
        const auto place = [&](QWidget *w, const QRect &rect) {
            w->setGeometry(rect);
            if (m_hasRowFont)
                w->setFont(m_rowFont);
            w->show();
        };
        row.check = new QCheckBox(content());
        row.check->setChecked(enabled);
        place(row.check, row.checkRect);

        row.edit = new QLineEdit(content());
        row.edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Once the list is in Hundredths mode the value comes from fineInterval even if this
        // record lacks the flag, so that field must be filled in for such rows too.
        row.hundredths
            = m_mode == Hundredths ? source.record.fineInterval : source.record.interval * 10;
        row.edit->setText(FormatInterval(
            m_mode == Hundredths ? source.record.fineInterval : source.record.interval));
        row.validator = new CIntervalValidator(m_mode == Tenths, row.edit);
        row.edit->setValidator(row.validator);
        row.edit->setEnabled(enabled);
        place(row.edit, row.editRect);

        row.spin = new CSpinButton(content());
        row.spin->setRange(0, 250);
        row.spin->setEnabled(enabled);
        place(row.spin, row.spinRect);

        row.frequency = new QLineEdit(content());
        row.frequency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.frequency->setReadOnly(true);
        row.frequency->setEnabled(false);
        place(row.frequency, row.frequencyRect);
        CUtilityInterval::UpdateFrequency(row.edit, row.frequency, enabled);

        row.label = new QLabel(source.title, content());
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(row.label, row.labelRect);

        // Connected after the controls have their first values, so filling a row reports no edit.
        // The lambdas capture the index, which stays right because rows are only appended.
        connect(row.check, &QCheckBox::clicked, this, [this, r] { OnCheckEnable(r); });
        connect(row.edit, &QLineEdit::textChanged, this, [this, r] { OnUpdateInterval(r); });
        // Qt emits this on Enter or when the edit loses focus, provided the validator accepts the
        // text.
        connect(row.edit, &QLineEdit::editingFinished, this, [this, r] { FinishInterval(r); });
        row.spin->onDeltaPos = [this, r](int delta) { OnDeltaposSpin(r, delta); };

        m_help.append(source.text);
        platform::debugOutputF("CSetupFunctionList::AddSentence(%s): Sentence %d Help:%s",
            qPrintable(m_name), r, qPrintable(source.text));
        // Counted once the controls exist and are connected, so validRow refuses a row whose
        // construction threw halfway.
        ++m_count;
        setContentHeight(std::max(contentHeight(), row.labelRect.bottom() + 1 + 2));
    } catch (...) {
        setupfunctionlist::report("AddSentence");
    }
}

void CSetupFunctionList::OnCheckEnable(int r)
{
    try {
        if (!validRow(r))
            return;
        Row &row = m_rows[r];
        const bool ticked = row.check->isChecked();
        row.edit->setEnabled(ticked);
        row.spin->setEnabled(ticked);
        CUtilityInterval::UpdateFrequency(row.edit, row.frequency, ticked);
        if (m_edits)
            m_edits->UpdateEnable(r, ticked ? 1 : 0);
    } catch (...) {
        setupfunctionlist::report("OnCheckEnable");
    }
}

void CSetupFunctionList::SetEnable(int r, bool ticked)
{
    if (!validRow(r) || !m_rows[r].check)
        return;
    // setChecked does not emit clicked, so the handler is called directly to update the other
    // controls and report the change.
    m_rows[r].check->setChecked(ticked);
    OnCheckEnable(r);
}

// Formats by the record's own flag, not by m_mode, which works because the text has the same form
// in both units. Setting the text clears the edit's modified flag and, if the text differs, runs
// OnUpdateInterval, which goes on to FinishInterval; that applies the limits of the mode and
// reports the value.
void CSetupFunctionList::SetInterval(int r, const EN_SENTENCE_T &record)
{
    try {
        if (!validRow(r))
            return;
        const bool fine = (record.flags & EN_SENTENCE_T::UseFineInterval) != 0;
        const int limit = fine ? HundredthsMaximum : 2500;
        const int value = std::clamp(fine ? record.fineInterval : record.interval, 0, limit);
        int minutes = 0, seconds = 0, hundredths = 0;
        if (fine) {
            minutes = value / 6000;
            seconds = (value % 6000) / 100;
            hundredths = value % 100;
        } else {
            seconds = value / 10;
            hundredths = (value % 10) * 10;
        }
        QString text = QString::asprintf("%01d:%02d.%02d", minutes, seconds, hundredths);
        CUtilityConvert::US_to_Local_Number(text);
        m_rows[r].edit->setText(text);
    } catch (...) {
        setupfunctionlist::report("SetInterval");
    }
}

// Reads the value back from the edit, clamps it without touching the text, and reports it in both
// units: 1234 hundredths goes out as 123 tenths and 1234. The division truncates, so anything
// below 10 hundredths is 0 in tenths.
void CSetupFunctionList::reportInterval(int r)
{
    Row &row = m_rows[r];
    const bool fine = m_mode == Hundredths;
    const int v = std::clamp(ExtractInterval(row.edit->text()),
        fine ? HundredthsMinimum : TenthsMinimum, fine ? HundredthsMaximum : TenthsMaximum);
    row.hundredths = v;
    CUtilityInterval::UpdateFrequency(row.edit, row.frequency, row.check->isChecked());
    if (m_edits)
        m_edits->UpdateInterval(r, v / 10, v);
}

void CSetupFunctionList::OnUpdateInterval(int r)
{
    try {
        if (!validRow(r))
            return;
        Row &row = m_rows[r];
        // FinishInterval is writing the edit right now and reports by itself afterwards; going on
        // here would report the change twice.
        if (row.guard & Rewriting)
            return;
        // The arrows write text that is already clamped and in full form, so it is reported
        // without another rewrite.
        if (row.guard & Spinning) {
            reportInterval(r);
            return;
        }
        // What the person types stays as typed while they type (the edit takes only what can
        // be an interval); its value counts at once, and the edit shows it in its full form once
        // the editing ends. A text without a digit holds no value: the last one stays.
        if (row.edit->isModified()) {
            if (CUtilityInterval::HasDigit(row.edit->text()))
                reportInterval(r);
            return;
        }
        // An unmodified edit was filled by setText, for example from SetInterval, so nobody is
        // typing and the text can be normalized at once.
        FinishInterval(r);
    } catch (...) {
        setupfunctionlist::report("OnUpdateInterval");
    }
}

void CSetupFunctionList::writeEdit(int r, const QString &text)
{
    m_rows[r].edit->setText(text);
}

void CSetupFunctionList::FinishInterval(int r)
{
    try {
        if (!validRow(r) || (m_rows[r].guard & Rewriting))
            return;
        Row &row = m_rows[r];
        row.guard |= Rewriting;
        const bool fine = m_mode == Hundredths;
        const QString text = row.edit->text();
        // Held within the limits; a text without a digit gives the value it replaced back.
        const int v = CUtilityInterval::HasDigit(text)
            ? std::clamp(ExtractInterval(text), fine ? HundredthsMinimum : TenthsMinimum,
                fine ? HundredthsMaximum : TenthsMaximum)
            : row.hundredths;
        // Tenths mode drops the last digit: a text read as 1234 becomes 123 tenths and shows as
        // "0:12.30".
        const QString shown = FormatInterval(fine ? v : v / 10);
        if (shown != text)
            writeEdit(r, shown);
        // The guard is cleared first and the report follows the rewrite, so the value reported is
        // the one now shown, 1230 in the example above, not the one first read.
        row.guard &= ~Rewriting;
        reportInterval(r);
    } catch (...) {
        m_rows[r].guard &= ~Rewriting;
        setupfunctionlist::report("FinishInterval");
    }
}

// Setting text moves the caret to the end, so the old selection is put back, shifted by one when
// the text grew or shrank so that it stays on the same digit. With the caret at 1 in "9:59.00", a
// step to "10:59.00" moves it to 2, again just before the colon. The final clamps keep 0 <= start
// <= end <= length.
void CSetupFunctionList::RestoreSelection(QLineEdit *edit, int oldLength, int start, int end)
{
    const int length = static_cast<int>(edit->text().size());
    if (length > oldLength) {
        if (start > 0 && start <= end) {
            ++start;
            if (end < oldLength)
                ++end;
        } else if (start == 0 && end <= oldLength) {
            ++end;
        }
    } else if (length < oldLength) {
        if (start > 0)
            --start;
        if (end > 0)
            --end;
    }
    if (start >= length)
        start = length;
    if (start < 0)
        start = 0;
    end = std::clamp(end, start, length);
    editselection::select(edit, start, end);
}

void CSetupFunctionList::OnDeltaposSpin(int r, int delta)
{
    try {
        if (!validRow(r) || (m_rows[r].guard & Spinning))
            return;
        // While this bit is set, the text change made by the step is reported straight away, and a
        // nested arrow event for the same row is ignored. The catch clears it too, or the row's
        // arrows would stay dead.
        m_rows[r].guard |= Spinning;
        if (m_mode == Hundredths)
            IncrementInterval(r, delta, HundredthsMinimum, HundredthsMaximum);
        else
            IncrementInterval(r, delta, TenthsMinimum, TenthsMaximum);
        m_rows[r].guard &= ~Spinning;
    } catch (...) {
        m_rows[r].guard &= ~Spinning;
        setupfunctionlist::report("OnDeltaposSpin");
    }
}

void CSetupFunctionList::IncrementInterval(int r, int delta, int minimum, int maximum)
{
    QLineEdit *edit = m_rows[r].edit;
    const bool fine = m_mode == Hundredths;
    const editselection::Selection s = editselection::of(edit);
    QString text = edit->text();
    const int oldLength = static_cast<int>(text.size());
    CUtilityConvert::Local_to_US_Number(text);
    const int c = static_cast<int>(text.indexOf(QLatin1Char(':')));
    const int d = static_cast<int>(text.indexOf(QLatin1Char('.')));
    int v = ExtractInterval(text);
    platform::debugOutputF(
        "CSetupFunctionList::IncrementInterval: strValue = %s\n", qPrintable(text));
    platform::debugOutputF("CSetupFunctionList::IncrementInterval: Value = %d\n", v);

    // The digit at the caret sets the step.
    const int e = s.end;
    // Positions count from the separators. In "0:02.50", c is 1 and d is 4: caret 4 steps whole
    // seconds (100), 3 tens of seconds (1000), 6 tenths (10). Right after a separator the digit to
    // the right counts, unless a selection reaches back over the separator; then the digit before
    // it does. In Tenths mode a caret in the minutes steps ten seconds, as minutes stay 0 there.
    int h = 6000;
    if (e > d + 2)
        h = fine ? 5 : 10;
    else if (e == d + 2)
        h = 10;
    else if (e == d + 1)
        h = s.start <= d ? 100 : 10;
    else if (e > c + 2)
        h = 100;
    else if (e == c + 2)
        h = 1000;
    else if (e == c + 1)
        h = s.start <= c ? 6000 : 1000;
    else if (!fine)
        h = 1000;
    else if (c == 3)
        h = e <= 1 ? 600000 : (e == 2 ? 60000 : 6000);
    else if (c == 2)
        h = e <= 1 ? 60000 : 6000;

    if (delta < 0) {
        // Small values step down by smaller digits.
        if (h == 600000) {
            if (v == 606000)
                h = 6000;
        } else {
            // The tests run from large to small so that one lowered step falls through to the
            // next. With h = 6000 and v = 500, h becomes 1000, then 100, and v ends at 400; v =
            // 6000 with the same h steps by 1000 to 5000.
            if (h == 60000 && v <= 66000)
                h = 6000;
            if (h == 6000 && v <= 6000)
                h = 1000;
            if (h == 1000 && v <= 1000)
                h = 100;
            if (h == 100 && v <= 100)
                h = 10;
            if (h == 10 && v <= 10)
                h = 1;
        }
        v -= h;
    } else {
        // With a bare caret, a step up also shrinks to the size of the value: 500 with the caret
        // in the minutes goes to 600, not 6500. A selected digit keeps its full step.
        if (s.start == s.end) {
            if (h == 600000 || h == 60000)
                h = v >= 60000 ? 60000 : 6000;
            if (h == 6000 && v < 6000)
                h = 1000;
            if (h == 1000 && v < 1000)
                h = 100;
            if (h == 100 && v < 100)
                h = 10;
            if (h == 10 && v < 10)
                h = 1;
        }
        v += h;
    }
    v = std::clamp(v, minimum, maximum);
    // From one minute on, the arrows keep whole seconds only: 6100 less 10 is 6090 and becomes
    // 6000. This comes after the clamp, so the highest value they reach is 1044000, just under
    // HundredthsMaximum.
    if (v >= 6000)
        v = v / 100 * 100;
    // At a limit the text may come out unchanged; Qt then emits no textChanged and nothing is
    // reported.
    writeEdit(r, FormatInterval(fine ? v : v / 10));
    RestoreSelection(edit, oldLength, s.start, s.end);
}

void CSetupFunctionList::InitializeTips(const QString &checkTip, const QString &intervalTip)
{
    try {
        m_tip = CTipRelay::MakeTip(this, 200);
        if (!m_tip)
            return;
        m_tip->textFont = m_tipFont;
        for (int r = 0; r < m_count; ++r) {
            // The tools are given addresses of rectangles, so these live in a member array rather
            // than in locals. The two slots past MaxRows are kept for the column tips.
            m_tipRects[r] = m_rows[r].labelRect;
            platform::debugOutputF("CSetupFunctionList::InitializeTips(%s): Adding Help %d: %s",
                qPrintable(m_name), r, qPrintable(m_help.value(r)));
            if (!m_tip->AddTool(content(), m_help.value(r), &m_tipRects[r], r))
                return;
        }
        if (m_count > 0) {
            const Row &first = m_rows[0];
            const Row &last = m_rows[m_count - 1];
            // united gives the bounding rectangle, so one tool covers the whole column of boxes
            // and another everything from the interval edits to the rates, arrows included. Their
            // ids follow those of the rows.
            m_tipRects[MaxRows] = first.checkRect.united(last.checkRect);
            m_tipRects[MaxRows + 1] = first.editRect.united(last.frequencyRect);
            if (!m_tip->AddTool(content(), checkTip, &m_tipRects[MaxRows], m_count))
                return;
            if (!m_tip->AddTool(content(), intervalTip, &m_tipRects[MaxRows + 1], m_count + 1))
                return;
        }
        // Set once all tools are in; an early return above leaves the relay without a target.
        m_relay->relay
            = [this](QWidget *receiver, const QEvent *event) { RelayEvent(receiver, event); };
        m_relay->watch(this);
    } catch (...) {
        setupfunctionlist::report("InitializeTips");
    }
}

void CSetupFunctionList::RelayEvent(QWidget *, const QEvent *event)
{
    // The tools lie on the scrolled rows, so the cursor needs no offset.
    if (m_tip)
        m_tip->RelayEvent(event, 0, 0);
}

// A scroll carried out for another list must not be sent out again, or the two lists would keep
// answering each other.
void CSetupFunctionList::barScrolled(int code, int position)
{
    if (!m_mirroredBar && m_scroll)
        m_scroll->ScrollVBar(code, position, this);
}

void CSetupFunctionList::dragScrolled(int distance)
{
    if (m_scroll)
        m_scroll->ScrollVDrag(0, distance, this);
}

// With a callback set, the list does not move here: it passes the turn on and moves when
// MouseScroll comes in, where the flag leads to wheelStep. That keeps one turn from scrolling it
// twice.
bool CSetupFunctionList::wheelTurned(int delta)
{
    if (!m_mirroredWheel && m_scroll)
        return m_scroll->ScrollMouse(0, delta, QCursor::pos());
    wheelStep(delta);
    return true;
}

bool CSetupFunctionList::MouseScroll(int, int delta, QPoint)
{
    m_mirroredWheel = true;
    const bool scrolled = wheelTurned(delta);
    m_mirroredWheel = false;
    return scrolled;
}

// The list that started the scroll has already moved, so it skips its own message.
void CSetupFunctionList::BarScrollV(int code, int position, QWidget *source)
{
    if (source == this)
        return;
    m_mirroredBar = true;
    applyScrollCode(code, position);
    m_mirroredBar = false;
}

void CSetupFunctionList::DragScrollV(int, int distance, QWidget *source)
{
    if (source == this)
        return;
    scrollBy(distance);
}

void CSetupFunctionList::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape inside the rows neither save nor close anything.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Escape) {
        // An accepted key stops here; an ignored one would travel up to the QDialog, which takes
        // Enter as its default button and Escape as reject.
        event->accept();
        return;
    }
    CScrollPane::keyPressEvent(event);
}

// Can be called early and runs again from the destructor, so each step tolerates being repeated.
// The relay's function captures this list and is dropped before the tip it uses; a mouse grab from
// an unfinished drag is released as well.
void CSetupFunctionList::CanExit()
{
    try {
        if (dragging())
            releaseMouse();
        if (m_relay)
            m_relay->relay = nullptr;
        m_tip.reset();
        m_help.clear();
        for (Row &row : m_rows)
            row.guard = 0;
        m_mirroredBar = m_mirroredWheel = false;
    } catch (...) {
        setupfunctionlist::report("CanExit");
    }
}
