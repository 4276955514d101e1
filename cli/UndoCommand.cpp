#include "cli/UndoCommand.h"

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

// The run an undo would take, unless it is undone already: the one asked for, or the
// newest not undone yet. The history reads only each record's header and end.
std::optional<RunLog> runToUndo(const RecordStore& store, std::uint64_t run)
{
    for (RecordStore::RunInfo& info : store.history())
        if (info.state != RecordStore::State::Undone && (run == 0 || info.log.id == run))
            return std::move(info.log);
    return std::nullopt;
}

// One line on stderr that says what is taken back before anything is: the run may have
// been made in another folder, or by the dialog.
void nameRun(const RunLog& log, const CodePage& codePage)
{
    char when[32] = "";
    const std::time_t started = log.started;
    std::tm local;
    if (localtime_r(&started, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s: undoing run %llu: %s \"%s\" %s \"%s\", %u %s, started %s\n", program,
                 static_cast<unsigned long long>(log.id),
                 displayText(codePage, log.job.root.empty() ? "/" : log.job.root).c_str(),
                 displayText(codePage, log.job.find).c_str(), std::string(codePage.arrow()).c_str(),
                 displayText(codePage, log.job.replace).c_str(), log.renamed, log.renamed == 1 ? "file" : "files",
                 when);
}

}  // namespace

int undoCommand(std::uint64_t run, bool nullTerminated, const CodePage& codePage)
{
    Output output(codePage, nullTerminated);
    RecordStore store(RecordStore::defaultFolder());
    PosixFileSystem fs;
    // The run named is the run undone, whatever is recorded meanwhile.
    if (const std::optional<RunLog> named = runToUndo(store, run)) {
        nameRun(*named, codePage);
        run = named->id;
    }
    const UndoResult result = undoRun(store, run, codePage, fs, output.printer(), &output.stopFlag());
    const int status = output.finish();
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
    case UndoResult::Status::RecordFailed:
        return 2;
    }
    return 2;
}

}  // namespace veldrix
