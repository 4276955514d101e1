#include "engine/walk/StepScheduler.h"

#include <sys/resource.h>
#include <unistd.h>

namespace veldrix {

StepScheduler::StepScheduler(Work& work, unsigned threads, const std::atomic<bool>* stopRequested)
    : m_work(work)
    , m_stop(stopRequested)
{
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back(&StepScheduler::workLoop, this);
}

StepScheduler::~StepScheduler()
{
    {
        const std::lock_guard lock(m_queueMutex);
        m_quit = true;
    }
    m_queueChanged.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool StepScheduler::stopRequested() const
{
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

std::uint32_t StepScheduler::addTask(Slot& slot)
{
    if (slot.taskCount == slot.tasks.size())
        slot.tasks.emplace_back();
    Task& task = slot.tasks[slot.taskCount];
    task.ended = false;
    task.complete = false;
    task.parked = false;
    task.next = none;
    task.steps.clear();
    return static_cast<std::uint32_t>(slot.taskCount++);
}

// A folder open before this batch gets a task once it has a step here; it goes on from
// where its latest task, if that one is still under way, ends.
void StepScheduler::carry(OpenFolder& folder, std::uint32_t slot)
{
    const std::uint32_t task = addTask(m_slots[slot]);
    m_slots[slot].tasks[task].ended = folder.ended;
    m_carried.push_back({task, folder.slot, folder.task});
    folder.slot = slot;
    folder.task = task;
}

// Splits the batch into its folders: a step belongs to the innermost folder open at
// that point of the batch, an Open to the folder it is met in. A deep tree costs nothing
// per batch for the folders above the one being walked.
void StepScheduler::prepare(std::uint32_t index, const RenameBatch& batch)
{
    Slot& slot = m_slots[index];
    slot.batch = &batch;
    slot.taskCount = 0;
    m_carried.clear();
    const auto& steps = batch.steps();
    slot.taskOfOpen.assign(steps.size(), 0);
    for (std::size_t at = 0; at < steps.size(); ++at) {
        // A slot handed back leaves no folder naming it: naming this one, it is this batch's.
        if (m_open.back().slot != index)
            carry(m_open.back(), index);
        const OpenFolder owner = m_open.back();
        slot.tasks[owner.task].steps.push_back(static_cast<std::uint32_t>(at));
        if (steps[at].kind == RenameBatch::Kind::Open) {
            slot.taskOfOpen[at] = addTask(slot);
            m_open.push_back({false, index, slot.taskOfOpen[at]});
        } else if (steps[at].kind == RenameBatch::Kind::Close && m_open.size() > 1) {
            // Its descriptor may be another than its Open's: a folder let go on the walk's
            // way down is opened again on its way up.
            m_open.pop_back();
        }
    }
    slot.incomplete = slot.taskCount;
    if (slot.stateRoom < steps.size()) {
        slot.state = std::make_unique<std::atomic<StepState>[]>(steps.size());
        slot.stateRoom = steps.size();
    }
    slot.stepCount = steps.size();
    for (std::size_t at = 0; at < slot.stepCount; ++at)
        slot.state[at].store(StepState::Pending, std::memory_order_relaxed);
    slot.cursor = 0;
    slot.reported = false;
}

void StepScheduler::start(const RenameBatch& batch)
{
    const std::uint32_t index = (m_oldest + static_cast<std::uint32_t>(m_underWay)) % 2;
    prepare(index, batch);
    {
        const std::lock_guard lock(m_reportMutex);
        if (m_underWay == 0 || m_slots[m_reportSlot].reported) {
            m_reportSlot = index;
            moveReportAt();
        } else {
            m_reportNext = true;
        }
    }
    const std::lock_guard lock(m_queueMutex);
    ++m_underWay;
    // The innermost folder is taken first: on one thread the steps go in batch order.
    for (auto carried = m_carried.rbegin(); carried != m_carried.rend(); ++carried) {
        Task& task = m_slots[index].tasks[carried->task];
        if (carried->slot != none) {
            Task& before = m_slots[carried->slot].tasks[carried->before];
            if (!before.complete) {
                before.next = carried->task;
                continue;
            }
            task.ended = before.ended;
        }
        pushLocked({index, carried->task, 0});
    }
}

void StepScheduler::waitOldest()
{
    Slot& slot = m_slots[m_oldest];
    if (threaded()) {
        // No thread may still be reading this batch when it is handed back.
        std::unique_lock lock(m_queueMutex);
        m_progress.wait(lock, [&] { return slot.incomplete == 0 && slot.reported; });
    } else {
        for (Resume resume; popWithoutWaiting(resume);)
            runFrom(resume);
    }
    for (OpenFolder& folder : m_open)
        if (folder.slot == m_oldest) {
            folder.ended = slot.tasks[folder.task].ended;
            folder.slot = none;
        }
    slot.batch = nullptr;
    const std::lock_guard lock(m_queueMutex);
    m_oldest = 1 - m_oldest;
    --m_underWay;
}

void StepScheduler::pushLocked(Resume resume)
{
    m_ready.push_back(resume);
    m_queueChanged.notify_one();
}

bool StepScheduler::popWithoutWaiting(Resume& resume)
{
    const std::lock_guard lock(m_queueMutex);
    if (m_ready.empty())
        return false;
    resume = m_ready.back();
    m_ready.pop_back();
    return true;
}

std::size_t StepScheduler::stepsLeft(Resume resume) const
{
    return m_slots[resume.slot].tasks[resume.task].steps.size() - resume.next;
}

void StepScheduler::workLoop()
{
    // The thread that plans the walk is the one every other waits for: these give way to it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), ::getpriority(PRIO_PROCESS, 0) + 5);
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_quit || !m_ready.empty(); });
        if (m_ready.empty())
            return;
        // The older batch first, so that its lines go out and it can be handed back; and
        // the folder with the most steps left first, so that a batch does not end with one
        // long folder on one thread while the others wait.
        const auto before = [this](Resume a, Resume b) {
            if ((a.slot == m_oldest) != (b.slot == m_oldest))
                return a.slot == m_oldest;
            return stepsLeft(a) > stepsLeft(b);
        };
        auto best = m_ready.begin();
        for (auto it = m_ready.begin(); it != m_ready.end(); ++it)
            if (before(*it, *best))
                best = it;
        const Resume resume = *best;
        m_ready.erase(best);
        lock.unlock();
        runFrom(resume);
        lock.lock();
    }
}

