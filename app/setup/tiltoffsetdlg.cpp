/*
 * Draws a sensor tilted by the entered offset over a background picture, seen either for roll or
 * for the other tilt, as the view's roll flag says. An edit turns the offset into a drawn angle,
 * rotates the loaded sensor picture, redraws the memory picture and copies the changed area out. A
 * full drawing reuses the picture rotated by the last edit and adds the labels. The two paths
 * share the sensor's last rectangle, which tells the next edit what to wipe.
 */
#include "app/setup/tiltoffsetdlg.h"

#include "app/common/utilitydraw.h"
#include "app/setup/setupdib.h"
#include "app/setup/setupmemdc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CTiltOffsetDlg::CTiltOffsetDlg(const View &view, QWidget *parent)
    : COffsetPictureDlg(
        view.names, QString::fromLatin1(view.caption), QString::fromLatin1(view.title), 450, parent)
    , m_view(view)
{
}

CTiltOffsetDlg::~CTiltOffsetDlg() = default;

double CTiltOffsetDlg::DrawnTilt(int offsetValue)
{
    // The offset is in tenths of a degree. Two degrees are added away from zero, so even a small
    // offset shows: 1 (0.1 degrees) is drawn as about 2.0 and 100 (10 degrees) as 11.44. Zero
    // stays level, and from 453 on the limit of 45 applies.
    const double a = offsetValue / 10.0;
    const double d = a > 0 ? (a + 2) * 0.9533333333333333
        : a < 0            ? (a - 2) * 0.9533333333333333
                           : 0.0;
    return std::clamp(d, -45.0, 45.0);
}

QString CTiltOffsetDlg::instructionText() const
{
    return QString::fromLatin1(m_view.instructions);
}

void CTiltOffsetDlg::loadPictures()
{
    // Until a drawing has placed the sensor, the whole frame counts as its old place, so a first
    // edit copies all of it.
    m_previousSensorRect = m_frame;
    m_tilted.reset();
    m_tiltedMask.reset();
    m_sensorPicture = loadPicture(
        QString::fromLatin1(m_view.sensorFile), QString::fromLatin1(m_view.missingSensor));
    m_backgroundPicture = loadPicture(
        QStringLiteral("Background.bmp"), QString::fromLatin1(m_view.missingBackground));
}

void CTiltOffsetDlg::releasePictures()
{
    m_sensorPicture.reset();
    m_backgroundPicture.reset();
    m_tilted.reset();
    m_tiltedMask.reset();
}

void CTiltOffsetDlg::redrawForEdit()
{
    m_drawnTilt = DrawnTilt(m_offsetValue);
    // Dropped before the rotation, so that a missing sensor picture or a failed rotation leaves
    // nothing to draw rather than the previous angle.
    m_tilted.reset();
    m_tiltedMask.reset();
    if (m_sensorPicture) {
        // The same offset turns the picture in opposite directions in the two views.
        const double radians
            = CSetupDIB::DegreesToRadians(m_view.roll ? m_drawnTilt : -m_drawnTilt);
        m_tilted = m_sensorPicture->RotateDIB(radians, m_sensorPicture->GetTransparentColor());
        if (m_tilted)
            m_tiltedMask = m_tilted->CreateMaskDIB(0);
    }
    m_memDC->fill(m_drawRect, m_background);
    guarded("DrawBackground", [&] { DrawBackground(m_backgroundPicture.get()); });
    DrawCenterLine();
    DrawSensor();
    // The old and the new place together, so that no trace of the old one stays.
    m_memDC->copyTo(m_previousSensorRect.united(m_sensorRect));
    // Must follow the copy, which still needs the old place.
    m_previousSensorRect = m_sensorRect;
}

void CTiltOffsetDlg::drawAll()
{
    // Nothing is rotated here: after loadPictures, the sensor stays undrawn until redrawForEdit
    // has made the tilted picture.
    guarded("DrawBackground", [&] { DrawBackground(m_backgroundPicture.get()); });
    DrawCenterLine();
    DrawBackgroundText();
    DrawSensor();
    m_previousSensorRect = m_sensorRect;
}

