// The value handlers: each keeps its quantity's record, enables and draws its gauge and tells
// an open setup sheet what it shows live.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/common/utilityconvert.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

void CNimbrelDlg::SetGaugeEnabled(Gauge gauge, bool enabled)
{
    m_gaugeEnabled[static_cast<int>(gauge)] = enabled;
    ShowGaugeEnabled(gauge, enabled);
}

// Handlers ask for this with value after value, so the work of showing a gauge is done on the
// change from disabled to enabled and skipped after that.
void CNimbrelDlg::EnableGauge(Gauge gauge)
{
    if (!IsGaugeEnabled(gauge))
        SetGaugeEnabled(gauge, true);
}

// The value handlers' common steps, one row per quantity: where its record and heartbeat are, the
// gauges it enables, its layout-3 read-out, whether it drops no-data values, and what it does
// besides once its gauge is drawn.
struct CNimbrelDlg::ValueRow
{
    const char *handler;
    // Record and heartbeat have separate accessors because the heartbeat does not always sit in
    // the ValueRecord: for the apparent wind the record is appWind.speed while the beat is
    // appWind.heartBeat, shared with the wind's direction. Both take the records as a parameter,
    // so the static table is tied to no particular dialog.
    ValueRecord &(*record)(MeasurementRecords &);
    HeartBeat &(*beat)(MeasurementRecords &);
    Gauge gauge;
    Gauge alsoEnabled; // Gauge::Count: none
    int digital; // -1: none
    // When set, a value that fails IsValidValue changes nothing at all: no store, no heartbeat, no
    // drawing. When clear, the marker is stored and the gauge is drawn with it.
    bool dropsNoData;
    // After drawing, before the value becomes the previous one. `first`: the record held no
    // data before; `detail`: what the handler passes beside the value.
    void (*after)(CNimbrelDlg &dlg, const ValueRecord &record, bool first, int detail);
};

