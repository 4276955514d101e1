#include "engine/fs/DryRunFileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/walk/BatchRunner.h"
#include "engine/walk/RenameWalk.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

std::string numbered(const std::string& prefix, int n)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", n);
    return prefix + digits;
}

// Many folders, more than one batch opens, with files before, between and after their
// sub-folders, and failures that end a folder before some of its sub-folders, after all
// of them, inside a sub-folder, and in the root before its last folders. Folders whose
// name starts with "u" cannot be opened.
std::vector<std::string> busyTree()
{
    std::vector<std::string> tree;
    for (int d = 0; d < 40; ++d) {
        const std::string dir = numbered("d", d) + "/";
        tree.push_back(dir);
        for (int i = 0; i < 12; ++i)
            tree.push_back(numbered(dir + "a_foo", i));
        if (d % 5 == 1) {
            tree.push_back(dir + "b_foo");  // its new name is taken: the folder ends here
            tree.push_back(dir + "b_bar");
        }
        for (int m = 0; m < 3; ++m) {
            const std::string sub = dir + "m" + std::to_string(m) + "/";
            tree.push_back(sub);
            for (int i = 0; i < 8; ++i)
                tree.push_back(numbered(sub + "f_foo", i));
            if (d % 7 == 3 && m == 1) {
                tree.push_back(sub + "c_foo");
                tree.push_back(sub + "c_bar");
            }
            if (m == 1) {
                tree.push_back(sub + "deep/");
                tree.push_back(sub + "deep/g_foo");
            }
            if (d % 9 == 4 && m == 2)
                tree.push_back(sub + "u_locked/");
        }
        tree.push_back(dir + "n_foo");
        if (d % 5 == 2) {
            tree.push_back(dir + "p_foo");
            tree.push_back(dir + "p_bar");
        }
        for (int i = 0; i < 12; ++i)
            tree.push_back(numbered(dir + "z_foo", i));
    }
    for (const char* entry : {"e_bar", "e_foo", "f0/", "f0/foo", "f1/", "f1/foo"})
        tree.push_back(entry);
    return tree;
}

class Unopenable : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int openFolder(int parentFd, const char* name) override
    {
        return name[0] == 'u' ? -EACCES : ForwardingFileSystem::openFolder(parentFd, name);
    }
};

struct Outcome {
    std::vector<std::string> lines, skipped, listing;
    bool operator==(const Outcome&) const = default;
};

std::vector<std::string> withoutRoot(const TempTree& tree, std::vector<std::string> texts)
{
    for (std::string& text : texts)
        for (std::size_t at; (at = text.find(tree.root())) != std::string::npos;)
            text.replace(at, tree.root().size(), "{root}");
    return texts;
}

// A chain of folders far deeper than the room a walk is given below, with at every level
// files before and after the way down, a sibling folder listed ahead, and here and there
// a name a file before the way down takes from one after it (its own in a dry run), a
// failure on the way back up and a folder that cannot be opened.
std::vector<std::string> deepTree()
{
    std::vector<std::string> tree;
    std::string at;
    for (int level = 0; level <= 60; ++level, at += "c/") {
        tree.push_back(at + "a_foo");
        if (level % 5 == 2) {
            tree.push_back(at + "X_foo");  // lower-cased: x_bar, which x_foo wants too
            tree.push_back(at + "x_foo");
        }
        if (level < 60)
            tree.push_back(at + "c/");
        tree.push_back(at + "m/");
        tree.push_back(at + "m/f_foo");
        if (level % 7 == 3) {
            tree.push_back(at + "p_foo");
            tree.push_back(at + "p_bar");
        }
        if (level % 9 == 4)
            tree.push_back(at + "u_locked/");
        tree.push_back(at + "z_foo");
    }
    return tree;
}

// room: the folder descriptors the walk may hold; 0: what the limit on open files leaves.
Outcome walk(unsigned threads, bool dryRun, const std::vector<std::string>& entries = busyTree(),
             std::size_t room = 0)
{
    TempTree tree(entries);
    const auto contents = tree.contents();
    PosixFileSystem real;
    Unopenable unopenable(real);
    DryRunFileSystem dry(unopenable, utf8);
    LineCollector sink;
    RenameJob job = makeJob("", "foo", "bar", 1);
    job.root = tree.root();
    RenameWalk walk(job, utf8, dryRun ? static_cast<FileSystem&>(dry) : unopenable, sink);
    walk.setThreads(threads);
    walk.setPathForm(PathForm::Full);
    if (room)
        walk.setFolderRoom(room);
    walk.run();
    EXPECT_EQ(tree.contents(), contents) << "a file was lost or changed";
    return {withoutRoot(tree, sink.lines), withoutRoot(tree, sink.skipped), tree.listing()};
}

