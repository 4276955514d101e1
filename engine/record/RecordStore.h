#pragma once

#include "engine/base/Result.h"
#include "engine/record/RunLog.h"
#include "engine/record/RunRecorder.h"
#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veldrix {

// The folder of run records: runs/<id>.run for each run, runs/<id>.undo<n> for each undo
// of it. Ids count up from 1. The newest `keep` runs are kept, with their undos.
class RecordStore {
public:
    static constexpr std::size_t keep = 100;

    // Damaged: its record could not be read in full (RunLog::damage()).
    enum class State { Complete, Interrupted, Undone, PartlyUndone, Damaged };
    struct RunInfo {
        RunLog log;  // header and end only
        State state = State::Complete;
    };

    explicit RecordStore(std::string folder);
    // $XDG_STATE_HOME/veldrix, or ~/.local/state/veldrix when that is unset or relative.
    static std::string defaultFolder();
    const std::string& folder() const { return m_folder; }

    // A record being written, or why it cannot be.
    using Begun = Result<std::unique_ptr<RunRecorder>>;

    // Makes the folder of records where it is missing: a failure says why no record can
    // be kept here.
    Result<bool> prepare() const;

    // A record for a new run, its header on disk before this returns. The records of
    // runs older than the newest `keep` are removed while the run goes on.
    Begun beginRun(const RenameJob& job, Encoding encoding);
    // A record for an undo of the given run.
    Begun beginUndo(const RunLog& run);

    // Runs, newest first.
    std::vector<RunInfo> history() const;
    std::optional<RunLog> load(std::uint64_t id) const;
    // A run's record, to be read a batch at a time (its header and end only, with
    // batches false, until RecordReader::readBatches()).
    std::optional<RecordReader> open(std::uint64_t id, bool batches = true) const;
    // The records of a run's undos, oldest first.
    std::vector<std::string> undoRecords(std::uint64_t id) const;
    State stateOf(const RunLog& run) const;

    // The newest run ever begun here, 0 when none: more than the newest record when that
    // record was deleted.
    std::uint64_t newestBegun() const;
    // Holds a run's record for an undo: a descriptor to close when done, or a negative
    // errno: -EWOULDBLOCK while the run or another undo of it is under way.
    int lockRun(std::uint64_t id) const;

private:
    struct Name {
        std::uint64_t id;
        int undo;  // 0 for the run itself
        std::string file;
    };
    std::vector<Name> names() const;
    State stateOf(const RunLog& run, const std::vector<Name>& all) const;
    std::string runsFolder() const { return m_folder + "/runs"; }
    Begun create(const std::string& header, const std::string& root, std::uint64_t id, int undo);
    std::vector<std::string> oldRecords() const;
    void noteBegun(std::uint64_t id) const;

    std::string m_folder;
};

const char* stateName(RecordStore::State state);

}  // namespace veldrix
