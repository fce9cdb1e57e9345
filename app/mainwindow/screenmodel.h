#pragma once

#include "app/mainwindow/measurementrecords.h"
#include "app/mainwindow/screenlayouts.h"
#include "app/mainwindow/utilityactivex.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

class CAGauge;
class CActiveControl;
class CKnob;
class CLED;
class CPushButton;
class CStrip;
class CUtilitySkin;
class QLabel;
class QWidget;

// The stored history and day extremes behind the strip charts and the gauge bands. The station
// interface answers from its data store; a missing source leaves the bands to the window's own
// records and the strip charts with only their time axis.
class ScreenHistory
{
public:
    // One stored sample: value and the 32-bit time it was taken.
    struct Sample
    {
        double value = 0.0;
        std::uint32_t time = 0;
    };
    static constexpr int MaxSamples = 5000;
    static_assert(sizeof(Sample) == 16, "the store hands out 16-byte samples");

    virtual ~ScreenHistory() = default;
    // 999999 when the item has no stored extreme.
    virtual double GetdHighValue(int item) = 0;
    virtual double GetdLowValue(int item) = 0;
    virtual int GetiHighValue(int item) = 0;
    virtual int GetiLowValue(int item) = 0;
    // Newest first, back to the oldest time; at most max samples; returns the count.
    virtual int GetLogData(int item, Sample *buffer, std::uint32_t oldest, int max) = 0;
};

// The display choices that the screen reads (the window's preferences).
struct ScreenPreferences
{
    int screenLayout = 1;
    int theme = 1; // "Theme" 0..2; the skin theme number is one more
    int speedUnits = 0;
    int tempUnits = 1;
    int barometerUnits = 0;
    int compassUnits = 1;
    int courseSetting = 1;
    int windChillSetting = 0;
    int chartTime = 24; // hours
    int gmtOffset = -4; // hours
    bool simulating = false;
    bool stationInterface = false; // a station interface exists
};

// One gauge of the main window with the strip chart that can stand in its place.
struct GaugeView
{
    static constexpr int Show = 0x40;
    static constexpr int Hide = 0x80;

    CAGauge *gauge = nullptr;
    CStrip *strip = nullptr; // none for the centre, the clock and the pitch-and-roll gauge
    int gaugeViewFlag = Show;
    int stripViewFlag = Hide;
    int units = 0;
    int dataItem = -1;
    bool enabled = false;
    std::string skinCode; // up to six digits
};

// The main window's screen: the instrument controls, their pairing into gauge records, which
// groups of sensors are present, the three layouts and the pictures that go with them, and the
// drawing of each measurement on its gauge or strip chart. All of it runs on the window's thread.
class CScreenModel
{
public:
    // Creates every control as a child of the window, each with its design.
    explicit CScreenModel(QWidget *window);
    ~CScreenModel();
    CScreenModel(const CScreenModel &) = delete;
    CScreenModel &operator=(const CScreenModel &) = delete;

    // Record setup: enabled 0, view flags gauge shown and strip hidden, skin code empty.
    static void InitGaugeRecord(GaugeView &record, int units, int dataItem);

    GaugeView &record(screenlayouts::Dial g) { return m_records[static_cast<int>(g)]; }
    const GaugeView &record(screenlayouts::Dial g) const { return m_records[static_cast<int>(g)]; }
    CKnob *knob(screenlayouts::Knob k) const { return m_knobs[static_cast<int>(k)]; }
    CPushButton *button(int id) const;
    // Puts the window's own button in place of the screen's for that id.
    void useButton(int id, CPushButton *button);
    // The heater arrived or went: its LED, marker static and (in layout 1) its knob.
    void ShowHeater(bool present);
    CLED *heaterLed() const { return m_led; }
    QLabel *labelStatic(int slot) const { return m_labels.at(slot); }
    QLabel *heaterStatic() const { return m_heaterStatic; }
    const std::array<std::string, screenlayouts::LabelSlots> &labelCodes() const
    {
        return m_labelCodes;
    }
    QWidget *window() const { return m_window; }

