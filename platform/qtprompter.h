#pragma once

#include "platform/messages.h"
#include "platform/prompter.h"

#include <functional>

namespace platform {

// Message boxes and file dialogs with Qt Widgets. Make it on the GUI thread once the QApplication
// exists; called from another thread, it shows them on the GUI thread and waits for the answer.
class QtPrompter : public Prompter
{
public:
    QtPrompter();

    MessageAnswer messageBox(const MessageBoxRequest &request) override;
    std::optional<std::string> fileDialog(const FileDialogRequest &request) override;

    // Qt's filter text for our filters: "Firmware (*.qz *.hex);;All files (*)".
    static std::string qtFilter(const std::vector<FileFilter> &filters);

private:
    void onGuiThread(const std::function<void()> &job);
    MessageTarget m_gui;
};

} // namespace platform
