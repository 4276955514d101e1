#include "app/WorkerThread.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

WorkerThread::WorkerThread(QObject* parent)
    : QObject(parent)
    , m_eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_eventFd < 0) {
        // Only a process out of descriptors gets here, before its first task.
        std::fprintf(stderr, "veldrix: cannot make an eventfd: %s\n", std::strerror(errno));
        std::abort();
    }
    m_notifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WorkerThread::onReadable);
}

WorkerThread::~WorkerThread()
{
    if (m_thread.joinable())
        m_thread.join();
    delete m_notifier;
    ::close(m_eventFd);
}

bool WorkerThread::start(std::function<void()> task)
{
    if (m_thread.joinable())
        return false;
    m_ended = false;
    try {
        m_thread = std::thread([this, task = std::move(task)] {
            task();
            {
                const std::lock_guard lock(m_mutex);
                m_ended = true;
            }
            m_endedChanged.notify_all();
            wake();
        });
    } catch (const std::system_error& error) {
        // Out of threads or memory: nothing has started, and the caller is told so.
        std::fprintf(stderr, "veldrix: cannot start a thread: %s\n", error.what());
        return false;
    }
    return true;
}

bool WorkerThread::wait(std::chrono::milliseconds timeout)
{
    if (!m_thread.joinable())
        return true;
    {
        std::unique_lock lock(m_mutex);
        if (!m_endedChanged.wait_for(lock, timeout, [this] { return m_ended; }))
            return false;
    }
    m_thread.join();
    return true;
}

void WorkerThread::wake()
{
    const std::uint64_t one = 1;
    // Only a counter at its maximum refuses, and then a wake is already due.
    while (::write(m_eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WorkerThread::onReadable()
{
    std::uint64_t count = 0;
    while (::read(m_eventFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    emit woken();
    if (!m_thread.joinable())
        return;  // a late wake of a task waited for already
    {
        const std::lock_guard lock(m_mutex);
        if (!m_ended)
            return;
    }
    m_thread.join();
    emit ended();
}
