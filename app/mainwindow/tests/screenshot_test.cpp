// The empty main window as the offscreen platform draws it.
#include "mainwindowtestsupport.h"
#include "registrytestsupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

using namespace mwtest;

namespace {

TEST(Screenshot, EmptyMainWindow)
{
    testsupport::TempHives hives; // the window saves its preferences at exit
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    Log log;
    CNimbrelDlg dlg;
    dlg.SetStationLinkFactory([&] { return std::make_unique<RecordingWxInterface>(log); });
    dlg.OnInitDialog();
    dlg.show();
    platform::pumpMessages();
    const QImage image = dlg.grab().toImage();
    ASSERT_EQ(image.size(), QSize(1024, 768));
    // Black where no gauge is drawn yet.
    EXPECT_EQ(QColor(image.pixel(512, 300)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black));
    const char *tmp = std::getenv("NIMBREL_TEST_TMP");
    const auto dir = std::filesystem::path(tmp ? tmp : "/tmp");
    std::filesystem::create_directories(dir);
    const auto file = dir / "mainwindow-empty.png";
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    std::printf("main window picture: %s\n", file.c_str());
    dlg.Clean();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Nimbrel"));
}

} // namespace
