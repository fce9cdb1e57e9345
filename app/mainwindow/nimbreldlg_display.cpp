// The display of the main window: gauges, read-outs, text areas and animations over the skin.
// These are the places the screen code fills; until it does, the window is plain black and the
// frame buttons stand in a row at the bottom.
#include "app/mainwindow/nimbreldlg.h"

#include "instruments/pushbutton.h"

#include <QPainter>

void CNimbrelDlg::InitTextRects() { }
void CNimbrelDlg::SetScreenColors() { }
void CNimbrelDlg::ConfigureGauges(bool) { }
void CNimbrelDlg::ConfigureIndicators() { }

void CNimbrelDlg::LayoutScreen()
{
    int x = kWidth - 8;
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        x -= 80;
        (*it)->setGeometry(x, kHeight - 40, 72, 32);
    }
}

void CNimbrelDlg::InitCenterGauge() { }
void CNimbrelDlg::DisableAllGauges()
{
    for (int g = 0; g < kGaugeCount; ++g)
        SetGaugeEnabled(static_cast<Gauge>(g), false);
}
void CNimbrelDlg::ShowGaugeEnabled(Gauge, bool) { }
void CNimbrelDlg::DrawGauge(Gauge) { }
void CNimbrelDlg::InvalidateGaugeRect(Gauge) { }
void CNimbrelDlg::InvalidateText(int, bool) { }
void CNimbrelDlg::InvalidateDigital(int) { }
void CNimbrelDlg::AnimateTemperature() { }
void CNimbrelDlg::AnimateSatellite() { }
void CNimbrelDlg::AnimateWindsock() { }
void CNimbrelDlg::RedrawCenterGauge() { }
void CNimbrelDlg::AssignCenterGaugeFonts() { }
void CNimbrelDlg::EnableCenterGauge(bool enable)
{
    m_gaugeEnabled[static_cast<int>(Gauge::Center)] = enable;
}
void CNimbrelDlg::DrawHeaterArea() { }

void CNimbrelDlg::PaintScreen(QPainter &painter)
{
    painter.fillRect(rect(), Qt::black);
}

bool CNimbrelDlg::LoadAllSkins()
{
    return true;
}
void CNimbrelDlg::InitAnimationControls() { }
void CNimbrelDlg::CleanAnimationControls() { }
void CNimbrelDlg::OnValueUpdated(Gauge) { }