// A thread that meets a sub-folder goes into it and leaves the rest of the folder to
// whichever thread is free first.
void StepScheduler::runFrom(Resume resume)
{
    Slot& slot = m_slots[resume.slot];
    const auto& steps = slot.batch->steps();
    for (;;) {
        Task& task = slot.tasks[resume.task];
        if (resume.next == task.steps.size()) {
            complete(resume);
            return;
        }
        const std::size_t at = task.steps[resume.next++];
        const RenameBatch::Step& step = steps[at];
        switch (step.kind) {
        case RenameBatch::Kind::Open: {
            const std::uint32_t sub = slot.taskOfOpen[at];
            slot.tasks[sub].ended = task.ended;
            {
                const std::lock_guard lock(m_queueMutex);
                pushLocked(resume);
            }
            finish(resume.slot, at, true);  // reported: the sink hears of the folder
            resume = {resume.slot, sub, 0};
            break;
        }
        case RenameBatch::Kind::Close:
            m_work.close(step.value);
            finish(resume.slot, at, false);
            break;
        default:
            // A file parked by a cycle is brought on to its new name even after a stop or a
            // failure: the planner puts a whole cycle into one batch.
            if (task.ended && !task.parked) {
                finish(resume.slot, at, false);
            } else if (!task.parked && stopRequested()) {
                noteStoppedStep();
                finish(resume.slot, at, false);
            } else {
                if (m_work.doStep(*slot.batch, at))
                    task.ended = true;
                task.parked = step.kind == RenameBatch::Kind::Park
                    || (task.parked && step.kind != RenameBatch::Kind::Unpark);
                finish(resume.slot, at, true);
            }
            break;
        }
    }
}

// The folder's steps in the newer batch may go on from here.
void StepScheduler::complete(Resume resume)
{
    const std::lock_guard lock(m_queueMutex);
    Slot& slot = m_slots[resume.slot];
    Task& task = slot.tasks[resume.task];
    task.complete = true;
    if (task.next != none) {
        const std::uint32_t newer = 1 - resume.slot;
        Task& next = m_slots[newer].tasks[task.next];
        next.ended = task.ended;
        pushLocked({newer, task.next, 0});
    }
    if (--slot.incomplete == 0)
        m_progress.notify_all();
}

// Whoever finishes the step the report has come to reports it and every finished step
// after it, into the newer batch once the older one is through, outside the lock, so
// that the other threads go on meanwhile. A step elsewhere takes no lock: its state is
// stored before the report's position is read, and the reporter moves the position
// before it reads the state there, so one of the two always sees the other.
void StepScheduler::finish(std::uint32_t index, std::size_t at, bool done)
{
    m_slots[index].state[at].store(done ? StepState::Done : StepState::PassedOver);
    if (m_reportAt.load() != position(index, at))
        return;
    std::unique_lock lock(m_reportMutex);
    if (m_reporting || index != m_reportSlot || at != m_slots[index].cursor)
        return;
    m_reporting = true;
    report(lock);
    m_reporting = false;
}

void StepScheduler::report(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        Slot& slot = m_slots[m_reportSlot];
        if (slot.cursor < slot.stepCount) {
            if (slot.state[slot.cursor].load() == StepState::Pending)
                break;
            const std::size_t from = slot.cursor;
            std::size_t to = from;
            while (to < slot.stepCount && slot.state[to].load() != StepState::Pending)
                ++to;
            lock.unlock();
            for (std::size_t step = from; step < to; ++step)
                if (slot.state[step].load(std::memory_order_relaxed) == StepState::Done)
                    m_work.report(*slot.batch, step);
            lock.lock();
            slot.cursor = to;
            moveReportAt();
            continue;  // more may have finished meanwhile
        }
        if (!slot.reported) {
            const std::lock_guard queue(m_queueMutex);
            slot.reported = true;
            m_progress.notify_all();
        }
        if (!m_reportNext)
            break;
        m_reportSlot = 1 - m_reportSlot;
        m_reportNext = false;
        moveReportAt();
    }
}

}  // namespace veldrix
