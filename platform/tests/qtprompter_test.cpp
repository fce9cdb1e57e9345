#include "platform/qtprompter.h"

#include "platform/messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using platform::MessageAnswer;
using platform::MessageButtons;

namespace {

// Acts on the next message box that opens.
void whenShown(std::function<void(QMessageBox *)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start(5);
}

// Presses `button` of the next message box that opens.
void pressWhenShown(QMessageBox::StandardButton button)
{
    whenShown([button](QMessageBox *box) {
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

struct PressCase
{
    MessageButtons buttons;
    QMessageBox::StandardButton press;
    MessageAnswer expected;
};

const PressCase kPressCases[] = {
    { MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok },
    { MessageButtons::OkCancel, QMessageBox::Cancel, MessageAnswer::Cancel },
    { MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes },
    { MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No },
    { MessageButtons::YesNoCancel, QMessageBox::Cancel, MessageAnswer::Cancel },
    { MessageButtons::RetryCancel, QMessageBox::Retry, MessageAnswer::Retry },
    { MessageButtons::AbortRetryIgnore, QMessageBox::Ignore, MessageAnswer::Ignore },
    { MessageButtons::AbortRetryIgnore, QMessageBox::Abort, MessageAnswer::Abort },
};

} // namespace

TEST(QtPrompter, MessageBoxReturnsTheButtonPressed)
{
    platform::QtPrompter prompter;
    for (const PressCase &c : kPressCases) {
        pressWhenShown(c.press);
        EXPECT_EQ(prompter.messageBox({ "Would you like to save them?", "Settings", c.buttons,
                      platform::MessageIcon::Question }),
            c.expected)
            << int(c.buttons) << " " << int(c.press);
    }
}

TEST(QtPrompter, EnterPressesTheDefaultButton)
{
    using platform::MessageDefault;
    const struct
    {
        MessageButtons buttons;
        MessageDefault defaultButton;
        MessageAnswer expected;
    } cases[] = {
        { MessageButtons::YesNo, MessageDefault::First, MessageAnswer::Yes },
        { MessageButtons::YesNo, MessageDefault::Second, MessageAnswer::No },
        { MessageButtons::YesNoCancel, MessageDefault::Third, MessageAnswer::Cancel },
        { MessageButtons::OkCancel, MessageDefault::Second, MessageAnswer::Cancel },
        { MessageButtons::AbortRetryIgnore, MessageDefault::Second, MessageAnswer::Retry },
        // A box without that many buttons defaults to its first.
        { MessageButtons::RetryCancel, MessageDefault::Third, MessageAnswer::Retry },
        { MessageButtons::Ok, MessageDefault::Second, MessageAnswer::Ok },
    };
    platform::QtPrompter prompter;
    for (const auto &c : cases) {
        whenShown([](QMessageBox *box) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
        platform::MessageBoxRequest request { "Are you sure you want to change the priority?",
            "Verify Priority modification", c.buttons };
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(prompter.messageBox(request), c.expected)
            << int(c.buttons) << " " << int(c.defaultButton);
    }
}

// The window manager writes the caption in bold between an icon and three buttons, each a square
// about a line high with a gap (openbox's title bar); a box with a short message is wide enough
// for all of them, so its caption shows whole.
TEST(QtPrompter, ABoxIsWideEnoughForItsCaption)
{
    platform::QtPrompter prompter;
    int width = 0, needed = 0;
    whenShown([&](QMessageBox *box) {
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        needed = metrics.horizontalAdvance(box->windowTitle()) + 4 * (metrics.height() + 8);
        width = box->width();
        box->accept();
    });
    prompter.messageBox({ "Verification FAILED", "VERIFY ERROR", MessageButtons::Ok });
    EXPECT_GE(width, needed);
}

TEST(QtPrompter, ABoxAskedFromAnotherThreadShowsOnTheGuiThread)
{
    platform::QtPrompter prompter;
    pressWhenShown(QMessageBox::Yes);
    MessageAnswer answer = MessageAnswer::Cancel;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        answer = prompter.messageBox({ "Connect?", "", MessageButtons::YesNo });
        done = true;
    });
    // The GUI thread keeps its loop running while the worker waits for the answer.
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer, MessageAnswer::Yes);
}

TEST(QtPrompter, FiltersBecomeQtFilterText)
{
    EXPECT_EQ(platform::QtPrompter::qtFilter({ { "Firmware", "*.qz" }, { "All files", "*.*" } }),
        "Firmware (*.qz);;All files (*)");
    EXPECT_EQ(platform::QtPrompter::qtFilter({ { "Text", "*.txt; *.log" } }), "Text (*.txt *.log)");
    EXPECT_EQ(platform::QtPrompter::qtFilter({}), "");
}

// The dialog is Qt's own, whose loop counts as one of the thread's nested loops: a close of the
// window that opened it waits for the code after it.
TEST(QtPrompter, CancelledFileDialogGivesNothingAndItsLoopCounts)
{
#if defined(__SANITIZE_THREAD__)
    // The dialog's file-system model hands memory between Qt's own threads under locks that
    // ThreadSanitizer cannot see; nothing of ours runs there.
    GTEST_SKIP() << "Qt's file dialog is not checked by ThreadSanitizer";
#endif
    platform::QtPrompter prompter;
    int depthInside = -1;
    bool qtsOwn = false;
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            depthInside = platform::pumpDepth();
            // Qt's own dialog is made of Qt's widgets, shown in the dialog itself; a desktop's
            // native one leaves the QFileDialog without them.
            qtsOwn = d->isVisible() && d->findChild<QLineEdit *>()
                && d->findChild<QAbstractItemView *>();
            d->reject();
        }
    });
    poll->start(5);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.title = "Save self-test";
    const int depthOutside = platform::pumpDepth();
    EXPECT_EQ(prompter.fileDialog(request), std::nullopt);
    EXPECT_TRUE(qtsOwn) << "a desktop's native file dialog may run a loop that is not counted";
    EXPECT_GT(depthInside, depthOutside) << "the file dialog's loop is not counted as nested";
}
