#include "platform/qtprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::MessageAnswer;
using platform::MessageButtons;

namespace {

// Presses `button` of the next message box that opens.
void pressWhenShown(QMessageBox::StandardButton button)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
    poll->start(5);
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

TEST(QtPrompter, CancelledFileDialogGivesNothing)
{
#if defined(__SANITIZE_THREAD__)
    // The dialog's file-system model hands memory between Qt's own threads under locks that
    // ThreadSanitizer cannot see; nothing of ours runs there.
    GTEST_SKIP() << "Qt's file dialog is not checked by ThreadSanitizer";
#endif
    platform::QtPrompter prompter;
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            d->reject();
        }
    });
    poll->start(5);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.title = "Save self-test";
    EXPECT_EQ(prompter.fileDialog(request), std::nullopt);
}