TEST(ParallelWalk, SaysAndDoesExactlyWhatOneThreadDoes)
{
    const Outcome sequential = walk(1, false);
    ASSERT_GT(sequential.lines.size(), 1000u);
    ASSERT_EQ(sequential.skipped.size(), 3u);
    // Folders ended before their last sub-folders: those were never walked.
    EXPECT_TRUE(std::find(sequential.listing.begin(), sequential.listing.end(), "d01/m0/f_foo00")
                != sequential.listing.end());
    EXPECT_TRUE(std::find(sequential.listing.begin(), sequential.listing.end(), "f1/foo") != sequential.listing.end());
    for (int round = 0; round < 4; ++round) {
        const Outcome parallel = walk(4, false);
        EXPECT_EQ(parallel.lines, sequential.lines);
        EXPECT_EQ(parallel.skipped, sequential.skipped);
        EXPECT_EQ(parallel.listing, sequential.listing);
        if (HasFailure())
            break;
    }
    // A dry run on several threads says what the real run said and changes nothing.
    const Outcome dry = walk(4, true);
    EXPECT_EQ(dry.lines, sequential.lines);
    EXPECT_EQ(dry.skipped, sequential.skipped);
    EXPECT_EQ(dry.listing, TempTree(busyTree()).listing());
}

// Folders let go on the way down and opened again on the way up, on one thread and on
// several (whose listings ahead in a folder are given up before it is let go), and in a
// dry run, which keeps what it pretends in a folder let go.
TEST(ParallelWalk, ATreeDeeperThanItsRoomSaysAndDoesWhatAWalkWithRoomDoes)
{
    const Outcome roomy = walk(1, false, deepTree());
    ASSERT_EQ(roomy.skipped.size(), 6u);
    ASSERT_EQ(std::count_if(roomy.lines.begin(), roomy.lines.end(), [](const std::string& l) { return l.starts_with(err); }),
              19);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const Outcome deep = walk(threads, false, deepTree(), 12);
        EXPECT_EQ(deep.lines, roomy.lines);
        EXPECT_EQ(deep.skipped, roomy.skipped);
        EXPECT_EQ(deep.listing, roomy.listing);
    }
    const Outcome dry = walk(4, true, deepTree(), 12);
    EXPECT_EQ(dry.lines, roomy.lines);
    EXPECT_EQ(dry.skipped, roomy.skipped);
    EXPECT_EQ(dry.listing, TempTree(deepTree()).listing());
}

// A folder longer than the first batches, whose walk ends early in one batch: its steps in
// the next batch, done beside the rest of that one, are passed over, and the sub-folder
// after its failure is never walked, as on one thread.
TEST(ParallelWalk, FolderEndedInOneBatchDoesNothingInTheNext)
{
    std::vector<std::string> tree{"a_big/"};
    for (int i = 0; i < 200; ++i)
        tree.push_back(numbered("a_big/a_foo", i));
    tree.push_back("a_big/b_bar");
    tree.push_back("a_big/b_foo");  // its new name is taken: the folder ends here
    for (int i = 0; i < 1500; ++i)
        tree.push_back("a_big/c_foo" + std::to_string(1000 + i));
    tree.push_back("a_big/z/");
    tree.push_back("a_big/z/f_foo");
    for (int d = 0; d < 20; ++d) {
        tree.push_back(numbered("d", d) + "/");
        for (int i = 0; i < 60; ++i)
            tree.push_back(numbered(numbered("d", d) + "/e_foo", i));
    }
    const Outcome sequential = walk(1, false, tree);
    ASSERT_EQ(std::count(sequential.listing.begin(), sequential.listing.end(), "a_big/c_foo1000"), 1);
    ASSERT_EQ(std::count(sequential.listing.begin(), sequential.listing.end(), "a_big/z/f_foo"), 1);
    for (int round = 0; round < 4 && !HasFailure(); ++round) {
        const Outcome parallel = walk(4, false, tree);
        EXPECT_EQ(parallel.lines, sequential.lines);
        EXPECT_EQ(parallel.listing, sequential.listing);
    }
}

