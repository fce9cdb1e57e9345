#pragma once

#include <QColor>
#include <QTabBar>

// A tab control whose tabs can be drawn by the program: draw mode 0 leaves all painting to the
// style, 1 lets DrawItem paint over each styled tab, 2 paints the whole control through the five
// drawing operations. The control covers its pages' display area below the tab row.
class CBaseTabCtrl : public QTabBar
{
public:
    // What one drawing operation is given: the tab (or -1 for the frame), its state and the
    // rectangle to draw in.
    struct DrawItemStruct
    {
        int item = -1;
        bool selected = false;
        QRect rect;
    };

    explicit CBaseTabCtrl(int drawMode, QWidget *parent = nullptr);

    // An invalid colour stands for the style's button colour.
    void SetBkgndColor(const QColor &colour);
    QColor backgroundColor() const { return m_background; }
    // 0, 1 or 2; 1 when taken, 0 (and nothing changes) for any other mode.
    int SetDrawMode(int mode);
    int drawMode() const { return m_drawMode; }

    // The area in which the pages show, in the control's coordinates.
    QRect displayRect() const;

    // Each 8-bit channel times f, f held to 0..1 / at least 1 and the product capped at 255;
    // products are truncated.
    static QColor DarkenColor(const QColor &colour, double f);
    static QColor LightenColor(const QColor &colour, double f);

protected:
    virtual void DrawItem(QPainter &painter, const DrawItemStruct &item);
    virtual void DrawMainBorder(QPainter &painter, const DrawItemStruct &item);
    virtual void DrawItemBorder(QPainter &painter, const DrawItemStruct &item);
    virtual QColor GetTabColor(bool selected) const;
    virtual QColor GetTabTextColor(bool enabled) const;

    QColor buttonFace() const;
    QColor windowText() const;
    // Paints the control's own background around the tab row.
    void paintBackground(QPainter &painter);
    void paintEvent(QPaintEvent *event) override;

private:
    void paintOwnerDrawn(QPainter &painter);

    QColor m_background;
    int m_drawMode = 0;
};
