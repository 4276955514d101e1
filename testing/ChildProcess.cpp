#include "ChildProcess.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace veldrix::test {

namespace {

bool becomeUser(const std::optional<Identity>& user)
{
    if (!user)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(user->gid) == 0 && setuid(user->uid) == 0;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads both pipes to their end without letting either fill up.
void drain(int outFd, std::string& out, int errFd, std::string* err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const nfds_t count = err ? 2 : 1;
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
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::optional<Identity> unprivilegedUser()
{
    if (geteuid() != 0)
        return std::nullopt;
    if (const passwd* pw = getpwnam("nobody"))
        return Identity{pw->pw_uid, pw->pw_gid};
    return Identity{65534, 65534};
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::optional<Identity> user)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        if (!becomeUser(user))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    drain(out[0], result.out, err[0], &result.err);
    result.status = waitFor(pid);
    return result;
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
    if (waitFor(pid) != 0)
        return std::nullopt;
    return text;
}

}  // namespace veldrix::test
