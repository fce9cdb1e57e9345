// The start-up page borrows the communications dialog and closes when its Apply or Cancel is done.
#include "app/comms/setupinterface.h"

#include "interfacedlgfixture.h"

#include "platform/waitcancel.h"

#include <QLabel>
#include <QTimer>

namespace commstest {
namespace {

using Id = CInterfaceDlg::ControlId;
using platform::MessageAnswer;

class SetupInterfaceTest : public InterfaceDlgTest
{
protected:
    void SetUp() override
    {
        InterfaceDlgTest::SetUp();
        dlg.setParent(&mainWindow);
        applyNmea2000();
    }

    // The dialog is a member of the fixture, not a child the window may delete.
    void TearDown() override { dlg.setParent(nullptr); }

    // Runs the page; `during` runs once the page is open.
    int run(const std::function<void()> &during)
    {
        page.InitializeIFSettings(&link, &dlg);
        QTimer::singleShot(0, [&] {
            openParent = dlg.parentWidget();
            openTarget = dlg.BroadcastTarget();
            openVisible = dlg.isVisible();
            openGeometry = dlg.geometry();
            // What the dialog said while it was filled still went to the main window.
            host.notices.clear();
            during();
        });
        return page.DoModal();
    }

    void expectGivenBack()
    {
        EXPECT_EQ(dlg.parentWidget(), &mainWindow);
        EXPECT_EQ(dlg.BroadcastTarget(), host.target.handle());
        EXPECT_TRUE(dlg.isHidden());
    }

    QWidget mainWindow;
    CSetupInterface page;
    QWidget *openParent = nullptr;
    platform::MessageHandle openTarget;
    bool openVisible = false;
    QRect openGeometry;
};

TEST_F(SetupInterfaceTest, MessageLineShownOnlyWithText)
{
    page.SetMessage(QStringLiteral("Interface has not been setup.\nPlease complete the interface "
                                   "setup."));
    run([&] {
        EXPECT_TRUE(page.MessageStatic()->isVisible());
        EXPECT_EQ(page.MessageStatic()->text(), page.Message());
        EXPECT_EQ(page.MessageStatic()->font().family(), QStringLiteral("Arial"));
        page.reject();
    });
    EXPECT_EQ(page.windowTitle(), QStringLiteral("COMMUNICATION INTERFACE SETUP"));
    page.SetMessage(QString());
    run([&] {
        EXPECT_FALSE(page.MessageStatic()->isVisible());
        page.reject();
    });
}

TEST_F(SetupInterfaceTest, ApplyClosesThePageWithOkAndGivesTheDialogBack)
{
    const int result = run([&] { click(Id::IdApply); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(openParent, &page);
    EXPECT_EQ(openTarget, page.Handle());
    EXPECT_TRUE(openVisible);
    EXPECT_EQ(openGeometry, page.findChild<QWidget *>(QStringLiteral("control1255"))->geometry());
    EXPECT_TRUE(dlg.ControlsDisplayed());
    expectGivenBack();
    flush();
    // The page took every notice; the main window got none.
    EXPECT_TRUE(host.notices.empty());
    EXPECT_EQ(link.calls.back(), "SaveLogPreferences 3");
}

TEST_F(SetupInterfaceTest, CancelEndsThePageThroughNoticeThirteen)
{
    const int result = run([&] { click(Id::IdCancel); });
    EXPECT_EQ(result, QDialog::Accepted);
    expectGivenBack();
    flush();
    // The Cancel's last notice reaches the main window, the target again.
    EXPECT_EQ(host.codes(), Codes { 11 });
}

TEST_F(SetupInterfaceTest, AbortKeepsThePageOpen)
{
    link.roles = {};
    bool stillOpen = false;
    const int result = run([&] {
        prompter.answer(MessageAnswer::Abort);
        click(Id::IdApply);
        stillOpen = page.isVisible() && dlg.parentWidget() == &page;
        page.OnBroadCastMsg(11, 4);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    expectGivenBack();
}

// The window manager's close (or Escape) while Apply tries an NMEA 0183 port: the try is given up
// at once, the question still comes, and its answer is honoured. Abort returns to this page;
// Ignore saves and closes it as Apply does.
TEST_F(SetupInterfaceTest, ClosingDuringTheTryOfAnNmea0183PortLeavesItToTheQuestion)
{
    struct Case
    {
        const char *name;
        bool escape;
        MessageAnswer answer;
        bool pageStays;
    };
    for (const Case c : { Case { "close box, Abort", false, MessageAnswer::Abort, true },
             Case { "Escape, Abort", true, MessageAnswer::Abort, true },
             Case { "close box, Ignore", false, MessageAnswer::Ignore, false } }) {
        SCOPED_TRACE(c.name);
        link.bus = 1;
        link.detect = 2;
        link.ports = { 3 };
        link.port = 3;
        link.baud = 4800;
        bool triedAfterClosing = false;
        bool gaveUp = false;
        link.stream = [&](int, int, bool request) {
            if (!request || !dlg.Attempting())
                return -2;
            if (c.escape)
                QTest::keyClick(&page, Qt::Key_Escape);
            else
                page.close();
            triedAfterClosing = true;
            gaveUp = platform::waitsCancelled();
            return -2;
        };
        bool stillOpen = false;
        const size_t asked = prompter.messageBoxes().size();
        const int result = run([&] {
            prompter.answer(c.answer);
            click(Id::IdApply);
            flush();
            stillOpen = page.isVisible() && dlg.parentWidget() == &page;
            if (stillOpen)
                page.OnBroadCastMsg(11, 4);
        });
        ASSERT_TRUE(triedAfterClosing);
        EXPECT_TRUE(gaveUp);
        ASSERT_EQ(prompter.messageBoxes().size(), asked + 1);
        EXPECT_EQ(prompter.messageBoxes().back().caption, "No Sensor Detected");
        EXPECT_EQ(stillOpen, c.pageStays);
        EXPECT_EQ(result, c.pageStays ? QDialog::Rejected : QDialog::Accepted);
        expectGivenBack();
    }
}

TEST_F(SetupInterfaceTest, EscapeGivesTheDialogBackBeforeThePageCloses)
{
    const int result = run([&] { QTest::keyClick(&page, Qt::Key_Escape); });
    EXPECT_EQ(result, QDialog::Rejected);
    expectGivenBack();
}

TEST_F(SetupInterfaceTest, OtherNoticesAreIgnored)
{
    const int result = run([&] {
        for (uintptr_t code : { 12u, 14u, 15u, 16u, 17u })
            page.Handle().send(WM_BROADCAST_MSG, code, 4);
        EXPECT_TRUE(page.isVisible());
        page.Handle().post(WM_BROADCAST_MSG, 13, 4);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    expectGivenBack();
}

} // namespace
} // namespace commstest