// The quantity's numeric value is the index, so the rows must stand in the order of the
// ValueQuantity enumerators. The static_assert catches a missing or surplus row, but not two rows
// that changed places.
const CNimbrelDlg::ValueRow &CNimbrelDlg::RowOf(ValueQuantity quantity)
{
    using R = MeasurementRecords;
    static const ValueRow rows[] = {
        { "NotifyAirTempC", [](R &r) -> ValueRecord & { return r.airTemp; },
            [](R &r) -> HeartBeat & { return r.airTemp.heartBeat; }, Gauge::AirTemp, Gauge::Count,
            DgAirTemp, false,
            [](CNimbrelDlg &d, const ValueRecord &r, bool, int) { d.AirTempChanged(r.current); } },
        { "NotifyBarometricPressureBars", [](R &r) -> ValueRecord & { return r.pressure; },
            [](R &r) -> HeartBeat & { return r.pressure.heartBeat; }, Gauge::Barometer,
            Gauge::Count, DgBarometer, false,
            [](CNimbrelDlg &d, const ValueRecord &, bool, int) { d.EvaluateAlarm(1); } },
        { "NotifyDewpointC", [](R &r) -> ValueRecord & { return r.dewPoint; },
            [](R &r) -> HeartBeat & { return r.dewPoint.heartBeat; }, Gauge::DewPoint, Gauge::Count,
            DgDewPoint, true,
            [](CNimbrelDlg &d, const ValueRecord &, bool first, int) {
                d.JoinGroup(d.m_groups.weather, Gauge::DewPoint, first);
            } },
        { "NotifyHumidityRel", [](R &r) -> ValueRecord & { return r.humidity; },
            [](R &r) -> HeartBeat & { return r.humidity.heartBeat; }, Gauge::Humidity, Gauge::Count,
            DgHumidity, true,
            [](CNimbrelDlg &d, const ValueRecord &, bool first, int) {
                d.JoinGroup(d.m_groups.weather, Gauge::Humidity, first);
            } },
        { "NotifyWaterSpeedKts", [](R &r) -> ValueRecord & { return r.waterSpeed; },
            [](R &r) -> HeartBeat & { return r.waterSpeed.heartBeat; }, Gauge::WaterSpeed,
            Gauge::Count, DgWaterSpeed, false,
            [](CNimbrelDlg &d, const ValueRecord &r, bool first, int sequenceId) {
                // Joining comes before the simulation test, so a simulated water speed still
                // brings its gauge onto the screen; only the reply to the setup sheet is held
                // back.
                d.JoinGroup(d.m_groups.water, Gauge::WaterSpeed, first);
                if (d.m_simulating)
                    return;
                ReplyWaterSpeed reply;
                reply.sequenceId = static_cast<uint8_t>(sequenceId);
                reply.knots = r.current;
                d.SendRecordToSetup(WM_SPEED_MSG, SpWaterSpeed, d.m_replies.waterSpeed, reply);
            } },
        { "NotifyWindSpeedAppKts", [](R &r) -> ValueRecord & { return r.appWind.speed; },
            [](R &r) -> HeartBeat & { return r.appWind.heartBeat; }, Gauge::AppWind, Gauge::Center,
            DgAppWind, false,
            [](CNimbrelDlg &d, const ValueRecord &, bool, int) {
                d.RequestCenterGauge(1);
                d.EvaluateAlarm(2);
            } },
        { "NotifyWindSpeedTrueKts", [](R &r) -> ValueRecord & { return r.trueWind.speed; },
            [](R &r) -> HeartBeat & { return r.trueWind.heartBeat; }, Gauge::TrueWind,
            Gauge::Center, DgTrueWind, false,
            [](CNimbrelDlg &d, const ValueRecord &, bool, int) {
                d.RequestCenterGauge(1);
                d.AnimateWindsock();
                d.EvaluateAlarm(3);
            } },
        { "NotifyWindDirSpeedTrueTBow", [](R &r) -> ValueRecord & { return r.waterWind.speed; },
            [](R &r) -> HeartBeat & { return r.waterWind.heartBeat; }, Gauge::WaterWind,
            Gauge::Count, DgWaterWind, false,
            [](CNimbrelDlg &d, const ValueRecord &, bool, int) { d.WaterWindJoinsWaterGroup(); } },
        { "NotifyAttPitchD", [](R &r) -> ValueRecord & { return r.pitch; },
            [](R &r) -> HeartBeat & { return r.pitch.heartBeat; }, Gauge::Pitch, Gauge::PitchRoll,
            -1, false,
            [](CNimbrelDlg &d, const ValueRecord &r, bool, int) {
                d.AttitudeChanged(r, d.m_replies.pitch, MdPitch, TxPitch);
            } },
        { "NotifyAttRollD", [](R &r) -> ValueRecord & { return r.roll; },
            [](R &r) -> HeartBeat & { return r.roll.heartBeat; }, Gauge::Roll, Gauge::PitchRoll, -1,
            false,
            [](CNimbrelDlg &d, const ValueRecord &r, bool, int) {
                d.AttitudeChanged(r, d.m_replies.roll, MdRoll, TxRoll);
            } },
    };
    static_assert(std::size(rows) == static_cast<std::size_t>(ValueQuantity::Count));
    return rows[static_cast<std::size_t>(quantity)];
}

// The order of the steps matters. `first` is read before Store, because Store replaces the current
// value; the gauges are enabled before drawing; `after` runs while the previous value is still the
// old one; Advance comes last. If a step throws, the ones after it, Advance included, are skipped
// and the caller sees no error.
void CNimbrelDlg::NotifyValue(ValueQuantity quantity, double value, int detail)
{
    const ValueRow &row = RowOf(quantity);
    try {
        // Leaving here also leaves the heartbeat alone, so a stream of no-data markers does not
        // count as a sign that the sensor is sending.
        if (row.dropsNoData && !IsValidValue(value))
            return;
        ValueRecord &r = row.record(m_records);
        const bool first = !IsValidValue(r.current) && !IsValidValue(r.previous);
        UpdateHeartBeat(row.beat(m_records));
        r.Store(value);
        EnableGauge(row.gauge);
        if (row.alsoEnabled != Gauge::Count)
            EnableGauge(row.alsoEnabled);
        if (row.digital >= 0 && m_screenLayout == 3)
            InvalidateDigital(row.digital);
        DrawGauge(row.gauge);
        if (row.after)
            row.after(*this, r, first, detail);
        r.Advance();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CNimbrelDlg::%s\n", row.handler);
    }
}

void CNimbrelDlg::NotifyAirTempC(double value)
{
    NotifyValue(ValueQuantity::AirTemp, value);
}

