#pragma once

// A running copy of a test's helper program, for the tests that need a second process on the same
// files: the registry tests' registry_test_child, the preferences tests' wxpreferences_child.

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace testsupport {

// A running copy of the helper program `program`, its input and output through pipes. Killed if it
// still runs when this goes.
class ChildProcess
{
public:
    ChildProcess(const std::string &program, std::vector<std::string> args)
    {
        int out[2];
        int in[2];
        if (pipe(out) != 0)
            return;
        if (pipe(in) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        args.insert(args.begin(), program);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        m_out = out[0];
        m_in = in[1];
    }
    ~ChildProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
        closeInput();
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }
    // One line of the child's output ("" at its end).
    std::string readLine()
    {
        std::string line;
        char c;
        while (::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Waits for the end; the exit code (-1 when it did not exit by itself).
    int wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        const bool ended = waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads what is left of the output to its end, then waits for the end: the exit code and that
    // output.
    std::pair<int, std::string> finish()
    {
        std::string output;
        char buffer[256];
        ssize_t n;
        while (m_out >= 0 && (n = ::read(m_out, buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(n));
        return { wait(), output };
    }
    // True when output is waiting within timeoutMs (or the child has ended).
    bool outputWithin(int timeoutMs)
    {
        pollfd p { m_out, POLLIN, 0 };
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    // The child reads its end of input.
    void closeInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    void killHard()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
};

} // namespace testsupport
