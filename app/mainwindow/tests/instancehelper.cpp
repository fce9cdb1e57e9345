// A copy of the program as far as its instance lock: answers the "another copy" question as
// told (yes/no), prints the connection number it got ("connection N") or "declined", and holds
// its lock until its standard input closes.
#include "app/mainwindow/nimbrelapp.h"
#include "platform/prompter.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    platform::ScriptedPrompter prompter;
    const bool yes = argc > 1 && std::strcmp(argv[1], "yes") == 0;
    prompter.answer(yes ? platform::MessageAnswer::Yes : platform::MessageAnswer::No);
    auto instance = CNimbrelApp::AcquireInstance();
    if (!instance) {
        std::printf("declined %zu\n", prompter.messageBoxes().size());
        std::fflush(stdout);
        return 0;
    }
    std::printf("connection %d %zu\n", instance->connection, prompter.messageBoxes().size());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) { }
    return 0;
}
