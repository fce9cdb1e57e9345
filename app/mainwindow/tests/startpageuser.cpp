// A user at the program's start-up communications page, loaded into the program itself (with
// LD_PRELOAD) by the end-to-end tests: when the page shows, it picks the NMEA 0183 port given in
// NIMBREL_TEST_PORT, turns the decoded-data log on and presses the borrowed dialog's Apply, as a
// person would, through the dialog's own controls. What it did goes to stderr.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// The communications dialog's controls, by the names the dialog gives them.
const QString kPageTitle = QStringLiteral("COMMUNICATION INTERFACE SETUP");
const QString kPortCombo = QStringLiteral("control1054");
const QString kDataLog = QStringLiteral("control1379");
const QString kApply = QStringLiteral("control1");

void say(const char *text)
{
    std::fprintf(stderr, "start page user: %s\n", text);
}

void useThePage(QWidget *page)
{
    auto *dataLog = page->findChild<QAbstractButton *>(kDataLog);
    QWidget *dialog = dataLog ? dataLog->parentWidget() : nullptr;
    auto *port = dialog ? dialog->findChild<QComboBox *>(kPortCombo) : nullptr;
    auto *apply = dialog ? dialog->findChild<QAbstractButton *>(kApply) : nullptr;
    if (!port || !apply) {
        say("the communications dialog is not on the page");
        return;
    }
    const int wanted = qEnvironmentVariableIntValue("NIMBREL_TEST_PORT");
    const int index = port->findData(wanted);
    if (index < 0) {
        say("the port is not offered");
        return;
    }
    port->setCurrentIndex(index);
    emit port->activated(index);
    if (!dataLog->isChecked())
        dataLog->click();
    if (!apply->isEnabled()) {
        say("Apply is not offered");
        return;
    }
    say("pressing Apply");
    apply->click();
}

class StartPageUser : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_done && watched->isWidgetType()) {
            auto *page = static_cast<QWidget *>(watched);
            if (page->isWindow() && page->windowTitle() == kPageTitle) {
                m_done = true;
                // Once the page runs its own loop, as a person acts on what is on the screen.
                QTimer::singleShot(0, page, [page = QPointer<QWidget>(page)] {
                    if (page)
                        useThePage(page);
                });
            }
        }
        return false;
    }

private:
    bool m_done = false;
};

void install()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new StartPageUser(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
