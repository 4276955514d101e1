#pragma once

#include "engine/fs/FileSystem.h"

#include <functional>

namespace veldrix {

// Passes every call on, and before each one lets the companion look up from the walk:
// count what a folder listing holds, redraw the progress line, notice a closed pipe.
class WatchedFileSystem final : public FileSystem {
public:
    using Watcher = std::function<void(const FolderListing* listed)>;

    WatchedFileSystem(FileSystem& inner, Watcher watcher) : m_inner(inner), m_watch(std::move(watcher)) {}

    int openRoot(const std::string& path) override { return watched(m_inner.openRoot(path)); }
    int openFolder(int parentFd, const char* name) override { return watched(m_inner.openFolder(parentFd, name)); }
    void closeFolder(int fd) override { m_inner.closeFolder(fd); }
    int readFolder(int fd, FolderListing& out) override
    {
        const int result = m_inner.readFolder(fd, out);
        m_watch(result < 0 ? nullptr : &out);
        return result;
    }
    EntryKind kindOfLink(int dirFd, const char* name) override { return m_inner.kindOfLink(dirFd, name); }
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        return watched(m_inner.renameNoReplace(dirFd, from, to));
    }
    // A device that refuses the no-replace rename starts each rename with one of these.
    int link(int dirFd, const char* from, const char* to) override { return watched(m_inner.link(dirFd, from, to)); }
    int renameChecked(int dirFd, const char* from, const char* to) override
    {
        return watched(m_inner.renameChecked(dirFd, from, to));
    }
    int unlink(int dirFd, const char* name) override { return m_inner.unlink(dirFd, name); }
    int identify(int dirFd, const char* name, FileIdentity& out) override { return m_inner.identify(dirFd, name, out); }

private:
    int watched(int result)
    {
        m_watch(nullptr);
        return result;
    }

    FileSystem& m_inner;
    Watcher m_watch;
};

}  // namespace veldrix
