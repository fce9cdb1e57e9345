// The program nimbrel. With NIMBREL_SCREENSHOT set to a file name it runs unattended: the
// questions get the answers listed in NIMBREL_ANSWERS where they offer them, the cautious answer
// otherwise, and once the window has run for a few seconds (NIMBREL_SCREENSHOT_SECONDS, 3 by
// default) it is saved as a picture and the program ends as through its exit button.
#include "app/comms/interfacedlg.h"
#include "app/comms/setupinterface.h"
#include "app/mainwindow/nimbrelapp.h"
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/unattendedprompter.h"
#include "platform/buildversion.h"
#include "platform/debugoutput.h"
#include "platform/inputapplication.h"
#include "platform/qtprompter.h"
#include "platform/registrydamageprompt.h"
#include "platform/version.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

NIMBREL_DEFINE_MODULE_VERSION(NIMBREL_PRODUCT_VERSION);

namespace {

// The window's run, with the settings files' troubles told while the prompter is there: a change
// that could not be written on the way out is told before the program ends.
void run(const QString &screenshot)
{
    // A damaged settings file is replaced wherever it is met; the user hears of it once.
    platform::RegistryDamagePrompt registryDamage;

    bool secondsGiven = false;
    const int seconds = qEnvironmentVariableIntValue("NIMBREL_SCREENSHOT_SECONDS", &secondsGiven);
    const int delayMs = secondsGiven && seconds > 0 ? seconds * 1000 : 3000;

    CNimbrelApp app;
    app.InitInstance([&screenshot, delayMs](CNimbrelDlg &dialog) {
        if (screenshot.isEmpty())
            return;
        // The seconds count from when the window runs, so a slow start-up leaves the window as
        // long to show its data as a quick one.
        auto running = std::make_shared<QElapsedTimer>();
        auto *watch = new QTimer(&dialog);
        QObject::connect(watch, &QTimer::timeout, &dialog, [&dialog, running, watch] {
            // Shown only after its start-up.
            if (!dialog.isVisible())
                return;
            running->start();
            watch->stop();
        });
        watch->start(200);
        QTimer::singleShot(delayMs, &dialog, [&dialog, screenshot, delayMs, running] {
            // A page that start-up opened (no instrument answered, say) is cancelled first. The
            // picture is taken and the window ends, as through its exit button, only once the
            // window runs: during its start-up the station interface is busy further down the
            // stack, and clean-up would delete it under that call.
            auto *leave = new QTimer(&dialog);
            QObject::connect(
                leave, &QTimer::timeout, &dialog, [&dialog, screenshot, delayMs, running, leave] {
                    QWidget *modal = QApplication::activeModalWidget();
                    // A communications page that is trying settings is left to finish: closing
                    // it would give up the try, which is no cautious answer.
                    if (auto *start = dynamic_cast<CSetupInterface *>(modal);
                        start && start->Attempting())
                        return;
                    if (auto *comms = dynamic_cast<CInterfaceDlg *>(modal);
                        comms && comms->Attempting())
                        return;
                    if (auto *page = qobject_cast<QDialog *>(modal); page && modal != &dialog) {
                        page->reject();
                        return;
                    }
                    if (!dialog.isVisible() || !running->isValid() || running->elapsed() < delayMs)
                        return;
                    // One picture: an exit held inside a wait leaves the window running, and a
                    // later picture would show it winding down.
                    leave->stop();
                    const bool saved = dialog.grab().save(screenshot, "PNG");
                    std::printf(saved ? "nimbrel: screenshot saved to %s\n"
                                      : "nimbrel: could not save the screenshot to %s\n",
                        screenshot.toLocal8Bit().constData());
                    std::fflush(stdout);
                    dialog.OnOK();
                });
            leave->start(200);
        });
    });
}

} // namespace

int main(int argc, char **argv)
{
    platform::InputApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Nimbrel"));

    const QString screenshot = qEnvironmentVariable("NIMBREL_SCREENSHOT");
    std::unique_ptr<platform::QtPrompter> prompter;
    CUnattendedPrompter unattended;
    if (screenshot.isEmpty()) {
        prompter = std::make_unique<platform::QtPrompter>();
        platform::setPrompter(prompter.get());
    } else {
        if (!unattended.SetAnswers(qEnvironmentVariable("NIMBREL_ANSWERS").toStdString())) {
            std::fprintf(stderr, "nimbrel: NIMBREL_ANSWERS lists a word that is no answer\n");
            return 2;
        }
        platform::setPrompter(&unattended);
    }
    run(screenshot);
    platform::setPrompter(nullptr);
    return 0;
}
