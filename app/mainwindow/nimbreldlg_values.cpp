// The value handlers: each keeps its quantity's record, enables and draws its gauge and tells
// an open setup sheet what it shows live.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utilityconvert.h"
#include "platform/debugoutput.h"

#include <cmath>
#include <cstring>

void CNimbrelDlg::SetGaugeEnabled(Gauge gauge, bool enabled)
{
    m_gaugeEnabled[static_cast<int>(gauge)] = enabled;
    ShowGaugeEnabled(gauge, enabled);
}

void CNimbrelDlg::EnableGauge(Gauge gauge)
{
    if (!IsGaugeEnabled(gauge))
        SetGaugeEnabled(gauge, true);
}

// The common steps of a value with extremes and trend, up to drawing its gauge.
void CNimbrelDlg::ValueSteps(
    ValueRecord &record, HeartBeat &beat, Gauge gauge, int digital, double value)
{
    UpdateHeartBeat(beat);
    record.Store(value);
    EnableGauge(gauge);
    if (m_screenLayout == 3)
        InvalidateDigital(digital);
    DrawGauge(gauge);
}

void CNimbrelDlg::NotifyAirTempC(double value)
{
    try {
        auto &r = m_records.airTemp;
        ValueSteps(r, r.heartBeat, Gauge::AirTemp, DgAirTemp, value);
        AnimateTemperature();
        if (IsValidValue(value)) {
            if (value > 27 && !m_groups.heatIndexMode && m_groups.weather) {
                m_groups.heatIndexMode = true;
                m_skinChange = true;
                InvalidateGaugeRect(Gauge::WindChill);
            } else if (value > 27 && m_groups.heatIndexMode && !m_groups.weather) {
                m_groups.heatIndexMode = false;
                m_skinChange = true;
                InvalidateGaugeRect(Gauge::WindChill);
            } else if (value < 10 && m_groups.heatIndexMode) {
                m_groups.heatIndexMode = false;
                m_skinChange = true;
                InvalidateGaugeRect(Gauge::HeatIndex);
            }
            SetWindChill(value);
        }
        r.Advance();
        OnValueUpdated(Gauge::AirTemp);
    }
    NIMBREL_CATCH_ALL("NotifyAirTempC")
}

void CNimbrelDlg::SetWindChill(double airTemp)
{
    if (m_groups.heatIndexMode || m_records.windChill.fromSensor)
        return;
    auto &wc = m_records.windChill;
    UpdateHeartBeat(wc.heartBeat);
    wc.apparent.Store(airTemp);
    wc.trueWind.Store(airTemp);
    EnableGauge(Gauge::WindChill);
    if (m_screenLayout == 3)
        InvalidateDigital(DgWindChill);
    DrawGauge(Gauge::WindChill);
    wc.apparent.Advance();
    wc.trueWind.Advance();
}

void CNimbrelDlg::NotifyAttPitchD(double value)
{
    try {
        auto &r = m_records.pitch;
        UpdateHeartBeat(r.heartBeat);
        r.Store(value);
        EnableGauge(Gauge::Pitch);
        EnableGauge(Gauge::PitchRoll);
        m_replies.pitch = r.current;
        double copy = r.current;
        SendToSetup(WM_MEASUREDDATA_MSG, MdPitch, reinterpret_cast<intptr_t>(&copy));
        DrawGauge(Gauge::Pitch);
        InvalidateText(TxPitch, std::trunc(r.current) != std::trunc(r.previous));
        r.Advance();
        OnValueUpdated(Gauge::Pitch);
    }
    NIMBREL_CATCH_ALL("NotifyAttPitchD")
}

void CNimbrelDlg::NotifyAttRollD(double value)
{
    try {
        auto &r = m_records.roll;
        UpdateHeartBeat(r.heartBeat);
        r.Store(value);
        EnableGauge(Gauge::Roll);
        EnableGauge(Gauge::PitchRoll);
        m_replies.roll = r.current;
        double copy = r.current;
        SendToSetup(WM_MEASUREDDATA_MSG, MdRoll, reinterpret_cast<intptr_t>(&copy));
        DrawGauge(Gauge::Roll);
        InvalidateText(TxRoll, std::trunc(r.current) != std::trunc(r.previous));
        r.Advance();
        OnValueUpdated(Gauge::Roll);
    }
    NIMBREL_CATCH_ALL("NotifyAttRollD")
}

