#include "engine/record/RunRecorder.h"

#include "engine/record/RecordFormat.h"

#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

namespace veldrix {

namespace {

constexpr std::size_t writeAbove = 256 * 1024;  // outcomes are written once this many wait
constexpr std::size_t aheadAtLeast = 128 * 1024;  // zeros written ahead (see reserve())
constexpr std::size_t aheadAtMost = 1 << 20;
constexpr std::size_t pendingRoom = 2 << 20;

// A file's birth time comes from a clock that is never ahead of this one: a file born
// after this reading is not one the batch renames.
std::uint64_t plannedNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

bool writeAll(int fd, const char* data, std::size_t size, std::size_t at, int& error)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno != EINTR) {
            error = errno;
            return false;
        }
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RunRecorder::RunRecorder(int fd, int folderFd, std::uint64_t id, std::size_t written, bool writeAhead)
    : m_fd(fd)
    , m_folderFd(folderFd)
    , m_id(id)
    , m_writeAhead(writeAhead)
    , m_end(written)
    , m_zeros(written)
{
    reserve(m_end);
    // Room for the largest batches' frames at once: growing by copies touches fresh
    // memory several times over, and each fresh page costs a fault.
    m_pending.reserve(pendingRoom);
    // The file's name and the zeros written ahead go to disk with the first batch, which
    // comes right after: one sync for all of them, where a sync of its own before the
    // batch's would have the first rename wait for two.
    m_syncer = std::thread(&RunRecorder::syncLoop, this);
}

RunRecorder::~RunRecorder()
{
    if (m_remover.joinable())
        m_remover.join();
    stopSyncing();
    ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

void RunRecorder::removeMeanwhile(std::vector<std::string> files)
{
    if (files.empty() || m_remover.joinable())
        return;
    m_remover = std::thread([files = std::move(files)] {
        for (const std::string& file : files)
            ::unlink(file.c_str());
    });
}

int RunRecorder::error() const
{
    const std::lock_guard lock(m_mutex);
    return -m_error;
}

// Where the renames go to the record's own file system, the record is written over
// zeros written ahead. Then a sync has only data to write: on ext4 a sync that must
// record a grown file commits the whole journal, every rename done so far in the tree
// included, which would make each batch cost far more. Elsewhere that commit holds little
// besides the record, and writing and syncing the zeros costs more than it saves (on a
// tmpfs tree of 100,000 files, about a tenth of the run).
// As much is kept ahead as is written so far, within bounds, and topped up once half of
// it is used: a small record (an undo's) writes few zeros, and no one sync has more than
// a megabyte of them to write, which it does while the batch before its own is done.
bool RunRecorder::reserve(std::size_t end)
{
    const std::size_t ahead = std::clamp(end, aheadAtLeast, aheadAtMost);
    if (!m_writeAhead || end + ahead / 2 <= m_zeros || m_error != 0)
        return m_error == 0;
    const std::size_t until = end + ahead;
    static const std::string zeros(64 * 1024, '\0');
    while (m_zeros < until) {
        const std::size_t n = std::min(zeros.size(), until - m_zeros);
        if (!writeAll(m_fd, zeros.data(), n, m_zeros, m_error))
            return false;
        m_zeros += n;
    }
    return true;
}

bool RunRecorder::writePending()
{
    if (reserve(m_end + m_pending.size()) && writeAll(m_fd, m_pending.data(), m_pending.size(), m_end, m_error))
        m_end += m_pending.size();
    m_pending.clear();
    return m_error == 0;
}

// Most outcomes are successes: each run of them is one number, and only the failures
// are written out.
void RunRecorder::flushOutcomes()
{
    if (m_outcomes.empty())
        return;
    record::FrameWriter frame(m_pending, record::Outcomes);
    frame.var(m_outcomeBatch).var(m_outcomeFirst).var(m_outcomes.size());
    for (std::size_t at = 0; at < m_outcomes.size();) {
        std::size_t end = at;
        while (end < m_outcomes.size() && m_outcomes[end] == 0)
            ++end;
        frame.var(end - at);
        if (end < m_outcomes.size())
            frame.zig(m_outcomes[end++]);
        at = end;
    }
    m_outcomes.clear();
}

void RunRecorder::writeRunBatch(const RenameBatch& batch)
{
    record::FrameWriter frame(m_pending, record::Batch);
    frame.var(batch.sequence).u64(plannedNow());
    frame.var(batch.folders().size());
    for (const RenameBatch::Folder& f : batch.folders())
        frame.u64(f.device).text(batch.folderPath(f).substr(f.rootLength));
    frame.var(batch.recordedSteps());
    std::uint64_t inode = 0;
    std::uint32_t folder = 0;
    bool first = true;
    for (const RenameBatch::Step& s : batch.steps()) {
        if (!RenameBatch::isRecorded(s.kind))
            continue;
        const std::string_view from = batch.from(s), to = batch.to(s);
        // Most new names keep most of the old: only what changed in between is written.
        std::size_t prefix = 0;
        while (prefix < from.size() && prefix < to.size() && from[prefix] == to[prefix])
            ++prefix;
        std::size_t suffix = 0;
        while (suffix < from.size() - prefix && suffix < to.size() - prefix
               && from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix])
            ++suffix;
        // A folder's renames come together: its index is written when it changes.
        const bool newFolder = first || s.folder != folder;
        frame.u8(static_cast<std::uint8_t>((s.type & record::typeBits)
                                           | (s.kind == RenameBatch::Kind::DropName ? record::dropsName : 0)
                                           | (newFolder ? record::folderFollows : 0)));
        if (newFolder)
            frame.var(s.folder);
        frame.zig(static_cast<std::int64_t>(s.inode - inode));
        frame.text(from).var(prefix).var(suffix).text(to.substr(prefix, to.size() - prefix - suffix));
        inode = s.inode;
        folder = s.folder;
        first = false;
    }
}

// Each step as the run's entry it undoes: about a byte a step.
bool RunRecorder::writeUndoBatch(const RenameBatch& batch)
{
    if (m_origins->sequence != batch.sequence || m_origins->steps.size() != batch.recordedSteps())
        return false;  // never a record that says other than what is done
    const auto& origins = m_origins->steps;
    record::FrameWriter frame(m_pending, record::Batch);
    frame.var(batch.sequence).u64(plannedNow());
    std::size_t groups = 0;
    for (std::size_t i = 0; i < origins.size(); ++i)
        groups += i == 0 || origins[i].runBatch != origins[i - 1].runBatch;
    frame.var(groups);
    std::size_t at = 0;
    for (const RenameBatch::Step& s : batch.steps()) {
        if (!RenameBatch::isRecorded(s.kind))
            continue;
        const UndoOrigins::Origin& o = origins[at];
        const bool first = at == 0 || o.runBatch != origins[at - 1].runBatch;
        if (first) {
            std::size_t end = at + 1;
            while (end < origins.size() && origins[end].runBatch == o.runBatch)
                ++end;
            frame.var(o.runBatch).var(end - at);
        }
        const std::int64_t expected = first ? 0 : static_cast<std::int64_t>(origins[at - 1].entry) - 1;
        const bool drop = s.kind == RenameBatch::Kind::DropName;
        const std::uint8_t how = o.runsNewName ? (drop ? record::DropRunsNewName : record::RunsNewName)
                                               : (drop ? record::DropNameFollows : record::NameFollows);
        frame.var(record::zigzag(static_cast<std::int64_t>(o.entry) - expected) * 4 + how);
        if (!o.runsNewName)
            frame.text(batch.from(s));
        ++at;
    }
    return true;
}

bool RunRecorder::planned(const RenameBatch& batch)
{
    const std::lock_guard lock(m_mutex);
    flushOutcomes();
    if (!m_origins) {
        writeRunBatch(batch);
    } else if (!writeUndoBatch(batch)) {
        writePending();  // the outcomes before it still count
        if (m_error == 0)
            m_error = EINVAL;
        return false;
    }
    if (!writePending())
        return false;
    m_written = batch.sequence;
    m_changed.notify_all();
    return true;
}

// One fdatasync covers every batch written before it started. The file goes first: on a
// journalling file system its sync commits the file's name with it, and the folder's
// first sync then has next to nothing left to write.
void RunRecorder::syncLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_written > m_synced; });
        if (m_written <= m_synced && m_folderFd < 0)
            return;
        const std::int64_t target = m_written;
        const int folderFd = std::exchange(m_folderFd, -1);
        lock.unlock();
        int error = 0;
        if (target > m_synced && ::fdatasync(m_fd) != 0)
            error = errno;
        if (folderFd >= 0) {
            if (::fsync(folderFd) != 0 && error == 0)
                error = errno;
            ::close(folderFd);
        }
        lock.lock();
        if (error != 0 && m_error == 0)
            m_error = error;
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

