#pragma once

#include "engine/walk/RenameWalk.h"
#include "testing/TempTree.h"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace veldrix::test {

// The result lines' literals in UTF-8, for writing down expected lines.
inline const std::string ok = "成功:";
inline const std::string err = "错误:";
inline const std::string to = "→";

// Collects a walk's output.
class LineCollector : public ResultSink {
public:
    void addLine(LineKind /*kind*/, std::string_view line) override { lines.emplace_back(line); }
    void folderSkipped(std::string_view path, int error) override
    {
        skipped.emplace_back(std::string(path) + ": " + std::to_string(error));
    }
    void renamesChecked(std::string_view folder) override { checked.emplace_back(folder); }
    void renameHeldBack(std::string_view oldPath, std::string_view newPath) override
    {
        heldBack.push_back(std::string(oldPath) + " -> " + std::string(newPath));
    }
    void stuckUnderTemporaryName(std::string_view oldPath, std::string_view temporaryPath) override
    {
        stuck.push_back(std::string(oldPath) + " -> " + std::string(temporaryPath));
    }

    std::vector<std::string> lines;
    std::vector<std::string> skipped;
    std::vector<std::string> checked;
    std::vector<std::string> stuck;
    std::vector<std::string> heldBack;
};

// Passes every call through to another file system; tests override what they break.
class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner) : m_inner(inner) {}
    int openRoot(const std::string& path) override { return m_inner.openRoot(path); }
    int openFolder(int parentFd, const char* name) override { return m_inner.openFolder(parentFd, name); }
    void closeFolder(int fd) override { m_inner.closeFolder(fd); }
    void releaseFolder(int fd) override { m_inner.releaseFolder(fd); }
    int readFolder(int fd, FolderListing& out) override { return m_inner.readFolder(fd, out); }
    EntryKind kindOfLink(int dirFd, const char* name) override { return m_inner.kindOfLink(dirFd, name); }
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        return m_inner.renameNoReplace(dirFd, from, to);
    }
    int link(int dirFd, const char* from, const char* to) override { return m_inner.link(dirFd, from, to); }
    int unlink(int dirFd, const char* name) override { return m_inner.unlink(dirFd, name); }
    int identify(int dirFd, const char* name, FileIdentity& out) override { return m_inner.identify(dirFd, name, out); }
    int renameChecked(int dirFd, const char* from, const char* to) override
    {
        return m_inner.renameChecked(dirFd, from, to);
    }

protected:
    FileSystem& m_inner;
};

// A file system without RENAME_NOREPLACE, as NFS and some FUSE file systems are.
class NoReplaceUnsupported : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int renameNoReplace(int, const char*, const char*) override { return -EINVAL; }
};

// Without hard links too, as exFAT through FUSE is: only the checked rename is left.
class NoAtomicRename : public NoReplaceUnsupported {
public:
    using NoReplaceUnsupported::NoReplaceUnsupported;
    int link(int, const char*, const char*) override { return -EPERM; }
};

// Runs a hook just before each call, to play another process at a chosen moment:
// the hook gets the call and the name it is about to work on.
class HookFileSystem : public ForwardingFileSystem {
public:
    enum class Call { OpenFolder, ReadFolder, RenameNoReplace, Link, Unlink };
    using ForwardingFileSystem::ForwardingFileSystem;
    int openFolder(int parentFd, const char* name) override
    {
        run(Call::OpenFolder, name);
        return m_inner.openFolder(parentFd, name);
    }
    int readFolder(int fd, FolderListing& out) override
    {
        run(Call::ReadFolder, "");
        return m_inner.readFolder(fd, out);
    }
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        run(Call::RenameNoReplace, from);
        return m_inner.renameNoReplace(dirFd, from, to);
    }
    int link(int dirFd, const char* from, const char* to) override
    {
        run(Call::Link, from);
        return m_inner.link(dirFd, from, to);
    }
    int unlink(int dirFd, const char* name) override
    {
        run(Call::Unlink, name);
        return m_inner.unlink(dirFd, name);
    }

    std::function<void(Call, const char* name)> before;

private:
    void run(Call call, const char* name)
    {
        if (before)
            before(call, name);
    }
};

// This kernel has no case-insensitive file system, so one is played: names that differ
// only in case are one entry.
class CaseInsensitiveFileSystem : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        if (from != std::string_view(to) && m_utf8.equalsIgnoreCase(from, to))
            return -EEXIST;
        return m_inner.renameNoReplace(dirFd, from, to);
    }

private:
    const CodePage m_utf8{Encoding::Utf8};
};

inline RenameJob makeJob(std::string type, std::string find, std::string replace, int subDir = 0,
                         int matchCase = 0)
{
    RenameJob job;
    job.fileType = std::move(type);
    job.find = std::move(find);
    job.replace = std::move(replace);
    job.subDirs = subDir;
    job.matchCase = matchCase;
    return job;
}

// Walks the job over the tree, in UTF-8.
inline void walkTree(const TempTree& tree, RenameJob job, FileSystem& fs, ResultSink& sink)
{
    job.root = tree.root();
    RenameWalk(std::move(job), CodePage(Encoding::Utf8), fs, sink).run();
}

}  // namespace veldrix::test
