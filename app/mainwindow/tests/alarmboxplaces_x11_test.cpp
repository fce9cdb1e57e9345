// Where the alarm boxes stand while the setup sheet and a dialog over it open and close, on a real
// X display with a window manager (testing/onxdisplay.sh): the window manager frames each window
// after the program has shown it, which the offscreen platform cannot show. The frames compared are
// the window system's.
#include "behaviourtestsupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// Bound of every wait; the machine may be busy.
constexpr int kBoundMs = 30000;
// How long the boxes stand still before their places are read: the window manager frames and
// places windows at its own pace, and the boxes take their places after it.
constexpr int kStillMs = 1000;

bool runUntil(const std::function<bool()> &done, int boundMs = kBoundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// A window's frame on the screen, as the window system has it.
QRect frameOf(const QWidget &window)
{
    return window.windowHandle() ? window.windowHandle()->frameGeometry() : QRect();
}

std::vector<QRect> boxFrames(const BehaviourDlg &dlg)
{
    std::vector<QRect> frames;
    for (int i = 0; i < CNimbrelDlg::kAlarmCount; ++i)
        frames.push_back(dlg.AlarmBox(i) ? frameOf(*dlg.AlarmBox(i)) : QRect());
    return frames;
}

std::string describe(const std::vector<QRect> &frames)
{
    std::ostringstream text;
    for (const QRect &f : frames)
        text << f.x() << "," << f.y() << " ";
    return text.str();
}

bool framed(const QWidget &window)
{
    return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()
        && !window.windowHandle()->frameMargins().isNull();
}

// Waits until the window system has shown the windows and every box, framed, and the boxes have
// stood still for a while: their places then.
std::vector<QRect> settledBoxes(
    const BehaviourDlg &dlg, const std::vector<const QWidget *> &windows, bool &settled)
{
    std::vector<QRect> last;
    QElapsedTimer still;
    settled = runUntil([&] {
        for (const QWidget *window : windows)
            if (!framed(*window))
                return false;
        for (int i = 0; i < CNimbrelDlg::kAlarmCount; ++i)
            if (!framed(*dlg.AlarmBox(i)))
                return false;
        const std::vector<QRect> now = boxFrames(dlg);
        if (now != last || !still.isValid()) {
            last = now;
            still.start();
        }
        return still.elapsed() >= kStillMs;
    });
    return last;
}

// Opens `dialog` as the program does, runs `inside` from its loop and closes it.
void whileOpen(QDialog &dialog, const std::function<void()> &inside)
{
    QTimer::singleShot(0, &dialog, [&] {
        inside();
        dialog.reject();
    });
    dialog.exec();
}

struct OverSheetCase
{
    const char *name;
    // The dialog opened over the sheet, centred on it.
    QSize dialog;
    // Whether it comes over boxes: those make way while it is open.
    bool overBoxes;
};

// The screen is 1280 x 1024, the main window 1024 x 768 in its middle, the sheet 665 x 537 in the
// middle of that: no box fits beside the sheet, so the boxes stand above and below it.
const OverSheetCase kOverSheetCases[] = {
    { "a dialog larger than the sheet, over the boxes", { 1014, 720 }, true },
    { "a calibration wizard within the sheet, over no box", { 600, 490 }, false },
};

// Four alarms go off; the setup sheet opens, then a dialog over it. A box moves only when the
// dialog comes over it, and once the dialog has gone every box stands again exactly where it
// stood with the sheet open.
TEST(AlarmBoxPlaces, BoxesMakeWayOnlyForWhatComesOverThemAndGoBackOnceItHasGone)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display with a window manager (testing/onxdisplay.sh)";
    Log log;
    BehaviourDlg dlg { log };
    dlg.StartAlarmThread();
    dlg.ActivateAlarms(true);
    dlg.move(128, 128);
    dlg.show();
    for (int i = 0; i < CNimbrelDlg::kAlarmCount; ++i) {
        AlarmRecord &r = dlg.m_alarms[i];
        r.enabled = 1;
        r.unit = 1;
        r.threshold = i == 0 ? 10 : i == 1 ? 1000 : 25;
        r.thresholdText = std::to_string(int(r.threshold));
        r.level = i >= 2 ? 1 : 0;
    }
    raiseAll(dlg);

    for (const OverSheetCase &c : kOverSheetCases) {
        SCOPED_TRACE(c.name);
        QDialog sheet(&dlg);
        sheet.setWindowTitle(QStringLiteral("Advanced Setup"));
        sheet.setFixedSize(665, 537);
        whileOpen(sheet, [&] {
            bool settled = false;
            const std::vector<QRect> withSheet = settledBoxes(dlg, { &sheet }, settled);
            ASSERT_TRUE(settled) << "the boxes did not settle with the sheet open";
            QDialog over(&sheet);
            over.setWindowTitle(QStringLiteral("Over the sheet"));
            over.setFixedSize(c.dialog);
            whileOpen(over, [&] {
                const std::vector<QRect> withDialog = settledBoxes(dlg, { &sheet, &over }, settled);
                ASSERT_TRUE(settled) << "the boxes did not settle with the dialog open";
                const QRect dialogFrame = frameOf(over);
                for (size_t i = 0; i < withDialog.size(); ++i) {
                    if (withDialog[i] == withSheet[i]) {
                        // A box that stays where it stood is one the dialog did not come over.
                        EXPECT_TRUE(c.overBoxes || !withSheet[i].intersects(dialogFrame))
                            << "box " << i;
                    } else {
                        EXPECT_TRUE(withSheet[i].intersects(dialogFrame))
                            << "box " << i << " moved from " << describe({ withSheet[i] }) << "to "
                            << describe({ withDialog[i] })
                            << "though the dialog did not come over it";
                    }
                }
            });
            std::vector<QRect> now;
            EXPECT_TRUE(runUntil([&] { return (now = boxFrames(dlg)) == withSheet; }))
                << "with the sheet the boxes stood at " << describe(withSheet)
                << "; once the dialog has gone at " << describe(now);
        });
    }
    dlg.StopAlarmThread();
}

} // namespace
