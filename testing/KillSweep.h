#pragma once

#include "testing/ChildProcess.h"
#include "testing/WalkFixture.h"

#include <atomic>
#include <csignal>
#include <cstddef>

namespace veldrix::test {

// Counts the calls and kills the process just before the chosen one (counting from 1).
class KillingFileSystem : public ForwardingFileSystem {
public:
    KillingFileSystem(FileSystem& inner, std::size_t killAt) : ForwardingFileSystem(inner), m_killAt(killAt) {}
    int openRoot(const std::string& p) override { return at(), m_inner.openRoot(p); }
    int openFolder(int d, const char* n) override { return at(), m_inner.openFolder(d, n); }
    void closeFolder(int fd) override { at(), m_inner.closeFolder(fd); }
    void releaseFolder(int fd) override { at(), m_inner.releaseFolder(fd); }
    int readFolder(int fd, FolderListing& out) override { return at(), m_inner.readFolder(fd, out); }
    int renameNoReplace(int d, const char* f, const char* t) override { return at(), m_inner.renameNoReplace(d, f, t); }
    int link(int d, const char* f, const char* t) override { return at(), m_inner.link(d, f, t); }
    int unlink(int d, const char* n) override { return at(), m_inner.unlink(d, n); }
    int renameChecked(int d, const char* f, const char* t) override { return at(), m_inner.renameChecked(d, f, t); }
    int identify(int d, const char* n, FileIdentity& out) override { return at(), m_inner.identify(d, n, out); }
    std::atomic<std::size_t> calls = 0;  // several threads may call

private:
    void at()
    {
        if (++calls == m_killAt)
            std::raise(SIGKILL);
    }
    std::size_t m_killAt;
};

// A crash just before any one file-system call: a child is killed before its first call,
// then, in a fresh round, another before its second, and so on until a child makes all of
// its calls. Each round is set up in the parent (setUp() returns it), its work runs in a
// forked child (inChild(round, killAt) sends its calls through a KillingFileSystem with
// that killAt), and what the kill left is checked in the parent (afterKill(round, killAt)).
// Returns how many children were killed.
template <class SetUp, class InChild, class AfterKill>
std::size_t killBeforeEveryCall(SetUp setUp, InChild inChild, AfterKill afterKill)
{
    std::size_t kills = 0;
    for (std::size_t killAt = 1;; ++killAt) {
        auto round = setUp();
        if (statusInChild([&] { inChild(round, killAt); }) != 128 + SIGKILL)
            return kills;  // killAt is past the child's last call
        ++kills;
        afterKill(round, killAt);
    }
}

}  // namespace veldrix::test
