#include "BatchRunner.h"

#include "RenameWalk.h"
#include "ResultLine.h"

#include <algorithm>
#include <cerrno>

namespace veldrix {

namespace {

// The first batch is small, so that its sync starts at once; the second, planned while
// that sync runs, is as large as memory allows. A sync costs about the same whatever it
// carries, so the walk waits for the first two and never again: from then on each sync
// runs while the batch before it is done.
constexpr std::size_t firstBudget = 256;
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
{
    if (m_observer)
        m_beforeParking = [this](std::string_view temporary) {
            return m_observer->parking(*m_batch, *m_step, temporary);
        };
}

bool BatchRunner::stopRequested() const
{
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

// 1. Plan the first batch and hand it to the observer.
// 2. Plan the next one and hand it over too, so that it is written while this one is done.
// 3. Wait until this batch is on disk, then do it.
// Whatever ends the walk early, the folders that planned steps still hold are closed.
void BatchRunner::run(StepPlanner& planner)
{
    RenameBatch batches[2];
    std::size_t budget = firstBudget;
    RenameBatch* current = &batches[0];
    RenameBatch* next = &batches[1];
    planner.plan(*current, budget);  // 1
    bool kept = current->empty() || !m_observer || m_observer->planned(*current);
    while (kept && !current->empty()) {
        next->clear();
        next->sequence = current->sequence + 1;
        budget = largestBudget;
        if (!stopRequested())
            planner.plan(*next, budget);  // 2
        const bool nextKept = next->empty() || !m_observer || m_observer->planned(*next);
        if (m_observer && !m_observer->durable(*current)) {  // 3
            kept = false;
            closeFrom(*next, 0);
            break;
        }
        const std::size_t doneSteps = runSteps(*current);
        if (doneSteps < current->steps().size()) {
            closeFrom(*current, doneSteps);
            std::swap(current, next);
            break;  // stopped
        }
        kept = nextKept;
        std::swap(current, next);
    }
    if (!kept)
        m_observerFailed = true;
    closeFrom(*current, 0);
    planner.abandon();
}

std::size_t BatchRunner::runSteps(const RenameBatch& batch)
{
    m_batch = &batch;
    const auto& steps = batch.steps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const RenameBatch::Step& step = steps[i];
        if (step.kind == RenameBatch::Kind::Close) {
            m_spellingKept.erase(step.value);
            m_fs.closeFolder(step.value);
            if (step.value == m_endedFolder)
                m_endedFolder = -1;
            continue;
        }
        // Everything up to the closing of a folder whose walk ended lies inside it.
        if (m_endedFolder >= 0)
            continue;
        if (stopRequested())
            return i;
        runStep(batch, step);
    }
    return steps.size();
}

bool BatchRunner::isStill(int fd, const RenameBatch::Step& step, std::string_view name)
{
    FileIdentity id;
    const std::string cName(name);
    return m_fs.identify(fd, cName.c_str(), id) == 0 && id.sameAs(m_batch->folders()[step.folder].device, step.inode, step.type);
}

void BatchRunner::runStep(const RenameBatch& batch, const RenameBatch::Step& step)
{
    using Kind = RenameBatch::Kind;
    if (step.kind == Kind::Skipped) {
        m_sink.folderSkipped(batch.to(step), step.value);
        return;
    }
    const RenameBatch::Folder& folder = batch.folders()[step.folder];
    const std::string_view path = batch.folderPath(folder);
    m_from.assign(path).append(batch.from(step));
    m_to.assign(path).append(batch.to(step));

    int error = 0;
    switch (step.kind) {
    case Kind::Rename:
        if (m_options.checkIdentity && !isStill(folder.fd, step, batch.from(step))) {
            error = -ESTALE;
            m_to = m_from;  // the name that no longer holds the file
            break;
        }
        m_step = &step;
        error = rename(folder, batch.cText(step.from), batch.cText(step.to));
        break;
    case Kind::DropName:
        // Both names must still be the one file, else the second name is not ours to drop.
        if (!isStill(folder.fd, step, batch.from(step)) || !isStill(folder.fd, step, batch.to(step))) {
            error = -ESTALE;
            m_to = m_from;
            break;
        }
        error = m_fs.unlink(folder.fd, batch.cText(step.from));
        break;
    case Kind::Refused:
        error = -step.value;
        break;
    default:
        break;
    }
    if (m_observer && RenameBatch::isRecorded(step.kind))
        m_observer->done(batch, step, error);

    if (error < 0) {
        formatErrorLine(m_codePage, m_line, m_to);
        m_sink.addLine(LineKind::Error, m_line);
        m_sink.renameFailed(m_to, -error);
    } else {
        formatSuccessLine(m_codePage, m_line, m_from, m_to, m_options.pathForm);
        m_sink.addLine(LineKind::Success, m_line);
    }
    if (error < 0 && m_options.endFolderOnFailure)
        m_endedFolder = folder.fd;
}

void BatchRunner::closeFrom(const RenameBatch& batch, std::size_t first)
{
    const auto& steps = batch.steps();
    for (std::size_t i = first; i < steps.size(); ++i)
        if (steps[i].kind == RenameBatch::Kind::Close) {
            m_spellingKept.erase(steps[i].value);
            m_fs.closeFolder(steps[i].value);
        }
}

// By the way the folder's device allows, telling the sink what it should know besides the line.
int BatchRunner::rename(const RenameBatch::Folder& folder, const char* from, const char* to)
{
    SafeRename renamer(m_fs, m_codePage, m_ways.forDevice(folder.device), folder.fd, m_spellingKept[folder.fd]);
    const RenameOutcome outcome = renamer.rename(from, to, m_beforeParking);
    const std::string_view path = m_batch->folderPath(folder);
    if (outcome.startedCheckedRenames)
        m_sink.renamesChecked(path);
    if (!outcome.stuckAs.empty())
        m_sink.stuckUnderTemporaryName(m_from, std::string(path) + outcome.stuckAs);
    return outcome.error;
}

}  // namespace veldrix
