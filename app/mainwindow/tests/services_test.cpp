// What the main window uses of the communications dialogs and the setup sheet.
#include "mainwindowtestsupport.h"

#include "app/comms/interfacedlg.h"
#include "app/comms/setupinterface.h"
#include "app/setup/setupdlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Checks three dialogs with no station behind them: each test builds its dialogs itself, drives
// them through their public calls and Qt widgets, and reads the result back. The two sheet tests
// block in exec(), so what has to happen while the sheet is open is queued beforehand as a timer
// or a posted message. In both, the slot is declared before the sheet that is given its address,
// and so outlives it.
TEST(InterfaceDlg, SoftwareModeIsTheClearedLegacyFilterBox)
{
    CInterfaceDlg dlg;
    auto *box = dlg.findChild<QCheckBox *>(QStringLiteral("control1543"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Legacy/Hardware Filter Mode"));
    // The second true comes after false has ticked the box, so it shows that a ticked box is
    // cleared again.
    for (bool programFilters : { true, false, true }) {
        dlg.SetSoftwareMode(programFilters);
        EXPECT_EQ(box->isChecked(), !programFilters);
        EXPECT_EQ(dlg.GetSoftwareMode(), programFilters);
    }
    box->setChecked(true); // the user's choice
    EXPECT_FALSE(dlg.GetSoftwareMode());
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SetupInterface, MessageLineAndBorrowedDialog)
{
    CSetupInterface page;
    CInterfaceDlg comms;
    page.SetMessage(QStringLiteral("No gateway found"));
    EXPECT_EQ(page.Message(), QStringLiteral("No gateway found"));
    page.SetMessage({});
    EXPECT_TRUE(page.Message().isEmpty());
    EXPECT_EQ(page.windowTitle(), QStringLiteral("COMMUNICATION INTERFACE SETUP"));
    page.InitializeIFSettings(nullptr, &comms); // nothing to load without an interface
    EXPECT_EQ(comms.Interface(), nullptr);
}

TEST(SetupDlg, NamesItselfTheSetupWindowWhileOpen)
{
    platform::MessageHandle slot;
    CSetupDlg sheet;
    sheet.SetSetupWindowSlot(&slot);
    bool namedWhileOpen = false;
    bool closeOffByNotice = false;
    // Fires once exec() runs its loop, so the checks see an open sheet; without the reject() here
    // exec() would not return.
    QTimer::singleShot(0, &sheet, [&] {
        namedWhileOpen = slot == sheet.Handle();
        // What comes through the slot reaches the sheet.
        slot.send(WM_BROADCAST_MSG, BcEnableSentences, 0);
        closeOffByNotice = !sheet.CloseButton()->isEnabled();
        sheet.reject();
    });
    sheet.exec();
    EXPECT_TRUE(namedWhileOpen);
    EXPECT_TRUE(closeOffByNotice);
    EXPECT_FALSE(slot);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Advanced Setup"));
}

TEST(SetupDlg, WaitsForTheSentenceEnablesWhenItOpens)
{
    platform::MessageHandle slot;
    CSetupDlg sheet;
    sheet.SetSetupWindowSlot(&slot);
    sheet.m_enablingBusy = true;
    // The main window finishes sending while the sheet waits.
    platform::MessageTarget mainWindow([&](uint32_t, uintptr_t, intptr_t) {
        sheet.m_enablingBusy = false;
        return intptr_t(0);
    });
    mainWindow.post(WM_BROADCAST_MSG);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &sheet, [&] {
        if (sheet.isVisible())
            sheet.reject();
    });
    // Repeats, because the first ticks may come before the sheet is visible; a single shot would
    // be spent on one of them and exec() would never end.
    closer.start(0);
    sheet.exec();
    EXPECT_FALSE(sheet.m_enablingBusy);
}

} // namespace
