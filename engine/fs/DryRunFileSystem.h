#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/text/CodePage.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veldrix {

// Reads the real tree but only pretends to rename: each open folder keeps the names
// added and removed so far, so a dry run meets an existing target or two files
// heading for the same name exactly where a real run would, on a case-insensitive
// file system too. A folder on a read-only mount, or one the user may not write,
// refuses the pretended renames with the error the real call would give. A folder let go
// (releaseFolder) keeps its pretended names until it is opened again. Calls may come
// from several threads; they are taken one at a time.
class DryRunFileSystem final : public FileSystem {
public:
    DryRunFileSystem(FileSystem& real, const CodePage& codePage) : m_real(real), m_codePage(codePage) {}

    int openRoot(const std::string& path) override { return m_real.openRoot(path); }
    int openFolder(int parentFd, const char* name) override;
    void closeFolder(int fd) override;
    void releaseFolder(int fd) override;
    int readFolder(int fd, FolderListing& out) override;
    EntryKind kindOfLink(int dirFd, const char* name) override { return m_real.kindOfLink(dirFd, name); }
    int renameNoReplace(int dirFd, const char* from, const char* to) override;
    int link(int dirFd, const char* from, const char* to) override;
    int unlink(int dirFd, const char* name) override;
    int identify(int dirFd, const char* name, FileIdentity& out) override;
    int renameChecked(int dirFd, const char* from, const char* to) override;

private:
    struct Changes {
        std::map<std::string, FileIdentity> added;  // with the status of the file moved there
        std::set<std::string> removed;
        // The real spellings by their lower-case form, read when a look-up first needs them.
        std::unordered_map<std::string, std::vector<std::string>> spellings;
        bool spellingsRead = false;
        int writeDenied = 1;  // 0 or a negative errno once known
    };

    bool realEntryRemains(int dirFd, Changes& changes, const std::string& name);
    // -EROFS, -EACCES (or another errno the system gives) when the folder cannot be
    // changed, 0 when it can or the system cannot tell.
    int writeDenied(int dirFd);
    // Whether name (and, when given, the target it moves to) allows a change of the
    // folder: 0, or the error the real call would give.
    int mayChange(int dirFd, const char* name, FileIdentity& status, const char* target = nullptr);
    // Moves the name in the folder's pretended changes, once `from` (and `mustBeFree`,
    // when given) allow it.
    int pretendRename(int dirFd, const char* from, const char* to, const char* mustBeFree);

    FileSystem& m_real;
    const CodePage m_codePage;
    std::recursive_mutex m_mutex;  // the calls above use one another
    std::map<int, Changes> m_changes;  // by folder descriptor, dropped when it closes
    std::map<std::pair<std::uint64_t, std::uint64_t>, Changes> m_released;  // by device and inode
};

}  // namespace veldrix
