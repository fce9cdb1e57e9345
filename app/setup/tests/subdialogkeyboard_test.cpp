// A person clicks a sub-dialog's Close and types Return or Space at once. The dialog has gone
// before the key comes: the window system hands the keyboard back to the sheet, and the key lands
// on what has it there. It presses nothing: not the button that opened the dialog, which had the
// keyboard, nor the self-test's Details, which Qt gives the keyboard to as the sheet's first
// control when none had it (the page disables its buttons while the orientation dialog is open).
#include "app/setup/setupdlg.h"
#include "setupsheettestsupport.h"

#include "platform/heldclose.h"
#include "platform/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace setuptest;

namespace {

constexpr int kBoundMs = 5000;

// Notes every window that shows over the sheet, by its title; with `close` set, ends it at once,
// so that a window a stray key opened fails the case instead of hanging it.
struct WindowsShown : QObject
{
    std::vector<std::string> titles;
    bool close = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
            titles.push_back(dialog->windowTitle().toStdString());
            if (close)
                QTimer::singleShot(0, dialog, [dialog] { dialog->QDialog::done(-1); });
        }
        return false;
    }
};

// Notes whether a key reached a widget of the window.
struct KeysReaching : QObject
{
    explicit KeysReaching(QWidget &window)
        : window(window)
    {
    }
    QWidget &window;
    std::vector<std::string> receivers;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::KeyPress && widget && widget->window() == &window)
            receivers.push_back(widget->metaObject()->className());
        return false;
    }
};

QPushButton *shownButton(QWidget &window, const char *text)
{
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text() == QLatin1String(text) && b->isVisible())
            return b;
    return nullptr;
}

// Clicks the button of that text of the dialog with that title once the dialog is up and its own
// loop, at `level`, handles events (not a wait of its opening).
void clickOnceUp(const char *title, const char *button, int level, bool &clicked)
{
    QTimer::singleShot(1, [=, &clicked] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        const bool up = dialog && dialog->isVisible()
            && dialog->windowTitle() == QLatin1String(title) && platform::pumpDepth() == level
            && QThread::currentThread()->loopLevel() == level;
        QPushButton *b = up ? shownButton(*dialog, button) : nullptr;
        if (!b || !b->isEnabled()) {
            clickOnceUp(title, button, level, clicked);
            return;
        }
        clicked = true;
        QTest::mouseClick(b, Qt::LeftButton);
    });
}

struct KeyAfterCloseCase
{
    const char *name;
    int opener;
    const char *title;
    const char *button;
    Qt::Key key;
};

void PrintTo(const KeyAfterCloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyAfterASubDialogsClose : public testing::TestWithParam<KeyAfterCloseCase>
{
};

TEST_P(KeyAfterASubDialogsClose, PressesNothingOnTheSheet)
{
    const KeyAfterCloseCase &c = GetParam();
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    RecordingInterface wx;
    FakeWxData data;
    data.wx = &wx;
    // The program's simulated sensor: the dialogs open without waiting on answers.
    data.simulating = true;
    MainWindowStandIn main;
    platform::MessageHandle slot;
    CSetupDlg sheet;
    sheet.SetDataPtr(&data);
    sheet.SetSetupWindowSlot(&slot);
    sheet.SetMainWindowHandle(main.target.handle());
    sheet.show();
    platform::pumpMessages();
    // The sensor's self-test has come: its Details show, and Orientation is open to a compass.
    T_N2KPOSTRESULT results;
    results.result[14] = 0;
    sheet.HardwarePage().ProcessPOSTMsg(results.result);
    ASSERT_TRUE(sheet.HardwarePage().Control(CSetupHardwareDlg::IdDetails)->isVisible());

    std::vector<std::string> pressed;
    for (QAbstractButton *b : sheet.findChildren<QAbstractButton *>())
        QObject::connect(b, &QAbstractButton::clicked, &sheet,
            [&pressed, b] { pressed.push_back(b->text().toStdString()); });
    WindowsShown shown;
    qApp->installEventFilter(&shown);
    QWidget *opener = sheet.HardwarePage().Control(c.opener);
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(opener->isEnabled());
    bool clicked = false;
    clickOnceUp(c.title, c.button, platform::pumpDepth() + 1, clicked);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->QDialog::done(-1);
    });
    bound.start(kBoundMs);
    // The page's handler runs the dialog to its end inside the click.
    QTest::mouseClick(opener, Qt::LeftButton);
    bound.stop();
    ASSERT_TRUE(clicked) << "the dialog's " << c.button << " was never clicked";
    ASSERT_EQ(shown.titles, std::vector<std::string> { c.title });
    ASSERT_FALSE(QApplication::activeModalWidget());
    pressed.clear();

    // The window system hands the keyboard back to the sheet once the dialog's window has gone:
    // Qt gives it to the sheet's focus widget, or to its first control when it has none.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&sheet);
    // The key, as the window system brings it to the sheet.
    shown.close = true;
    KeysReaching keys(sheet);
    qApp->installEventFilter(&keys);
    QTest::keyClick(sheet.windowHandle(), c.key);
    qApp->removeEventFilter(&keys);
    qApp->removeEventFilter(&shown);
    // Whatever the key pressed has run inside its delivery: a dialog it opened has shown and been
    // ended again.
    EXPECT_FALSE(keys.receivers.empty()) << "the key never reached the sheet";
    EXPECT_EQ(pressed, std::vector<std::string> {}) << "the key typed after the Close pressed";
    EXPECT_EQ(shown.titles, std::vector<std::string> { c.title })
        << "the key typed after the Close opened a window";
    EXPECT_TRUE(sheet.isVisible());
}

const KeyAfterCloseCase kCases[] = {
    { "SpaceAfterSensorOffsets", CSetupHardwareDlg::IdOffsets, "Sensor Offsets", "Close",
        Qt::Key_Space },
    { "ReturnAfterSensorOffsets", CSetupHardwareDlg::IdOffsets, "Sensor Offsets", "Close",
        Qt::Key_Return },
    { "SpaceAfterSensorOptions", CSetupHardwareDlg::IdOptions, "Senosr Options", "Close",
        Qt::Key_Space },
    { "ReturnAfterSensorOptions", CSetupHardwareDlg::IdOptions, "Senosr Options", "Close",
        Qt::Key_Return },
    { "SpaceAfterOrientationsCancel", CSetupHardwareDlg::IdOrientation, "Sensor Orientation",
        "Cancel", Qt::Key_Space },
    { "ReturnAfterOrientationsCancel", CSetupHardwareDlg::IdOrientation, "Sensor Orientation",
        "Cancel", Qt::Key_Return },
};

INSTANTIATE_TEST_SUITE_P(Dialogs, KeyAfterASubDialogsClose, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<KeyAfterCloseCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
