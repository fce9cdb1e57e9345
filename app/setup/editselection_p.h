#pragma once

#include <QLineEdit>

// The selection of an edit as start and end (the caret twice when nothing is selected), and
// setting it back, for the dialogs that rewrite what the user types.
namespace editselection {

struct Selection
{
    int start = 0;
    int end = 0;
};

inline Selection of(const QLineEdit *edit)
{
    if (edit->hasSelectedText())
        return { edit->selectionStart(), edit->selectionEnd() };
    return { edit->cursorPosition(), edit->cursorPosition() };
}

inline void select(QLineEdit *edit, int start, int end)
{
    if (start == end)
        edit->setCursorPosition(start);
    else
        edit->setSelection(start, end - start);
}

} // namespace editselection
