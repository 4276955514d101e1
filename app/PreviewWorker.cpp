/*
 * Runs a preview, a rename run or an undo on a worker thread, one task at a time, and turns the
 * engine's per-entry callbacks into PreviewRows. The task thread appends rows to a pending buffer
 * under a mutex and wakes the UI thread once per batch. deliverRows swaps the buffer out, emits
 * rowsArrived and leaves the next batch to the 16 ms timer. An error line is held until its reason
 * arrives in the following callback. When the thread ends, onThreadDone delivers the rest and
 * emits finished.
 */
#include "app/PreviewWorker.h"

#include "app/FailureReason.h"
#include "engine/fs/FileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace veldrix;

PreviewWorker::PreviewWorker(QObject* parent)
    : QObject(parent)
{
    // Single shot: deliverRows restarts it after each non-empty batch, so a steady stream of rows
    // arrives once per interval.
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(16);  // a frame at 60 Hz
    connect(&m_deliveryTimer, &QTimer::timeout, this, &PreviewWorker::deliverRows);
    connect(&m_thread, &WorkerThread::woken, this, &PreviewWorker::deliverRows);
    connect(&m_thread, &WorkerThread::ended, this, &PreviewWorker::onThreadDone);
}

PreviewWorker::~PreviewWorker() { stop(); }

bool PreviewWorker::preview(const RenameJob& job, const CodePage& codePage)
{
    if (isRunning())
        return false;
    // The cached listings are rebuilt only when none exist or the file system in use has changed.
    FileSystem& real = m_fileSystem ? *m_fileSystem : m_posix;
    if (!m_listings || m_listingsOf != &real) {
        m_listings.emplace(real);
        m_listingsOf = &real;
    }
    // No record: a dry run renames nothing. The paths are full, so that rows can be made
    // relative to the folder.
    auto run = std::make_shared<JobRun>(
        job, codePage, RunOptions{.dryRun = true, .record = false, .pathForm = PathForm::Full, .fileSystem = &*m_listings});
    return launch(Task::Preview, job.root, codePage, [this, run] {
        // A job that cannot begin leaves its error as the notice and adds no rows.
        if (const RunResult begun = run->begin(); begun.status != RunResult::Status::Done) {
            m_outcome.notice = QString::fromStdString(begun.error);
            return;
        }
        m_outcome.cutShort = run->walk(*this, &m_stop).cutShort;
    });
}

bool PreviewWorker::run(std::unique_ptr<JobRun> run, const std::string& root, const CodePage& codePage)
{
    if (isRunning())
        return false;
    // Cached listings would no longer match the tree once files are renamed, so they are dropped.
    if (m_listings)
        m_listings->clear();  // the run changes the tree
    // std::function needs a copyable callable, so the unique_ptr becomes a shared_ptr before the
    // lambda captures it.
    std::shared_ptr<JobRun> shared(std::move(run));
    return launch(Task::Run, root, codePage, [this, shared] {
        const RunResult result = shared->walk(*this, &m_stop);
        m_outcome.cutShort = result.cutShort;
        m_outcome.record = result.record;
        if (result.status == RunResult::Status::RecordFailed)
            m_outcome.notice = QString::fromUtf8("替换记录无法继续写入,替换已在此处停止:\n")
                             + QString::fromLocal8Bit(result.error.c_str());
        else if (result.status == RunResult::Status::NotStarted)
            m_outcome.notice = QString::fromUtf8("无法写入替换记录,没有重命名任何文件:\n")
                             + QString::fromLocal8Bit(result.error.c_str());
    });
}

bool PreviewWorker::undo(std::uint64_t id, const std::string& root, const CodePage& codePage)
{
    if (isRunning())
        return false;
    if (m_listings)
        m_listings->clear();
    return launch(Task::Undo, root, codePage, [this, id, codePage] {
        RecordStore store(RecordStore::defaultFolder());
        const UndoResult result = undoRun(store, id, codePage, m_fileSystem ? *m_fileSystem : m_posix, *this, &m_stop,
                                          defaultWalkThreads);
        m_outcome.cutShort = result.cutShort;
        switch (result.status) {
        case UndoResult::Status::Done:
            break;
        // A missing run and one already undone show the same message. Other failures give a notice
        // only when the engine supplied a message.
        case UndoResult::Status::NoSuchRun:
        case UndoResult::Status::AlreadyUndone:
            m_outcome.notice = QString::fromUtf8("这次替换已经撤销了。");
            break;
        default:
            if (!result.message.empty())
                m_outcome.notice = QString::fromUtf8("撤销未能全部完成:\n") + QString::fromStdString(result.message);
            break;
        }
    });
}

bool PreviewWorker::launch(Task task, const std::string& root, const CodePage& codePage, std::function<void()> work)
{
    if (isRunning())
        return false;
    // Each launch resets the stop flag, the outcome and any held error, so nothing carries over
    // from the last task.
    m_stop = false;
    m_task = task;
    m_outcome = {.task = task};
    m_holding = false;
    m_root = root;
    // A trailing slash lets relative() strip the root whole: with root /a/b, /a/b/c.txt becomes
    // c.txt.
    if (!m_root.empty() && !codePage.endsWith(m_root, '/'))
        m_root += '/';
    const bool started = m_thread.start([this, work = std::move(work)] {
        work();
        // An error line still held when the walk ends is written with its own errno, so it is not
        // lost.
        flushHeldError({}, m_heldError);
    });
    if (!started)
        m_task = Task::None;
    return started;
}

