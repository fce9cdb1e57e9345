#pragma once

#include "instruments/controlmodels.h"

#include <QString>

#include <span>

// The main window's controls as they stand before the program configures them: how many
// scales, tick sets, captions, bands and needles each gauge has, their angles and fonts, the
// knobs' texts and ranges, the buttons' captions. One table per kind of control, keyed by the
// control id; everything the program sets later through properties starts from here.
namespace controldesigns {

// The frame that the strip charts' back pictures draw at their edges, in pixels (the skins draw
// it this wide); the charts keep their plot and texts inside it.
inline constexpr int StripFrameWidth = 6;

struct GaugeDesign
{
    int id;
    const char *name;
    instruments::GaugeModel model;
};

struct KnobDesign
{
    int id;
    const char *name;
    instruments::KnobModel model;
};

struct ButtonDesign
{
    int id;
    const char *name;
    instruments::ButtonModel model;
};

// An unknown id gives a plain control of the kind (and a test failure, where it matters).
const GaugeDesign *findGauge(int controlId);
const KnobDesign *findKnob(int controlId);
const ButtonDesign *findButton(int controlId);

instruments::GaugeModel gaugeDesign(int controlId);
instruments::KnobModel knobDesign(int controlId);
instruments::ButtonModel buttonDesign(int controlId);
instruments::StripModel stripDesign(int controlId);
instruments::LedModel ledDesign(int controlId);

std::span<const GaugeDesign> gauges();
std::span<const KnobDesign> knobs();
std::span<const ButtonDesign> buttons();

} // namespace controldesigns