bool RunRecorder::onDisk(const RenameBatch& batch) const
{
    const std::lock_guard lock(m_mutex);
    return m_error != 0 || m_synced >= batch.sequence;
}

bool RunRecorder::parking(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view temporary)
{
    const std::lock_guard lock(m_mutex);
    flushOutcomes();
    record::FrameWriter(m_pending, record::Temporary).var(batch.sequence).var(step.record).text(temporary);
    if (!writePending())
        return false;
    if (::fdatasync(m_fd) != 0)
        m_error = errno;
    return m_error == 0;
}

void RunRecorder::done(const RenameBatch& batch, const RenameBatch::Step& step, int error)
{
    const std::lock_guard lock(m_mutex);
    if (!m_outcomes.empty()
        && (m_outcomeBatch != batch.sequence || m_outcomeFirst + m_outcomes.size() != step.record))
        flushOutcomes();
    if (m_outcomes.empty()) {
        m_outcomeBatch = batch.sequence;
        m_outcomeFirst = step.record;
    }
    m_outcomes.push_back(error);
    m_renamed += error == 0;
    if (m_outcomes.size() * 4 > writeAbove) {
        flushOutcomes();
        writePending();
    }
}

int RunRecorder::finish(bool stopped, std::uint32_t errorLines)
{
    stopSyncing();
    const std::lock_guard lock(m_mutex);
    flushOutcomes();
    record::FrameWriter(m_pending, record::End)
        .u8(stopped ? 1 : 0)
        .u32(m_renamed)
        .u32(errorLines)
        .u64(static_cast<std::uint64_t>(std::time(nullptr)));
    // The zeros written ahead go: the record ends with its end frame.
    if (writePending() && ::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0)
        m_error = errno;
    ::flock(m_fd, LOCK_UN);  // written: an undo may take it now
    return -m_error;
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
