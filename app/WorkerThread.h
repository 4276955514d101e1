#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QSocketNotifier;

// One task at a time on a thread of its own, and a way for the task to call the UI
// thread. Every hand-over between the two threads goes through the kernel: the task
// writes an eventfd the UI thread reads, and the thread is joined. Each orders all the
// task did before it for the UI thread, and no object is made on one thread and used
// on the other by way of Qt's event queue, whose locks the thread checker cannot see.
class WorkerThread : public QObject {
    Q_OBJECT

public:
    explicit WorkerThread(QObject* parent = nullptr);
    // Waits for a running task: stop it first.
    ~WorkerThread() override;

    // Starts task on a new thread; false, with nothing started, while one runs or when
    // no thread can be made.
    bool start(std::function<void()> task);
    // From start() until the task has ended and its thread is joined.
    bool isRunning() const { return m_thread.joinable(); }
    // Waits at most timeout for the task to end and joins its thread; false if it has
    // not ended by then. Nothing is emitted for it afterwards but woken().
    bool wait(std::chrono::milliseconds timeout);
    // Any thread: has woken() emitted on the UI thread soon. Wakes that come before the
    // UI thread gets to them are one.
    void wake();

signals:
    // On the UI thread, after a wake; everything done before the wake can be read.
    void woken();
    // On the UI thread, after woken(): the task has ended and its thread is joined.
    void ended();

private:
    void onReadable();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_endedChanged;
    bool m_ended = false;
    int m_eventFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
