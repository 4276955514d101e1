#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

enum class EntryKind : std::uint8_t {
    File,        // anything that is not a folder, symbolic links to files and dangling links included
    Folder,      // a real folder
    FolderLink,  // a symbolic link to a folder: never entered, never renamed
    Link,        // a symbolic link not yet followed: kindOfLink() tells File or FolderLink
};

// One folder's entries, "." and ".." left out. The names live in one buffer so that
// a folder of many files costs a few allocations, not one per name.
class FolderListing {
public:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        EntryKind kind;
        std::uint8_t type;    // DT_* of the entry itself (a link is DT_LNK); DT_UNKNOWN when not known
        std::uint64_t inode;  // from the directory entry: tells a renamed file from a newcomer
    };

    void clear() { m_names.clear(); m_entries.clear(); device = 0; inode = 0; }
    void add(std::string_view name, EntryKind kind, std::uint64_t inode = 0, std::uint8_t type = 0);
    void sortByName();  // ascending byte order

    const std::vector<Entry>& entries() const { return m_entries; }
    std::string_view name(const Entry& e) const { return {m_names.data() + e.offset, e.length}; }
    // NUL-terminated, for the system calls.
    const char* cName(const Entry& e) const { return m_names.data() + e.offset; }

    std::uint64_t device = 0;  // of the folder, and so of its files
    std::uint64_t inode = 0;   // of the folder: with the device, which folder it is (0: not known)

private:
    std::string m_names;  // each name followed by a NUL
    std::vector<Entry> m_entries;
};

// Which file a name stands for: undo moves a file back only when it is still the one
// that was renamed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint8_t type = 0;  // DT_*
    std::uint32_t owner = 0;
    std::int64_t birth = 0;  // ns since 1970; 0 where the file system keeps no birth time

    bool sameAs(std::uint64_t dev, std::uint64_t ino, std::uint8_t t) const
    {
        return device == dev && inode == ino && (type == t || type == 0 || t == 0);
    }
};

// The file-system calls the walk makes. Every call is relative to an open folder
// descriptor, so paths of any length work and a folder swapped for a link cannot
// lead the walk outside the tree. Calls return 0 (or a descriptor) on success and a
// negative errno on failure. Calls may come from several threads at once. Tests wrap
// this to fail a chosen call or to run a hook just before it.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The folder a walk starts in (following links: the user named it).
    virtual int openRoot(const std::string& path) = 0;
    // A sub-folder, never through a symbolic link.
    virtual int openFolder(int parentFd, const char* name) = 0;
    virtual void closeFolder(int fd) = 0;
    // A folder the walk lets go to stay below the limit on open files and opens again on
    // its way back up: closed as closeFolder closes it, but a dry run keeps what it
    // pretends there until the folder is opened again.
    virtual void releaseFolder(int fd) { closeFolder(fd); }
    // What a symbolic link leads to: FolderLink, or File (a dangling link too). Asked only
    // for a link that is selected, since following a link into a hung network mount
    // blocks: listing a folder never follows its links.
    virtual EntryKind kindOfLink(int dirFd, const char* name) = 0;
    // All entries of an open folder, in the order the system gives them; reading again
    // starts again from the first entry.
    virtual int readFolder(int fd, FolderListing& out) = 0;

    // Renames within one folder and never replaces an existing entry.
    virtual int renameNoReplace(int dirFd, const char* from, const char* to) = 0;
    // Fallback where the file system lacks the no-replace rename.
    virtual int link(int dirFd, const char* from, const char* to) = 0;
    virtual int unlink(int dirFd, const char* name) = 0;
    // What a name stands for, never following a link, its birth time where the file system
    // keeps one; negative errno (-ENOENT) when it is missing.
    virtual int identify(int dirFd, const char* name, FileIdentity& out) = 0;
    // A plain rename, which replaces an existing target: only ever the last resort on a
    // file system that refuses both ways above, right after a look-up found no target.
    virtual int renameChecked(int dirFd, const char* from, const char* to) = 0;
};

// The real thing: openat, getdents64, renameat2, linkat, unlinkat, statx, renameat.
class PosixFileSystem final : public FileSystem {
public:
    int openRoot(const std::string& path) override;
    int openFolder(int parentFd, const char* name) override;
    void closeFolder(int fd) override;
    int readFolder(int fd, FolderListing& out) override;
    EntryKind kindOfLink(int dirFd, const char* name) override;
    int renameNoReplace(int dirFd, const char* from, const char* to) override;
    int link(int dirFd, const char* from, const char* to) override;
    int unlink(int dirFd, const char* name) override;
    int identify(int dirFd, const char* name, FileIdentity& out) override;
    int renameChecked(int dirFd, const char* from, const char* to) override;
};

}  // namespace veldrix