// The thermometer follows the air; warm air with the weather sensors shows the heat index, cold
// air the wind chill, which without a wind-chill sensor is the air temperature itself.
void CNimbrelDlg::AirTempChanged(double value)
{
    AnimateTemperature();
    if (!IsValidValue(value))
        return;
    // The mode has to be settled first, because SetWindChill does nothing while
    // m_groups.heatIndexMode is set.
    HeatIndexModeFromAir(value);
    SetWindChill(value);
}

void CNimbrelDlg::SetWindChill(double airTemp)
{
    // In heat-index mode the wind chill is not refreshed, and once NotifyWindChillAppC has marked
    // the record as coming from a sensor, the air temperature must not overwrite the measured
    // value.
    if (m_groups.heatIndexMode || m_records.windChill.fromSensor)
        return;
    auto &wc = m_records.windChill;
    UpdateHeartBeat(wc.heartBeat);
    // Without a measurement the two wind chills are the same number: air at 4.0 degrees gives 4.0
    // for both. They share one gauge, so both are stored before it is drawn and advance after it.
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
    NotifyValue(ValueQuantity::Pitch, value);
}

void CNimbrelDlg::NotifyAttRollD(double value)
{
    NotifyValue(ValueQuantity::Roll, value);
}

// The setup sheet's attitude page shows the angle live; the box line changes with whole degrees.
void CNimbrelDlg::AttitudeChanged(const ValueRecord &r, double &reply, int what, int area)
{
    reply = r.current;
    // The message carries the address of this local, which is gone when the function returns:
    // whoever receives it has to read the number during the call and must not keep the pointer.
    double copy = r.current;
    SendToSetup(WM_MEASUREDDATA_MSG, what, reinterpret_cast<intptr_t>(&copy));
    // Truncation is toward zero on both sides. From 4.9 to 5.1 the line changes; from 5.1 to 5.8
    // it does not, and neither does it from -0.6 to 0.6, as both truncate to zero. The comparison
    // needs the old value, so it relies on NotifyValue not having advanced the record yet.
    InvalidateText(area, std::trunc(r.current) != std::trunc(r.previous));
}

void CNimbrelDlg::NotifyBarometricPressureIn(double inchesHg)
{
    // A marker stays a marker: only data is converted.
    NotifyBarometricPressureBars(
        IsValidValue(inchesHg) ? CUtilityConvert::InHg_to_MBar(inchesHg) : inchesHg);
}

// The first value of a quantity of a sensor group brings its gauge onto the screen: the group
// is present and the layout is redone, also when another quantity of the group came first.
void CNimbrelDlg::JoinGroup(bool &group, Gauge gauge, bool first)
{
    // Either condition alone lets the call through. Humidity arriving after the dew point finds
    // the group present but is itself a first value, so it passes; a record that kept its data
    // while the group flag was cleared passes because of the flag.
    if (group && !first)
        return;
    group = true;
    m_relayout = true;
    InvalidateGaugeRect(gauge);
}

void CNimbrelDlg::NotifyBarometricPressureBars(double value)
{
    NotifyValue(ValueQuantity::Pressure, value);
}

void CNimbrelDlg::NotifyDewpointC(double value)
{
    NotifyValue(ValueQuantity::DewPoint, value);
}

void CNimbrelDlg::NotifyHeatIndexC(double value)
{
    try {
        if (!IsValidValue(value))
            return;
        auto &r = m_records.heatIndex;
        const bool first = !IsValidValue(r.previous) && !IsValidValue(r.current);
        // std::exchange sets the flag and returns what it was, so this is true just for a call
        // that found the group absent. The mode decision on the next line gets that old state,
        // which the flag itself no longer shows.
        const bool bringsWeatherGroup = !std::exchange(m_groups.weather, true);
        const bool modeChanged = HeatIndexModeFromHeatIndex(bringsWeatherGroup);
        UpdateHeartBeat(r.heartBeat);
        r.Store(value);
        EnableGauge(Gauge::HeatIndex);
        if (modeChanged)
            InvalidateGaugeRect(Gauge::WindChill);
        else if (m_screenLayout == 3)
            InvalidateDigital(DgHeatIndex);
        if (first) {
            m_relayout = true;
            InvalidateGaugeRect(Gauge::WindChill);
        }
        DrawGauge(Gauge::HeatIndex);
        r.Advance();
    }
    NIMBREL_CATCH_ALL("NotifyHeatIndexC")
}