void CTiltOffsetDlg::DrawBackgroundText()
{
    guarded(UpperExceptionText, "DrawBackgroundText", [&] {
        const int l = m_frame.left(), t = m_frame.top(), r = l + m_frame.width(),
                  b = t + m_frame.height();
        const CSetupDIB *bg = m_backgroundPicture.get();
        // Starting 35 below the top and ending 5 above the bottom puts the vertically centred
        // labels 15 pixels below the frame's middle. In the roll view it also keeps them clear of
        // the label at the top.
        const QRect sides(QPoint(l + 5, t + 35), QPoint(r - 5, b - 5));
        if (!m_view.roll) {
            DrawLabel(sides, QStringLiteral("Front/Bow"),
                CUtilityDraw::Right | CUtilityDraw::VCenter, bg);
            return;
        }
        DrawLabel(QRect(QPoint(l + 5, t + 5), QPoint(r - 5, b - 5)), QStringLiteral("Front/Bow"),
            CUtilityDraw::HCenter, bg);
        DrawLabel(sides, QStringLiteral("Right/Starboard"),
            CUtilityDraw::Right | CUtilityDraw::VCenter, bg);
        DrawLabel(
            sides, QStringLiteral("Left/Port"), CUtilityDraw::Left | CUtilityDraw::VCenter, bg);
    });
}

void CTiltOffsetDlg::DrawCenterLine()
{
    guarded(UpperExceptionText, "DrawCenterLine", [&] {
        const int l = m_frame.left(), t = m_frame.top(), r = l + m_frame.width(),
                  b = t + m_frame.height();
        // The roll view gets an upright line as well, begun 30 below the top to leave room for the
        // Front/Bow label there.
        if (m_view.roll)
            DrawLine((l + r) / 2, t + 30, (l + r) / 2, b - 5);
        DrawLine(l + 5, (t + b) / 2 + 30, r - 5, (t + b) / 2 + 30);
    });
}

void CTiltOffsetDlg::DrawSensor()
{
    guarded("DrawSensor", [&] {
        // Leaves m_sensorRect as it was, so the area last drawn on is still known.
        if (!m_tilted || !m_sensorPicture)
            return;
        const int l = m_frame.left(), t = m_frame.top(), r = l + m_frame.width(),
                  b = t + m_frame.height();
        const int rw = m_tilted->GetWidth(), rh = m_tilted->GetHeight();
        const int sw = m_sensorPicture->GetWidth(), sh = m_sensorPicture->GetHeight();
        const int cx = (l + r) / 2, cy = (t + b) / 2;
        const int H0 = static_cast<int>(m_frame.height() * 0.3);
        const int W0 = static_cast<int>(m_frame.width() * 0.2);
        // Rotation enlarges the picture's bounding box, so the target grows by the same ratio and
        // the sensor keeps its apparent size. With W0 at 60, a picture 100 wide that becomes 150
        // wide is drawn 90 wide.
        const int W = static_cast<int>(double(rw) / sw * W0);
        const int H = static_cast<int>(double(rh) / sh * H0);
        int top = m_view.roll ? cy - H : cy - H - 15;
        if (b < top)
            top = b - H;
        if (top < t)
            top = t;
        // Finds where a point at the bottom middle of the upright picture has gone after the
        // rotation.
        const QPoint p = m_view.roll ? m_tilted->GetRotatedPoint(sw / 2, sh - 10)
                                     : m_tilted->GetRotatedPoint(sw / 2 - 1, sh - 1);
        const int k = std::abs(rw / 2 - p.x());
        const double scale = double(W) / rw;
        // The point's sideways distance from the rotated picture's middle, in drawn pixels: with
        // rw 150, p.x 55 and W 90, k is 20 and the shift 12. The distance has no sign, so the
        // offset's sign and the view choose the direction below.
        const int shift = static_cast<int>(scale * k);
        const int sign = m_offsetValue > 0 ? 1 : m_offsetValue < 0 ? -1 : 0;
        int x = cx + (m_view.roll ? -sign : sign) * shift;
        x -= W / 2;
        if (r < x)
            x = r - W;
        // The left edge is checked last, so a picture wider than the frame starts at the frame's
        // left side.
        if (x < l)
            x = l;
        m_sensorRect = QRect(x, top, W, H);
        if (m_memDC)
            m_memDC->drawTransparent(*m_tilted, m_tiltedMask.get(), m_sensorRect);
    });
}