std::size_t openDescriptors()
{
    std::size_t n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++n;
        closedir(dir);
    }
    return n;
}

// The lines name exactly the files that were renamed, wherever each thread stopped,
// and every folder the walk opened is closed again.
// The lister reads folders beside the planning thread: a listing must never take
// another's entries.
TEST(ParallelWalk, FoldersReadAtOnceKeepTheirOwnEntries)
{
    std::vector<std::string> paths;
    for (const std::string folder : {"a", "b"}) {
        paths.push_back(folder + "/");
        for (int i = 0; i < 2000; ++i)  // more than one read of the entries
            paths.push_back(numbered(folder + "/" + folder + "_file_with_a_longish_name_", i));
    }
    const TempTree tree(paths);
    PosixFileSystem fs;
    const int root = fs.openRoot(tree.root());
    ASSERT_GE(root, 0);
    std::atomic<int> wrong = 0;
    const auto readOften = [&](const char* folder) {
        for (int round = 0; round < 100; ++round) {
            const FolderLister::Listed listed = openAndList(fs, root, folder);
            const auto& entries = listed.listing.entries();
            wrong += entries.size() != 2000 || std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
                         return listed.listing.name(e).front() != folder[0];
                     });
            fs.closeFolder(listed.fd);
        }
    };
    std::thread other(readOften, "a");
    readOften("b");
    other.join();
    fs.closeFolder(root);
    EXPECT_EQ(wrong, 0);
}

TEST(ParallelWalk, StopsInEveryThreadAndSaysEveryRenameDone)
{
    for (const std::size_t stopAfter : {1u, 100u, 700u}) {
        TempTree tree(busyTree());
        const auto before = tree.listing();
        std::atomic<bool> stop = false;
        struct StopAfter : LineCollector {
            std::size_t after;
            std::atomic<bool>* stop;
            void addLine(LineKind kind, std::string_view line) override
            {
                LineCollector::addLine(kind, line);
                if (lines.size() == after)
                    *stop = true;
            }
        } sink;
        sink.after = stopAfter;
        sink.stop = &stop;
        const std::size_t descriptors = openDescriptors();
        RenameJob job = makeJob("", "foo", "bar", 1);
        job.root = tree.root();
        PosixFileSystem fs;
        RenameWalk walk(job, utf8, fs, sink, &stop);
        walk.setThreads(4);
        walk.setPathForm(PathForm::Full);
        walk.run();
        EXPECT_EQ(openDescriptors(), descriptors);

        std::set<std::string> said;
        for (const std::string& line : withoutRoot(tree, sink.lines))
            if (const auto arrow = line.find("→"); arrow != std::string::npos && line.starts_with("成功:"))
                said.insert(line.substr(arrow + std::string_view("→").size() + std::string_view("{root}/").size()));
        const auto after = tree.listing();
        const std::set<std::string> beforeSet(before.begin(), before.end());
        std::set<std::string> renamed;
        for (const std::string& entry : after)
            if (!beforeSet.contains(entry))
                renamed.insert(entry);
        EXPECT_EQ(said, renamed) << "stopped after line " << stopAfter;
        if (stopAfter == 1) {
            // The first line comes from the first batch; the threads may have done the
            // rest of it and all of the second, which starts beside it, but no more.
            EXPECT_LE(renamed.size(), BatchRunner::firstBatch + 4 * BatchRunner::firstBatch)
                << "the stop was not honoured within the two batches under way";
        }
    }
}

// Batches of one name each, kept as it is: "b0", "b1", ...; beforeBatch(n) runs before
// the n-th is planned.
struct OneNameBatches : StepPlanner {
    int count = 0;
    std::function<void(int)> beforeBatch = [](int) {};
    int planned = 0;
    void plan(RenameBatch& batch, std::size_t) override
    {
        const int n = planned++;
        if (n >= count)
            return;
        beforeBatch(n);
        const std::string name = "b" + std::to_string(n);
        batch.addStep(RenameBatch::Kind::SameName, batch.addFolder(-1, 0, "", 0), name, name);
    }
    void abandon() override {}
    bool exhausted() const override { return planned > count; }
};

