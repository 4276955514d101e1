#pragma once

#include "engine/fs/FileSystem.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace veldrix {

// Opens, lists and sorts the folders a walk is about to enter, on a thread of its own,
// while the walk plans what it already has: on several threads the planning thread
// would otherwise be the one that every other waits for.
class FolderLister {
public:
    struct Listed {
        int fd = -1;     // or the negative errno of opening it
        int error = 0;   // the negative errno of listing it; fd is then closed
        FolderListing listing;  // in ascending byte order
    };
    struct Request;
    using Ticket = std::shared_ptr<Request>;

    explicit FolderLister(FileSystem& fs);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // The folder `name` in the open folder parentFd, which stays open until the answer
    // is taken or dropped. The deepest requests are listed first, each depth in the
    // order asked: that is the order a depth-first walk takes them in.
    Ticket request(int parentFd, const char* name, std::size_t depth);
    // The answer. One not yet begun is listed on the caller's thread instead of waited for,
    // and while one is being listed the caller lists others meanwhile.
    Listed take(const Ticket& ticket);
    // Not needed after all: what was opened is closed.
    void drop(const Ticket& ticket);

private:
    void work();
    bool listNext(std::unique_lock<std::mutex>& lock);

    FileSystem& m_fs;
    std::mutex m_mutex;
    std::condition_variable m_queued, m_answered;
    std::deque<Ticket> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};

// Reads the open folder fd in full and sorts it; closes it when it cannot be read.
FolderLister::Listed listFolder(FileSystem& fs, int fd);
// Opens the folder `name` in parentFd, then as above.
FolderLister::Listed openAndList(FileSystem& fs, int parentFd, const char* name);

}  // namespace veldrix
