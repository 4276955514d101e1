#pragma once

#include "engine/walk/RenameBatch.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veldrix {

// Does the steps of batch after batch on a few threads. Each folder's steps are done in
// order, by one thread at a time. A sub-folder's steps may start once its folder has
// done every step before the sub-folder's Open, and then go on beside the rest of that
// folder and beside other folders. Two batches may be under way at once: a folder's steps
// in the newer one wait for its steps in the older one, and the rest go on at once, so
// that a batch does not end with the threads waiting on its last folders. Steps are
// reported in order, batch after batch, so what a walk says comes out exactly as one
// thread would say it; what waits for its turn is never more than two batches.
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
        // Each step that was done, in order, one call at a time.
        virtual void report(const RenameBatch& batch, std::size_t at) = 0;
        virtual void close(int fd) = 0;
    };

    // With no thread, every step is done on the thread that calls waitOldest(), between
    // the batches it plans; with one, the steps go on beside the planning, one at a time.
    StepScheduler(Work& work, unsigned threads, const std::atomic<bool>* stopRequested);
    ~StepScheduler();
    StepScheduler(const StepScheduler&) = delete;
    StepScheduler& operator=(const StepScheduler&) = delete;

    bool threaded() const { return !m_threads.empty(); }
    // Hands the next batch to the threads, while at most one other is under way (no
    // thread: none); it must live until waitOldest() has returned for it.
    void start(const RenameBatch& batch);
    // Batches started and not yet waited for.
    std::size_t underWay() const { return m_underWay; }
    // Returns once every step of the oldest batch under way is done or passed over, and
    // reported.
    void waitOldest();
    // A step was passed over because a stop was asked for.
    bool stoppedBeforeAStep() const { return m_stoppedBeforeAStep.load(std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t none = ~0u;
    // The steps of one folder in one batch, in order; Open steps hand over to a sub-folder.
    struct Task {
        bool ended;  // no more steps: the folder's walk ended, or its parent's did before it
        bool complete;
        bool parked;  // a cycle's Park was done and its Unpark not yet: the cycle is finished whatever comes
        std::uint32_t next;  // the folder's task in the newer batch, waiting for this one
        std::vector<std::uint32_t> steps;
    };
    // Where a step of a batch under way stands; done steps are reported.
    enum class StepState : std::uint8_t { Pending, Done, PassedOver };
    // One batch under way.
    struct Slot {
        const RenameBatch* batch = nullptr;
        std::vector<Task> tasks;
        std::size_t taskCount = 0;
        std::vector<std::uint32_t> taskOfOpen;  // by step: the sub-folder an Open enters
        std::size_t incomplete = 0;             // tasks not complete
        // By step; written by the thread that finishes it, without the report's lock.
        std::unique_ptr<std::atomic<StepState>[]> state;
        std::size_t stepCount = 0;
        std::size_t stateRoom = 0;
        std::size_t cursor = 0;                 // the first step not yet reported
        bool reported = false;                  // every step
    };
    struct Resume {
        std::uint32_t slot, task, next;
    };
    // The folders open at this point of the planning, outermost first, each with its
    // latest task; the first stands for the steps of no entered sub-folder (the root's, undo's).
    struct OpenFolder {
        bool ended;          // when it has no task under way
        std::uint32_t slot;  // of its latest task; none: no task under way
        std::uint32_t task;
    };

    std::uint32_t addTask(Slot& slot);
    void prepare(std::uint32_t slot, const RenameBatch& batch);
    void carry(OpenFolder& folder, std::uint32_t slot);
    void workLoop();
    void pushLocked(Resume resume);
    bool popWithoutWaiting(Resume& resume);
    std::size_t stepsLeft(Resume resume) const;
    void runFrom(Resume resume);
    void complete(Resume resume);
    void finish(std::uint32_t slot, std::size_t at, bool done);
    void report(std::unique_lock<std::mutex>& lock);
    static std::uint64_t position(std::uint32_t slot, std::size_t at) { return std::uint64_t{slot} << 32 | at; }
    void moveReportAt() { m_reportAt.store(position(m_reportSlot, m_slots[m_reportSlot].cursor)); }
    bool stopRequested() const;
    void noteStoppedStep() { m_stoppedBeforeAStep.store(true, std::memory_order_relaxed); }

    Work& m_work;
    const std::atomic<bool>* m_stop;
    std::atomic<bool> m_stoppedBeforeAStep = false;

    Slot m_slots[2];
    std::uint32_t m_oldest = 0;    // slot of the oldest batch under way
    std::size_t m_underWay = 0;
    std::vector<OpenFolder> m_open{{false, none, 0}};
    struct Carried {
        std::uint32_t task, slot, before;  // its task here, and the one before it if under way
    };
    std::vector<Carried> m_carried;  // by prepare(), for start()

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::condition_variable m_progress;
    // On one thread the last one pushed is taken first, so that it goes in batch order;
    // on several, the older batch's first, and of those the one with the most steps left.
    std::vector<Resume> m_ready;
    bool m_quit = false;

    std::mutex m_reportMutex;
    std::uint32_t m_reportSlot = 0;  // the slot being reported
    bool m_reportNext = false;       // the other slot holds the next batch to report
    bool m_reporting = false;        // a thread is reporting
    // Where the report stands (slot and cursor), to be read without the lock: a thread
    // whose step is not there leaves it to whoever reports the steps before it.
    std::atomic<std::uint64_t> m_reportAt = ~std::uint64_t{0};

    std::vector<std::thread> m_threads;
};

}  // namespace veldrix
