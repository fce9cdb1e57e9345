/*
 * Lets a test lay out the gauges of a CScreenModel on a plain window: SetUp builds the model,
 * layout() sets its inputs and runs it, and the small helpers look at the result.
 */
#pragma once

#include "app/mainwindow/screenmodel.h"
#include "app/mainwindow/utilityskin.h"
#include "instruments/instruments.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A bare 1024 x 768 window holding the screen, its pictures read from the build's program folder.
class ScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1024, 768);
        screen = std::make_unique<CScreenModel>(window.get());
        skin.SetStartDirectory(QStringLiteral(NIMBREL_BIN_DIR));
        screen->setStartDirectory(QStringLiteral(NIMBREL_BIN_DIR));
        screen->setSkin(&skin);
    }

    // Flags left out go back to false, so nothing carries over from an earlier call.
    void layout(
        int number, bool weather, bool water, bool heatIndexMode = false, bool heater = false)
    {
        screen->preferences().screenLayout = number;
        screen->groups().weather = weather;
        screen->groups().water = water;
        screen->groups().heatIndexMode = heatIndexMode;
        screen->groups().heater = heater;
        screen->LayoutScreen();
    }

    CAGauge *gauge(screenlayouts::Dial g) { return screen->record(g).gauge; }
    CStrip *strip(screenlayouts::Dial g) { return screen->record(g).strip; }
    // The window is not shown here, so isVisible() would be false even for a child that is
    // switched on.
    static bool shown(const QWidget *w) { return w && !w->isHidden(); }

    // Destroyed in reverse order: the model goes before the skin and window it was given pointers
    // to.
    std::unique_ptr<QWidget> window;
    CUtilitySkin skin;
    std::unique_ptr<CScreenModel> screen;
};
