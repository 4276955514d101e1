#include "RenameWorker.h"

#include "DryRunFileSystem.h"
#include "FileSystem.h"

#include <QThread>

#include <utility>

using namespace veldrix;

RenameWorker::RenameWorker(QObject* parent)
    : QObject(parent)
{
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(16);  // a frame at 60 Hz: soon enough to look immediate
    connect(&m_deliveryTimer, &QTimer::timeout, this, &RenameWorker::deliverLines);
}

RenameWorker::~RenameWorker() { stop(); }

bool RenameWorker::start(const RenameJob& job, const CodePage& codePage, Mode mode)
{
    if (isRunning())
        return false;
    m_stop = false;
    const unsigned walk = ++m_walk;
    // The thread gets copies: nothing the dialog does later reaches a running walk.
    m_thread.reset(QThread::create([this, job, codePage, mode, walk] {
        RenameThreadProc(this, job, codePage, mode);
        QMetaObject::invokeMethod(this, [this, walk] { onThreadDone(walk); }, Qt::QueuedConnection);
    }));
    m_thread->start();
    emit started();
    return true;
}

void RenameWorker::RenameThreadProc(RenameWorker* worker, const RenameJob& job, const CodePage& codePage, Mode mode)
{
    PosixFileSystem posix;
    FileSystem& real = worker->m_fileSystem ? *worker->m_fileSystem : posix;
    DryRunFileSystem dryRun(real);
    FileSystem& fs = mode == Mode::Preview ? static_cast<FileSystem&>(dryRun) : real;
    RenameWalk(job, codePage, fs, *worker, &worker->m_stop).run();
}

void RenameWorker::stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    m_thread->wait();
    m_thread.reset();
    const std::lock_guard lock(m_mutex);
    m_pending = {};
}

void RenameWorker::requestStop()
{
    if (m_thread)
        m_stop = true;
}

// Worker thread.
void RenameWorker::addLine(std::string_view line)
{
    const std::lock_guard lock(m_mutex);
    m_pending.bytes.append(line);
    m_pending.ends.push_back(m_pending.bytes.size());
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(this, &RenameWorker::deliverLines, Qt::QueuedConnection);
    }
}

// UI thread.
void RenameWorker::deliverLines()
{
    LineBatch lines;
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
    lines.bytes.clear();
    lines.ends.clear();
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty())
        std::swap(m_pending, lines);
}

void RenameWorker::onThreadDone(unsigned walk)
{
    if (walk != m_walk || !m_thread)
        return;  // that walk was stopped already
    m_thread->wait();
    m_thread.reset();
    deliverLines();
    emit finished();
}