    ScreenPreferences &preferences() { return m_prefs; }
    const ScreenPreferences &preferences() const { return m_prefs; }
    screenlayouts::Groups &groups() { return m_groups; }
    const screenlayouts::Groups &groups() const { return m_groups; }
    // The window's measurement records that the gauges show; the screen's own until set.
    void setRecords(MeasurementRecords *records) { m_values = records ? records : &m_ownRecords; }
    MeasurementRecords &records() { return *m_values; }
    // Null: no stored history.
    void setHistory(ScreenHistory *history) { m_history = history; }
    // The folder that the pictures are read from (the program's start folder).
    void setStartDirectory(const QString &directory) { m_startDirectory = directory; }
    QString startDirectory() const { return m_startDirectory; }
    // The skin object whose label pictures the layouts use; null loads label pictures directly.
    void setSkin(CUtilitySkin *skin) { m_skin = skin; }

    // Layouts.
    void LayoutScreen();
    void LayoutScreen1Indicators();
    void LayoutScreen2Indicators();
    void LayoutScreen3Indicators();
    void LayoutButtons();
    void LayoutKnobs();
    void InvalidateControlArea(QWidget *control);
    // The LED's and the heater knob's rectangles as the last layout left them.
    QRect heaterLedRect() const { return m_ledRect; }
    QRect heaterKnobRect() const { return m_heatKnobRect; }

    // Control pictures and colours.
    void FrameGauges(int layout);
    void FrameStrips(int layout);
    void FrameKnobs();
    void SetLabelPictures();
    void SetGaugeBackPictures(int layout, bool inverse);
    void SetScreenColors();
    void SetGaugeColors();
    void SetKnobColors();
    void SetStripColors();
    // "Skins\T1\T1_S2a_" and the like: the folder and name prefix of this layout's pictures.
    QString skinPrefix(int layout) const;

    // Dial set-up.
    void ConfigureGauges(bool reset);
    void ConfigureStripCommonProperties(CStrip *strip);
    // Speed unit code 0 knots, 1 mph, 2 km/h, 3 m/s; an unknown code gives knots.
    void ConfigureSpeedIndicators(int unitCode);
    void ConfigureKnotIndicators() { ConfigureSpeedIndicators(0); }
    void ConfigureMPHIndicators() { ConfigureSpeedIndicators(1); }
    void ConfigureKPHIndicators() { ConfigureSpeedIndicators(2); }
    void ConfigureMPSIndicators() { ConfigureSpeedIndicators(3); }
    void ConfigureTemperatureIndicators(bool fahrenheit);
    void ConfigureCelsiusIndicators() { ConfigureTemperatureIndicators(false); }
    void ConfigureFahrenheitIndicators() { ConfigureTemperatureIndicators(true); }
    void ConfigurePressureIndicators();
    void ConfigureBarometer(bool reset);
    // Whole-number scale ends fitted to a record; see the source for the rule.
    static void CalculateBestScale(const ValueRecord *record, unsigned conversion,
        double defaultMaximum, double defaultMinimum, double &maximum, double &minimum);

    // Drawing, one per gauge.
    void DrawGaugeAirTemp();
    void DrawGaugeAppWind();
    void DrawGaugeBarometer();
    void DrawGaugeBarometerUserNeedle(double inHg);
    void DrawGaugeDewpoint();
    void DrawGaugeGPS();
    void DrawGaugeHeatIndex();
    void DrawGaugeHumidity();
    void DrawGaugePitch();
    void DrawGaugeRoll();
    void DrawGaugeTrueWind();
    void DrawGaugeWaterWind();
    void DrawGaugeWaterSpeed();
    void DrawGaugeWindChill();

    // Enabling: true when the gauge's data is present.
    void EnableAirTempGauge(bool enable);
    void EnableAppWindGauge(bool enable);
    void EnableBarometerGauge(bool enable);
    void EnableDewpointGauge(bool enable);
    void EnableGPSGauge(bool enable);
    void EnableHeatIndexGauge(bool enable);
    void EnableHumidityGauge(bool enable);
    void EnablePitchGauge(bool enable);
    void EnableRollGauge(bool enable);
    void EnableTrueWindGauge(bool enable);
    void EnableWaterWindGauge(bool enable);
    void EnableWaterSpeedGauge(bool enable);
    void EnableWindChillGauge(bool enable);
    // Every gauge but pitch, roll and the centre, disabled. The centre's blanking belongs to the
    // window's gauge thread, which the caller wakes.
    void DisableAllGauges();
    bool pitchEnabled() const { return m_pitchEnabled; }
    bool rollEnabled() const { return m_rollEnabled; }

