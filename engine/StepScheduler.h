#pragma once

#include "RenameBatch.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veldrix {

// Does the steps of one batch after another on a few threads. Each folder's steps are
// done in order, by one thread at a time. A sub-folder's steps may start once its folder
// has done every step before the sub-folder's Open, and then go on beside the rest of
// that folder and beside other folders. Steps are reported in batch order, so what a
// walk says comes out exactly as one thread would say it; what waits for its turn is
// never more than one batch.
//
// A folder whose walk ended does no more steps, and neither do the sub-folders it would
// have entered after that. After a stop request no step but a Close is done. Every Close
// is done, whatever else happened.
class StepScheduler {
public:
    class Work {
    public:
        virtual ~Work() = default;
        // Does a step that is neither Open nor Close, on any of the threads; true when
        // it ends its folder's walk.
        virtual bool doStep(const RenameBatch& batch, std::size_t at) = 0;
        // Each step that was done, in batch order, one call at a time.
        virtual void report(const RenameBatch& batch, std::size_t at) = 0;
        virtual void close(int fd) = 0;
    };

    // With one thread or none, every step is done on the thread that calls wait().
    StepScheduler(Work& work, unsigned threads, const std::atomic<bool>* stopRequested);
    ~StepScheduler();
    StepScheduler(const StepScheduler&) = delete;
    StepScheduler& operator=(const StepScheduler&) = delete;

    bool threaded() const { return !m_threads.empty(); }
    // Hands the batch to the threads; the batch must live until wait() returns.
    void start(const RenameBatch& batch);
    // Returns once every step of the batch is done or passed over, and reported.
    void wait();
    // Whether wait() would return at once.
    bool finished();

private:
    // The steps of one folder in this batch, in order; Open steps hand over to a sub-folder.
    struct Task {
        int fd;      // -1: the steps of no entered sub-folder (the root's, undo's)
        bool ended;  // no more steps: the folder's walk ended, or its parent's did before it
        std::vector<std::uint32_t> steps;
    };
    struct Resume {
        std::uint32_t task, next;
    };

    std::uint32_t addTask(int fd, bool ended);
    void prepare(const RenameBatch& batch);
    void workLoop();
    void push(Resume resume);
    bool popWithoutWaiting(Resume& resume);
    std::size_t stepsLeft(Resume resume) const;
    void runFrom(Resume resume);
    void finish(std::size_t at, bool done);
    bool stopRequested() const;

    Work& m_work;
    const std::atomic<bool>* m_stop;
    const RenameBatch* m_batch = nullptr;

    // Prepared by start(), before any thread sees the batch.
    std::vector<Task> m_tasks;
    std::size_t m_taskCount = 0;
    std::vector<std::uint32_t> m_taskOfOpen;  // by step: the sub-folder an Open enters
    std::vector<std::uint32_t> m_carried;     // tasks of folders opened by earlier batches
    // The folders open at this point of the planning, outermost first; between two batches,
    // those still open. -1 stands for the steps of no entered sub-folder.
    static constexpr std::uint32_t noTask = ~0u;
    struct OpenFolder {
        int fd;
        bool ended;
        std::uint32_t task;  // noTask: none of its steps in this batch yet
    };
    std::vector<OpenFolder> m_open{{-1, false, noTask}};

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::condition_variable m_idle;
    // On one thread the last one pushed is taken first, so that it goes in batch order;
    // on several, the one with the most steps left.
    std::vector<Resume> m_ready;
    unsigned m_busy = 0;          // threads inside runFrom
    bool m_quit = false;

    std::mutex m_reportMutex;
    std::vector<std::uint8_t> m_state;  // by step: 0 pending, 1 done, 2 passed over
    std::size_t m_cursor = 0;           // the first step not yet reported
    bool m_reporting = false;           // a thread is reporting from m_cursor on

    std::vector<std::thread> m_threads;
};

}  // namespace veldrix
