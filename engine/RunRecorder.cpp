/*
 * Appends a run's record to a descriptor as frames: each batch's planned steps, temporary names,
 * runs of step outcomes and a final end frame. Frames are built in m_pending and written by
 * writePending. Outcomes wait in m_outcomes and go out as one frame for each run of consecutive
 * steps. A thread started by the first planned batch syncs the file, and the folder once, so
 * durable can wait for a batch's sequence. m_mutex guards the shared state, and the first error
 * stays in m_error and makes later writes fail.
 */
#include "RunRecorder.h"

#include "RecordFormat.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace veldrix {

namespace {

constexpr std::size_t writeAbove = 256 * 1024;  // outcomes are written once this many wait

}  // namespace

RunRecorder::RunRecorder(int fd, int folderFd, std::uint64_t id)
    : m_fd(fd)
    , m_folderFd(folderFd)
    , m_id(id)
{
}

RunRecorder::~RunRecorder()
{
    // The syncer is joined first so that it never syncs a descriptor that has already been closed.
    stopSyncing();
    ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

int RunRecorder::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

bool RunRecorder::writePending()
{
    std::size_t done = 0;
    // The loop retries after EINTR and continues after a short write. The pending bytes are
    // cleared even when an error stops the loop.
    while (m_error == 0 && done < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.data() + done, m_pending.size() - done);
        if (n < 0 && errno != EINTR)
            m_error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    m_pending.clear();
    return m_error == 0;
}

void RunRecorder::flushOutcomes()
{
    if (m_outcomes.empty())
        return;
    record::FrameWriter frame(m_pending, record::Outcomes);
    // The frame stores the batch, the first record number and the count, so the outcomes that
    // follow need no step numbers of their own.
    frame.u32(m_outcomeBatch).u32(m_outcomeFirst).u32(static_cast<std::uint32_t>(m_outcomes.size()));
    for (const std::int32_t outcome : m_outcomes)
        frame.u32(static_cast<std::uint32_t>(outcome));
    m_outcomes.clear();
}

bool RunRecorder::planned(const RenameBatch& batch)
{
    const std::lock_guard lock(m_mutex);
    flushOutcomes();
    {
        record::FrameWriter frame(m_pending, record::Batch);
        frame.u32(batch.sequence).u32(static_cast<std::uint32_t>(batch.folders().size()));
        for (const RenameBatch::Folder& f : batch.folders())
            frame.u64(f.device).str(batch.folderPath(f).substr(f.rootLength));
        frame.u32(batch.recordedSteps());
        for (const RenameBatch::Step& s : batch.steps()) {
            if (!RenameBatch::isRecorded(s.kind))
                continue;
            frame.u32(s.folder).u64(s.inode).u8(s.type).u8(s.kind == RenameBatch::Kind::DropName ? 1 : 0);
            frame.str(batch.from(s)).str(batch.to(s));
        }
    }
    if (!writePending())
        return false;
    m_written = batch.sequence;
    if (!m_syncer.joinable())
        m_syncer = std::thread(&RunRecorder::syncLoop, this);
    m_changed.notify_all();
    return true;
}

// One fdatasync covers every batch written before it started.
void RunRecorder::syncLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_written > m_synced; });
        if (m_written <= m_synced)
            return;
        const std::int64_t target = m_written;
        // Exchanging in -1 makes only the first sync cover the folder, which is then closed.
        const int folderFd = std::exchange(m_folderFd, -1);
        lock.unlock();
        int error = 0;
        if (folderFd >= 0) {
            if (::fsync(folderFd) != 0)
                error = errno;
            ::close(folderFd);
        }
        if (::fdatasync(m_fd) != 0 && error == 0)
            error = errno;
        lock.lock();
        if (error != 0 && m_error == 0)
            m_error = error;
        // m_synced advances even after an error, so waiters in durable wake up and see m_error.
        m_synced = target;
        m_changed.notify_all();
    }
}

bool RunRecorder::durable(const RenameBatch& batch)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_error != 0 || m_synced >= batch.sequence; });
    return m_error == 0;
}

bool RunRecorder::parking(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view temporary)
{
    const std::lock_guard lock(m_mutex);
    flushOutcomes();
    record::FrameWriter(m_pending, record::Temporary).u32(batch.sequence).u32(step.record).str(temporary);
    if (!writePending())
        return false;
    // This sync happens at once rather than on the background thread, so the temporary name is on
    // disk before the file moves there.
    if (::fdatasync(m_fd) != 0)
        m_error = errno;
    return m_error == 0;
}

void RunRecorder::done(const RenameBatch& batch, const RenameBatch::Step& step, int error)
{
    const std::lock_guard lock(m_mutex);
    // A new run starts when the batch changes or the step does not directly follow the previous
    // one. For example, records 3, 4 and 5 followed by 7 flush the run of three before 7 starts a
    // new run.
    if (!m_outcomes.empty()
        && (m_outcomeBatch != batch.sequence || m_outcomeFirst + m_outcomes.size() != step.record))
        flushOutcomes();
    if (m_outcomes.empty()) {
        m_outcomeBatch = batch.sequence;
        m_outcomeFirst = step.record;
    }
    m_outcomes.push_back(error);
    m_renamed += error == 0;
    // Each outcome takes 4 bytes, so this writes once more than 262144 / 4 = 65536 outcomes are
    // waiting.
    if (m_outcomes.size() * 4 > writeAbove) {
        flushOutcomes();
        writePending();
    }
}

bool RunRecorder::finish(bool stopped, std::uint32_t errorLines)
{
    // stopSyncing takes m_mutex itself, so it must run before the lock below is taken.
    stopSyncing();
    const std::lock_guard lock(m_mutex);
    flushOutcomes();
    record::FrameWriter(m_pending, record::End)
        .u8(stopped ? 1 : 0)
        .u32(m_renamed)
        .u32(errorLines)
        .u64(static_cast<std::uint64_t>(std::time(nullptr)));
    return writePending();
}

void RunRecorder::stopSyncing()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_syncer.joinable())
        m_syncer.join();
}

}  // namespace veldrix
