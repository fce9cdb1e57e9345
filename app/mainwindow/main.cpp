// The program nimbrel. With NIMBREL_SCREENSHOT set to a file name it runs unattended: every
// question gets its cautious answer, and after a few seconds the window is saved as a picture
// and the program ends as through its exit button.
#include "app/mainwindow/nimbrelapp.h"
#include "app/mainwindow/nimbreldlg.h"
#include "platform/buildversion.h"
#include "platform/debugoutput.h"
#include "platform/qtprompter.h"
#include "platform/version.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

NIMBREL_DEFINE_MODULE_VERSION(NIMBREL_PRODUCT_VERSION);

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Nimbrel"));

    const QString screenshot = qEnvironmentVariable("NIMBREL_SCREENSHOT");
    std::unique_ptr<platform::QtPrompter> prompter;
    if (screenshot.isEmpty()) {
        prompter = std::make_unique<platform::QtPrompter>();
        platform::setPrompter(prompter.get());
    }

    CNimbrelApp app;
    app.InitInstance([&screenshot](CNimbrelDlg &dialog) {
        if (screenshot.isEmpty())
            return;
        QTimer::singleShot(3000, &dialog, [&dialog, screenshot] {
            const bool saved = dialog.grab().save(screenshot, "PNG");
            std::printf(saved ? "nimbrel: screenshot saved to %s\n"
                              : "nimbrel: could not save the screenshot to %s\n",
                screenshot.toLocal8Bit().constData());
            std::fflush(stdout);
            dialog.OnOK();
        });
    });
    platform::setPrompter(nullptr);
    return 0;
}
