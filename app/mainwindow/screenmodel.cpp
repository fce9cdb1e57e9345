/*
 * Creates the window's controls once, hidden, and then positions, shows and dresses them each time
 * LayoutScreen runs. A layout run first clears the label slots, then applies the plan that
 * planLayout returns for the current sensor groups. Applying the plan stores skin codes in the
 * gauge records and label codes in m_labelCodes. The picture steps build their file names from
 * those codes, so they have to run after the plan. Controls are found either by enum value or by
 * position in the layout tables, and the lookups depend on the constructor having filled the
 * arrays the same way.
 */
#include "app/mainwindow/screenmodel.h"

#include "app/mainwindow/controldesigns.h"
#include "app/mainwindow/utilityskin.h"
#include "instruments/instruments.h"

#include <QDir>
#include <QLabel>
#include <QWidget>

using namespace screenlayouts;

namespace {

// Stands for "hidden": a label static off to the side with no size.
const QRect kHiddenLabel(0, 100, 0, 0);

void place(QWidget *control, const QRect &rect, bool shown)
{
    if (!control)
        return;
    // A QLabel fails this cast and goes on to be moved, while an instrument control without a
    // window is left untouched.
    if (auto *active = dynamic_cast<CActiveControl *>(control); active && !active->hasWindow())
        return;
    control->setGeometry(rect);
    control->setVisible(shown);
}

void showOrHide(QWidget *control, bool shown)
{
    if (!control)
        return;
    if (auto *active = dynamic_cast<CActiveControl *>(control); active && !active->hasWindow())
        return;
    control->setVisible(shown);
}

} // namespace

CScreenModel::CScreenModel(QWidget *window)
    : m_window(window)
{
    for (const GaugeInfo &gi : gaugeInfos()) {
        // The enum value is the index, so the order of the gauge table does not matter here.
        GaugeView &r = m_records[static_cast<int>(gi.gauge)];
        r.gauge = new CAGauge(controldesigns::gaugeDesign(gi.gaugeId), window);
        r.gauge->setObjectName(QString::fromLatin1(gi.name));
        r.gauge->hide();
        // A zero strip id leaves r.strip null, so code that walks the records has to accept a null
        // strip.
        if (gi.stripId) {
            r.strip = new CStrip(controldesigns::stripDesign(gi.stripId), window);
            r.strip->setObjectName(QString::fromLatin1(gi.stripName));
            r.strip->hide();
        }
    }
    // m_prefs still holds its defaults here, so speed starts at 0 and temperature at 1.
    // Preferences changed later do not reach these records by themselves.
    const int speed = m_prefs.speedUnits;
    const int temperature = m_prefs.tempUnits;
    InitGaugeRecord(record(Dial::AirTemp), 1, 1);
    InitGaugeRecord(record(Dial::AppWind), speed, 13);
    InitGaugeRecord(record(Dial::Barometer), 0, 2);
    InitGaugeRecord(record(Dial::Center), 1, -1);
    InitGaugeRecord(record(Dial::Clock), 0, -1);
    InitGaugeRecord(record(Dial::Dewpoint), temperature, 4);
    InitGaugeRecord(record(Dial::GPS), 0, 5);
    InitGaugeRecord(record(Dial::HeatIndex), temperature, 7);
    InitGaugeRecord(record(Dial::Humidity), 0, 8);
    InitGaugeRecord(record(Dial::PitchRoll), 0, -1);
    InitGaugeRecord(record(Dial::TrueWind), speed, 14);
    InitGaugeRecord(record(Dial::WaterWind), speed, 15);
    InitGaugeRecord(record(Dial::WaterSpeed), speed, 10);
    InitGaugeRecord(record(Dial::WindChill), temperature, 11);

    for (const KnobInfo &k : knobInfos()) {
        auto *knob = new CKnob(controldesigns::knobDesign(k.id), window);
        knob->setObjectName(QString::fromLatin1(k.name));
        knob->hide();
        m_knobs[static_cast<int>(k.knob)] = knob;
    }
    // Buttons are stored by their position in buttonInfos(). button(), useButton() and
    // LayoutButtons() count through the same table, so its order must stay the same between calls.
    int index = 0;
    for (const ButtonInfo &b : buttonInfos()) {
        auto *button = new CPushButton(controldesigns::buttonDesign(b.id), window);
        const auto *design = controldesigns::findButton(b.id);
        button->setObjectName(QString::fromLatin1(design ? design->name : "Button"));
        button->hide();
        m_buttons[index++] = button;
    }
    index = 0;
    for (int id : labelStaticIds()) {
        auto *label = new QLabel(window);
        label->setObjectName(QStringLiteral("Label%1").arg(id));
        label->setScaledContents(true);
        // Label pictures reach under the big gauges of layout 2 by a few rows; the gauges win.
        label->lower();
        label->hide();
        m_labels[index++] = label;
    }
    m_heaterStatic = new QLabel(window);
    m_heaterStatic->setObjectName(QStringLiteral("HeaterStatic"));
    m_heaterStatic->hide();
    m_led = new CLED(controldesigns::ledDesign(LedId), window);
    m_led->setObjectName(QStringLiteral("HeaterLED"));
    m_led->hide();
}

