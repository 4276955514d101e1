#include "engine/fs/DryRunFileSystem.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace veldrix {

int DryRunFileSystem::openFolder(int parentFd, const char* name)
{
    const int fd = m_real.openFolder(parentFd, name);
    const std::lock_guard lock(m_mutex);
    FileIdentity id;
    if (fd >= 0 && !m_released.empty() && m_real.identify(fd, ".", id) == 0)
        if (const auto it = m_released.find({id.device, id.inode}); it != m_released.end()) {
            m_changes[fd] = std::move(it->second);
            m_released.erase(it);
        }
    return fd;
}

void DryRunFileSystem::closeFolder(int fd)
{
    const std::lock_guard lock(m_mutex);
    m_changes.erase(fd);
    m_real.closeFolder(fd);
}

// Kept by the folder's device and inode: its next descriptor is another number.
void DryRunFileSystem::releaseFolder(int fd)
{
    const std::lock_guard lock(m_mutex);
    if (const auto it = m_changes.find(fd); it != m_changes.end()) {
        FileIdentity id;
        if ((!it->second.added.empty() || !it->second.removed.empty()) && m_real.identify(fd, ".", id) == 0)
            m_released[{id.device, id.inode}] = std::move(it->second);
        m_changes.erase(it);
    }
    m_real.releaseFolder(fd);
}

int DryRunFileSystem::readFolder(int fd, FolderListing& out)
{
    const std::lock_guard lock(m_mutex);
    FolderListing real;
    if (const int error = m_real.readFolder(fd, real); error < 0)
        return error;
    const Changes& changes = m_changes[fd];
    out.clear();
    out.device = real.device;
    out.inode = real.inode;
    for (const FolderListing::Entry& e : real.entries())
        if (!changes.removed.contains(std::string(real.name(e))))
            out.add(real.name(e), e.kind, e.inode, e.type);
    for (const auto& [name, status] : changes.added)
        out.add(name, EntryKind::File);
    return 0;
}

// The real file system found the name. On a case-insensitive one it may have found it
// under another spelling: then it is there only while one of those spellings is.
bool DryRunFileSystem::realEntryRemains(int dirFd, Changes& changes, const std::string& name)
{
    if (!changes.spellingsRead) {
        FolderListing listing;
        if (m_real.readFolder(dirFd, listing) < 0)
            return true;
        for (const FolderListing::Entry& e : listing.entries())
            changes.spellings[m_codePage.toLower(listing.name(e))].emplace_back(listing.name(e));
        changes.spellingsRead = true;
    }
    const auto found = changes.spellings.find(m_codePage.toLower(name));
    if (found == changes.spellings.end())
        return true;  // folded differently than the code page folds: take it as there
    for (const std::string& spelling : found->second)
        if (spelling == name || !changes.removed.contains(spelling))
            return true;
    return false;
}

int DryRunFileSystem::identify(int dirFd, const char* name, FileIdentity& out)
{
    const std::lock_guard lock(m_mutex);
    Changes& changes = m_changes[dirFd];
    if (const auto added = changes.added.find(name); added != changes.added.end()) {
        out = added->second;
        return 0;
    }
    if (changes.removed.contains(name))
        return -ENOENT;
    if (const int error = m_real.identify(dirFd, name, out); error < 0)
        return error;
    if (changes.removed.empty() || realEntryRemains(dirFd, changes, name))
        return 0;
    return -ENOENT;
}

// A plain rename replaces its target: only the old name is checked.
int DryRunFileSystem::renameChecked(int dirFd, const char* from, const char* to)
{
    return pretendRename(dirFd, from, to, nullptr);
}

int DryRunFileSystem::pretendRename(int dirFd, const char* from, const char* to, const char* mustBeFree)
{
    const std::lock_guard lock(m_mutex);
    FileIdentity status;
    if (const int error = mayChange(dirFd, from, status, mustBeFree); error < 0)
        return error;
    Changes& changes = m_changes[dirFd];
    changes.added.erase(from);
    changes.removed.insert(from);
    changes.added[to] = status;
    changes.removed.erase(to);
    return 0;
}

int DryRunFileSystem::writeDenied(int dirFd)
{
    Changes& changes = m_changes[dirFd];
    if (changes.writeDenied > 0) {
        struct statvfs vfs;
        changes.writeDenied = 0;
        if (fstatvfs(dirFd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
            changes.writeDenied = -EROFS;
        // Changing a folder's entries takes write and search permission on it, checked
        // as the kernel checks them (effective ids).
        else if (faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
            changes.writeDenied = -errno;
    }
    return changes.writeDenied;
}

// The errors come in the kernel's order: the mount first, then whether the names exist,
// then the folder's permissions.
int DryRunFileSystem::mayChange(int dirFd, const char* name, FileIdentity& status, const char* target)
{
    const int denied = writeDenied(dirFd);
    if (denied == -EROFS)
        return denied;
    if (const int error = identify(dirFd, name, status); error < 0)
        return error;
    FileIdentity existing;
    if (target && identify(dirFd, target, existing) == 0)
        return -EEXIST;
    return denied;
}

int DryRunFileSystem::link(int dirFd, const char* from, const char* to)
{
    const std::lock_guard lock(m_mutex);
    FileIdentity status;
    if (const int error = mayChange(dirFd, from, status, to); error < 0)
        return error;
    Changes& changes = m_changes[dirFd];
    changes.added[to] = status;
    changes.removed.erase(to);
    return 0;
}

int DryRunFileSystem::unlink(int dirFd, const char* name)
{
    const std::lock_guard lock(m_mutex);
    FileIdentity status;
    if (const int error = mayChange(dirFd, name, status); error < 0)
        return error;
    Changes& changes = m_changes[dirFd];
    changes.added.erase(name);
    changes.removed.insert(name);
    return 0;
}

// A link and an unlink of the old name, as the fallback would do them, checked once.
int DryRunFileSystem::renameNoReplace(int dirFd, const char* from, const char* to)
{
    return pretendRename(dirFd, from, to, to);
}

}  // namespace veldrix
