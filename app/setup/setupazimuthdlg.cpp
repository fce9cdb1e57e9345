/*
 * Draws the picture of the azimuth dialog into m_memDC: a background with direction labels and
 * cross lines, the sensor in the middle, and an arrow turned by m_offsetValue, which counts tenths
 * of a degree. drawAll paints the whole picture, while redrawForEdit renews the sensor's square
 * after the offset changed. DrawSensor must run before DrawArrow, since it sets the m_sensorRect
 * and m_centre from which the arrow is worked out. A picture that did not load stays null, and the
 * drawing that needs it is skipped.
 */
#include "app/setup/setupazimuthdlg.h"

#include "app/common/utilitydraw.h"
#include "app/setup/optionsdialogunits_p.h"
#include "app/setup/orientationdebug_p.h"
#include "app/setup/setupdib.h"
#include "app/setup/setupmemdc.h"

#include "platform/debugoutput.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace optionsdlu;

CSetupAzimuthDlg::CSetupAzimuthDlg(QWidget *parent)
    : COffsetPictureDlg(
        { "CSetupAzimuthDlg", UpperExceptionText, "OnUpdateEditOffset", "OnDeltaposSpinOffset" },
        QStringLiteral("Azimuth Offset"), QStringLiteral("Top View"), 1800, parent)
{
    m_step = new QLabel(QStringLiteral("STEP 1"), this);
    m_step->setGeometry(drect(265, 7, 128, 14));
    m_step->hide();
    // Both places are kept as first laid out, so afterInit can assign them for either mode however
    // often it runs.
    m_okPlace = m_ok->geometry();
    m_cancelPlace = m_cancel->geometry();
}

// Defined here because the unique_ptr members need the complete CSetupDIB type to delete their
// pictures.
CSetupAzimuthDlg::~CSetupAzimuthDlg() = default;

// Text that begins with "OnOk" is dropped even while orientation debugging is on.
void CSetupAzimuthDlg::debugTrace(const char *text)
{
    if (std::strncmp(text, "OnOk", 4) != 0 && orientationDebug())
        platform::debugOutput(std::string("CSetupAzimuthDlg::") + text);
}

QString CSetupAzimuthDlg::instructionText() const
{
    return QStringLiteral("Locate the alignment tabs on the side of the sensor housing. Adjust "
                          "the azimuth offset angle to agree with the orientation of the sensor "
                          "relative to the front of the vehicle or bow of the vessel.");
}

void CSetupAzimuthDlg::loadPictures()
{
    m_sensorPicture = loadPicture(
        QStringLiteral("Stelvane_top.bmp"), QStringLiteral("Couldn't find Stelvane_top.bmp."));
    // The mask is made from the sensor picture, so it exists only if that picture loaded;
    // DrawSensor passes the two on together.
    if (m_sensorPicture)
        m_sensorMask = m_sensorPicture->CreateMaskDIB(0);
    m_backgroundPicture = loadPicture(
        QStringLiteral("Background.bmp"), QStringLiteral("Couldn't find Background.bmp."));
}

// Leaves the pointers null, which DrawSensor and DrawArrow test before they draw.
void CSetupAzimuthDlg::releasePictures()
{
    m_sensorPicture.reset();
    m_backgroundPicture.reset();
    m_sensorMask.reset();
}

void CSetupAzimuthDlg::afterInit()
{
    m_step->setVisible(m_assistant != 0);
    // In the assistant "Next" stands at the right, where OK stands otherwise.
    m_ok->setGeometry(m_assistant ? m_cancelPlace : m_okPlace);
    m_cancel->setGeometry(m_assistant ? m_okPlace : m_cancelPlace);
    m_ok->setText(m_assistant ? QStringLiteral("Next") : QStringLiteral("OK"));
}

// Needs m_memDC to be set. The picture is built anew in memory, which removes the old arrow, and
// then only the sensor's square is copied out; the arrow fits inside it. The copy comes last
// because DrawSensor sets m_sensorRect.
void CSetupAzimuthDlg::redrawForEdit()
{
    m_memDC->fill(m_drawRect, m_background);
    guarded("DrawBackground", [&] { DrawBackground(m_backgroundPicture.get()); });
    DrawSensor();
    DrawArrow();
    m_memDC->copyTo(m_sensorRect);
}

// Paints from back to front: the sensor covers the crossing of the lines, and the arrow lies on
// top.
void CSetupAzimuthDlg::drawAll()
{
    guarded("DrawBackground", [&] { DrawBackground(m_backgroundPicture.get()); });
    DrawBackgroundText();
    DrawCenterLine();
    DrawSensor();
    DrawArrow();
}

void CSetupAzimuthDlg::DrawBackgroundText()
{
    guarded("DrawBackgroundText", [&] {
        // The edges are worked out from width and height because QRect::right() and bottom() lie
        // one pixel short of them.
        const int l = m_frame.left(), t = m_frame.top(), r = l + m_frame.width(),
                  b = t + m_frame.height();
        const CSetupDIB *bg = m_backgroundPicture.get();
        DrawLabel(QRect(QPoint(l, t + 5), QPoint(r, b)), QStringLiteral("Front/Bow"),
            CUtilityDraw::HCenter, bg);
        const QRect sides(QPoint(l + 5, t + 5), QPoint(r - 5, b - 5));
        DrawLabel(sides, QStringLiteral("Right/Starboard"),
            CUtilityDraw::Right | CUtilityDraw::VCenter, bg);
        DrawLabel(
            sides, QStringLiteral("Left/Port"), CUtilityDraw::Left | CUtilityDraw::VCenter, bg);
    });
}

