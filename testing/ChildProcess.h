#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veldrix::test {

// A user without privileges. Tests run as root in CI, and root reads any folder, so a
// test about permissions runs its walk as this user.
struct Identity {
    uid_t uid;
    gid_t gid;
};

// "nobody" when we are root, nothing otherwise (then we are unprivileged already).
std::optional<Identity> unprivilegedUser();

struct ProcessResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs a program to its end with extra environment entries ("NAME=value"), as the
// given user when one is given.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                         std::optional<Identity> user = std::nullopt);

// As runProcess, with standard output on a pseudo-terminal in raw mode (so the bytes
// read back are the bytes written) and stderr on a pipe.
ProcessResult runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// A program started with its output on pipes, for tests that act while it runs.
class RunningProcess {
public:
    // Discarded: standard output goes to /dev/null, so a program that writes much is
    // never held up by a full pipe nobody reads.
    enum class Output { Kept, Discarded };

    explicit RunningProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                            Output output = Output::Kept);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    // Reads standard output until at least n bytes have come or it ends.
    void readOutput(std::size_t n);
    // Closes our end of its standard output, as a reader that has had enough does.
    void closeOutput();
    void signal(int sig);
    // Reads both pipes to their end and waits for the program.
    ProcessResult finish();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    ProcessResult m_result;
};

// Runs fn in a forked child to its end: the child's status, 128 + signal when killed.
int statusInChild(const std::function<void()>& fn);

// Runs fn in a forked child, as the given user when one is given; what fn writes to the
// descriptor it gets comes back. Nothing when the child could not become that user.
std::optional<std::string> runInChild(const std::function<void(int fd)>& fn,
                                      std::optional<Identity> user = std::nullopt);

}  // namespace veldrix::test
