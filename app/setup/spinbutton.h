#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

// A pair of arrows beside an edit, without a buddy: each click (or arrow key while it has the
// focus) reports a step of +1 (up) or -1 (down) and leaves the edit to its owner.
class CSpinButton : public QWidget
{
public:
    explicit CSpinButton(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // Clicks the up (delta > 0) or down arrow.
    void step(int delta);
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    std::function<void(int delta)> onDeltaPos;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    int m_minimum = 0;
    int m_maximum = 100;
};
