#pragma once

#include "platform/prompter.h"

namespace platform {

// Message boxes and file dialogs with Qt Widgets. Called from another thread, it shows them on
// the GUI thread and waits for the answer. Install with setPrompter once a QApplication exists.
class QtPrompter : public Prompter
{
public:
    MessageAnswer messageBox(const MessageBoxRequest &request) override;
    std::optional<std::string> fileDialog(const FileDialogRequest &request) override;

    // Qt's filter text for our filters: "Firmware (*.qz *.hex);;All files (*)".
    static std::string qtFilter(const std::vector<FileFilter> &filters);
};

} // namespace platform