void CNimbrelDlg::NotifyBarometricPressureIn(double inchesHg)
{
    // A marker stays a marker: only data is converted.
    NotifyBarometricPressureBars(
        IsValidValue(inchesHg) ? CUtilityConvert::InHg_to_MBar(inchesHg) : inchesHg);
}

// The first value of a sensor group brings its gauges onto the screen: the layout is redone.
void CNimbrelDlg::JoinGroup(bool &group, Gauge gauge)
{
    if (group)
        return;
    group = true;
    m_relayout = true;
    InvalidateGaugeRect(gauge);
}

void CNimbrelDlg::NotifyBarometricPressureBars(double value)
{
    try {
        auto &r = m_records.pressure;
        ValueSteps(r, r.heartBeat, Gauge::Barometer, DgBarometer, value);
        EvaluateAlarm(1);
        r.Advance();
        OnValueUpdated(Gauge::Barometer);
    }
    NIMBREL_CATCH_ALL("NotifyBarometricPressureBars")
}

void CNimbrelDlg::NotifyDewpointC(double value)
{
    try {
        if (!IsValidValue(value))
            return;
        auto &r = m_records.dewPoint;
        ValueSteps(r, r.heartBeat, Gauge::DewPoint, DgDewPoint, value);
        JoinGroup(m_groups.weather, Gauge::DewPoint);
        r.Advance();
        OnValueUpdated(Gauge::DewPoint);
    }
    NIMBREL_CATCH_ALL("NotifyDewpointC")
}

void CNimbrelDlg::NotifyHeatIndexC(double value)
{
    try {
        if (!IsValidValue(value))
            return;
        auto &r = m_records.heatIndex;
        const bool first = !IsValidValue(r.previous) && !IsValidValue(r.current);
        bool modeChanged = false;
        if (!m_groups.heatIndexMode || !m_groups.weather) {
            m_groups.weather = true;
            modeChanged = !m_groups.heatIndexMode;
            m_groups.heatIndexMode = true;
        }
        UpdateHeartBeat(r.heartBeat);
        r.Store(value);
        EnableGauge(Gauge::HeatIndex);
        if (modeChanged) {
            m_skinChange = true;
            InvalidateGaugeRect(Gauge::WindChill);
        } else if (m_screenLayout == 3) {
            InvalidateDigital(DgHeatIndex);
        }
        if (first) {
            m_relayout = true;
            InvalidateGaugeRect(Gauge::WindChill);
        }
        DrawGauge(Gauge::HeatIndex);
        r.Advance();
        OnValueUpdated(Gauge::HeatIndex);
    }
    NIMBREL_CATCH_ALL("NotifyHeatIndexC")
}

void CNimbrelDlg::NotifyHumidityRel(double value)
{
    try {
        if (!IsValidValue(value))
            return;
        auto &r = m_records.humidity;
        ValueSteps(r, r.heartBeat, Gauge::Humidity, DgHumidity, value);
        JoinGroup(m_groups.weather, Gauge::Humidity);
        r.Advance();
        OnValueUpdated(Gauge::Humidity);
    }
    NIMBREL_CATCH_ALL("NotifyHumidityRel")
}

void CNimbrelDlg::NotifyWaterSpeedKts(double value, uint8_t sequenceId)
{
    try {
        auto &r = m_records.waterSpeed;
        ValueSteps(r, r.heartBeat, Gauge::WaterSpeed, DgWaterSpeed, value);
        JoinGroup(m_groups.water, Gauge::WaterSpeed);
        if (!m_simulating) {
            ReplyWaterSpeed reply;
            reply.sequenceId = sequenceId;
            reply.knots = value;
            SendRecordToSetup(WM_SPEED_MSG, SpWaterSpeed, m_replies.waterSpeed, reply);
        }
        r.Advance();
        OnValueUpdated(Gauge::WaterSpeed);
    }
    NIMBREL_CATCH_ALL("NotifyWaterSpeedKts")
}

