#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderLister.h"
#include "engine/text/CodePage.h"
#include "engine/text/ResultLine.h"
#include "engine/walk/BatchRunner.h"
#include "engine/walk/FolderPlan.h"
#include "engine/walk/FolderWindow.h"
#include "engine/walk/NameMaker.h"
#include "engine/walk/RenameBatch.h"
#include "engine/walk/RenameJob.h"
#include "engine/walk/ResultSink.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// The rename walk over one job, depth first. Each folder's entries are read in full and
// then handled in ascending byte order, so a renamed file is never met again. The first
// failure in a folder ends that folder's walk with one error line; the parent goes on.
// A stop request is honoured between two entries.
//
// A job of any mode but the literal one, or one that renames folders too, plans each folder as a whole once
// everything below it is done (FolderPlan): its renames are checked together and done in
// an order that works, or, on a conflict, none is done. Its numbers count the names
// matched in that order, deepest folder first.
//
// The walk plans its next steps in batches that may reach into several folders, then
// does them (BatchRunner); an observer sees each batch before any of it is done. The
// folders of a batch may be walked on several threads at once; the lines still come in
// the order above.
//
// A tree of any depth is walked: past the descriptors it may hold (FolderWindow) the walk
// lets the outermost folders go and opens each again on its way back up. One that is no
// longer the folder it let go (moved or replaced meanwhile) is skipped from there on, as a
// folder that cannot be opened is, and nothing more is renamed in it.
class RenameWalk : private StepPlanner {
public:
    // The job's pattern or character set must be usable (checkJob).
    RenameWalk(RenameJob job, const CodePage& codePage, FileSystem& fs, ResultSink& sink,
               const std::atomic<bool>* stopRequested = nullptr);

    // Why a job's pattern, replacement or character set cannot be used; empty when it can.
    static std::string checkJob(const RenameJob& job, const CodePage& codePage);

    // Success lines with the full paths instead of the display shortening.
    void setPathForm(PathForm form) { m_pathForm = form; }
    // Sees every batch before it is done (the run record); not owned.
    void setObserver(RenameObserver* observer) { m_observer = observer; }
    // Threads that do the renames, each folder's on one thread at a time, beside the
    // caller's thread, which lists and plans; 0: the caller's thread does them too,
    // between its plans. The file system must take calls from several threads.
    void setThreads(unsigned threads) { m_threads = threads; }
    // Folder descriptors the walk may hold at once; by default what the limit on open
    // files leaves (folderDescriptorRoom).
    void setFolderRoom(std::size_t room) { m_folderRoom = room; }

    // Walks the job's root folder.
    void run();
    // The observer could not keep a batch, so the walk ended before doing it.
    bool observerFailed() const { return m_observerFailed; }
    // A stop or the observer ended the walk before its end.
    bool cutShort() const { return m_cutShort; }

private:
    // A folder being planned: its entries and how far the plan has come.
    struct Frame {
        int fd = -1;
        FolderListing listing;
        std::size_t next = 0;
        std::deque<std::pair<std::size_t, FolderLister::Ticket>> ahead;  // sub-folders being listed, by entry
        std::size_t nextAhead = 0;  // the next entry to look at for them
        std::size_t pathLength = 0;
        std::uint32_t batchFolder = 0;  // its index in the batch being planned
        std::uint32_t batchSequence = ~0u;
        std::uint32_t entry = 0;  // its entry in the folder above it
        bool planned = false;  // a planned folder's plan is made
        bool lost = false;     // it could not be opened again: nothing more is planned in it
        std::vector<std::uint32_t> lostEntries;  // sub-folders that were lost: a plan leaves them as they are
    };

    void plan(RenameBatch& batch, std::size_t budget) override;
    void abandon() override;
    bool exhausted() const override { return m_stack.empty(); }
    bool waitingForSteps() const override { return m_waiting; }
    // Pushes a listed folder; false (reported) when it could not be opened or listed.
    bool enter(RenameBatch& batch, FolderLister::Listed listed);
    // Leaves the innermost folder; false when it must first wait for the steps handed over.
    bool leave(RenameBatch& batch);
    void addClose(RenameBatch& batch, int fd);
    // Whether another folder may be opened now; false when the walk waits for the steps
    // handed over first, to let folders go.
    bool roomForOne();
    bool mayFree() const;
    void letGo();
    int openAgain(std::size_t depth, int childFd);
    // The sub-folder at entry `at` of the frame, listed ahead or now.
    FolderLister::Listed listSubFolder(Frame& frame, std::size_t at);
    void lookAhead(Frame& frame);
    void dropAhead(Frame& frame);
    void planFile(RenameBatch& batch, Frame& frame, const FolderListing::Entry& entry);
    bool plansFolders() const { return m_job.mode != RenameMode::Literal || m_job.folders; }
    void makePlan(Frame& frame);
    void addPlanned(RenameBatch& batch, Frame& frame);
    bool selects(const Frame& frame, const FolderListing::Entry& entry, bool& isFolder);
    std::uint32_t batchFolder(RenameBatch& batch, Frame& frame);
    std::uint64_t recordedInode(const Frame& frame, const FolderListing::Entry& entry);
    bool stopRequested() const;

    const RenameJob m_job;
    const CodePage m_codePage;
    FileSystem& m_fs;
    ResultSink& m_sink;
    const std::atomic<bool>* m_stop;
    RenameObserver* m_observer = nullptr;
    PathForm m_pathForm = PathForm::Shortened;
    unsigned m_threads = 0;
    std::size_t m_folderRoom = 0;  // 0: folderDescriptorRoom()
    bool m_observerFailed = false;
    bool m_cutShort = false;
    std::string m_jobExt;
    std::string m_path;  // folder being planned, always ending in "/"
    std::size_t m_rootLength = 0;
    std::vector<Frame> m_stack;
    std::unique_ptr<NameMaker> m_maker;    // how a planned folder's new names are made
    FolderPlan m_plan;                     // of the innermost folder, once its entries are walked
    std::size_t m_planNext = 0;            // its next step to add to a batch
    std::string m_newName;
    std::optional<FolderLister> m_lister;  // on several threads only
    std::size_t m_ahead = 0;               // sub-folders asked of it and not yet taken
    std::size_t m_mostAhead = 0, m_mostAheadPerFolder = 0;
    FolderWindow m_window{0};
    std::size_t m_letGoFrom = 1;  // the outermost folder that may be held: the ones above it are let go
    bool m_waiting = false;       // for every step handed over to be done, to let folders go
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_walked;  // device and inode of each folder entered
};

// The threads a walk of the dialog or the companion uses unless told otherwise.
constexpr unsigned defaultWalkThreads = 4;

}  // namespace veldrix
