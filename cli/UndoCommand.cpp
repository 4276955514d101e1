#include "cli/UndoCommand.h"

#include "cli/Options.h"
#include "cli/Output.h"
#include "engine/fs/FileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"

#include <cstdio>

namespace veldrix {

int undoCommand(std::uint64_t run, unsigned jobs, OutputForm form, const CodePage& codePage)
{
    Output output(codePage, form, false);
    RecordStore store(RecordStore::defaultFolder());
    PosixFileSystem fs;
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