void CNimbrelDlg::NotifyWindSpeedAppKts(double value)
{
    try {
        auto &r = m_records.appWind.speed;
        ValueSteps(r, m_records.appWind.heartBeat, Gauge::AppWind, DgAppWind, value);
        if (!IsGaugeEnabled(Gauge::Center))
            EnableGauge(Gauge::Center);
        RequestCenterGauge(1);
        EvaluateAlarm(2);
        r.Advance();
        OnValueUpdated(Gauge::AppWind);
    }
    NIMBREL_CATCH_ALL("NotifyWindSpeedAppKts")
}

void CNimbrelDlg::NotifyWindSpeedTrueKts(double value)
{
    try {
        auto &r = m_records.trueWind.speed;
        ValueSteps(r, m_records.trueWind.heartBeat, Gauge::TrueWind, DgTrueWind, value);
        RequestCenterGauge(1);
        AnimateWindsock();
        EvaluateAlarm(3);
        r.Advance();
        OnValueUpdated(Gauge::TrueWind);
    }
    NIMBREL_CATCH_ALL("NotifyWindSpeedTrueKts")
}

void CNimbrelDlg::NotifyWindDirSpeedTrueTBow(double degrees, double knots)
{
    try {
        auto &w = m_records.waterWind;
        if (degrees != kInvalidated)
            w.bowCopy = degrees;
        if (knots == kInvalidated)
            return;
        const double value = knots;
        ValueSteps(w.speed, w.heartBeat, Gauge::WaterWind, DgWaterWind, value);
        if (!m_groups.water && !m_waterWindRelayoutDone) {
            m_waterWindRelayoutDone = true;
            m_groups.water = true;
            m_relayout = true;
            platform::debugOutput("CNimbrelDlg::NotifyWindDirSpeedTrueTBow: Invalidating for "
                                  "wind relative to water.\n");
            InvalidateGaugeRect(Gauge::WaterSpeed);
        }
        w.speed.Advance();
        OnValueUpdated(Gauge::WaterWind);
    }
    NIMBREL_CATCH_ALL("NotifyWindDirSpeedTrueTBow")
}

void CNimbrelDlg::NotifyWindChillAppC(double value)
{
    try {
        auto &wc = m_records.windChill;
        const bool wasHeatIndex = std::exchange(m_groups.heatIndexMode, false);
        UpdateHeartBeat(wc.heartBeat);
        wc.apparent.Store(value);
        if (IsValidValue(value))
            wc.fromSensor = 1;
        EnableGauge(Gauge::WindChill);
        if (wasHeatIndex) {
            m_skinChange = true;
            InvalidateGaugeRect(Gauge::WindChill);
        } else if (m_screenLayout == 3) {
            InvalidateDigital(DgWindChill);
        }
        DrawGauge(Gauge::WindChill);
        wc.apparent.Advance();
        OnValueUpdated(Gauge::WindChill);
    }
    NIMBREL_CATCH_ALL("NotifyWindChillAppC")
}

void CNimbrelDlg::NotifyWindChillTrueC(double value)
{
    try {
        auto &wc = m_records.windChill;
        const bool wasHeatIndex = std::exchange(m_groups.heatIndexMode, false);
        UpdateHeartBeat(wc.heartBeat);
        wc.trueWind.Store(value);
        EnableGauge(Gauge::WindChill);
        if (wasHeatIndex) {
            m_skinChange = true;
            InvalidateGaugeRect(Gauge::WindChill);
        } else if (m_screenLayout == 3) {
            InvalidateDigital(DgWindChill);
        }
        DrawGauge(Gauge::WindChill);
        wc.trueWind.Advance();
        OnValueUpdated(Gauge::WindChill);
    }
    NIMBREL_CATCH_ALL("NotifyWindChillTrueC")
}

// Satellites: drawn when the count changes, when the gauge was just enabled, or (in view) at
// most every few seconds while it stays the same.
void CNimbrelDlg::NotifyGPSNumSatsUsed(int value)
{
    try {
        auto &r = m_records.satsUsed;
        UpdateHeartBeat(r.heartBeat);
        r.Store(value);
        const bool justEnabled = !IsGaugeEnabled(Gauge::GPS);
        EnableGauge(Gauge::GPS);
        if (r.current != r.previous || justEnabled)
            DrawGauge(Gauge::GPS);
        r.Advance();
        OnValueUpdated(Gauge::GPS);
    }
    NIMBREL_CATCH_ALL("NotifyGPSNumSatsUsed")
}

