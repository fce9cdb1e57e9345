#pragma once

// The main window with its real display, started in the build's program folder (where the skins
// and indicator pictures are) over a station interface that does nothing.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/screenmodel.h"
#include "instruments/instruments.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "quietlink.h"
#include "registrytestsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace displaytest {

using ::QuietLink;

class Dlg : public CNimbrelDlg
{
public:
    using CNimbrelDlg::DisableAllGauges;
    using CNimbrelDlg::LoadFonts;
    using CNimbrelDlg::LoadPreferences;
    using CNimbrelDlg::m_chartHours;
    using CNimbrelDlg::m_compassUnits;
    using CNimbrelDlg::m_courseSetting;
    using CNimbrelDlg::m_distanceUnits;
    using CNimbrelDlg::m_gmtOffset;
    using CNimbrelDlg::m_groups;
    using CNimbrelDlg::m_heatLampSelection;
    using CNimbrelDlg::m_pressureUnits;
    using CNimbrelDlg::m_records;
    using CNimbrelDlg::m_relayout;
    using CNimbrelDlg::m_replies;
    using CNimbrelDlg::m_screenLayout;
    using CNimbrelDlg::m_skinChange;
    using CNimbrelDlg::m_speedUnits;
    using CNimbrelDlg::m_temperatureUnits;
    using CNimbrelDlg::m_theme;
    using CNimbrelDlg::m_windChillSetting;
    using CNimbrelDlg::OnTimer;
    using CNimbrelDlg::OnTurnKnobTheme;
    using CNimbrelDlg::ServiceCenterGauge;
    using CNimbrelDlg::ShownFont;
    using CNimbrelDlg::StopClock;

    QRect DigitalRectOf(int kind) const { return DigitalRect(kind); }
    void LayoutScreenNow() { LayoutScreen(); }
    void InvalidateTextNow(int item, bool force) { InvalidateText(item, force); }
    QRect TextRectOf(int item) { return TextRect(item); }
    void InvalidateGaugeRectNow(Gauge gauge) { InvalidateGaugeRect(gauge); }
    void InvalidateDigitalNow(int kind) { InvalidateDigital(kind); }
    void AnimateSatelliteNow(bool force) { AnimateSatellite(force); }
    void AnimateWindsockNow() { AnimateWindsock(); }
    void AnimateTemperatureNow() { AnimateTemperature(); }
    void CleanAnimationsNow() { CleanAnimationControls(); }
};

class DisplayWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        // The program reads its pictures from its start folder.
        QDir::setCurrent(QStringLiteral(NIMBREL_BIN_DIR));
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
        prompter.answer(platform::MessageAnswer::Ok);
        dlg = std::make_unique<Dlg>();
        dlg->SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
        dlg->OnInitDialog();
        // The window's clock and data time-outs run on real seconds: on a slow run they would
        // time values out or repaint while a test looks. Stopped here, they move only when a
        // test calls OnTimer.
        dlg->StopClock();
        platform::pumpMessages();
    }
    void TearDown() override
    {
        dlg->Clean();
        dlg.reset();
        QDir::setCurrent(m_previous);
    }

    template <class T> T *child(const char *name)
    {
        return dlg->findChild<T *>(QString::fromLatin1(name));
    }

    // The window loads its preferences at start and saves them at exit: each test starts from
    // the defaults.
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    std::unique_ptr<Dlg> dlg;
    QString m_previous;
};

} // namespace displaytest

using displaytest::DisplayWindow;
