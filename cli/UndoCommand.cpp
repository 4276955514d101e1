#include "cli/UndoCommand.h"

#include "cli/History.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "engine/fs/FileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/text/DisplayText.h"

#include <cstdio>
#include <ctime>
#include <optional>

namespace veldrix {

namespace {

// One line on stderr that says what is taken back before anything is: the run may have
// been made in another folder, or by the dialog.
void nameRun(const RunLog& log, const CodePage& codePage)
{
    char when[32] = "";
    const std::time_t started = log.started;
    std::tm local;
    if (localtime_r(&started, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s: undoing run %llu: %s %s, %u %s, started %s\n", program,
                 static_cast<unsigned long long>(log.id),
                 displayText(codePage, log.job.root.empty() ? "/" : log.job.root).c_str(),
                 describeJob(codePage, log.job).c_str(), log.renamed, log.renamed == 1 ? "file" : "files", when);
}

}  // namespace

int undoCommand(std::uint64_t run, unsigned jobs, OutputForm form, const CodePage& codePage)
{
    Output output(codePage, form, false);
    RecordStore store(RecordStore::defaultFolder());
    PosixFileSystem fs;
    // The run named is the run undone, whatever is recorded meanwhile.
    if (const Result<RecordStore::RunInfo> named = runToUndo(store, run)) {
        nameRun(named->log, codePage);
        run = named->log.id;
    }
    const UndoResult result = undoRun(store, run, codePage, fs, output.printer(), &output.stopFlag(), jobs);
    const int status = output.finish(result.cutShort);
    if (!result.message.empty())
        std::fprintf(stderr, "%s: %s\n", program, result.message.c_str());
    if (status != 0)
        return status;
    switch (result.status) {
    case UndoResult::Status::Done:
    case UndoResult::Status::AlreadyUndone:
        return 0;
    case UndoResult::Status::SomeFailed:
        return 1;
    case UndoResult::Status::NoSuchRun:
    case UndoResult::Status::Blocked:
    case UndoResult::Status::RecordFailed:
        return 2;
    }
    return 2;
}

}  // namespace veldrix
