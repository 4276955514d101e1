#include "app/RenameWorker.h"

#include "app/FailureReason.h"

#include "engine/fs/FileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"

#include <cstdio>
#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <utility>

using namespace veldrix;

RenameWorker::RenameWorker(QObject* parent)
    : QObject(parent)
{
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(16);  // a frame at 60 Hz: soon enough to look immediate
    connect(&m_deliveryTimer, &QTimer::timeout, this, &RenameWorker::deliverLines);
    connect(&m_thread, &WorkerThread::woken, this, &RenameWorker::deliverLines);
    connect(&m_thread, &WorkerThread::ended, this, &RenameWorker::onThreadDone);
}

RenameWorker::~RenameWorker() { stop(); }

bool RenameWorker::start(std::unique_ptr<JobRun> run)
{
    // The run holds its own copy of the job: nothing the dialog does later reaches it.
    std::shared_ptr<JobRun> shared(std::move(run));
    return launch([this, shared] { RenameThreadProc(this, *shared); });
}

bool RenameWorker::startUndo(const CodePage& codePage, std::uint64_t run)
{
    return launch([this, codePage, run] { UndoThreadProc(this, codePage, run); });
}

bool RenameWorker::launch(std::function<void()> task)
{
    if (isRunning())
        return false;
    m_stop = false;
    m_notice.clear();
    m_holdingFailure = false;
    const bool launched = m_thread.start([this, task = std::move(task)] {
        task();
        flushHeldFailure();
    });
    if (!launched)
        return false;
    emit started();
    return true;
}

void RenameWorker::RenameThreadProc(RenameWorker* worker, JobRun& run)
{
    const RunResult result = run.walk(*worker, &worker->m_stop);
    if (result.status == RunResult::Status::RecordFailed)
        worker->m_notice = QString::fromUtf8("替换记录无法继续写入,替换已在此处停止:\n")
                         + QString::fromLocal8Bit(result.error.c_str());
}

void RenameWorker::UndoThreadProc(RenameWorker* worker, const CodePage& codePage, std::uint64_t run)
{
    PosixFileSystem real;
    RecordStore store(RecordStore::defaultFolder());
    const UndoResult result = undoRun(store, run, codePage, worker->m_fileSystem ? *worker->m_fileSystem : real,
                                      *worker, &worker->m_stop, defaultWalkThreads);
    switch (result.status) {
    case UndoResult::Status::NoSuchRun:
    case UndoResult::Status::AlreadyUndone:
        worker->m_notice = QString::fromUtf8("没有可以撤销的替换。");
        break;
    case UndoResult::Status::RecordFailed:
        worker->m_notice = QString::fromUtf8("撤销记录无法写入,撤销已停止:\n") + QString::fromStdString(result.message);
        break;
    case UndoResult::Status::Blocked:
        worker->m_notice = QString::fromUtf8("没有撤销任何文件:\n") + QString::fromStdString(result.message);
        break;
    case UndoResult::Status::SomeFailed:
        if (!result.message.empty())  // a damaged record: what it could not say stays as it is
            worker->m_notice = QString::fromUtf8("撤销未能全部完成:\n") + QString::fromStdString(result.message);
        break;
    case UndoResult::Status::Done:
        break;
    }
}

void RenameWorker::stop()
{
    if (!m_thread.isRunning())
        return;
    m_stop = true;
    if (!m_thread.wait(std::chrono::milliseconds(m_stopGraceMs))) {
        // Nothing a thread blocked in the kernel can be told; every rename it finished is
        // on disk and in its record, and its next step is never taken.
        std::fputs("veldrix: a file-system call of the walk does not return; ending without waiting for it\n",
                   stderr);
        std::_Exit(0);
    }
    const std::lock_guard lock(m_mutex);
    m_pending = {};
}

void RenameWorker::requestStop()
{
    if (m_thread.isRunning())
        m_stop = true;
}

// Worker thread.
void RenameWorker::addLine(veldrix::LineKind kind, std::string_view line)
{
    flushHeldFailure();
    if (kind == LineKind::Error) {
        m_heldFailure.assign(line);
        m_holdingFailure = true;
        return;
    }
    addToBatch(line, nullptr);
}

void RenameWorker::renameFailed(std::string_view /*newPath*/, int error)
{
    if (!m_holdingFailure)
        return;
    m_holdingFailure = false;
    const std::string reason = failureReason(error).toStdString();
    addToBatch(m_heldFailure, &reason);
}

void RenameWorker::flushHeldFailure()
{
    if (!m_holdingFailure)
        return;
    m_holdingFailure = false;
    const std::string noReason;
    addToBatch(m_heldFailure, &noReason);
}

void RenameWorker::addToBatch(std::string_view line, const std::string* failure)
{
    const std::lock_guard lock(m_mutex);
    if (failure)
        m_pending.appendFailure(line, *failure);
    else
        m_pending.append(line);
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        m_thread.wake();
    }
}

// UI thread.
void RenameWorker::deliverLines()
{
    veldrix::LineBatch lines;
    {
        const std::lock_guard lock(m_mutex);
        std::swap(lines, m_pending);
        // With nothing to take, the walk's next line notifies again; otherwise the timer
        // takes the next batch.
        m_deliveryPosted = !lines.empty();
    }
    if (lines.empty())
        return;
    m_deliveryTimer.start();
    emit linesArrived(lines);
    // Hand the buffers back for the next batch, unless the walk has started one already.
    lines.clear();
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty())
        std::swap(m_pending, lines);
}

void RenameWorker::onThreadDone()
{
    deliverLines();
    emit finished();
}
