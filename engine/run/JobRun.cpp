#include "engine/run/JobRun.h"

#include "engine/fs/DryRunFileSystem.h"
#include "engine/record/RecordStore.h"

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
    if (!m_options.record || m_options.dryRun || m_recorder)
        return {};
    RecordStore store(m_options.recordFolder.empty() ? RecordStore::defaultFolder() : m_options.recordFolder);
    RecordStore::Begun begun = store.beginRun(m_job, m_codePage.encoding());
    if (!begun)
        return {RunResult::Status::NotStarted, false, begun.error()};
    m_recorder = std::move(*begun);
    return {};
}

RunResult JobRun::walk(ResultSink& sink, const std::atomic<bool>* stopRequested)
{
    PosixFileSystem posix;
    FileSystem& real = m_options.fileSystem ? *m_options.fileSystem : posix;
    DryRunFileSystem dryRun(real, m_codePage);
    RenameWalk walk(m_job, m_codePage, m_options.dryRun ? static_cast<FileSystem&>(dryRun) : real, sink,
                    stopRequested);
    walk.setPathForm(m_options.pathForm);
    walk.setObserver(m_recorder.get());
    walk.setThreads(m_options.threads);
    walk.run();
    // A stop that came after the last rename cut nothing short: the record says so.
    if (m_recorder && (m_recorder->finish(walk.cutShort(), 0) != 0 || walk.observerFailed()))
        return {RunResult::Status::RecordFailed, true, std::strerror(-m_recorder->error())};
    return {RunResult::Status::Done, walk.cutShort(), {}};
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
