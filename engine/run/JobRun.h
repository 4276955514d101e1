#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/text/CodePage.h"
#include "engine/text/ResultLine.h"
#include "engine/walk/RenameJob.h"
#include "engine/walk/RenameWalk.h"
#include "engine/walk/ResultSink.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace veldrix {

// How a run goes, besides its job.
struct RunOptions {
    bool dryRun = false;  // walks the real tree and says what would be renamed; renames nothing
    bool record = true;   // keeps a record, so that the run can be undone (a dry run keeps none)
    unsigned threads = defaultWalkThreads;  // folders renamed at once; 1: one after another
    PathForm pathForm = PathForm::Shortened;
    std::string recordFolder = {};     // empty: RecordStore::defaultFolder()
    FileSystem* fileSystem = nullptr;  // not owned; nullptr: the real one
};

// How a run ended, besides its lines.
struct RunResult {
    enum class Status {
        Done,          // walked to its end or to a stop; the lines say what was renamed
        NotStarted,    // its record could not be kept: nothing was renamed
        RecordFailed,  // its record could not be written on: the run stopped there
    };
    Status status = Status::Done;
    bool cutShort = false;  // a stop ended it before its end
    std::string error;      // why, for the failures
    std::uint64_t record = 0;  // the id of the run's record, for its undo; 0 when it kept none
};

// One run of a job: the one way into the walk for the dialog, the companion and the
// tests. The record comes first: begin() makes sure one can be kept, so that a front end
// can refuse a run that could not be undone before it shows anything; then walk() does
// the renames, possibly on another thread, and begins the record with the first of them
// (a run that renames nothing keeps none).
class JobRun {
public:
    JobRun(RenameJob job, const CodePage& codePage, RunOptions options);
    ~JobRun();
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    // NotStarted, with the reason, when no record can be kept or a pattern job's pattern
    // is malformed; nothing is renamed.
    RunResult begin();
    // Walks the job (after begin()); the lines and what goes with them go to the sink.
    // A stop request is honoured between two entries. NotStarted when the record could
    // not be begun after all (a disk that filled up): the walk ended before any rename.
    RunResult walk(ResultSink& sink, const std::atomic<bool>* stopRequested = nullptr);

private:
    const RenameJob m_job;
    const CodePage m_codePage;
    const RunOptions m_options;
    std::string m_recordFolder;  // once begin() has made sure of it; empty: no record
};

// begin(), then walk() when it could begin.
RunResult runJob(const RenameJob& job, const CodePage& codePage, const RunOptions& options, ResultSink& sink,
                 const std::atomic<bool>* stopRequested = nullptr);

}  // namespace veldrix