CScreenModel::~CScreenModel() = default;

void CScreenModel::InitGaugeRecord(GaugeView &r, int units, int dataItem)
{
    // The gauge and strip pointers are not touched, which lets the constructor call this after
    // creating the controls.
    r.enabled = false;
    r.dataItem = dataItem;
    r.gaugeViewFlag = GaugeView::Show;
    r.stripViewFlag = GaugeView::Hide;
    r.skinCode.clear();
    r.units = units;
}

CPushButton *CScreenModel::button(int id) const
{
    int index = 0;
    for (const ButtonInfo &b : buttonInfos()) {
        if (b.id == id)
            return m_buttons[index];
        ++index;
    }
    return nullptr;
}

void CScreenModel::useButton(int id, CPushButton *button)
{
    int index = 0;
    for (const ButtonInfo &b : buttonInfos()) {
        // Passing the button already in place does nothing; without that test it would be deleted
        // and then kept. A replaced button is deleted, so earlier pointers to it become invalid.
        // The new one gets its position at the next LayoutButtons().
        if (b.id == id && button && m_buttons[index] != button) {
            delete m_buttons[index];
            m_buttons[index] = button;
        }
        ++index;
    }
}

void CScreenModel::ShowHeater(bool present)
{
    // The flag is stored as well as acted on, because later layouts read it for the LED, the
    // static and the heat lamp knob.
    m_groups.heater = present;
    showOrHide(m_led, present);
    showOrHide(m_heaterStatic, present);
    showOrHide(knob(Knob::HeatLamp), present && m_prefs.screenLayout == 1);
}

QString CScreenModel::picturePath(const QString &relative) const
{
    if (m_startDirectory.isEmpty())
        return relative;
    return m_startDirectory + QLatin1Char('/') + relative;
}

void CScreenModel::LayoutScreen()
{
    // A plan fills two label places, so every slot is reset first. Otherwise a slot used by the
    // previous layout would keep its picture and code.
    for (int slot = 0; slot < LabelSlots; ++slot) {
        m_labels[slot]->setGeometry(kHiddenLabel);
        m_labels[slot]->hide();
        m_labels[slot]->clear();
        m_labelCodes[slot].clear();
    }
    if (m_skin)
        m_skin->ReleaseLabelSkins();

    for (Dial g : { Dial::WaterSpeed, Dial::WaterWind })
        showOrHide(record(g).gauge, m_groups.water);
    for (Dial g : { Dial::Dewpoint, Dial::Humidity, Dial::HeatIndex })
        showOrHide(record(g).gauge, m_groups.weather);

    ConfigureBarometer(false);

    const int layout = m_prefs.screenLayout;
    if (layout == 1)
        LayoutScreen1Indicators();
    else if (layout == 2)
        LayoutScreen2Indicators();
    else
        LayoutScreen3Indicators();

    // Numbers other than 1 and 2 count as layout 3 for the picture names, matching the branch
    // above: a preference of 7 gives 3.
    const int applied = layout == 1 || layout == 2 ? layout : 3;
    LayoutButtons();
    LayoutKnobs();
    SetLabelPictures();
    FrameGauges(applied);
    if (applied != 3)
        FrameStrips(applied);
    FrameKnobs();
    // Read back after applyPlan has moved the LED. Without a window the previous rectangle is
    // kept.
    if (m_led && m_led->hasWindow())
        m_ledRect = m_led->geometry();
    SetGaugeBackPictures(applied, applied == 3);
}