void CNimbrelDlg::NotifyGPSNumSatsInView(int value)
{
    try {
        auto &r = m_records.satsInView;
        UpdateHeartBeat(r.heartBeat);
        r.Store(value);
        const bool justEnabled = !IsGaugeEnabled(Gauge::GPS);
        EnableGauge(Gauge::GPS);
        if (r.current != r.previous || justEnabled || IsRedrawDue(r.heartBeat))
            DrawGauge(Gauge::GPS);
        r.Advance();
        OnValueUpdated(Gauge::GPS);
    }
    NIMBREL_CATCH_ALL("NotifyGPSNumSatsInView")
}

void CNimbrelDlg::NotifyGPSCog(double trueDegrees, double magneticDegrees)
{
    try {
        auto &g = m_records.gps;
        UpdateHeartBeat(g.cogBeat);
        const bool changed = g.cogTrue != trueDegrees || g.cogMagnetic != magneticDegrees;
        g.cogTrue = trueDegrees;
        g.cogMagnetic = magneticDegrees;
        InvalidateText(TxCourse, changed);
        if (m_courseSetting == 1)
            RequestCenterGauge(1);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyGPSCog")
}

void CNimbrelDlg::NotifyGPSSogKts(double knots)
{
    try {
        auto &g = m_records.gps;
        UpdateHeartBeat(g.sogBeat);
        const bool differs = g.sogKts != knots;
        const bool changed = differs || IsRedrawDue(g.sogBeat);
        g.sogKts = knots;
        if (!m_simulating) {
            m_replies.sog = knots;
            double copy = knots;
            SendToSetup(WM_SPEED_MSG, SpSog, reinterpret_cast<intptr_t>(&copy));
        }
        InvalidateText(TxSog, changed);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyGPSSogKts")
}

void CNimbrelDlg::NotifyGPSPosition(double latitude, double longitude, int method)
{
    try {
        auto &g = m_records.gps;
        UpdateHeartBeat(g.positionBeat);
        const bool changed = g.latitude != latitude || g.longitude != longitude;
        g.latitude = latitude;
        g.longitude = longitude;
        if (!IsValidValue(g.positionMethod))
            g.positionMethod = method;
        InvalidateText(TxPosition, changed);
        AnimateSatellite();
        InvalidateText(TxGpsStatus, true);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyGPSPosition")
}

void CNimbrelDlg::NotifyGPSMode(int mode)
{
    try {
        auto &g = m_records.gps;
        const int last = g.mode;
        g.mode = mode;
        if (m_debug)
            platform::debugOutputF("CNimbrelDlg::NotifyGPSMode: Last %d Current %d\n", last, mode);
        if (last != mode)
            InvalidateText(TxGpsMode, true);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyGPSMode")
}

void CNimbrelDlg::NotifyRateOfTurnD(double value)
{
    try {
        auto &r = m_records.rateOfTurn;
        UpdateHeartBeat(r.heartBeat);
        const bool changed = r.value != value;
        r.value = value;
        InvalidateText(TxRateOfTurn, changed);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyRateOfTurnD")
}

void CNimbrelDlg::NotifyWaterTempC(double value)
{
    try {
        auto &r = m_records.waterTemp;
        UpdateHeartBeat(r.heartBeat);
        const bool changed = r.value != value;
        r.value = value;
        m_replies.waterTemp = value;
        double copy = value;
        SendToSetup(WM_MEASUREDDATA_MSG, MdWaterTemp, reinterpret_cast<intptr_t>(&copy));
        InvalidateText(TxWaterTemp, changed);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyWaterTempC")
}

void CNimbrelDlg::NotifyWaterDepth(const T_N2KWATERDEPTH *depth)
{
    try {
        if (!depth)
            return;
        auto &r = m_records.waterDepth;
        const double before = r.value;
        if (depth->validBits & T_N2KWATERDEPTH::DepthValid) {
            UpdateHeartBeat(r.heartBeat);
            r.value = depth->depthFeet;
            m_replies.depth = r.value;
            double copy = r.value;
            SendToSetup(WM_MEASUREDDATA_MSG, MdDepth, reinterpret_cast<intptr_t>(&copy));
        }
        if ((depth->validBits & T_N2KWATERDEPTH::OffsetValid) && m_setupWindow) {
            // Millimetres, truncated toward zero.
            const int32_t offset = static_cast<int32_t>(depth->offsetMetres * 1000.0);
            SendRecordToSetup(WM_OFFSET_MSG, OfDepth, m_replies.depthOffset, offset);
        }
        InvalidateText(TxDepth, r.value != before);
        EvaluateAlarm(0);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyWaterDepth")
}

void CNimbrelDlg::NotifyRain(const T_WXIFRAINDATA *rain)
{
    try {
        if (!rain)
            return;
        auto &r = m_records.rain;
        if (rain->item[0].value < kNoData) {
            r.values[0] = rain->item[0].value;
            UpdateHeartBeat(r.firstBeat);
        }
        r.values[1] = rain->item[1].value;
        r.values[2] = rain->item[2].value;
        if (rain->item[3].value < kNoData) {
            r.values[3] = rain->item[3].value;
            UpdateHeartBeat(r.fourthBeat);
        }
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyRain")
}

void CNimbrelDlg::NotifyRSense(const uint8_t *states)
{
    try {
        if (!states)
            return;
        auto &z = m_records.zAzore;
        bool changed = false;
        std::string line = "CNimbrelDlg::NotifyRSense: ";
        for (int i = 0; i < kZAzoreStates; ++i) {
            changed |= z.states[i] != states[i];
            z.states[i] = states[i];
            line += "State" + std::to_string(i) + " " + std::to_string(states[i]) + " ";
        }
        line += "\n";
        platform::debugOutput(line);
        UpdateHeartBeat(z.heartBeat);
        if (changed)
            InvalidateText(TxZAzore, true);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyRSense")
}

void CNimbrelDlg::NotifyHeater(int first, int second, bool on)
{
    try {
        auto &h = m_records.heater;
        const bool changed = h.on != on;
        h.first = first;
        h.second = second;
        h.on = on;
        if (on && changed) {
            OnTurnKnobHeater();
            platform::pumpOneMessage();
        }
        if (changed) {
            if (m_painting)
                platform::pumpOneMessage();
            DrawHeaterArea();
        }
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyHeater")
}

void CNimbrelDlg::NotifyHeading(double magneticDegrees, double trueDegrees)
{
    try {
        UpdateHeartBeat(m_records.heading.heartBeat);
        OnHeading(magneticDegrees, trueDegrees);
        OnValueUpdated(Gauge::Center);
    }
    NIMBREL_CATCH_ALL("NotifyHeading")
}

void CNimbrelDlg::NotifyMagneticVar(double degrees)
{
    try {
        OnMagneticVar(degrees);
        OnValueUpdated(Gauge::Count);
    }
    NIMBREL_CATCH_ALL("NotifyMagneticVar")
}

void CNimbrelDlg::NotifyWindDirAppTBow(double degrees)
{
    try {
        OnWindDirApp(degrees);
        OnValueUpdated(Gauge::AppWind);
    }
    NIMBREL_CATCH_ALL("NotifyWindDirAppTBow")
}

void CNimbrelDlg::NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees)
{
    try {
        OnWindDirTrue(trueDegrees, magneticDegrees);
        OnValueUpdated(Gauge::TrueWind);
    }
    NIMBREL_CATCH_ALL("NotifyWindDirTrueTNorth")
}

void CNimbrelDlg::ResetRecords()
{
    const auto heatIndex = m_records.heatIndex;
    const auto waterSpeed = m_records.waterSpeed;
    const auto rain = m_records.rain;
    const auto zAzore = m_records.zAzore;
    const auto heater = m_records.heater;
    m_records = MeasurementRecords();
    m_records.heatIndex = heatIndex;
    m_records.waterSpeed = waterSpeed;
    m_records.rain = rain;
    m_records.zAzore = zAzore;
    m_records.heater = heater;
    for (Gauge g : { Gauge::AirTemp, Gauge::AppWind, Gauge::Barometer, Gauge::Center,
             Gauge::Humidity, Gauge::DewPoint, Gauge::GPS, Gauge::PitchRoll, Gauge::TrueWind,
             Gauge::WaterWind, Gauge::WaterSpeed, Gauge::WindChill, Gauge::Pitch, Gauge::Roll })
        m_gaugeEnabled[static_cast<int>(g)] = false;
}
