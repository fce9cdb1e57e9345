#pragma once

// The instrument controls of the main window: angular gauge, knob, LED, strip chart and push
// button, set through numbered properties and methods, reporting through numbered events.
#include "instruments/activecontrol.h"
#include "instruments/agauge.h"
#include "instruments/controlmodels.h"
#include "instruments/knob.h"
#include "instruments/led.h"
#include "instruments/propertyvalue.h"
#include "instruments/pushbutton.h"
#include "instruments/strip.h"
