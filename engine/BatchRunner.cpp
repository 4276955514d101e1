#include "BatchRunner.h"

#include "RenameWalk.h"
#include "ResultLine.h"

#include <algorithm>
#include <functional>
#include <cerrno>

namespace veldrix {

namespace {

// The first batch is small, so that its sync starts at once. Each later one is planned
// and synced while the one before it is done, and may be twice as large: planning and
// recording a rename take a third to a quarter of the time doing it takes. Growing step
// by step, the walk never waits long for a batch, up to the largest that memory allows.
constexpr std::size_t firstBudget = 256;
constexpr std::size_t growth = 2;
constexpr std::size_t largestBudget = 16384;

}  // namespace

BatchRunner::BatchRunner(const CodePage& codePage, FileSystem& fs, ResultSink& sink, RenameObserver* observer,
                         const std::atomic<bool>* stopRequested, Options options)
    : m_codePage(codePage)
    , m_fs(fs)
    , m_sink(sink)
    , m_observer(observer)
    , m_stop(stopRequested)
    , m_options(options)
    , m_scheduler(*this, options.threads, stopRequested)
{
}

bool BatchRunner::stopRequested() const
{
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

// 1. Plan the first batch and hand it to the observer.
// 2. Plan the next one and hand it over too, so that it is written while this one is done.
// 3. Wait until this batch is on disk, then do it. On several threads it is started
//    before the next is planned, so that planning goes on beside the renames.
// Whatever ends the walk early, the folders that planned steps still hold are closed.
void BatchRunner::run(StepPlanner& planner)
{
    RenameBatch batches[2];
    RenameBatch* current = &batches[0];
    RenameBatch* next = &batches[1];
    std::size_t budget = firstBudget;
    planner.plan(*current, budget);  // 1
    bool kept = current->empty() || !m_observer || m_observer->planned(*current);
    const bool startFirst = m_scheduler.threaded();
    const auto startOnceDurable = [&] {  // 3
        if (m_observer && !m_observer->durable(*current))
            return false;
        start(*current);
        return true;
    };
    while (kept && !current->empty()) {
        next->clear();
        next->sequence = current->sequence + 1;
        if (startFirst && !startOnceDurable()) {
            kept = false;
            break;
        }
        budget = std::min(budget * growth, largestBudget);
        if (!stopRequested())
            planner.plan(*next, budget);  // 2
        const bool nextKept = next->empty() || !m_observer || m_observer->planned(*next);
        if (!startFirst && !startOnceDurable()) {
            kept = false;
            closeAll(*next);
            break;
        }
        m_scheduler.wait();
        std::swap(current, next);
        if (stopRequested())
            break;
        kept = nextKept;
    }
    if (!kept)
        m_observerFailed = true;
    closeAll(*current);
    planner.abandon();
}

void BatchRunner::start(const RenameBatch& batch)
{
    m_outcomes.resize(batch.steps().size());
    m_folders.assign(batch.folders().size(), {});
    for (std::size_t i = 0; i < m_folders.size(); ++i)
        m_folders[i].ways = &m_ways.forDevice(batch.folders()[i].device);
    m_scheduler.start(batch);
}

bool BatchRunner::isStill(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view name)
{
    FileIdentity id;
    const std::string cName(name);
    const RenameBatch::Folder& folder = batch.folders()[step.folder];
    return m_fs.identify(folder.fd, cName.c_str(), id) == 0 && id.sameAs(folder.device, step.inode, step.type);
}

bool BatchRunner::doStep(const RenameBatch& batch, std::size_t at)
{
    using Kind = RenameBatch::Kind;
    const RenameBatch::Step& step = batch.steps()[at];
    Outcome& outcome = m_outcomes[at];
    outcome = {};
    switch (step.kind) {
    case Kind::Rename:
        if (m_options.checkIdentity && !isStill(batch, step, batch.from(step)))
            outcome.stale = true;
        else
            rename(batch, step, outcome);
        break;
    case Kind::DropName:
        // Both names must still be the one file, else the second name is not ours to drop.
        if (!isStill(batch, step, batch.from(step)) || !isStill(batch, step, batch.to(step)))
            outcome.stale = true;
        else
            outcome.error = m_fs.unlink(batch.folders()[step.folder].fd, batch.cText(step.from));
        break;
    case Kind::Refused:
        outcome.error = -step.value;
        break;
    default:
        break;
    }
    if (outcome.stale)
        outcome.error = -ESTALE;
    return outcome.error < 0 && m_options.endFolderOnFailure;
}

void BatchRunner::report(const RenameBatch& batch, std::size_t at)
{
    const RenameBatch::Step& step = batch.steps()[at];
    if (step.kind == RenameBatch::Kind::Skipped) {
        m_sink.folderSkipped(batch.to(step), step.value);
        return;
    }
    const Outcome& outcome = m_outcomes[at];
    const std::string_view path = batch.folderPath(batch.folders()[step.folder]);
    m_from.assign(path).append(batch.from(step));
    m_to.assign(path).append(batch.to(step));
    if (outcome.startedChecked)
        m_sink.renamesChecked(path);
    if (!outcome.stuckAs.empty())
        m_sink.stuckUnderTemporaryName(m_from, std::string(path) + outcome.stuckAs);
    if (outcome.stale)
        m_to = m_from;  // the name that no longer holds the file
    if (m_observer && RenameBatch::isRecorded(step.kind))
        m_observer->done(batch, step, outcome.error);

    if (outcome.error < 0) {
        formatErrorLine(m_codePage, m_line, m_to);
        m_sink.addLine(LineKind::Error, m_line);
        m_sink.renameFailed(m_to, -outcome.error);
    } else {
        formatSuccessLine(m_codePage, m_line, m_from, m_to, m_options.pathForm);
        m_sink.addLine(LineKind::Success, m_line);
    }
}

void BatchRunner::close(int fd)
{
    m_fs.closeFolder(fd);
}

void BatchRunner::closeAll(const RenameBatch& batch)
{
    for (const RenameBatch::Step& step : batch.steps())
        if (step.kind == RenameBatch::Kind::Close)
            m_fs.closeFolder(step.value);
}

// By the way the folder's device allows; the observer learns a temporary name before
// the file moves there.
void BatchRunner::rename(const RenameBatch& batch, const RenameBatch::Step& step, Outcome& outcome)
{
    const RenameBatch::Folder& folder = batch.folders()[step.folder];
    const auto parking = [&](std::string_view temporary) { return m_observer->parking(batch, step, temporary); };
    BeforeParking beforeParking;
    if (m_observer)
        beforeParking = std::cref(parking);
    FolderRun& run = m_folders[step.folder];
    SafeRename renamer(m_fs, m_codePage, *run.ways, folder.fd, run.spellingKept);
    RenameOutcome done = renamer.rename(batch.cText(step.from), batch.cText(step.to), beforeParking);
    outcome.error = done.error;
    outcome.startedChecked = done.startedCheckedRenames;
    outcome.stuckAs = std::move(done.stuckAs);
}

}  // namespace veldrix