void PreviewWorker::requestStop()
{
    if (m_thread.isRunning())
        m_stop = true;
}

void PreviewWorker::stop()
{
    if (!m_thread.isRunning())
        return;
    m_stop = true;
    // std::_Exit ends the process without running destructors or atexit handlers.
    if (!m_thread.wait(std::chrono::seconds(3))) {
        // Every rename it finished is on disk and in its record; its next is never taken.
        std::fputs("veldrix: a file-system call of the advanced window does not return; ending without waiting "
                   "for it\n",
                   stderr);
        std::_Exit(0);
    }
    m_task = Task::None;
    m_deliveryTimer.stop();
    const std::lock_guard lock(m_mutex);
    m_pending.clear();
    m_deliveryPosted = false;
}

// Task's thread.
std::string_view PreviewWorker::relative(std::string_view path) const
{
    // A path equal to the root, or outside it, is returned whole.
    if (path.size() > m_root.size() && path.starts_with(m_root))
        path.remove_prefix(m_root.size());
    return path;
}

void PreviewWorker::resultPaths(LineKind kind, std::string_view oldPath, std::string_view newPath, int error)
{
    // Any callback that is not a reason ends a held error, which is then written with its stored
    // errno.
    flushHeldError({}, m_heldError);
    if (kind == LineKind::Error) {
        // Its reason comes next: a collision or an errno.
        m_heldOld.assign(oldPath);
        m_heldNew.assign(newPath);
        m_heldError = error;
        m_holding = true;
        return;
    }
    using State = PreviewRows::State;
    // A preview row would rename, while run and undo rows are done; an entry whose new path equals
    // its old one stays.
    const State state = oldPath == newPath ? State::Stays : m_task == Task::Preview ? State::Renames : State::Done;
    addRow(state, oldPath, newPath, {}, 0);
}

void PreviewWorker::renameFailed(std::string_view /*newPath*/, int error) { flushHeldError({}, error); }

void PreviewWorker::renameCollides(std::string_view /*newPath*/, std::string_view otherPath)
{
    // A collision is recorded as EEXIST, with the other entry's path.
    flushHeldError(otherPath, EEXIST);
}

void PreviewWorker::renameHeldBack(std::string_view oldPath, std::string_view newPath)
{
    flushHeldError({}, m_heldError);
    addRow(PreviewRows::State::HeldBack, oldPath, newPath, {}, 0);
}

void PreviewWorker::folderSkipped(std::string_view path, int error)
{
    // Only the first skipped folder becomes the notice, and it never replaces an earlier notice.
    if (!m_outcome.notice.isEmpty())
        return;
    const QString folder = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
    // A folder let go on the way down and moved or replaced before the walk came back.
    if (error == ESTALE)
        m_outcome.notice = QString::fromUtf8("目录 %1 在预览途中被移动或替换,其余部分没有预览").arg(folder);
    else
        m_outcome.notice = QString::fromUtf8("无法读取目录 %1:%2").arg(folder, failureReason(error));
}

void PreviewWorker::flushHeldError(std::string_view other, int error)
{
    if (!m_holding)
        return;
    m_holding = false;
    // In a preview, a held error is a clash; in a run or an undo, the rename failed.
    const auto state = m_task == Task::Preview ? PreviewRows::State::Clash : PreviewRows::State::Failed;
    addRow(state, m_heldOld, m_heldNew, other, error);
}

void PreviewWorker::addRow(PreviewRows::State state, std::string_view oldPath, std::string_view newPath,
                           std::string_view other, int error)
{
    const std::lock_guard lock(m_mutex);
    // Paths are stored relative to the root; an empty other stays empty.
    m_pending.add(state, relative(oldPath), relative(newPath), other.empty() ? other : relative(other), error);
    // Only the first row of a batch wakes the UI thread; later rows join the pending buffer until
    // it is taken.
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        m_thread.wake();
    }
}

// UI thread.
void PreviewWorker::deliverRows()
{
    PreviewRows rows;
    {
        const std::lock_guard lock(m_mutex);
        std::swap(rows, m_pending);
        // With nothing to take, the next row posts again; otherwise the timer takes the
        // next batch.
        m_deliveryPosted = !rows.empty();
    }
    if (rows.empty())
        return;
    // The flag stays set, so the task does not wake the UI thread again; the timer takes the next
    // batch one interval later.
    m_deliveryTimer.start();
    emit rowsArrived(rows);
    // Hand the buffers back for the next batch, unless the task has started one already.
    rows.clear();
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty())
        std::swap(m_pending, rows);
}

void PreviewWorker::onThreadDone()
{
    m_deliveryTimer.stop();
    // The last batch is taken directly. The timer is stopped again because a non-empty delivery
    // restarts it.
    deliverRows();
    m_deliveryTimer.stop();
    {
        const std::lock_guard lock(m_mutex);
        m_deliveryPosted = false;
    }
    m_task = Task::None;
    // A copy is emitted, since launch overwrites m_outcome.
    const Outcome outcome = m_outcome;
    emit finished(outcome);
}
