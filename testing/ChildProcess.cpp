/*
 * Runs programs or functions in forked children for tests and collects their output and exit
 * status. Each launcher forks, rewires the child's descriptors, may switch user, then execs or
 * calls a function. Meanwhile the parent closes its copies of the write ends, drains the read ends
 * through drain, and reaps the child with waitFor. RunningProcess splits this into steps: the
 * constructor starts the child, readOutput, closeOutput and signal act while it runs, and finish
 * drains and reaps it. The destructor calls finish after a SIGKILL.
 */
#include "testing/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace veldrix::test {

namespace {

bool becomeUser(const std::optional<Identity>& user)
{
    if (!user)
        return true;
    // The order matters: once setuid drops root, the process may no longer change its groups.
    // setgroups first clears root's supplementary groups.
    return setgroups(0, nullptr) == 0 && setgid(user->gid) == 0 && setuid(user->uid) == 0;
}

int waitFor(pid_t pid)
{
    int status = 0;
    // Retries until waitpid succeeds, for example after an interrupting signal.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by SIGKILL (9) reports 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads both pipes to their end without letting either fill up.
void drain(int outFd, std::string& out, int errFd, std::string* err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    // Without err, only the first entry is polled.
    const nfds_t count = err ? 2 : 1;
    // open counts the descriptors not yet at their end. The loop ends when both, or just the one,
    // are closed.
    for (int open = static_cast<int>(count); open > 0;) {
        if (poll(fds, count, -1) < 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out : *err).append(buf, static_cast<std::size_t>(n));
            } else {
                // Both end of file and a read error close that descriptor. The closed fd of -1 is
                // then skipped by poll and by the loop above.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

[[noreturn]] void exec(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    // putenv keeps the pointer rather than a copy, which holds because env outlives the exec.
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // execvp returns only on failure, so 127 marks a program that could not be started.
    _exit(127);
}

}  // namespace

std::optional<Identity> unprivilegedUser()
{
    if (geteuid() != 0)
        return std::nullopt;
    if (const passwd* pw = getpwnam("nobody"))
        return Identity{pw->pw_uid, pw->pw_gid};
    // Without a passwd entry for nobody, the usual 65534 ids are used.
    return Identity{65534, 65534};
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::optional<Identity> user)
{
    int out[2], err[2];
    // When a pipe cannot be made, the default result with status -1 comes back.
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (!becomeUser(user))
            _exit(126);
        exec(argv, env);
    }
    // Without these closes, the parent's own write ends would keep the pipes open, and drain would
    // never see their end.
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    drain(out[0], result.out, err[0], &result.err);
    result.status = waitFor(pid);
    return result;
}

ProcessResult runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    int master = -1, terminal = -1, err[2];
    termios raw{};
    // Raw mode stops the terminal from translating the bytes the program writes.
    cfmakeraw(&raw);
    if (openpty(&master, &terminal, nullptr, &raw, nullptr) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(terminal, 1);
        dup2(err[1], 2);
        close(master);
        close(terminal);
        close(err[0]);
        exec(argv, env);
    }
    close(terminal);
    close(err[1]);
    ProcessResult result;
    // A terminal's master reports EIO, not end of file, once the program has closed it.
    drain(master, result.out, err[0], &result.err);
    result.status = waitFor(pid);
    return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               Output output)
{
    int out[2], err[2];
    // On failure m_pid stays -1, so finish and the destructor do nothing.
    if (pipe(out) != 0 || pipe(err) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // With Output::Discarded, standard output goes to /dev/null instead of the pipe.
        dup2(output == Output::Kept ? out[1] : open("/dev/null", O_WRONLY), 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        exec(argv, env);
    }
    close(out[1]);
    close(err[1]);
    if (output == Output::Kept)
        m_out = out[0];
    else
        close(out[0]);
    m_err = err[0];
}

RunningProcess::~RunningProcess()
{
    // Only a child that was started and not yet finished is killed and reaped.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        finish();
    }
}

void RunningProcess::readOutput(std::size_t n)
{
    // A read can overshoot n. The loop stops at end of output or on any error except EINTR.
    while (m_out >= 0 && m_result.out.size() < n) {
        char buf[4096];
        const ssize_t got = read(m_out, buf, sizeof buf);
        if (got > 0)
            m_result.out.append(buf, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
}

void RunningProcess::closeOutput()
{
    if (m_out >= 0)
        close(m_out);
    m_out = -1;
}

void RunningProcess::signal(int sig) { kill(m_pid, sig); }

ProcessResult RunningProcess::finish()
{
    // After the first finish, later calls just return the stored result.
    if (m_pid <= 0)
        return m_result;
    if (m_out >= 0) {
        drain(m_out, m_result.out, m_err, &m_result.err);
    } else {
        drain(m_err, m_result.err, -1, nullptr);
    }
    m_out = m_err = -1;
    m_result.status = waitFor(m_pid);
    m_pid = -1;
    return m_result;
}

int statusInChild(const std::function<void()>& fn)
{
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        // A child whose fn returns normally reports status 0.
        _exit(0);
    }
    return waitFor(pid);
}

std::optional<std::string> runInChild(const std::function<void(int fd)>& fn, std::optional<Identity> user)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (!becomeUser(user))
            _exit(126);
        fn(out[1]);
        close(out[1]);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    drain(out[0], text, -1, nullptr);
    // Any nonzero status, including 126 from a failed user switch, yields nothing.
    if (waitFor(pid) != 0)
        return std::nullopt;
    return text;
}

}  // namespace veldrix::test
