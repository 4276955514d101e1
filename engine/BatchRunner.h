#pragma once

#include "CodePage.h"
#include "FileSystem.h"
#include "RenameBatch.h"
#include "ResultLine.h"
#include "SafeRename.h"

#include <atomic>
#include <unordered_map>
#include <string>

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
};

// Does planned steps in order, one batch while the next is being recorded: a batch is
// handed to the observer before any of it is done, and its first step waits until the
// observer says the batch is on disk. Lines go to the sink as the steps are done.
class BatchRunner {
public:
    struct Options {
        bool endFolderOnFailure = true;  // the walk's rule; undo goes on with the rest
        bool checkIdentity = false;      // undo: move a file only while it is the recorded one
        PathForm pathForm = PathForm::Shortened;
    };

    BatchRunner(const CodePage& codePage, FileSystem& fs, ResultSink& sink, RenameObserver* observer,
                const std::atomic<bool>* stopRequested, Options options);

    // Plans and does batches until the planner has no more, a stop is asked for, or
    // the observer cannot keep a batch. Every folder descriptor is closed at the end.
    void run(StepPlanner& planner);

    // The observer failed: the walk ended before doing what it could not keep.
    bool observerFailed() const { return m_observerFailed; }

private:
    // Does the batch's steps; the index where it stopped early, or the number of steps.
    std::size_t runSteps(const RenameBatch& batch);
    void runStep(const RenameBatch& batch, const RenameBatch::Step& step);
    void closeFrom(const RenameBatch& batch, std::size_t first);
    bool stopRequested() const;
    bool isStill(int fd, const RenameBatch::Step& step, std::string_view name);
    int rename(const RenameBatch::Folder& folder, const char* from, const char* to);

    const CodePage& m_codePage;
    FileSystem& m_fs;
    ResultSink& m_sink;
    RenameObserver* m_observer;
    const std::atomic<bool>* m_stop;
    const Options m_options;
    bool m_observerFailed = false;
    int m_endedFolder = -1;  // a failure ended this folder: skip its steps until it closes
    const RenameBatch* m_batch = nullptr;  // the step being done, for the parking hook
    const RenameBatch::Step* m_step = nullptr;
    BeforeParking m_beforeParking;
    RenameWays m_ways;  // what each device refuses, for the whole run
    std::unordered_map<int, bool> m_spellingKept;  // by open folder
    std::string m_from, m_to, m_line;  // reused for every line
};

}  // namespace veldrix
