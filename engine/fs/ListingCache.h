#pragma once

#include "engine/fs/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace veldrix {

// Keeps folder listings between walks of the same tree, so that a preview recomputed on
// every key lists each folder once. A kept listing is handed out again only while the
// folder's modification time is the one it had when it was read, and only when that time
// was already older than the read by more than any file system's clock step: a change
// made within the same tick as the read could otherwise leave the time as it was. Every
// other call goes straight to the file system underneath.
class ListingCache final : public FileSystem {
public:
    // At most this many entries are kept, over all folders; past it the oldest go.
    explicit ListingCache(FileSystem& real, std::size_t mostEntries = 2'000'000)
        : m_real(real), m_mostEntries(mostEntries) {}

    // Forgets every listing (after a run or an undo, which changed the tree).
    void clear();
    // Listings read from the file system, not handed out from the cache (for tests).
    std::uint64_t realReads() const;

    int openRoot(const std::string& path) override { return m_real.openRoot(path); }
    int openFolder(int parentFd, const char* name) override { return m_real.openFolder(parentFd, name); }
    void closeFolder(int fd) override { m_real.closeFolder(fd); }
    void releaseFolder(int fd) override { m_real.releaseFolder(fd); }
    int readFolder(int fd, FolderListing& out) override;
    EntryKind kindOfLink(int dirFd, const char* name) override { return m_real.kindOfLink(dirFd, name); }
    int renameNoReplace(int dirFd, const char* from, const char* to) override { return m_real.renameNoReplace(dirFd, from, to); }
    int link(int dirFd, const char* from, const char* to) override { return m_real.link(dirFd, from, to); }
    int unlink(int dirFd, const char* name) override { return m_real.unlink(dirFd, name); }
    int identify(int dirFd, const char* name, FileIdentity& out) override { return m_real.identify(dirFd, name, out); }
    int renameChecked(int dirFd, const char* from, const char* to) override { return m_real.renameChecked(dirFd, from, to); }

private:
    struct Kept {
        std::int64_t modified;  // ns
        std::uint64_t age;      // when it was kept: the smallest goes first
        FolderListing listing;
    };

    FileSystem& m_real;
    const std::size_t m_mostEntries;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Kept> m_kept;  // by device and inode
    std::size_t m_entries = 0;
    std::uint64_t m_age = 0;
    std::uint64_t m_realReads = 0;
};

}  // namespace veldrix
