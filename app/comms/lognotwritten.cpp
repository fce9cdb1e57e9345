/*
 * Builds and shows the message box that names the kind of log and its path when a data log cannot
 * be written.
 */
#include "app/comms/lognotwritten.h"

#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QString>

#include <string>

void TellLogNotWritten(int kind, const QString &path, QWidget *parent)
{
    // A kind other than WxLogRaw is worded as decoded data.
    const char *what = kind == WxLogRaw ? "raw data" : "decoded data";
    platform::messageBox(std::string("Unable to write the ") + what + " log to\n  "
            + path.toStdString()
            + "\n\nNothing is logged. Check that the folder exists and that you may write "
              "to it.",
        "Log File Error", platform::MessageButtons::Ok, platform::MessageIcon::None, parent);
}
