/*
 * Simulates renames without touching the disk: link, unlink and renameNoReplace only change the
 * added and removed name sets kept for each folder descriptor. exists checks those sets first and
 * asks the real folder through fstatat only for names the dry run has not touched. renameNoReplace
 * is link followed by unlink, so it fails exactly where those two would.
 */
#include "DryRunFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace veldrix {

void DryRunFileSystem::closeFolder(int fd)
{
    // The record must go before the descriptor is closed, because a later open may get the same
    // descriptor number and would otherwise inherit these changes.
    m_changes.erase(fd);
    m_real.closeFolder(fd);
}

bool DryRunFileSystem::exists(int dirFd, const std::string& name)
{
    const Changes& changes = m_changes[dirFd];
    if (changes.added.contains(name))
        return true;
    if (changes.removed.contains(name))
        return false;
    struct stat st;
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int DryRunFileSystem::link(int dirFd, const char* from, const char* to)
{
    if (!exists(dirFd, from))
        return -ENOENT;
    if (exists(dirFd, to))
        return -EEXIST;
    Changes& changes = m_changes[dirFd];
    changes.added.insert(to);
    // Erasing the name from removed lets a name that was unlinked earlier in the dry run be taken
    // again.
    changes.removed.erase(to);
    return 0;
}

int DryRunFileSystem::unlink(int dirFd, const char* name)
{
    if (!exists(dirFd, name))
        return -ENOENT;
    Changes& changes = m_changes[dirFd];
    changes.added.erase(name);
    changes.removed.insert(name);
    return 0;
}

int DryRunFileSystem::renameNoReplace(int dirFd, const char* from, const char* to)
{
    if (const int linked = link(dirFd, from, to); linked < 0)
        return linked;
    return unlink(dirFd, from);
}

int DryRunFileSystem::sameFile(int dirFd, const char* a, const char* b)
{
    // A name that exists only in the dry run was moved there from another file.
    const Changes& changes = m_changes[dirFd];
    if (changes.added.contains(a) || changes.added.contains(b))
        return 0;
    return m_real.sameFile(dirFd, a, b);
}

}  // namespace veldrix
