#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/text/CodePage.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace veldrix {

class ResultSink;

struct UndoResult {
    enum class Status {
        Done,            // every file went back (or had nothing to go back)
        SomeFailed,      // some could not: an error line each
        NoSuchRun,       // nothing changed
        AlreadyUndone,   // nothing changed
        RecordFailed,    // the undo's own record could not be written
    };
    Status status = Status::Done;
    std::uint64_t run = 0;
    std::string message;  // for anything but Done and SomeFailed
};

// Undoes a recorded run (id 0: the newest run not yet undone): backwards through the
// record, each file that is still the renamed one (same device, inode and type) goes
// from its new name, or the temporary name a kill left it under, back to its old name
// with the same no-replace renames as a run. A file that cannot go back stays where it
// is with an error line; the rest go on. The undo keeps a record of its own, so one
// that was killed can be run again.
UndoResult undoRun(RecordStore& store, std::uint64_t id, const CodePage& codePage, FileSystem& fs,
                   ResultSink& sink, const std::atomic<bool>* stopRequested = nullptr);

}  // namespace veldrix
