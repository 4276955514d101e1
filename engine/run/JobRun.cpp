/*
 * Checks the job and makes sure of a record folder before anything moves. It then walks over the
 * given file system, the real one or a dry-run wrapper of it. A FirstRenameRecord is the observer
 * only when begin() settled on a folder, and the walk's end and the record's close are folded into
 * one RunResult.
 */
#include "engine/run/JobRun.h"

#include "engine/fs/DryRunFileSystem.h"
#include "engine/fs/OpenFileLimit.h"
#include "engine/record/RecordStore.h"
#include "engine/run/FirstRenameRecord.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace veldrix {

JobRun::JobRun(RenameJob job, const CodePage& codePage, RunOptions options)
    : m_job(std::move(job))
    , m_codePage(codePage)
    , m_options(std::move(options))
{
}

JobRun::~JobRun() = default;

RunResult JobRun::begin()
{
    if (std::string problem = RenameWalk::checkJob(m_job, m_codePage); !problem.empty())
        return {RunResult::Status::NotStarted, false, std::move(problem)};
    // A dry run, or a run that asks for no record, leaves m_recordFolder empty, and walk() reads
    // that as "keep no record".
    if (!m_options.record || m_options.dryRun)
        return {};
    const std::string folder = m_options.recordFolder.empty() ? RecordStore::defaultFolder() : m_options.recordFolder;
    // The folder is prepared on a short-lived store, so a folder that cannot be used refuses the
    // run before any rename.
    if (const Result<bool> ready = RecordStore(folder).prepare(); !ready)
        return {RunResult::Status::NotStarted, false, ready.error()};
    m_recordFolder = folder;
    return {};
}

RunResult JobRun::walk(ResultSink& sink, const std::atomic<bool>* stopRequested)
{
    raiseOpenFileLimit();
    PosixFileSystem posix;
    FileSystem& real = m_options.fileSystem ? *m_options.fileSystem : posix;
    // The dry-run wrapper is built on every walk but only handed to it when dryRun is set.
    DryRunFileSystem dryRun(real, m_codePage);
    RenameWalk walk(m_job, m_codePage, m_options.dryRun ? static_cast<FileSystem&>(dryRun) : real, sink,
                    stopRequested);
    walk.setPathForm(m_options.pathForm);
    walk.setThreads(m_options.threads);
    if (m_recordFolder.empty()) {
        walk.run();
        return {RunResult::Status::Done, walk.cutShort(), {}};
    }
    FirstRenameRecord record(RecordStore(m_recordFolder), m_job, m_codePage.encoding());
    walk.setObserver(&record);
    walk.run();
    // A begin error means the walk stopped before its first rename; the result still says it was
    // cut short.
    if (!record.beginError().empty())
        return {RunResult::Status::NotStarted, true, record.beginError()};
    // A stop that came after the last rename cut nothing short: the record says so.
    if (const int error = record.finish(walk.cutShort()); error != 0 || walk.observerFailed())
        return {RunResult::Status::RecordFailed, true, std::strerror(error != 0 ? -error : EIO), record.id()};
    return {RunResult::Status::Done, walk.cutShort(), {}, record.id()};
}

RunResult runJob(const RenameJob& job, const CodePage& codePage, const RunOptions& options, ResultSink& sink,
                 const std::atomic<bool>* stopRequested)
{
    JobRun run(job, codePage, options);
    if (RunResult begun = run.begin(); begun.status != RunResult::Status::Done)
        return begun;
    return run.walk(sink, stopRequested);
}

}  // namespace veldrix