void CNimbrelDlg::NotifyHumidityRel(double value)
{
    NotifyValue(ValueQuantity::Humidity, value);
}

void CNimbrelDlg::NotifyWaterSpeedKts(double value, uint8_t sequenceId)
{
    NotifyValue(ValueQuantity::WaterSpeed, value, sequenceId);
}

void CNimbrelDlg::NotifyWindSpeedAppKts(double value)
{
    NotifyValue(ValueQuantity::AppWindSpeed, value);
}

void CNimbrelDlg::NotifyWindSpeedTrueKts(double value)
{
    NotifyValue(ValueQuantity::TrueWindSpeed, value);
}

// Angle and speed are independent: kInvalidated in one means that the stored one stays. The angle
// is stored first, so that the drawing done by NotifyValue for the speed finds both up to date. An
// angle alone is stored without a heartbeat or a redraw.
void CNimbrelDlg::NotifyWindDirSpeedTrueTBow(double degrees, double knots)
{
    if (degrees != kInvalidated)
        m_records.waterWind.bowCopy = degrees;
    if (knots != kInvalidated)
        NotifyValue(ValueQuantity::WaterWindSpeed, knots);
}

// Wind relative to the water brings the water group once in the program's life: after a self-test
// that found no water sensor it does not bring it back.
void CNimbrelDlg::WaterWindJoinsWaterGroup()
{
    // The latch is set only where this function itself brings the group. If the water speed
    // brought it first, the call ends here with the latch still clear.
    if (m_groups.water || m_waterWindRelayoutDone)
        return;
    m_waterWindRelayoutDone = true;
    m_groups.water = true;
    m_relayout = true;
    platform::debugOutput("CNimbrelDlg::NotifyWindDirSpeedTrueTBow: Invalidating for "
                          "wind relative to water.\n");
    InvalidateGaugeRect(Gauge::WaterSpeed);
}

// Only a wind chill with data says that the sensor sends its own; it may turn the mode off.
bool CNimbrelDlg::SensorWindChillArrived(double value)
{
    if (!IsValidValue(value))
        return false;
    const bool modeChanged = HeatIndexModeFromWindChill();
    m_records.windChill.sensorArrival = static_cast<int32_t>(platform::wallSeconds());
    return modeChanged;
}

// A no-data marker is stored, counted in the heartbeat and drawn, but it neither touches the mode
// nor claims the record for the sensor. The mode is decided before the store, and the result
// chooses between invalidating the whole gauge and only the read-out.
void CNimbrelDlg::NotifyWindChillAppC(double value)
{
    try {
        auto &wc = m_records.windChill;
        const bool modeChanged = SensorWindChillArrived(value);
        UpdateHeartBeat(wc.heartBeat);
        wc.apparent.Store(value);
        if (IsValidValue(value))
            wc.fromSensor = 1;
        EnableGauge(Gauge::WindChill);
        if (modeChanged)
            InvalidateGaugeRect(Gauge::WindChill);
        else if (m_screenLayout == 3)
            InvalidateDigital(DgWindChill);
        DrawGauge(Gauge::WindChill);
        wc.apparent.Advance();
    }
    NIMBREL_CATCH_ALL("NotifyWindChillAppC")
}

// Apparent and true wind chill share the heartbeat and the gauge, but each handler stores and
// advances its own half, so one arriving does not disturb the previous value of the other.
void CNimbrelDlg::NotifyWindChillTrueC(double value)
{
    try {
        auto &wc = m_records.windChill;
        const bool modeChanged = SensorWindChillArrived(value);
        UpdateHeartBeat(wc.heartBeat);
        wc.trueWind.Store(value);
        EnableGauge(Gauge::WindChill);
        if (modeChanged)
            InvalidateGaugeRect(Gauge::WindChill);
        else if (m_screenLayout == 3)
            InvalidateDigital(DgWindChill);
        DrawGauge(Gauge::WindChill);
        wc.trueWind.Advance();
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
        // Has to be read before EnableGauge sets the flag. It makes an unchanged count visible
        // again when the gauge was switched off in between.
        const bool justEnabled = !IsGaugeEnabled(Gauge::GPS);
        EnableGauge(Gauge::GPS);
        if (r.current != r.previous || justEnabled)
            DrawGauge(Gauge::GPS);
        r.Advance();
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
    }
    NIMBREL_CATCH_ALL("NotifyGPSCog")
}

