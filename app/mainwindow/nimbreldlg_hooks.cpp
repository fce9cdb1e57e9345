// What the main window's start-up, clean-up and handlers call of its preferences, clock and
// time-outs, alarms, simulator, interface start-up, sensor identity and wind arithmetic. Each
// does the least the rest of the window needs until its own part fills it.
#include "app/mainwindow/nimbreldlg.h"

#include "platform/clock.h"

void CNimbrelDlg::OnHeading(double magneticDegrees, double trueDegrees)
{
    m_records.heading.headingMagnetic = magneticDegrees;
    m_records.heading.headingTrue = trueDegrees;
}

void CNimbrelDlg::OnMagneticVar(double degrees)
{
    m_records.heading.magneticVariation = degrees;
}

void CNimbrelDlg::OnWindDirApp(double degrees)
{
    UpdateHeartBeat(m_records.appWind.heartBeat);
    m_records.appWind.angleBow = degrees;
}

void CNimbrelDlg::OnWindDirTrue(double trueDegrees, double magneticDegrees)
{
    UpdateHeartBeat(m_records.trueWind.heartBeat);
    m_records.trueWind.dirTrue = trueDegrees;
    m_records.trueWind.dirMagnetic = magneticDegrees;
}

int CNimbrelDlg::UnitKnobPosition(int type) const
{
    switch (type) {
    case 0:
        return m_temperatureUnits == 1 ? 0 : 1;
    case 1:
        return m_speedUnits == 1 ? 0 : m_speedUnits == 0 ? 1 : m_speedUnits;
    case 2:
        return m_pressureUnits;
    default:
        return -1;
    }
}
