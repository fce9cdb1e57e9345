#pragma once

class QString;
class QWidget;

// Tells the person that a data log switched on cannot be written (a folder gone or not
// writable): the log stays switched on as chosen, but nothing reaches it. Kind is WxLogRaw or
// WxLogData. Shown by the communications dialog's Apply and by the program's start-up.
void TellLogNotWritten(int kind, const QString &path, QWidget *parent);
