#include "engine/walk/BatchRunner.h"

#include "engine/text/ResultLine.h"
#include "engine/walk/ResultSink.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <functional>
#include <cerrno>

namespace veldrix {

namespace {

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

// 1. Plan batches ahead and hand each to the observer, so that it is written and synced
//    while the ones before it are done.
// 2. Wait until a batch is on disk, then start it. On several threads it starts beside the
//    one before it, and the next is planned beside both; on one thread the next is planned
//    first and the batch is then done. A batch not yet on disk when its turn comes (a
//    disk's cache flush now and then takes several milliseconds) has the one after it
//    planned meanwhile, so that this one's sync is under way before the threads need it.
// 3. A planner that waits for the steps handed over (to let folders go) plans again once
//    every batch is done.
// Whatever ends the walk early, the folders that planned steps still hold are closed.
void BatchRunner::run(StepPlanner& planner)
{
    RenameBatch pool[4];
    std::vector<RenameBatch*> unused{&pool[3], &pool[2], &pool[1], &pool[0]};
    std::deque<RenameBatch*> planned;  // the one to be started next first
    std::deque<RenameBatch*> underWay;
    const bool threaded = m_scheduler.threaded();
    std::size_t budget = firstBatch;
    std::uint32_t sequence = 0;
    bool allPlanned = false;
    bool waiting = false;                  // 3
    const RenameBatch* notKept = nullptr;  // the observer could not keep it: the walk ends there
    const auto planUpTo = [&](std::size_t count) {  // 1
        while (!allPlanned && !notKept && !stopRequested() && planned.size() < count) {
            if (waiting) {
                if (!planned.empty() || !underWay.empty())
                    break;
                waiting = false;
            }
            RenameBatch* batch = unused.back();
            batch->clear();
            batch->sequence = sequence++;
            batch->reserve(budget + budget / 4);
            planner.plan(*batch, budget);
            budget = std::min(budget * 4, largestBatch);
            waiting = planner.waitingForSteps();
            if (batch->empty()) {
                if (waiting)
                    continue;
                allPlanned = true;
                break;
            }
            unused.pop_back();
            planned.push_back(batch);
            if (m_observer && !m_observer->planned(*batch))
                notKept = batch;
        }
    };
    const auto waitOldest = [&] {
        m_scheduler.waitOldest();
        unused.push_back(underWay.front());
        underWay.pop_front();
    };
    planUpTo(1);
    for (;;) {
        if (planned.empty() && waiting && !stopRequested()) {  // 3
            while (!underWay.empty())
                waitOldest();
            planUpTo(1);
            continue;
        }
        if (planned.empty() || stopRequested())
            break;
        RenameBatch& next = *planned.front();
        if (&next == notKept)
            break;
        if (!threaded || (m_observer && !m_observer->onDisk(next)))
            planUpTo(2);
        if (m_observer && !m_observer->durable(next)) {  // 2
            notKept = &next;
            break;
        }
        planned.pop_front();
        start(next);
        underWay.push_back(&next);
        if (threaded)
            planUpTo(1);
        while (underWay.size() > (threaded ? 1u : 0u))
            waitOldest();
    }
    while (!underWay.empty())
        waitOldest();
    if (notKept)
        m_observerFailed = true;
    m_cutShort = notKept || !planned.empty() || !planner.exhausted() || m_scheduler.stoppedBeforeAStep();
    for (const RenameBatch* batch : planned)
        closeAll(*batch);
    planner.abandon();
}

void BatchRunner::start(const RenameBatch& batch)
{
    BatchRun& run = runOf(batch);
    run.outcomes.resize(batch.steps().size());
    run.folders.assign(batch.folders().size(), {});
    for (std::size_t i = 0; i < run.folders.size(); ++i)
        run.folders[i].ways = &m_ways.forDevice(batch.folders()[i].device);
    m_scheduler.start(batch);
}

// The recorded file, and not a newer one that took its inode number after it was
// deleted (ext4 hands a freed number on at once): a file born after the rename was
// planned is another file.
BatchRunner::Holds BatchRunner::holds(const RenameBatch& batch, const RenameBatch::Step& step, std::uint32_t name)
{
    FileIdentity id;
    const RenameBatch::Folder& folder = batch.folders()[step.folder];
    if (m_fs.identify(folder.fd, batch.cText(name), id) != 0 || !id.sameAs(folder.device, step.inode, step.type))
        return Holds::Other;
    return id.birth != 0 && folder.plannedAt != 0 && id.birth > folder.plannedAt ? Holds::BornLater : Holds::Recorded;
}

// A cycle: the first file is parked under a temporary name, the others each take the
// name the one before them left, and the parked file takes the last one's. Once parked,
// the cycle goes on through failures, so that the parked file is brought out again: to
// its new name, or back to its old one, or (said) it stays parked. Where the park failed
// nothing of the cycle is done.
bool BatchRunner::doCycleStep(const RenameBatch& batch, const RenameBatch::Step& step, Outcome& outcome)
{
    using Kind = RenameBatch::Kind;
    FolderRun& folder = runOf(batch).folders[step.folder];
    if (folder.cycle == FolderRun::Cycle::ParkFailed) {
        outcome.silent = true;
        if (step.kind == Kind::Unpark)
            folder.cycle = FolderRun::Cycle::None;
        return true;
    }
    switch (step.kind) {
    case Kind::Park:
        rename(batch, step, outcome);
        folder.cycle = outcome.error < 0 ? FolderRun::Cycle::ParkFailed : FolderRun::Cycle::Parked;
        folder.cycleFailed = false;
        return outcome.error < 0;
    case Kind::Unpark: {
        folder.cycle = FolderRun::Cycle::None;
        if (holds(batch, step, step.from) != Holds::Recorded) {
            outcome.error = -ESTALE;
            return true;
        }
        rename(batch, step, outcome);
        if (outcome.error < 0 && !outcome.stuckAs) {
            RenameOutcome back = SafeRename(m_fs, m_codePage, *folder.ways, batch.folders()[step.folder].fd,
                                            folder.spellingKept)
                                     .rename(batch.cText(step.from), batch.note(step).data());
            if (back.error < 0)
                outcome.stuckAs = std::make_unique<std::string>(batch.from(step));
        }
        return outcome.error < 0 || folder.cycleFailed;
    }
    default:
        rename(batch, step, outcome);
        folder.cycleFailed = folder.cycleFailed || outcome.error < 0;
        return false;
    }
}

bool BatchRunner::doStep(const RenameBatch& batch, std::size_t at)
{
    using Kind = RenameBatch::Kind;
    const RenameBatch::Step& step = batch.steps()[at];
    Outcome& outcome = runOf(batch).outcomes[at];
    outcome = {};
    if (step.kind == Kind::Park || step.kind == Kind::Unpark
        || (step.kind == Kind::Rename && runOf(batch).folders[step.folder].cycle != FolderRun::Cycle::None))
        return doCycleStep(batch, step, outcome);
    switch (step.kind) {
    case Kind::Rename:
        if (const Holds held = m_options.checkIdentity ? holds(batch, step, step.from) : Holds::Recorded;
            held != Holds::Recorded) {
            outcome.stale = true;
            outcome.bornLater = held == Holds::BornLater;
        } else {
            rename(batch, step, outcome);
        }
        break;
    case Kind::PutBack:
        // Where the undo trusts its record instead of listing the folder: the file is
        // looked for once, right before it moves, and only where it is not found under
        // the run's new name is its old one looked at. Two names of one file are never
        // told apart from one name written in another case here: that takes a listing.
        if (const Holds held = holds(batch, step, step.from); held == Holds::Recorded) {
            rename(batch, step, outcome);
        } else if (held == Holds::BornLater) {
            outcome.stale = outcome.bornLater = true;
        } else if (holds(batch, step, step.to) == Holds::Recorded) {
            outcome.silent = true;
            return false;
        } else {
            outcome.error = -ESTALE;
            outcome.gone = true;
        }
        break;
    case Kind::DropName:
        // Both names must still be the one file, else the second name is not ours to drop.
        if (const Holds held = holds(batch, step, step.from);
            held != Holds::Recorded || holds(batch, step, step.to) != Holds::Recorded) {
            outcome.stale = true;
            outcome.bornLater = held == Holds::BornLater;
        } else {
            outcome.error = m_fs.unlink(batch.folders()[step.folder].fd, batch.cText(step.from));
        }
        break;
    case Kind::Refused:
        outcome.error = -step.value;
        break;
    case Kind::Conflict:
        outcome.error = -step.value;
        return false;  // the folder's other conflicts are said too; it renames nothing anyway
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
    if (step.kind == RenameBatch::Kind::Open) {
        m_sink.folderListed(step.fromLength, step.toLength);
        return;
    }
    if (step.kind == RenameBatch::Kind::Skipped) {
        m_sink.folderSkipped(batch.to(step), step.value);
        return;
    }
    if (step.kind == RenameBatch::Kind::HeldBack) {
        const std::string_view path = batch.folderPath(batch.folders()[step.folder]);
        m_from.assign(path).append(batch.from(step));
        m_to.assign(path).append(batch.to(step));
        m_sink.renameHeldBack(m_from, m_to);
        return;
    }
    const Outcome& outcome = runOf(batch).outcomes[at];
    if (outcome.silent)
        return;
    if (step.kind == RenameBatch::Kind::Park && outcome.error == 0) {
        if (m_observer)
            m_observer->done(batch, step, 0);
        return;  // the file's line comes with its Unpark
    }
    const std::string_view path = batch.folderPath(batch.folders()[step.folder]);
    m_from.assign(path).append(step.kind == RenameBatch::Kind::Unpark ? batch.note(step) : batch.from(step));
    m_to.assign(path).append(batch.to(step));
    if (outcome.startedChecked)
        m_sink.renamesChecked(path);
    if (outcome.stuckAs)
        m_sink.stuckUnderTemporaryName(m_from, std::string(path) + *outcome.stuckAs);
    if (outcome.bornLater || outcome.gone)
        std::swap(m_from, m_to);  // the renamed file is gone: its old name, and the name it had
    else if (outcome.stale)
        m_to = m_from;  // the name that no longer holds the file
    if (m_observer && RenameBatch::isRecorded(step.kind))
        m_observer->done(batch, step, outcome.error);

    if (outcome.error < 0) {
        formatErrorLine(m_codePage, m_line, m_to);
        m_sink.addLine(LineKind::Error, m_line);
        m_sink.resultPaths(LineKind::Error, m_from, m_to, -outcome.error);
        if (step.kind == RenameBatch::Kind::Conflict && !batch.note(step).empty())
            m_sink.renameCollides(m_to, std::string(path).append(batch.note(step)));
        else
            m_sink.renameFailed(m_to, -outcome.error);
    } else {
        formatSuccessLine(m_codePage, m_line, m_from, m_to, m_options.pathForm);
        m_sink.addLine(LineKind::Success, m_line);
        m_sink.resultPaths(LineKind::Success, m_from, m_to, 0);
    }
}

// A folder let go on the walk's way down and not opened again (it is another folder now,
// or the walk ends first) has a Close without a descriptor.
void BatchRunner::close(int fd)
{
    if (fd < 0)
        return;
    m_fs.closeFolder(fd);
    m_foldersClosed.fetch_add(1, std::memory_order_release);
}

void BatchRunner::closeAll(const RenameBatch& batch)
{
    for (const RenameBatch::Step& step : batch.steps())
        if (step.kind == RenameBatch::Kind::Close)
            close(step.value);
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
    FolderRun& run = runOf(batch).folders[step.folder];
    SafeRename renamer(m_fs, m_codePage, *run.ways, folder.fd, run.spellingKept);
    RenameOutcome done = renamer.rename(batch.cText(step.from), batch.cText(step.to), beforeParking);
    outcome.error = done.error;
    outcome.startedChecked = done.startedCheckedRenames;
    if (!done.stuckAs.empty())
        outcome.stuckAs = std::make_unique<std::string>(std::move(done.stuckAs));
}

}  // namespace veldrix
