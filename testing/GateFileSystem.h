#pragma once

#include "testing/WalkFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace veldrix::test {

// Holds the walk inside its n-th move of a file (counting from 1) until mayGoOn() says so, so a
// test can act while a walk is known to be running at a known file; the rename itself
// then completes normally. Gives up waiting after ten seconds, so a broken test fails
// instead of hanging.
class GateFileSystem : public ForwardingFileSystem {
public:
    // Over the real file system.
    explicit GateFileSystem(std::function<bool()> mayGoOn, int holdAt = 1)
        : GateFileSystem(m_real, std::move(mayGoOn), holdAt)
    {
    }
    GateFileSystem(FileSystem& inner, std::function<bool()> mayGoOn, int holdAt)
        : ForwardingFileSystem(inner)
        , m_mayGoOn(std::move(mayGoOn))
        , m_holdAt(holdAt)
    {
    }
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        arrive(from);
        return ForwardingFileSystem::renameNoReplace(dirFd, from, to);
    }
    int link(int dirFd, const char* from, const char* to) override
    {
        arrive(from);
        return ForwardingFileSystem::link(dirFd, from, to);
    }
    int renameChecked(int dirFd, const char* from, const char* to) override
    {
        arrive(from);
        return ForwardingFileSystem::renameChecked(dirFd, from, to);
    }
    bool held() const { return m_held; }
    int renames() const { return m_renames; }

private:
    // One move of a file counts once, whichever of the rename calls it takes.
    void arrive(const char* from)
    {
        {
            const std::lock_guard lock(m_mutex);
            std::string& last = m_lastFrom[std::this_thread::get_id()];
            if (last == from)
                return;
            last = from;
        }
        if (++m_renames != m_holdAt)
            return;
        m_held = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_mayGoOn() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    PosixFileSystem m_real;
    std::function<bool()> m_mayGoOn;
    const int m_holdAt;
    std::atomic<int> m_renames = 0;
    std::atomic<bool> m_held = false;
    std::mutex m_mutex;
    std::map<std::thread::id, std::string> m_lastFrom;  // by thread of the walk
};

}  // namespace veldrix::test
