#include "StepScheduler.h"

#include <sys/resource.h>
#include <unistd.h>

namespace veldrix {

StepScheduler::StepScheduler(Work& work, unsigned threads, const std::atomic<bool>* stopRequested)
    : m_work(work)
    , m_stop(stopRequested)
{
    if (threads > 1)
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

std::uint32_t StepScheduler::addTask(int fd, bool ended)
{
    if (m_taskCount == m_tasks.size())
        m_tasks.emplace_back();
    Task& task = m_tasks[m_taskCount];
    task.fd = fd;
    task.ended = ended;
    task.steps.clear();
    return static_cast<std::uint32_t>(m_taskCount++);
}

// Splits the batch into its folders: a step belongs to the innermost folder open at
// that point of the batch, an Open to the folder it is met in. A folder left open by
// an earlier batch gets a task only once it has a step here, so a deep tree costs
// nothing per batch for the folders above the one being walked.
void StepScheduler::prepare(const RenameBatch& batch)
{
    m_batch = &batch;
    m_taskCount = 0;
    m_carried.clear();
    for (OpenFolder& folder : m_open)
        folder.task = noTask;
    const auto& steps = batch.steps();
    m_taskOfOpen.assign(steps.size(), 0);
    for (std::size_t at = 0; at < steps.size(); ++at) {
        OpenFolder& owner = m_open.back();
        if (owner.task == noTask) {
            owner.task = addTask(owner.fd, owner.ended);
            m_carried.push_back(owner.task);
        }
        m_tasks[owner.task].steps.push_back(static_cast<std::uint32_t>(at));
        if (steps[at].kind == RenameBatch::Kind::Open) {
            m_taskOfOpen[at] = addTask(steps[at].value, false);
            m_open.push_back({steps[at].value, false, m_taskOfOpen[at]});
        } else if (steps[at].kind == RenameBatch::Kind::Close && m_open.size() > 1
                   && owner.fd == steps[at].value) {
            m_open.pop_back();
        }
    }
    m_state.assign(steps.size(), 0);
    m_cursor = 0;
}

void StepScheduler::start(const RenameBatch& batch)
{
    prepare(batch);
    // The innermost folder is taken first: on one thread the steps go in batch order.
    for (auto task = m_carried.rbegin(); task != m_carried.rend(); ++task)
        push({*task, 0});
}

void StepScheduler::wait()
{
    if (threaded()) {
        // No thread may still be reading this batch when the next one is prepared.
        std::unique_lock lock(m_queueMutex);
        m_idle.wait(lock, [this] { return m_busy == 0 && m_ready.empty(); });
    } else {
        for (Resume resume; popWithoutWaiting(resume);)
            runFrom(resume);
    }
    for (OpenFolder& folder : m_open)
        if (folder.task != noTask)
            folder.ended = m_tasks[folder.task].ended;
    m_batch = nullptr;
}

bool StepScheduler::finished()
{
    const std::lock_guard lock(m_queueMutex);
    return m_busy == 0 && m_ready.empty();
}

void StepScheduler::push(Resume resume)
{
    {
        const std::lock_guard lock(m_queueMutex);
        m_ready.push_back(resume);
    }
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
    return m_tasks[resume.task].steps.size() - resume.next;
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
        // The folder with the most steps left goes first, so that a batch does not end
        // with one long folder on one thread while the others wait.
        auto most = m_ready.begin();
        for (auto it = m_ready.begin(); it != m_ready.end(); ++it)
            if (stepsLeft(*it) > stepsLeft(*most))
                most = it;
        const Resume resume = *most;
        m_ready.erase(most);
        ++m_busy;
        lock.unlock();
        runFrom(resume);
        lock.lock();
        if (--m_busy == 0 && m_ready.empty())
            m_idle.notify_all();
    }
}

// A thread that meets a sub-folder goes into it and leaves the rest of the folder to
// whichever thread is free first.
void StepScheduler::runFrom(Resume resume)
{
    const auto& steps = m_batch->steps();
    for (;;) {
        Task& task = m_tasks[resume.task];
        if (resume.next == task.steps.size())
            return;
        const std::size_t at = task.steps[resume.next++];
        const RenameBatch::Step& step = steps[at];
        switch (step.kind) {
        case RenameBatch::Kind::Open: {
            const std::uint32_t sub = m_taskOfOpen[at];
            m_tasks[sub].ended = task.ended;
            push(resume);
            finish(at, false);
            resume = {sub, 0};
            break;
        }
        case RenameBatch::Kind::Close:
            m_work.close(step.value);
            finish(at, false);
            break;
        default:
            if (task.ended || stopRequested()) {
                finish(at, false);
            } else {
                if (m_work.doStep(*m_batch, at))
                    task.ended = true;
                finish(at, true);
            }
            break;
        }
    }
}

// Whoever finishes the step the report has come to reports it and every finished step
// after it, outside the lock, so that the other threads go on meanwhile.
void StepScheduler::finish(std::size_t at, bool done)
{
    std::unique_lock lock(m_reportMutex);
    m_state[at] = done ? 1 : 2;
    if (m_reporting || at != m_cursor)
        return;
    m_reporting = true;
    while (m_cursor < m_state.size() && m_state[m_cursor] != 0) {
        const std::size_t from = m_cursor;
        std::size_t to = from;
        while (to < m_state.size() && m_state[to] != 0)
            ++to;
        lock.unlock();
        // Finished steps are never touched again: their state may be read without the lock.
        for (std::size_t step = from; step < to; ++step)
            if (m_state[step] == 1)
                m_work.report(*m_batch, step);
        lock.lock();
        m_cursor = to;
    }
    m_reporting = false;
}

}  // namespace veldrix
