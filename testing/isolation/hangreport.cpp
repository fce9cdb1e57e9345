// Linked into every test program: a test still running shortly before the runner would stop it
// for hanging prints every thread's stack (gdb, attached from a child), so that a hang met once
// in a loaded run says where it hung. The runner's presets name the moment
// (NIMBREL_TEST_HANG_REPORT_S, seconds after the program started); unset, nothing is armed.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

char pidText[16];
char gdbName[] = "gdb";
char optionAttach[] = "-p";
char optionBatch[] = "-batch";
char optionNoInit[] = "-nx";
char optionCommand[] = "-ex";
char commandStacks[] = "thread apply all bt";
char *gdbArguments[] = { gdbName, optionBatch, optionNoInit, optionAttach, pidText, optionCommand,
    commandStacks, nullptr };

// Runs in the signal handler: only calls that are safe there.
void reportStacks(int)
{
    static const char header[] = "\n=== the test is still running: the stack of every thread ===\n";
    (void)!::write(STDERR_FILENO, header, sizeof header - 1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execvp(gdbName, gdbArguments);
        static const char missing[] = "(gdb is missing: scripts/setup installs it)\n";
        (void)!::write(STDERR_FILENO, missing, sizeof missing - 1);
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

const bool armed = [] {
    const char *text = std::getenv("NIMBREL_TEST_HANG_REPORT_S");
    const int seconds = text ? std::atoi(text) : 0;
    if (seconds <= 0)
        return false;
    std::snprintf(pidText, sizeof pidText, "%d", int(::getpid()));
    struct sigaction action {};
    action.sa_handler = reportStacks;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(unsigned(seconds));
    return true;
}();

} // namespace
