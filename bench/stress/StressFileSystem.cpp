/*
 * Wraps another file system for one stress round and lets the intruder strike at the target name
 * just before the call that could replace it. Which call gets the strike depends on the chosen
 * rename path. Every other call goes through the forwarding base to the inner file system
 * unchanged. On the naive path, renameNoReplace does the look and the rename itself instead of
 * forwarding.
 */
#include "bench/stress/StressFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>

#include <cerrno>
#include <strings.h>

namespace veldrix::stress {

namespace {

// Tells a parked name by its prefix: step one renames into such a name, and step two renames out
// of one.
bool isTemporary(const char* name) { return std::string_view(name).starts_with(".veldrix-rename-"); }

}  // namespace

int StressFileSystem::renameNoReplace(int dirFd, const char* from, const char* to)
{
    switch (m_path) {
    case Path::NoReplaceRename:
        m_intruder.strike(dirFd, to);
        break;
    case Path::LinkFallback:
        // Reports the flag as unsupported, so on this path the strike comes in link instead.
        return -EINVAL;
    case Path::TemporaryNameParking:
    case Path::TemporaryNameFinal:
        // Names that differ only in case are one entry here.
        if (std::string_view(from) != to && strcasecmp(from, to) == 0)
            return -EEXIST;
        // The parking step strikes on renames into a parked name, and the final step on renames
        // out of one; other renames pass without a strike.
        if (m_path == Path::TemporaryNameParking ? isTemporary(to) : isTemporary(from))
            m_intruder.strike(dirFd, to);
        break;
    case Path::NaiveCheckThenRename: {
        struct stat st;
        // After a successful look the intruder creates the target, and plain renameat then
        // replaces what it made.
        if (fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return -EEXIST;
        m_intruder.strike(dirFd, to);
        return renameat(dirFd, from, dirFd, to) == 0 ? 0 : -errno;
    }
    }
    return m_inner.renameNoReplace(dirFd, from, to);
}

int StressFileSystem::link(int dirFd, const char* from, const char* to)
{
    if (m_path == Path::LinkFallback)
        m_intruder.strike(dirFd, to);
    return m_inner.link(dirFd, from, to);
}

}  // namespace veldrix::stress
