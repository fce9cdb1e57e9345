/*
 * Collects layout problems as lines of text, so that an empty result means the window fits.
 * problems() walks the widgets below the window, sends each to the check for its kind, and then
 * has checkInside climb from it through its parents; all checks append to one list, which join()
 * turns into a test message. The window has to be shown and laid out beforehand, since actual
 * sizes are compared and a combo box's list is really opened.
 */
#pragma once

// Measures a window as a person sees it: every shown text must fit the control that shows it
// (at the control's own font and the style's margins), and every control must lie inside each
// of the widgets around it up to the window, except where content scrolls.

#include "app/setup/scrollpane.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QWidget>

#include <string>
#include <vector>

namespace dialogtextfit {

// Names a widget well enough to find it in a test log: class, object name and the first 60
// characters of its text, with line breaks written as \n to keep one problem on one line. Kinds
// without a case here get empty quotes.
inline std::string describe(const QWidget *w)
{
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *g = qobject_cast<const QGroupBox *>(w))
        text = g->title();
    else if (auto *c = qobject_cast<const QComboBox *>(w))
        text = c->currentText();
    return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " \""
        + text.left(60).replace('\n', QStringLiteral("\\n")).toStdString() + "\"";
}

// Callers pass 0 for a dimension they did not compare, as the group box and combo box checks do
// for the height.
inline std::string size(int needW, int needH, int haveW, int haveH)
{
    return " needs " + std::to_string(needW) + "x" + std::to_string(needH) + ", has "
        + std::to_string(haveW) + "x" + std::to_string(haveH);
}

// Content below a scrolling view moves: only the view itself must lie inside its window.
inline bool scrolls(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return false;
    // A scroll area's content is a child of its viewport, not of the area itself, so the area is
    // two levels up. A CScrollPane instead holds its content directly.
    if (qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())
        && parent == static_cast<const QAbstractScrollArea *>(parent->parentWidget())->viewport())
        return true;
    return dynamic_cast<const CScrollPane *>(parent) != nullptr;
}

inline void checkInside(const QWidget *w, const QWidget *window, std::vector<std::string> &out)
{
    // child trails one level behind a, so that each step asks whether that level scrolls. For a
    // label on a scrolled page, the label is compared with the page; at the viewport the page
    // counts as scrolling content and the climb ends.
    const QWidget *child = w;
    for (const QWidget *a = w->parentWidget(); a; a = a->parentWidget()) {
        if (scrolls(child))
            return;
        const QRect r(w->mapTo(a, QPoint(0, 0)), w->size());
        if (!a->rect().contains(r)) {
            out.push_back(describe(w) + " lies outside " + describe(a) + " at ("
                + std::to_string(r.x()) + "," + std::to_string(r.y()) + ")"
                + size(r.width(), r.height(), a->width(), a->height()));
            // One report per widget is enough: outside one parent, it would often be outside the
            // next ones too.
            return;
        }
        if (a == window)
            return;
        child = a;
    }
}

inline void checkLabel(const QLabel *l, std::vector<std::string> &out)
{
    const QString text = l->text();
    // Rich text is left out because plain font metrics would measure its tags as if they were
    // shown.
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return;
    const QRect contents
        = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->wordWrap()) {
        // heightForWidth() already counts the label's margins, so the result is compared with the
        // full height and not with contents.
        const int need = l->heightForWidth(l->width());
        if (need > l->height())
            out.push_back(describe(l) + size(l->width(), need, l->width(), l->height()));
        return;
    }
    // The huge rectangle keeps the measurement from being limited by the space offered; line
    // breaks in the text still count, so the height covers all lines.
    const QRect need = QFontMetrics(l->font()).boundingRect(
        QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text);
    if (need.width() > contents.width() || need.height() > contents.height())
        out.push_back(
            describe(l) + size(need.width(), need.height(), contents.width(), contents.height()));
}

