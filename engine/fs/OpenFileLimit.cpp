#include "engine/fs/OpenFileLimit.h"

#include <sys/resource.h>

#include <cstdio>

namespace veldrix {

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

}  // namespace veldrix
