/*
 * Opens and lists folders ahead of a walk on one background thread, and lets the caller take over
 * work instead of idling. request() queues a shared Request, and work() drains the queue through
 * listNext(), deepest first. take() either pulls a request not yet begun off the queue and lists
 * it on the caller's thread, or, while the lister is busy with it, lists other queued requests
 * until the answer arrives. The queue and each request's begun and answered flags are only touched
 * under m_mutex, and the file-system calls run with it released.
 */
#include "engine/fs/FolderLister.h"

#include <algorithm>

namespace veldrix {

struct FolderLister::Request {
    int parentFd;
    std::string name;
    std::size_t depth;
    bool begun = false;  // taken off the queue by one thread or the other
    bool answered = false;
    Listed listed;
};

FolderLister::Listed listFolder(FileSystem& fs, int fd)
{
    FolderLister::Listed listed;
    listed.fd = fd;
    listed.error = fs.readFolder(fd, listed.listing);
    // When reading fails the folder is closed but its number stays in listed.fd, so callers must
    // check error before using fd.
    if (listed.error < 0)
        fs.closeFolder(fd);
    else
        listed.listing.sortByName();
    return listed;
}

FolderLister::Listed openAndList(FileSystem& fs, int parentFd, const char* name)
{
    const int fd = fs.openFolder(parentFd, name);
    if (fd >= 0)
        return listFolder(fs, fd);
    // Opening failed: fd carries the negative errno and the listing stays empty.
    FolderLister::Listed listed;
    listed.fd = fd;
    return listed;
}

FolderLister::FolderLister(FileSystem& fs)
    : m_fs(fs)
    , m_thread(&FolderLister::work, this)
{
}

FolderLister::~FolderLister()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // The worker returns only once listNext finds the queue empty, so requests still queued are
    // listed before the join returns.
    m_queued.notify_all();
    m_thread.join();
}

FolderLister::Ticket FolderLister::request(int parentFd, const char* name, std::size_t depth)
{
    auto ticket = std::make_shared<Request>();
    ticket->parentFd = parentFd;
    ticket->name = name;
    ticket->depth = depth;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(ticket);
    }
    m_queued.notify_one();
    return ticket;
}

// While the lister is on the one asked for, the caller lists the next one in its stead.
FolderLister::Listed FolderLister::take(const Ticket& ticket)
{
    std::unique_lock lock(m_mutex);
    if (!ticket->begun) {
        std::erase(m_queue, ticket);
        lock.unlock();
        return openAndList(m_fs, ticket->parentFd, ticket->name.c_str());
    }
    // Listing another request drops the lock while it runs, so the loop re-checks answered after
    // each one; it blocks only when nothing is left to list.
    while (!ticket->answered)
        if (!listNext(lock))
            m_answered.wait(lock);
    return std::move(ticket->listed);
}

void FolderLister::drop(const Ticket& ticket)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!ticket->begun) {
            std::erase(m_queue, ticket);
            return;
        }
    }
    const Listed listed = take(ticket);
    // On a listing error listFolder already closed the folder, so only a successful listing is
    // closed here.
    if (listed.fd >= 0 && listed.error == 0)
        m_fs.closeFolder(listed.fd);
}

void FolderLister::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (!listNext(lock))
            return;
    }
}

// Lists the deepest request waiting, the first asked of its depth; false when none waits.
bool FolderLister::listNext(std::unique_lock<std::mutex>& lock)
{
    if (m_queue.empty())
        return false;
    auto next = m_queue.begin();
    // The strict comparison keeps the first of equal depth: with depths 2, 3, 3 queued, the first
    // 3 is taken.
    for (auto it = next; it != m_queue.end(); ++it)
        if ((*it)->depth > (*next)->depth)
            next = it;
    const Ticket ticket = std::move(*next);
    m_queue.erase(next);
    // Marked begun before unlocking, so a concurrent take() waits for this answer instead of
    // listing the folder a second time.
    ticket->begun = true;
    lock.unlock();
    Listed listed = openAndList(m_fs, ticket->parentFd, ticket->name.c_str());
    lock.lock();
    ticket->listed = std::move(listed);
    ticket->answered = true;
    m_answered.notify_all();
    return true;
}

}  // namespace veldrix
