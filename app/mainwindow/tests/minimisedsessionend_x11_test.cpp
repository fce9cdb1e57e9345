// The desktop session ends while the program is minimised with the setup sheet open, on a real X
// display with a window manager: the window manager's minimise hides the windows from their
// widgets, which the offscreen platform cannot show. The sheet and the main window close, each
// once, and the main window writes its preferences as it goes.
#include "startuptestsupport.h"

#include "registrytestsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace startuptest;

namespace {

constexpr int kBoundMs = 30000;

void runTheLoopUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

TEST(SessionEndWhileMinimised, ClosesTheSheetAndTheMainWindowOnceEach)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display with a window manager (testing/onxdisplay.sh)";
    testsupport::TempHives hives;
    mwtest::Log log;
    StartupDlg dlg { log };
    auto link = std::make_unique<ScriptedStation>(log);
    link->bus = WxBus0183;
    dlg.m_station = std::move(link);
    dlg.show();

    CSetupDlg &sheet = dlg.SetupDlg();
    int sheetCloses = 0;
    QObject::connect(&sheet, &QDialog::finished, [&] { ++sheetCloses; });
    enum class Stage { Opening, Minimising, SessionEnded } stage = Stage::Opening;
    bool minimised = false;
    QElapsedTimer sincePress;
    const auto minimise = [&] {
        sincePress.start();
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                      { QStringLiteral("windowminimize"), QString::number(sheet.winId()) }),
            0);
    };
    QTimer person;
    person.callOnTimeout([&] {
        switch (stage) {
        case Stage::Opening:
            // Qt asks the window manager to activate a dialog it shows, and an activation that
            // reaches the window manager after the minimise restores the window: the person
            // minimises the sheet once it has the focus, as a person sees it.
            if (!sheet.isVisible() || !sheet.windowHandle() || !sheet.windowHandle()->isExposed()
                || !sheet.isActiveWindow())
                return;
            // The person minimises the sheet with the window manager, which takes the window
            // below it down too.
            stage = Stage::Minimising;
            minimise();
            return;
        case Stage::Minimising:
            if (!sheet.isMinimized() || !dlg.isMinimized()) {
                // The window manager also restores a window that an activation of Qt's, sent
                // before the minimise and read after it, names: a person who still sees the
                // sheet up minimises it again.
                if (sincePress.elapsed() > 1000)
                    minimise();
                return;
            }
            minimised = true;
            stage = Stage::SessionEnded;
            dlg.OnEndSession(true);
            return;
        case Stage::SessionEnded:
            return;
        }
    });
    person.start(20);
    // A sheet left open fails the test instead of hanging it.
    QTimer bound;
    bound.setSingleShot(true);
    bound.callOnTimeout([&] {
        if (sheet.isVisible()) {
            log.push_back("the sheet stayed open");
            sheet.QDialog::done(QDialog::Rejected);
        }
    });
    bound.start(kBoundMs);
    dlg.OnClickFpbtnSetup();
    runTheLoopUntil([&] { return !dlg.isVisible(); });
    person.stop();

    EXPECT_TRUE(minimised) << "the window manager did not minimise the windows";
    EXPECT_EQ(std::count(log.begin(), log.end(), "the sheet stayed open"), 0);
    EXPECT_EQ(sheetCloses, 1);
    EXPECT_FALSE(dlg.isVisible()) << "the main window stayed under the sheet";
    EXPECT_EQ(std::count(log.begin(), log.end(), "Clean"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "SaveCommPreferences 1 -1"), 1)
        << "the preferences were not written";
}

} // namespace