inline void checkPushButton(const QPushButton *b, std::vector<std::string> &out)
{
    if (b->text().isEmpty())
        return;
    const QStyle *s = b->style();
    // With TextShowMnemonic an ampersand marking a shortcut takes no width, so "&Save" measures
    // like "Save".
    const QSize text = QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text());
    // For example, a text 70 wide with a margin of 6 and a frame of 2 needs 70 + 6 + 2 * 2 = 80.
    // The height is compared without any edges.
    const int edges = s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
        + 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    if (text.width() + edges > b->width() || text.height() > b->height())
        out.push_back(
            describe(b) + size(text.width() + edges, text.height(), b->width(), b->height()));
}

inline void checkToggle(const QAbstractButton *b, std::vector<std::string> &out)
{
    if (b->text().isEmpty())
        return;
    // The size hint includes the indicator and its gap, which the text width alone would miss. For
    // the height one line of text is enough.
    const QSize need = b->sizeHint();
    if (need.width() > b->width() || QFontMetrics(b->font()).height() > b->height())
        out.push_back(describe(b)
            + size(need.width(), QFontMetrics(b->font()).height(), b->width(), b->height()));
}

inline void checkGroupBox(const QGroupBox *g, std::vector<std::string> &out)
{
    if (g->title().isEmpty())
        return;
    // 16 pixels are kept for the frame beside the title, so a title 100 wide needs a box of 116.
    const int need = QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16;
    if (need > g->width())
        out.push_back(describe(g) + size(need, 0, g->width(), g->height()));
}

// The closed field shows the chosen item; the open list every item.
inline void checkComboBox(QComboBox *c, std::vector<std::string> &out)
{
    const QFontMetrics metrics(c->font());
    QStyleOptionComboBox option;
    // The style works out the edit field from this option, so it must carry the real size, frame
    // and editable state of the control.
    option.initFrom(c);
    option.editable = c->isEditable();
    option.frame = c->hasFrame();
    const QRect field
        = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
    // Whichever item is chosen shows in the closed field.
    for (int i = 0; i < c->count(); ++i)
        if (metrics.horizontalAdvance(c->itemText(i)) > field.width())
            out.push_back(describe(c) + " item \"" + c->itemText(i).toStdString() + "\" (closed)"
                + size(
                    metrics.horizontalAdvance(c->itemText(i)), 0, field.width(), field.height()));
    if (c->count() == 0)
        return;
    // The list gets its real width only when it opens, so the viewport cannot be measured before
    // this call. An empty box has returned above.
    c->showPopup();
    const QAbstractItemView *view = c->view();
    const QFontMetrics itemMetrics(view->font());
    // Item views pad the text by this margin on both sides, hence the factor of 2 below.
    const int margin = c->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int i = 0; i < c->count(); ++i) {
        const int need = itemMetrics.horizontalAdvance(c->itemText(i)) + 2 * margin;
        if (need > view->viewport()->width())
            out.push_back(describe(c) + " item \"" + c->itemText(i).toStdString() + "\" (open)"
                + size(need, 0, view->viewport()->width(), 0));
    }
    c->hidePopup();
}

// The problems of everything the window shows now.
inline std::vector<std::string> problems(QWidget &window)
{
    std::vector<std::string> out;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // findChildren() also returns what lies in dialogs owned by this window, and those are
        // measured on their own. isVisibleTo() leaves out hidden pages, such as the tabs not
        // selected.
        if (w->window() != &window || !w->isVisibleTo(&window))
            continue;
        // The parts of Qt's own compound controls are the controls' business.
        if (qobject_cast<QComboBox *>(w->parentWidget()) || w->inherits("QAbstractSpinBox")
            || w->inherits("QScrollBar") || w->inherits("QToolButton"))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            checkLabel(l, out);
        else if (auto *p = qobject_cast<QPushButton *>(w))
            checkPushButton(p, out);
        else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            checkToggle(static_cast<QAbstractButton *>(w), out);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            checkGroupBox(g, out);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            checkComboBox(c, out);
        else
            continue;
        // Reached only by the kinds measured above. Plain containers are not checked themselves,
        // but they still count as parents that their contents must lie inside.
        checkInside(w, &window, out);
    }
    return out;
}

inline std::string join(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

} // namespace dialogtextfit
