#pragma once

#include "app/setup/scrollpane.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

// The white pane of the help box: one text, word-wrapped to the pane's width, the pane made as
// tall as the text needs and scrolled over it.
class CSetupHelpText : public CScrollPane
{
public:
    // Margins of the text inside the pane.
    static constexpr int TextLeft = 10;
    static constexpr int TextTop = 11;

    explicit CSetupHelpText(QWidget *parent);

    void SetTextFont(const QFont &font);
    void SetBackColor(const QColor &colour);
    void SetText(const QString &text);

    QString text() const;
    QColor backColor() const { return m_background; }
    QLabel *textLabel() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    QLabel *m_label = nullptr;
    QColor m_background;
};