void CNimbrelDlg::NotifyGPSSogKts(double knots)
{
    try {
        auto &g = m_records.gps;
        UpdateHeartBeat(g.sogBeat);
        const bool differs = g.sogKts != knots;
        // An unchanged speed still counts as changed when its redraw is due: 5.0 after 5.0 gives
        // `differs` false and leaves the decision to the heartbeat.
        const bool changed = differs || IsRedrawDue(g.sogBeat);
        g.sogKts = knots;
        if (!m_simulating) {
            m_replies.sog = knots;
            double copy = knots;
            SendToSetup(WM_SPEED_MSG, SpSog, reinterpret_cast<intptr_t>(&copy));
        }
        InvalidateText(TxSog, changed);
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
    }
    NIMBREL_CATCH_ALL("NotifyWaterTempC")
}

// Depth and offset are announced by separate bits and handled apart, so a message may bring one
// without the other. With DepthValid clear, the stored depth, its heartbeat and the reply stay as
// they were, and the text is reported unchanged. The alarm is evaluated in both cases.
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
        // The offset is prepared only while the setup window exists. An offset of -0.3048 metres
        // becomes -304, as the fraction of -304.8 is dropped.
        if ((depth->validBits & T_N2KWATERDEPTH::OffsetValid) && m_setupWindow) {
            // Millimetres, truncated toward zero.
            const int32_t offset = static_cast<int32_t>(depth->offsetMetres * 1000.0);
            SendRecordToSetup(WM_OFFSET_MSG, OfDepth, m_replies.depthOffset, offset);
        }
        InvalidateText(TxDepth, r.value != before);
        EvaluateAlarm(0);
    }
    NIMBREL_CATCH_ALL("NotifyWaterDepth")
}

// Items 0 and 3 are stored only when below kNoData, and each then feeds a heartbeat of its own;
// items 1 and 2 are stored as they come, marker included. Nothing is drawn from here.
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
            // Accumulated over the loop, with no early exit, so that all states are copied even
            // after the first difference.
            changed |= z.states[i] != states[i];
            z.states[i] = states[i];
            line += "State" + std::to_string(i) + " " + std::to_string(states[i]) + " ";
        }
        line += "\n";
        platform::debugOutput(line);
        UpdateHeartBeat(z.heartBeat);
        if (changed)
            InvalidateText(TxZAzore, true);
    }
    NIMBREL_CATCH_ALL("NotifyRSense")
}

// The record is brought up to date first, so that whatever runs from the message pump already sees
// the new state. Switching on also calls OnTurnKnobHeater; switching off only redraws the area; a
// repeated state stores the two numbers and does nothing else.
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
    }
    NIMBREL_CATCH_ALL("NotifyHeater")
}

// The whole struct is replaced by a fresh one, and the records to keep are copied out before and
// back after. A record added to the struct is therefore reset unless it is named in both halves
// here.
void CNimbrelDlg::ResetRecords()
{
    const auto heatIndex = m_records.heatIndex;
    const auto waterSpeed = m_records.waterSpeed;
    const auto rain = m_records.rain;
    const auto zAzore = m_records.zAzore;
    const auto heater = m_records.heater;
    // Which of heat index and wind chill the sensor sends outlasts the values.
    const int32_t windChillArrival = m_records.windChill.sensorArrival;
    m_records = MeasurementRecords();
    m_records.windChill.sensorArrival = windChillArrival;
    m_records.heatIndex = heatIndex;
    m_records.waterSpeed = waterSpeed;
    m_records.rain = rain;
    m_records.zAzore = zAzore;
    m_records.heater = heater;
    // The flags are cleared directly, without SetGaugeEnabled, so ShowGaugeEnabled is not called.
    // HeatIndex is not in the list and keeps its flag, as its record keeps its value.
    for (Gauge g : { Gauge::AirTemp, Gauge::AppWind, Gauge::Barometer, Gauge::Center,
             Gauge::Humidity, Gauge::DewPoint, Gauge::GPS, Gauge::PitchRoll, Gauge::TrueWind,
             Gauge::WaterWind, Gauge::WaterSpeed, Gauge::WindChill, Gauge::Pitch, Gauge::Roll })
        m_gaugeEnabled[static_cast<int>(g)] = false;
}