void CSetupAzimuthDlg::DrawCenterLine()
{
    guarded("DrawCenterLine", [&] {
        const int l = m_frame.left(), t = m_frame.top(), r = l + m_frame.width(),
                  b = t + m_frame.height();
        // In a frame 200 high with its top at 0, this line runs from 30 to 195, starting below the
        // top label, and the horizontal one lies at 110, 10 below the middle.
        DrawLine((l + r) / 2, t + 30, (l + r) / 2, b - 5);
        DrawLine(l + 5, (t + b) / 2 + 10, r - 5, (t + b) / 2 + 10);
    });
}

// Places a square of 30 percent of the frame height in the middle. A frame of 300 by 200 at the
// origin gives side 60, corner (120, 70) and centre (150, 100). The square and centre are set even
// without a picture, since redrawForEdit uses the square.
void CSetupAzimuthDlg::DrawSensor()
{
    guarded("DrawSensor", [&] {
        const int s = static_cast<int>(m_frame.height() * 0.3);
        const int h = s / 2;
        const int x0 = m_frame.left() + m_frame.width() / 2 - h;
        const int y0 = m_frame.top() + m_frame.height() / 2 - h;
        m_sensorRect = QRect(x0, y0, s, s);
        m_centre = QPoint(x0 + h, y0 + h);
        if (m_sensorPicture && m_memDC)
            m_memDC->drawTransparent(*m_sensorPicture, m_sensorMask.get(), m_sensorRect);
    });
}

void CSetupAzimuthDlg::DrawArrow()
{
    guarded("DrawArrow", [&] {
        const int r = static_cast<int>((m_sensorRect.width() / 2) * 0.8);
        const double a = m_offsetValue / 10.0;
        // The drawn angle is not the offset itself: a value other than zero is moved 6 degrees
        // away from zero and then scaled. An offset of 90.0 gives 96 * 0.96611, about 92.7, and
        // 180.0 gives about 179.7; zero stays zero.
        double d = a > 0 ? (a + 6) * 0.9661111111111111 : a < 0 ? (a - 6) * 0.9661111111111111 : 0;
        d = std::clamp(d, -180.0, 180.0);
        // Without a picture or memory surface nothing is drawn, and m_tip keeps its last value.
        if (!m_sensorPicture || !m_memDC)
            return;
        // Angles count counterclockwise from the right, so 90 points up to "Front/Bow" and a
        // positive offset turns the arrow to the left. Screen y grows downwards, hence the sines
        // are subtracted.
        const double t = d + 90.0;
        const QPoint c = m_centre;
        auto rad = [](double deg) { return CSetupDIB::DegreesToRadians(deg); };
        QPoint tip(c.x() + static_cast<int>(r * std::cos(rad(t))),
            c.y() - static_cast<int>(r * std::sin(rad(t))));
        const int top = m_sensorRect.top(), bottom = top + m_sensorRect.height();
        const int left = m_sensorRect.left(), right = left + m_sensorRect.width();
        if (tip.y() < top || tip.y() > bottom)
            tip.setY(c.y());
        if (tip.x() < left || tip.x() > right)
            tip.setX(c.x());
        m_tip = tip;
        DrawLine(c.x(), c.y(), tip.x(), tip.y());

        // One turn is enough, as t lies between -90 and 270 and k stays below 10.
        auto wrap = [](double deg) { return deg < 0 ? deg + 360 : deg >= 360 ? deg - 360 : deg; };
        QPoint p1, p2;
        double k = 0.5, f = 0.99;
        // Looks for the ends of the arrow head by widening the angle one degree and shortening the
        // radius one percent per pass, until an end is more than 10 pixels off in a tested
        // direction or k reaches 10. The first pass always runs, so both points are set. With
        // centre (150, 100), r 24 and offset 0, it ends at (153, 79) and (147, 79) for a tip at
        // (150, 76).
        while (k < 10 && f > 0.8) {
            const double L = f * r;
            p1 = QPoint(c.x() + static_cast<int>(L * std::cos(rad(wrap(t - k)))),
                c.y() - static_cast<int>(L * std::sin(rad(wrap(t - k)))));
            p2 = QPoint(c.x() + static_cast<int>(L * std::cos(rad(wrap(t + k)))),
                c.y() - static_cast<int>(L * std::sin(rad(wrap(t + k)))));
            if (p1.x() > tip.x() + 10 || p2.x() < tip.x() - 10 || p1.y() > tip.y() + 10
                || p2.y() < tip.y() - 10)
                break;
            k += 1;
            f -= 0.01;
        }
        DrawLine(p1.x(), p1.y(), tip.x(), tip.y());
        DrawLine(p2.x(), p2.y(), tip.x(), tip.y());
    });
}
