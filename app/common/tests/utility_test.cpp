#include "app/common/utility.h"

#include "platform/clock.h"
#include "platform/messages.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(Utility, OverwritesTheDigitAfterTheCaretBeforeThePoint)
{
    QLocale saved;
    QLocale::setDefault(QLocale::c());
    const struct
    {
        const char *text;
        int caret;
        const char *after;
        int caretAfter;
    } cases[] = {
        { "12.50", 1, "1.50", 1 },
        { "123.5", 2, "12.5", 2 },
        { "12.50", 0, "12.50", 0 }, // first position
        { "12.50", 2, "12.50", 2 }, // on the point
        { "12.50", 3, "12.50", 3 }, // after the point
        { "1250", 1, "1250", 1 }, // no point
        { "", 0, "", 0 },
    };
    QLineEdit edit;
    for (const auto &c : cases) {
        edit.setText(QString::fromLatin1(c.text));
        edit.setCursorPosition(c.caret);
        CUtility::OverWriteCtrlInput(&edit);
        EXPECT_EQ(edit.text().toStdString(), c.after) << c.text << " at " << c.caret;
        EXPECT_EQ(edit.cursorPosition(), c.caretAfter) << c.text << " at " << c.caret;
    }

    // A selection is not an insertion point: nothing is overwritten.
    edit.setText(QStringLiteral("12.50"));
    edit.setSelection(1, 1);
    CUtility::OverWriteCtrlInput(&edit);
    EXPECT_EQ(edit.text().toStdString(), "12.50");

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    edit.setText(QStringLiteral("12,50"));
    edit.setCursorPosition(1);
    CUtility::OverWriteCtrlInput(&edit);
    EXPECT_EQ(edit.text().toStdString(), "1,50");
    CUtility::OverWriteCtrlInput(nullptr);
    QLocale::setDefault(saved);
}

TEST(Utility, PumpMessageHandlesOnePendingMessage)
{
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++handled;
        return 0;
    });
    platform::pumpMessages();
    target.post(platform::kAppMessage);
    target.post(platform::kAppMessage);
    EXPECT_EQ(CUtility::PumpMessage(0), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(CUtility::PumpMessage(0), 1);
    EXPECT_EQ(CUtility::PumpMessage(0), 0);
    EXPECT_EQ(handled, 2);
}

TEST(Utility, WaitSecondsReturnsAtOnceBeyondTheClocksRange)
{
    // The wall clock near the end of 32-bit seconds: t0 + n overflows.
    platform::FakeClock clock(int64_t { 0xFFFFFFF0 } * 1000);
    platform::setClock(&clock);
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++handled;
        return 0;
    });
    target.post(platform::kAppMessage);
    CUtility::WaitSeconds(100);
    // A negative wait has nothing to wait for either.
    CUtility::WaitSeconds(-5);
    platform::setClock(nullptr);
    EXPECT_EQ(handled, 0);
}

TEST(Utility, WaitSecondsHandlesMessagesWhileWaiting)
{
    // The clock moves on when the posted message is handled, so the wait ends then.
    platform::FakeClock clock;
    platform::setClock(&clock);
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++handled;
        clock.advance(2000);
        return 0;
    });
    target.post(platform::kAppMessage);
    CUtility::WaitSeconds(1);
    platform::setClock(nullptr);
    EXPECT_EQ(handled, 1);
}

} // namespace
