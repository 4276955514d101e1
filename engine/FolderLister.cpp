/*
 * Opens and lists folders on one background thread. request queues a shared ticket and wakes the
 * worker, which opens and reads the folder outside the lock and then marks the ticket answered.
 * take blocks until that mark and moves the result out, so each ticket should be taken once; drop
 * takes it and closes a folder that was listed successfully. The destructor sets the quit flag and
 * joins the worker, which still handles every queued request before it returns.
 */
#include "FolderLister.h"

namespace veldrix {

struct FolderLister::Request {
    int parentFd;
    std::string name;
    bool answered = false;
    Listed listed;
};

FolderLister::Listed listFolder(FileSystem& fs, int fd)
{
    FolderLister::Listed listed;
    listed.fd = fd;
    listed.error = fs.readFolder(fd, listed.listing);
    // On a read error the descriptor is already closed here, so callers may close a Listed only
    // when its error is 0, as drop does.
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
    m_queued.notify_all();
    m_thread.join();
}

FolderLister::Ticket FolderLister::request(int parentFd, const char* name)
{
    auto ticket = std::make_shared<Request>();
    ticket->parentFd = parentFd;
    ticket->name = name;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(ticket);
    }
    m_queued.notify_one();
    return ticket;
}

FolderLister::Listed FolderLister::take(const Ticket& ticket)
{
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [&] { return ticket->answered; });
    return std::move(ticket->listed);
}

void FolderLister::drop(const Ticket& ticket)
{
    const Listed listed = take(ticket);
    if (listed.fd >= 0 && listed.error == 0)
        m_fs.closeFolder(listed.fd);
}

void FolderLister::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        const Ticket ticket = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        Listed listed = openAndList(m_fs, ticket->parentFd, ticket->name.c_str());
        lock.lock();
        ticket->listed = std::move(listed);
        ticket->answered = true;
        m_answered.notify_all();
    }
}

}  // namespace veldrix