void CScreenModel::LayoutScreen1Indicators()
{
    applyPlan(planLayout(1, m_groups));
}

void CScreenModel::LayoutScreen2Indicators()
{
    applyPlan(planLayout(2, m_groups));
}

void CScreenModel::LayoutScreen3Indicators()
{
    applyPlan(planLayout(3, m_groups));
}

void CScreenModel::placeGauge(const GaugePlace &p)
{
    GaugeView &r = record(p.gauge);
    // An empty code in the plan keeps the code the record already has.
    if (!p.skinCode.empty())
        r.skinCode = p.skinCode;
    // With Flags, a record switched to its chart (gauge 0x80, strip 0x40) shows the strip and
    // hides the gauge. With Shown, the same record shows the gauge and hides the strip. With
    // Hidden, neither is visible.
    const bool gaugeShown = p.visibility == Visibility::Shown
        || (p.visibility == Visibility::Flags && r.gaugeViewFlag == GaugeView::Show);
    const bool stripShown = p.visibility == Visibility::Flags && r.stripViewFlag == GaugeView::Show;
    if (p.gaugeRect)
        place(r.gauge, *p.gaugeRect, gaugeShown);
    else
        showOrHide(r.gauge, gaugeShown);
    if (p.stripRect)
        place(r.strip, *p.stripRect, stripShown);
    else
        showOrHide(r.strip, stripShown);
}

void CScreenModel::applyPlan(const Plan &plan)
{
    for (const GaugePlace &p : plan.gauges)
        placeGauge(p);
    for (const LabelPlace &label : plan.labels) {
        // Labels are positioned but stay hidden; SetLabelPictures() shows a label once its picture
        // has loaded.
        place(m_labels[label.slot], label.rect, false);
        m_labelCodes[label.slot] = label.code;
    }
    place(m_led, plan.ledRect, m_groups.heater);
    place(m_heaterStatic, plan.heaterStaticRect, m_groups.heater);
}

void CScreenModel::LayoutButtons()
{
    int index = 0;
    for (const ButtonInfo &b : buttonInfos()) {
        CPushButton *button = m_buttons[index++];
        // A null rectangle only hides the button, so it keeps its old geometry.
        if (b.rect.isNull())
            showOrHide(button, false);
        else if (b.id == LargeExitButton)
            place(button, b.rect, m_prefs.screenLayout == 1);
        else
            place(button, b.rect, true);
    }
}

void CScreenModel::LayoutKnobs()
{
    const bool layout1 = m_prefs.screenLayout == 1;
    for (const KnobInfo &k : knobInfos()) {
        // Knobs are positioned in every layout but visible in layout 1 alone, where the heat lamp
        // knob also needs a heater.
        const bool shown = layout1 && (k.knob != Knob::HeatLamp || m_groups.heater);
        place(m_knobs[static_cast<int>(k.knob)], k.rect, shown);
        if (k.knob == Knob::HeatLamp)
            m_heatKnobRect = k.rect;
    }
}

void CScreenModel::InvalidateControlArea(QWidget *control)
{
    if (!control || !m_window)
        return;
    // geometry() is in the parent's coordinates, so the area is right only for direct children of
    // the window. update() schedules a repaint and does not draw at once.
    m_window->update(control->geometry());
}
