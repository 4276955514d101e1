#include "engine/fs/OpenFileLimit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace veldrix {

namespace {

// What the rest of the process may open during a walk: the record (its file, its folder
// for the sync, the lock), the output, a sanitizer's pipes, a dialog's own.
constexpr std::size_t reserve = 32;
// A walk keeps the root, the folder it is in and the one it opens.
constexpr std::size_t leastRoom = 3;

// Descriptors open in this process now; where /proc cannot tell, a generous guess.
std::size_t openNow()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 64;
    std::size_t n = 0;
    while (const dirent* d = ::readdir(dir))
        n += d->d_name[0] != '.';
    ::closedir(dir);
    return n > 0 ? n - 1 : 0;  // not the one that read the list
}

}  // namespace

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    rlim_t most = limit.rlim_max;
    // An unlimited hard limit still stops at the kernel's own.
    if (most == RLIM_INFINITY) {
        unsigned long kernel = 0;
        if (std::FILE* f = std::fopen("/proc/sys/fs/nr_open", "r")) {
            if (std::fscanf(f, "%lu", &kernel) != 1)
                kernel = 0;
            std::fclose(f);
        }
        most = kernel ? kernel : 1 << 20;
    }
    if (most > limit.rlim_cur) {
        limit.rlim_cur = most;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::size_t folderDescriptorRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024 - reserve;
    const std::size_t soft = limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : limit.rlim_cur;
    const std::size_t open = openNow();
    const std::size_t free = soft > open ? soft - open : 0;
    // A small limit keeps half of what is free for the rest.
    return std::max(free - std::min(reserve, free / 2), leastRoom);
}

}  // namespace veldrix
