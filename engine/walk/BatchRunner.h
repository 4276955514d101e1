#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/fs/SafeRename.h"
#include "engine/text/CodePage.h"
#include "engine/text/ResultLine.h"
#include "engine/walk/RenameBatch.h"
#include "engine/walk/StepScheduler.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace veldrix {

class ResultSink;

// Fills batches with the next steps of a walk (of a tree, or of a record backwards).
class StepPlanner {
public:
    virtual ~StepPlanner() = default;
    // Adds the next steps, about `budget` renames' worth; adds nothing when all is planned.
    virtual void plan(RenameBatch& batch, std::size_t budget) = 0;
    // The walk ends early: close every folder still held.
    virtual void abandon() = 0;
    // Everything is planned: nothing is left to look at.
    virtual bool exhausted() const = 0;
    // plan() stopped to let folders go (FolderWindow): it is called again only once every
    // step of every batch handed over so far is done.
    virtual bool waitingForSteps() const { return false; }
};

// Does planned steps while the next are being planned and recorded: a batch is handed to
// the observer before any of it is done, and its first step waits until the observer says
// the batch is on disk. The steps of different folders, of one batch or of two, may be
// done on several threads (StepScheduler); lines go to the sink in the order of the walk.
class BatchRunner : private StepScheduler::Work {
public:
    struct Options {
        bool endFolderOnFailure = true;  // the walk's rule; undo goes on with the rest
        bool checkIdentity = false;      // undo: move a file only while it is the recorded one
        PathForm pathForm = PathForm::Shortened;
        unsigned threads = 0;            // that do steps beside the planning; 0: the caller's, in batch order
    };

    // The renames a batch may hold. The first batch is small, so that its sync starts at
    // once, and each of the next is four times as large: the threads get renames while
    // the larger ones are planned. Two batches are done at once, so a batch ending costs
    // no waiting; what is done and not yet reported is therefore at most two batches. A
    // larger batch would only cost: its memory is touched for the first time as it fills
    // (a fault a page), and its renames come longer after their folders were listed,
    // which makes each cost the kernel more. A smaller one leaves the threads waiting for
    // the record's sync of the next.
    static constexpr std::size_t firstBatch = 256;
    static constexpr std::size_t largestBatch = 4096;

    BatchRunner(const CodePage& codePage, FileSystem& fs, ResultSink& sink, RenameObserver* observer,
                const std::atomic<bool>* stopRequested, Options options);

    // Plans and does batches until the planner has no more, a stop is asked for, or
    // the observer cannot keep a batch. Every folder descriptor is closed at the end.
    void run(StepPlanner& planner);

    // The observer failed: the walk ended before doing what it could not keep.
    bool observerFailed() const { return m_observerFailed; }
    // The walk ended before its end: a stop or the observer left steps undone or unplanned.
    bool cutShort() const { return m_cutShort; }
    // Folders its Close steps have closed so far; from any thread.
    std::size_t foldersClosed() const { return m_foldersClosed.load(std::memory_order_acquire); }

private:
    // What doing a step gave, kept until its turn to be reported.
    struct Outcome {
        int error = 0;                // 0 or a negative errno
        bool stale = false;           // the name no longer holds the recorded file
        bool bornLater = false;       // it holds a file made after the rename was planned
        bool startedChecked = false;  // see RenameOutcome
        bool silent = false;          // no line: a cycle's step not done because its Park failed, a
                                      // PutBack whose file is back already
        bool gone = false;            // a PutBack whose file is under neither name
        std::unique_ptr<std::string> stuckAs;  // rare; kept apart so that an outcome stays small
    };
    // What is known of a folder of a batch being done.
    struct FolderRun {
        DeviceRenameWays* ways = nullptr;  // of the folder's device
        bool spellingKept = false;
        enum class Cycle : std::uint8_t { None, Parked, ParkFailed } cycle = Cycle::None;
        bool cycleFailed = false;  // a rename of the cycle under way failed
    };
    // A batch being done: two may be at once, numbered one after the other.
    struct BatchRun {
        std::vector<Outcome> outcomes;   // by step
        std::vector<FolderRun> folders;  // by folder
    };
    BatchRun& runOf(const RenameBatch& batch) { return m_runs[batch.sequence % 2]; }

    void start(const RenameBatch& batch);
    bool doStep(const RenameBatch& batch, std::size_t at) override;
    void report(const RenameBatch& batch, std::size_t at) override;
    void close(int fd) override;
    void closeAll(const RenameBatch& batch);
    bool stopRequested() const;
    enum class Holds { Recorded, Other, BornLater };
    Holds holds(const RenameBatch& batch, const RenameBatch::Step& step, std::uint32_t name);
    void rename(const RenameBatch& batch, const RenameBatch::Step& step, Outcome& outcome);
    bool doCycleStep(const RenameBatch& batch, const RenameBatch::Step& step, Outcome& outcome);

    const CodePage& m_codePage;
    FileSystem& m_fs;
    ResultSink& m_sink;
    RenameObserver* m_observer;
    const std::atomic<bool>* m_stop;
    const Options m_options;
    bool m_observerFailed = false;
    bool m_cutShort = false;
    std::atomic<std::size_t> m_foldersClosed = 0;
    RenameWays m_ways;  // what each device refuses, for the whole run
    BatchRun m_runs[2];
    std::string m_from, m_to, m_line;  // reused for every line
    StepScheduler m_scheduler;         // last: its threads stop before the rest goes
};

}  // namespace veldrix
