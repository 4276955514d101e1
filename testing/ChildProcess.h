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

// Runs fn in a forked child, as the given user when one is given; what fn writes to the
// descriptor it gets comes back. Nothing when the child could not become that user.
std::optional<std::string> runInChild(const std::function<void(int fd)>& fn,
                                      std::optional<Identity> user = std::nullopt);

}  // namespace veldrix::test
