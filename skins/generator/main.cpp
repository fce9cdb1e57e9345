// nimbrel-skins FOLDER: writes every picture the program loads into FOLDER (its start folder).
#include "skins/generator/paintkit.h"
#include "skins/generator/skingenerator.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

// Qt's complaint about a missing runtime folder means nothing to a picture generator.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "nimbrel-skins: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbrel-skins FOLDER\n");
        return 2;
    }
    // Drawing text needs a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    if (!skins::paintkit::loadFonts())
        std::fprintf(stderr, "nimbrel-skins: Liberation Sans not found, using a substitute\n");

    skins::SkinGenerator generator(argv[1]);
    const bool done = generator.run();
    for (const std::string &error : generator.errors())
        std::fprintf(stderr, "nimbrel-skins: %s\n", error.c_str());
    std::printf("nimbrel-skins: %d pictures written to %s\n", generator.written(), argv[1]);
    return done ? 0 : 1;
}