    // The barometer's reference needle (inHg).
    struct ReferenceNeedle
    {
        double current = 888888.0;
        std::uint32_t currentTime = 0;
        double previous = 888888.0;
        std::uint32_t previousTime = 0;
        double older = 888888.0;
        std::uint32_t olderTime = 0;
        bool clickSuppressed = false;
        bool restorePending = false;
    };
    ReferenceNeedle &referenceNeedle() { return m_reference; }

    // The centre gauge: its fonts by layout, card labels by orientation, and its drawing in the
    // orientation of "CourseSetting". Blanking it clears the heading and both markers once.
    void AssignCenterGaugeFonts();
    void InitCenterGauge();
    void DrawGaugeCenter();
    void DrawGaugeCenterNorthUp(double heading);
    void DrawGaugeCenterCogUp(double course, double heading);
    void DrawGaugeCenterBowUp(double heading);
    void BlankCenterGauge();

    // Texts of the captions: a bow angle with its side ("35°P"), a 16-point compass name
    // ("NNE"; the cardinal points spelt out unless short), a whole-degree attitude.
    static QString AngleText(double angle, bool degreeWhenInvalid);
    static QString CompassPointName(double degrees, bool shortName);
    static int RoundAttitude(double degrees);

    // Strip charts.
    void DrawStrip(GaugeView &record);
    // The barometer's chart in millibars or inches, with the reference needle's level from the
    // moment it was set. What the chart refuses is thrown to the caller.
    void DrawBarometerStrip(bool millibars);
    void LoadStripXYData(CStrip *strip);
    void SetStripToCurrentTime(CStrip *strip);
    // Day number of a 32-bit time in the window's time zone: 1.0 at 2000-01-01 00:00.
    double TimeValue(std::uint32_t time) const;
    double GetStripTimeSpan() const;

private:
    void applyPlan(const screenlayouts::Plan &plan);
    void placeGauge(const screenlayouts::GaugePlace &place);
    void drawTemperature(screenlayouts::Dial g, ValueRecord &value, int item, bool blankInvalid);
    void drawWind(screenlayouts::Dial g, ValueRecord &speed, int item);
    void takeStoredExtremes(ValueRecord &value, int item);
    bool drawingAllowed() const;
    static void scaleRange(CAGauge *gauge, double &minimum, double &maximum);
    std::uint32_t currentTime() const;
    double centreDirection(const WindRecord &wind) const;
    void enableMeasuring(screenlayouts::Dial g, bool enable);
    void enableWind(screenlayouts::Dial g, bool enable);
    void hideCentreMarker(int tickSet);
    QString picturePath(const QString &relative) const;
    bool historyUsable() const;

    QWidget *m_window = nullptr;
    std::array<GaugeView, screenlayouts::GaugeCount> m_records;
    std::array<CKnob *, screenlayouts::KnobCount> m_knobs {};
    std::array<CPushButton *, screenlayouts::ButtonCount> m_buttons {};
    std::array<QLabel *, screenlayouts::LabelSlots> m_labels {};
    std::array<std::string, screenlayouts::LabelSlots> m_labelCodes;
    QLabel *m_heaterStatic = nullptr;
    CLED *m_led = nullptr;
    QRect m_ledRect;
    QRect m_heatKnobRect;
    bool m_pitchEnabled = false;
    bool m_rollEnabled = false;
    ReferenceNeedle m_reference;

    ScreenPreferences m_prefs;
    screenlayouts::Groups m_groups;
    MeasurementRecords m_ownRecords;
    MeasurementRecords *m_values = &m_ownRecords;
    ScreenHistory *m_history = nullptr;
    CUtilitySkin *m_skin = nullptr;
    QString m_startDirectory;
    CUtilityActiveX m_activeX;
};