// A batch starts as soon as it is planned and on disk, beside the one before it, without
// waiting for the one after it to be planned.
TEST(ParallelWalk, NextBatchStartsWithoutWaitingForTheOneAfter)
{
    struct Sink : LineCollector {
        std::mutex mutex;
        std::condition_variable changed;
        void addLine(LineKind kind, std::string_view line) override
        {
            const std::lock_guard lock(mutex);
            LineCollector::addLine(kind, line);
            changed.notify_all();
        }
        // Until the batch with this name has its line; false after a long wait.
        bool waitFor(const std::string& name)
        {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(10), [&] {
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return line.find(name) != std::string::npos; });
            });
        }
    } sink;
    // The third batch is planned only once the second is reported.
    bool secondWasWaitedFor = true;
    OneNameBatches planner;
    planner.count = 3;
    planner.beforeBatch = [&](int n) {
        if (n == 2)
            secondWasWaitedFor = sink.waitFor("b1");
    };
    PosixFileSystem fs;
    BatchRunner runner(utf8, fs, sink, nullptr, nullptr, {.threads = 2});
    runner.run(planner);
    EXPECT_TRUE(secondWasWaitedFor) << "the second batch waited for the third to be planned";
    EXPECT_EQ(sink.lines.size(), 3u);
}

// A batch whose record is not on disk yet when its turn comes has the one after it
// planned meanwhile, so that the sync of that one is under way before it is needed; on
// disk in time, it starts before the one after it is planned (the test above).
TEST(ParallelWalk, ABatchWaitingForTheDiskHasTheOneAfterItPlannedMeanwhile)
{
    // The second batch reaches the disk only once the third is planned.
    struct Observer : RenameObserver {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::uint32_t plannedUpTo = 0;
        bool thirdBeforeSecondOnDisk = false;
        bool planned(const RenameBatch& batch) override
        {
            const std::lock_guard lock(mutex);
            plannedUpTo = batch.sequence;
            changed.notify_all();
            return true;
        }
        bool onDisk(const RenameBatch& batch) const override
        {
            const std::lock_guard lock(mutex);
            return batch.sequence != 1 || plannedUpTo >= 2;
        }
        bool durable(const RenameBatch& batch) override
        {
            std::unique_lock lock(mutex);
            if (batch.sequence == 1)
                thirdBeforeSecondOnDisk
                    = changed.wait_for(lock, std::chrono::seconds(10), [&] { return plannedUpTo >= 2; });
            return true;
        }
        bool parking(const RenameBatch&, const RenameBatch::Step&, std::string_view) override { return true; }
        void done(const RenameBatch&, const RenameBatch::Step&, int) override {}
    } observer;
    OneNameBatches planner;
    planner.count = 4;
    LineCollector sink;
    PosixFileSystem fs;
    BatchRunner runner(utf8, fs, sink, &observer, nullptr, {.threads = 2});
    runner.run(planner);
    EXPECT_TRUE(observer.thirdBeforeSecondOnDisk) << "the wait for the second batch's sync planned nothing";
    EXPECT_EQ(sink.lines.size(), 4u);
}

// A run on several threads is recorded completely and in order: undo gives back every name.
TEST(ParallelWalk, RecordedRunIsUndoneCompletely)
{
    TempTree state;
    RecordStore store(state.root());
    TempTree tree(busyTree());
    const auto before = tree.listing();
    const auto contents = tree.contents();
    RenameJob job = makeJob("", "foo", "bar", 1);
    job.root = tree.root();
    auto begun = store.beginRun(job, Encoding::Utf8);
    ASSERT_TRUE(begun) << begun.error();
    const std::unique_ptr<RunRecorder> recorder = std::move(*begun);
    PosixFileSystem fs;
    LineCollector sink;
    RenameWalk walk(job, utf8, fs, sink);
    walk.setThreads(4);
    walk.setObserver(recorder.get());
    walk.run();
    ASSERT_FALSE(walk.observerFailed());
    ASSERT_EQ(recorder->finish(false, 0), 0);
    ASSERT_NE(tree.listing(), before);

    LineCollector undoSink;
    const UndoResult result = undoRun(store, 0, utf8, fs, undoSink);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message;
    EXPECT_EQ(tree.listing(), before);
    EXPECT_EQ(tree.contents(), contents);
    const auto errorLines = std::count_if(sink.lines.begin(), sink.lines.end(),
                                          [](const std::string& line) { return line.starts_with("错误:"); });
    EXPECT_EQ(undoSink.lines.size(), sink.lines.size() - errorLines) << "each renamed file goes back";
}

}  // namespace
}  // namespace veldrix::test
