// Heading and wind directions: the heading block and the direction fields of the apparent and
// true wind records kept consistent, each missing quantity derived from the others, and the wind
// gauges and the centre gauge told of every change.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/mainwindow/headingarithmetic.h"

namespace ha = headingarithmetic;

// One source still alive is enough: with heading and apparent wind timed out, a live true wind
// makes this false.
bool CNimbrelDlg::CentreDataTimedOut() const
{
    const auto &r = m_records;
    return r.appWind.heartBeat.timedOut && r.heading.heartBeat.timedOut
        && r.trueWind.heartBeat.timedOut;
}

// After any heading change: both winds' directions again, and the centre gauge shows them.
void CNimbrelDlg::HeadingChanged()
{
    UpdateAppWindDir();
    UpdateTrueWindDir();
    // A recalculation alone does not bring the gauge back: a new variation reaches this point
    // without any heartbeat, so with all three sources timed out the gauge stays as it is.
    if (!CentreDataTimedOut())
        EnableCenterGauge(true);
    RequestCenterGauge(1);
}

void CNimbrelDlg::NotifyHeading(double magneticDegrees, double trueDegrees)
{
    try {
        // One valid reference suffices; the result of StoreHeading says what still has to be done.
        // A call with neither leaves the heartbeat alone too.
        if (!ha::IsValid(magneticDegrees) && !ha::IsValid(trueDegrees))
            return;
        auto &h = m_records.heading;
        UpdateHeartBeat(h.heartBeat);
        const ha::HeadingFollowUp next = ha::StoreHeading(h, magneticDegrees, trueDegrees);
        if (!IsGaugeEnabled(Gauge::Center)) {
            // Cleared by hand so that CentreDataTimedOut, asked by HeadingChanged further on, does
            // not find the heading still timed out.
            h.heartBeat.timedOut = 0;
            EnableCenterGauge(true);
        }
        if (next == ha::HeadingFollowUp::UpdateWinds)
            HeadingChanged();
        else if (next == ha::HeadingFollowUp::UpdateHeading)
            UpdateHeading();
    }
    NIMBREL_CATCH_ALL("NotifyHeading")
}

void CNimbrelDlg::NotifyMagneticVar(double degrees)
{
    try {
        if (ha::StoreMagneticVariation(m_records.heading, degrees))
            UpdateHeading();
    }
    NIMBREL_CATCH_ALL("NotifyMagneticVar")
}

// The winds follow only when the arithmetic returns true; otherwise nothing is recalculated or
// redrawn.
void CNimbrelDlg::UpdateHeading()
{
    if (ha::UpdateHeading(m_records.heading))
        HeadingChanged();
}

void CNimbrelDlg::UpdateAppWindDir()
{
    auto &w = m_records.appWind;
    const ha::AppWindUpdate update = ha::UpdateAppWindDir(w, m_records.heading, m_compassUnits);
    if (!update.shown)
        return;
    // Read before SetGaugeEnabled changes it: a gauge that has just come on needs drawing even
    // when the direction is the same as before.
    const bool justEnabled = !IsGaugeEnabled(Gauge::AppWind);
    if (justEnabled) {
        SetGaugeEnabled(Gauge::AppWind, true);
        w.heartBeat.timedOut = 0;
    }
    if (update.changed || justEnabled)
        DrawGauge(Gauge::AppWind);
}

// Unlike the apparent wind, a successful update is drawn each time, with no test for a change.
void CNimbrelDlg::UpdateTrueWindDir()
{
    auto &w = m_records.trueWind;
    if (!ha::UpdateTrueWindDir(w, m_records.heading, m_compassUnits))
        return;
    if (!IsGaugeEnabled(Gauge::TrueWind)) {
        SetGaugeEnabled(Gauge::TrueWind, true);
        w.heartBeat.timedOut = 0;
    }
    DrawGauge(Gauge::TrueWind);
}

void CNimbrelDlg::NotifyWindDirAppTBow(double degrees)
{
    try {
        auto &w = m_records.appWind;
        UpdateHeartBeat(w.heartBeat);
        EnableGauge(Gauge::AppWind);
        // Heartbeat and gauge flag follow each message; drawing waits for SetAppWindAngle to
        // return true.
        if (ha::SetAppWindAngle(w, m_records.heading, degrees)) {
            DrawGauge(Gauge::AppWind);
            RequestCenterGauge(1);
        }
    }
    NIMBREL_CATCH_ALL("NotifyWindDirAppTBow")
}

void CNimbrelDlg::NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees)
{
    try {
        auto &w = m_records.trueWind;
        UpdateHeartBeat(w.heartBeat);
        EnableGauge(Gauge::TrueWind);
        ha::SetTrueWindDirection(w, m_records.heading, trueDegrees, magneticDegrees);
        DrawGauge(Gauge::TrueWind);
        RequestCenterGauge(1);
        AnimateWindsock();
    }
    NIMBREL_CATCH_ALL("NotifyWindDirTrueTNorth")
}
