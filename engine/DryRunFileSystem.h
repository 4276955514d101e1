#pragma once

#include "FileSystem.h"

#include <map>
#include <set>
#include <string>

namespace veldrix {

// Reads the real tree but only pretends to rename: each open folder keeps the names
// added and removed so far, so a dry run meets an existing target or two files
// heading for the same name exactly where a real run would.
class DryRunFileSystem final : public FileSystem {
public:
    explicit DryRunFileSystem(FileSystem& real) : m_real(real) {}

    int openRoot(const std::string& path) override { return m_real.openRoot(path); }
    int openFolder(int parentFd, const char* name) override { return m_real.openFolder(parentFd, name); }
    void closeFolder(int fd) override;
    int readFolder(int fd, FolderListing& out) override { return m_real.readFolder(fd, out); }
    int renameNoReplace(int dirFd, const char* from, const char* to) override;
    int link(int dirFd, const char* from, const char* to) override;
    int unlink(int dirFd, const char* name) override;
    int identify(int dirFd, const char* name, FileIdentity& out) override { return m_real.identify(dirFd, name, out); }
    int sameFile(int dirFd, const char* a, const char* b) override;

private:
    struct Changes {
        std::set<std::string> added;
        std::set<std::string> removed;
    };

    bool exists(int dirFd, const std::string& name);

    FileSystem& m_real;
    std::map<int, Changes> m_changes;  // by folder descriptor, dropped when it closes
};

}  // namespace veldrix
