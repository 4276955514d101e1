/*
 * Lists and changes folder entries through open folder descriptors. Each call gives 0 or more on
 * success and a negative errno on failure. The root is opened by path and each subfolder relative
 * to its parent's descriptor. readFolder fills a FolderListing from such a descriptor, recording
 * the folder's device and inode first. Renames, links, unlinks and identity look-ups all name an
 * entry relative to a folder descriptor, never by a full path.
 */
#include "engine/fs/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace veldrix {

// Names go into one shared buffer, each ended by a NUL. An entry keeps only its name's offset and
// length, so growing the buffer leaves earlier entries valid.
void FolderListing::add(std::string_view name, EntryKind kind, std::uint64_t inode, std::uint8_t type)
{
    m_entries.push_back({static_cast<std::uint32_t>(m_names.size()),
                         static_cast<std::uint32_t>(name.size()), kind, type, inode});
    m_names.append(name);
    m_names.push_back('\0');
}

void FolderListing::sortByName()
{
    std::sort(m_entries.begin(), m_entries.end(),
              [this](const Entry& a, const Entry& b) { return name(a) < name(b); });
}

namespace {

// type is read and written: where the directory entry gave DT_UNKNOWN, it is filled from a look-up
// that does not follow links. If that look-up fails, the entry counts as a file and type stays
// unknown. Pipes, sockets, devices and regular files all count as files.
EntryKind kindOf(int dirFd, const char* name, unsigned char& type)
{
    switch (type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN: {
        // Some file systems leave the type out of the directory entry.
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::File;
        type = IFTODT(st.st_mode);
        if (S_ISDIR(st.st_mode))
            return EntryKind::Folder;
        return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::File;
    }
    default:
        return EntryKind::File;
    }
}

// Only "." and ".." are matched; names such as "..." or ".x" are kept.
bool isDots(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Must run straight after the system call, so that errno still belongs to that call.
int result(int rc) { return rc < 0 ? -errno : rc; }

}  // namespace

// There is no O_NOFOLLOW here, so the root path may itself be a symbolic link.
int PosixFileSystem::openRoot(const std::string& path)
{
    return result(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// With O_NOFOLLOW the open fails where the name is a symbolic link, so a walk never descends
// through one.
int PosixFileSystem::openFolder(int parentFd, const char* name)
{
    return result(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void PosixFileSystem::closeFolder(int fd)
{
    ::close(fd);
}

// A symbolic link counts as a folder link when it leads to a folder, else as a file.
EntryKind PosixFileSystem::kindOfLink(int dirFd, const char* name)
{
    struct stat st;
    return fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? EntryKind::FolderLink : EntryKind::File;
}

int PosixFileSystem::readFolder(int fd, FolderListing& out)
{
    out.clear();
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -errno;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    // Rewinding lets a descriptor that was read before be listed again from its first entry.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return -errno;
    // One buffer per thread: folders are read on several threads at once.
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        // Fills the buffer with whole records and gives the bytes used; 0 means no entries are
        // left.
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n < 0)
            return -errno;
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            if (isDots(d->d_name))
                continue;
            unsigned char type = d->d_type;
            const EntryKind kind = kindOf(fd, d->d_name, type);
            out.add(d->d_name, kind, d->d_ino, type);
        }
    }
}

int PosixFileSystem::renameNoReplace(int dirFd, const char* from, const char* to)
{
    return result(::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE));
}

int PosixFileSystem::link(int dirFd, const char* from, const char* to)
{
    return result(::linkat(dirFd, from, dirFd, to, 0));
}

int PosixFileSystem::unlink(int dirFd, const char* name)
{
    return result(::unlinkat(dirFd, name, 0));
}

int PosixFileSystem::renameChecked(int dirFd, const char* from, const char* to)
{
    return result(::renameat(dirFd, from, dirFd, to));
}

int PosixFileSystem::identify(int dirFd, const char* name, FileIdentity& out)
{
    struct statx st;
    // AT_STATX_DONT_SYNC takes the attributes as cached, without asking a network file system for
    // fresh ones. The birth time is 0 where the file system does not report one, else it is in
    // nanoseconds: 2 s and 5 ns give 2000000005.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return -errno;
    out = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino,
           static_cast<std::uint8_t>(IFTODT(st.stx_mode)), st.stx_uid,
           (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec * 1'000'000'000LL + st.stx_btime.tv_nsec : 0};
    return 0;
}

}  // namespace veldrix
