// The animated indicators over the top strip of the main window.
#include "app/mainwindow/nimbreldlg.h"

void CNimbrelDlg::InitAnimationControls() { }
void CNimbrelDlg::CleanAnimationControls() { }
void CNimbrelDlg::AnimateTemperature() { }
void CNimbrelDlg::AnimateSatellite() { }
void CNimbrelDlg::AnimateSatellite(bool) { }
void CNimbrelDlg::AnimateWindsock() { }
void CNimbrelDlg::AlignSatellite(QPainter &) { }
