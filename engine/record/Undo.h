#pragma once

#include "engine/base/Result.h"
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
        SomeFailed,      // some could not: an error line each; or the record was damaged
                         // and what it could not say stays as it is (message)
        NoSuchRun,       // nothing changed
        AlreadyUndone,   // nothing changed
        Blocked,         // nothing changed: a newer run's record is damaged or missing, or
                         // the run or another undo of it is under way
        RecordFailed,    // the undo's own record could not be written, or the run's read
    };
    Status status = Status::Done;
    std::uint64_t run = 0;
    bool cutShort = false;  // a stop ended it with files left to put back
    std::string message;    // for anything but Done
};

// The run undoRun(store, id) would take, from the history (each record's header and
// end), with its state: for a front end to name it, or ask first, before anything
// moves. A failure says why undoRun would change nothing.
Result<RecordStore::RunInfo> runToUndo(const RecordStore& store, std::uint64_t id);

// Undoes a recorded run (id 0: the newest run not yet undone, never past a newer run
// whose record is damaged or missing): backwards through the
// record, each file that is still the renamed one (same device, inode and type) goes
// from its new name, or the temporary name a kill left it under, back to its old name
// with the same no-replace renames as a run. A file that cannot go back stays where it
// is with an error line; the rest go on. The undo keeps a record of its own, so one
// that was killed can be run again. Threads put files back beside the thread that reads
// the record, as a run's rename beside its walk (0: that thread does it all); with
// several, folders are put back side by side as a run renames them (the file system must
// take calls from several threads); the lines come in the same order.
UndoResult undoRun(RecordStore& store, std::uint64_t id, const CodePage& codePage, FileSystem& fs,
                   ResultSink& sink, const std::atomic<bool>* stopRequested = nullptr, unsigned threads = 0);

}  // namespace veldrix
