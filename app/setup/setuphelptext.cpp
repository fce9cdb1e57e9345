/*
 * Shows one plain text on a coloured background and lets it scroll when it is taller than the
 * view. SetTextFont, SetText and a resize all end in layOut, which measures the text again and
 * sizes both the label and the scrolled content, so the setters can be called in any order.
 * SetBackColor changes only the palette and needs no new layout.
 */
#include "app/setup/setuphelptext.h"

#include "platform/debugoutput.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>

CSetupHelpText::CSetupHelpText(QWidget *parent)
    : CScrollPane(parent)
    , m_label(new QLabel(content()))
    , m_background(palette().color(QPalette::Button))
{
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextFormat(Qt::PlainText);
    // Clicks and drags on the text scroll the pane.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setText(QStringLiteral("Put Help Text Here"));
    content()->setAutoFillBackground(true);
    SetBackColor(m_background);
}

QString CSetupHelpText::text() const
{
    return m_label->text();
}

void CSetupHelpText::SetTextFont(const QFont &font)
{
    try {
        m_label->setFont(font);
        layOut();
    } catch (...) {
        platform::debugOutput("Exception Thrown: CSetupHelpText::SetTextFont\n");
    }
}

void CSetupHelpText::SetBackColor(const QColor &colour)
{
    try {
        m_background = colour;
        QPalette p = content()->palette();
        p.setColor(QPalette::Window, colour);
        content()->setPalette(p);
    } catch (...) {
        platform::debugOutput("Exception Thrown: CSetupHelpText::SetBackColor\n");
    }
}

void CSetupHelpText::SetText(const QString &text)
{
    try {
        m_label->setText(text);
        layOut();
    } catch (...) {
        platform::debugOutput("Exception Thrown: CSetupHelpText::SetText\n");
    }
}

void CSetupHelpText::layOut()
{
    const int textWidth = std::max(width() - ScrollBarWidth - 2 * TextLeft, 1);
    const int viewText = std::max(viewHeight() - 2 * TextTop, 0);
    // The measuring rectangle is 1 << 20 high, so that the width alone shapes the text and its
    // height comes out of the word wrap.
    const QRect measured
        = QFontMetrics(m_label->font())
              .boundingRect(QRect(0, 0, textWidth, 1 << 20),
                  Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_label->text());
    // Only a text taller than the view makes the pane taller.
    const int extra = std::max(measured.height() - viewText, 0);
    // With a view 308 high, viewText is 286. A text 400 high gives an extra of 114, so a label of
    // 400 and content of 422; a text 100 high gives 0, and the content is just as tall as the
    // view.
    m_label->setGeometry(TextLeft, TextTop, textWidth, viewText + extra);
    setContentHeight(viewHeight() + extra);
}

void CSetupHelpText::resizeEvent(QResizeEvent *event)
{
    CScrollPane::resizeEvent(event);
    layOut();
}
