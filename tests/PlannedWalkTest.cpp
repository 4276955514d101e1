// Walks that plan each folder as a whole: pattern jobs and jobs that rename folders.
// Numbers follow the walk, conflicts rename nothing in their folder, chains and cycles
// are done in an order that works, and what a run prints does not depend on the
// threads or on whether it is a dry run.
#include "engine/fs/DryRunFileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/walk/RenameWalk.h"
#include "testing/KillSweep.h"
#include "testing/RecordedRun.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

RenameJob patternJob(std::string find, std::string replace, bool subDirs = false)
{
    RenameJob job = makeJob("*.*", std::move(find), std::move(replace), subDirs);
    job.mode = RenameMode::Pattern;
    return job;
}

struct Walked {
    std::vector<std::string> lines;
    std::vector<std::string> listing;
    std::vector<std::string> heldBack = {};
};

Walked walk(const TempTree& tree, RenameJob job, unsigned threads = 1, bool dryRun = false)
{
    job.root = tree.root();
    PosixFileSystem real;
    DryRunFileSystem dry(real, utf8);
    LineCollector sink;
    RenameWalk walk(job, utf8, dryRun ? static_cast<FileSystem&>(dry) : real, sink);
    walk.setThreads(threads);
    walk.setPathForm(PathForm::Full);
    walk.run();
    return {placeholders(tree, sink.lines), tree.listing(), placeholders(tree, sink.heldBack)};
}

std::string line(const std::string& from, const std::string& newName)
{
    return ok + "{root}/" + from + to + "{root}/" + newName;
}

TEST(PlannedWalk, NumbersFollowTheWalkDeepestFolderFirstOrStartAgainPerFolder)
{
    const std::vector<std::string> names = {"x1.txt", "x2.txt", "s/", "s/x3.txt", "s/other"};
    {
        TempTree tree(names);
        const Walked walked = walk(tree, patternJob(R"(x(\d))", "y${padding=2}_$1", true));
        EXPECT_EQ(walked.lines, (std::vector<std::string>{line("s/x3.txt", "s/y01_3.txt"),
                                                          line("x1.txt", "y02_1.txt"),
                                                          line("x2.txt", "y03_2.txt")}));
    }
    {
        TempTree tree(names);
        RenameJob job = patternJob(R"(x(\d))", "y${start=10,increment=-5}", true);
        job.numberPerFolder = true;
        const Walked walked = walk(tree, job);
        EXPECT_EQ(walked.listing, (std::vector<std::string>{"s/", "s/other", "s/y10.txt", "y10.txt", "y5.txt"}));
    }
}

TEST(PlannedWalk, AChainAndASwapAreDoneInAnOrderThatWorks)
{
    TempTree tree({"1.jpg", "2.jpg", "3.jpg", "swap/", "swap/1", "swap/2"});
    // Each n.jpg becomes (n+1).jpg; in swap/, 1 and 2 trade names.
    Walked walked = walk(tree, patternJob(R"(^\d(?=\.jpg$))", "${start=2}"));
    EXPECT_EQ(walked.lines, (std::vector<std::string>{line("3.jpg", "4.jpg"), line("2.jpg", "3.jpg"),
                                                      line("1.jpg", "2.jpg")}));
    EXPECT_EQ(tree.content("4.jpg"), "3.jpg");
    EXPECT_EQ(tree.content("2.jpg"), "1.jpg");

    walked = walk(tree, patternJob(R"(^\d$)", "${start=2,increment=-1}", true));
    // The cycle's lines come as its renames are done: 2 takes 1's name while 1 is parked.
    EXPECT_EQ(walked.lines, (std::vector<std::string>{line("swap/2", "swap/1"), line("swap/1", "swap/2")}));
    EXPECT_EQ(tree.content("swap/1"), "swap/2");
    EXPECT_EQ(tree.content("swap/2"), "swap/1");
    EXPECT_EQ(walked.listing, (std::vector<std::string>{"2.jpg", "3.jpg", "4.jpg", "swap/", "swap/1", "swap/2"}));
}

TEST(PlannedWalk, AConflictRenamesNothingInItsFolderAndTheRestGoesOn)
{
    // In a/ two names become one; in b/ a new name is held by a file that stays; c/ is fine.
    TempTree tree({"a/", "a/p1", "a/p2", "a/q1", "b/", "b/p1", "b/x", "c/", "c/p1"});
    const Walked walked = walk(tree, patternJob(R"(^p\d$)", "x", true));
    EXPECT_EQ(walked.lines, (std::vector<std::string>{err + "{root}/a/x", err + "{root}/a/x", err + "{root}/b/x",
                                                      line("c/p1", "c/x")}));
    EXPECT_EQ(walked.listing, (std::vector<std::string>{"a/", "a/p1", "a/p2", "a/q1", "b/", "b/p1", "b/x", "c/", "c/x"}));
}

// A preview shows them as not renamed; the lines stay those of the conflicts alone.
TEST(PlannedWalk, TheOtherRenamesOfAFolderWithAConflictAreHeldBackWithoutALine)
{
    for (const bool dryRun : {true, false}) {
        TempTree tree({"a1", "a2", "b3", "s/", "s/b4"});
        const Walked walked = walk(tree, patternJob(R"(\d)", "9", true), 1, dryRun);
        EXPECT_EQ(walked.lines, (std::vector<std::string>{line("s/b4", "s/b9"), err + "{root}/a9", err + "{root}/a9"}));
        EXPECT_EQ(walked.heldBack, (std::vector<std::string>{"{root}/b3 -> {root}/b9"}));
        EXPECT_EQ(walked.listing, (std::vector<std::string>{"a1", "a2", "b3", "s/", dryRun ? "s/b4" : "s/b9"}));
    }
}

TEST(PlannedWalk, FoldersAreRenamedAfterEverythingInThemDeepestFirst)
{
    TempTree tree({"foo/", "foo/foo.txt", "foo/sub_foo/", "foo/sub_foo/a_foo", "x_foo", "link_foo -> foo"});
    RenameJob job = makeJob("*.txt", "foo", "bar", 1, 1);
    job.folders = true;
    const Walked walked = walk(tree, job);
    EXPECT_EQ(walked.lines, (std::vector<std::string>{line("foo/foo.txt", "foo/bar.txt"),
                                                      line("foo/sub_foo", "foo/sub_bar"), line("foo", "bar"),
                                                      line("link_foo", "link_bar")}));
    EXPECT_EQ(walked.listing, (std::vector<std::string>{"bar/", "bar/bar.txt", "bar/sub_bar/", "bar/sub_bar/a_foo",
                                                        "link_bar -> foo", "x_foo"}));
}

// Another program takes a planned name between the plan and its rename: an error line,
// and the folder stops there, as in the literal mode.
TEST(PlannedWalk, ANameTakenAfterThePlanEndsTheFolderThere)
{
    TempTree tree({"1", "2", "sub/", "sub/1"});
    RenameJob job = patternJob(R"(^\d$)", "${start=2}", true);
    job.root = tree.root();
    job.numberPerFolder = true;
    PosixFileSystem real;
    HookFileSystem fs(real);
    fs.before = [&](HookFileSystem::Call call, const char* name) {
        if (call == HookFileSystem::Call::RenameNoReplace && std::string_view(name) == "2" && !std::ifstream(tree.path("3")))
            tree.add("3");
    };
    LineCollector sink;
    RenameWalk walk(job, utf8, fs, sink);
    walk.setPathForm(PathForm::Full);
    walk.run();
    EXPECT_EQ(placeholders(tree, sink.lines), (std::vector<std::string>{line("sub/1", "sub/2"), err + "{root}/3"}));
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"1", "2", "3", "sub/", "sub/2"}));
    EXPECT_EQ(tree.content("3"), "3");  // the newcomer, not replaced
}

// A pattern that cannot finish on a name costs its folder, not the run: an error line for
// the name, nothing renamed there, and the other folders go on.
TEST(PlannedWalk, APatternTooSlowForANameEndsOnlyItsFolder)
{
    const std::string slow(100, 'a');
    TempTree tree({"ab", slow, "sub/", "sub/ab"});
    const Walked walked = walk(tree, patternJob("^(a+)+b", "c", true));
    EXPECT_EQ(walked.lines, (std::vector<std::string>{line("sub/ab", "sub/c"), err + "{root}/" + slow}));
    EXPECT_EQ(walked.listing, (std::vector<std::string>{slow, "ab", "sub/", "sub/c"}));
}

// What a run prints is the same on one thread and on four, and a dry run prints it too.
TEST(PlannedWalk, LinesAreTheSameOnAnyThreadsAndInADryRun)
{
    std::vector<std::string> names = {"k1", "k2"};
    for (int f = 0; f < 6; ++f) {
        const std::string folder = "f" + std::to_string(f) + "/";
        names.push_back(folder);
        for (int i = 0; i < 8; ++i)
            names.push_back(folder + "k" + std::to_string(i));
        names.push_back(folder + "deeper/");
        names.push_back(folder + "deeper/k1");
    }
    names.push_back("f3/003");  // f3/k2 would become f3/003: a conflict there
    const auto run = [&](unsigned threads, bool dryRun) {
        TempTree tree(names);
        RenameJob job = patternJob("^k(\\d)$", "${padding=3}", true);
        job.numberPerFolder = true;
        Walked walked = walk(tree, job, threads, dryRun);
        walked.listing.clear();
        return walked.lines;
    };
    const std::vector<std::string> one = run(1, false);
    EXPECT_EQ(one.size(), 2u + 5 * 9 + 1 + 1);  // f3 renames nothing: one line for its conflict
    EXPECT_EQ(run(4, false), one);
    EXPECT_EQ(run(1, true), one);
    EXPECT_EQ(run(4, true), one);
}

// Random folders of short names over a small alphabet, renamed by a literal pattern, and
// a small model of what a planned folder does: every match replaced, and a folder whose
// new names collide keeps its names.
TEST(PlannedWalk, RandomTreesEndAsASmallModelSays)
{
    std::mt19937 random(11);
    const auto word = [&](std::size_t most) {
        std::string w;
        for (std::size_t n = 1 + random() % most; n > 0; --n)
            w += "abA."[random() % 4];
        return w;
    };
    for (int round = 0; round < 60; ++round) {
        std::map<std::string, std::set<std::string>> folders;  // "" and "d0/".. -> names
        std::vector<std::string> paths;
        for (const std::string folder : {"", "d0/", "d1/"}) {
            if (!folder.empty())
                paths.push_back(folder);
            for (int i = 0; i < 6; ++i)
                if (const std::string name = word(4); name != "." && name != ".." && folders[folder].insert(name).second)
                    paths.push_back(folder + name);
        }
        const std::string find = word(2), replace = random() % 3 == 0 ? "" : word(2);
        RenameJob job = patternJob("\\Q" + find + "\\E", replace, true);
        job.matchCase = true;

        std::vector<std::string> expected;
        for (const auto& [folder, names] : folders) {
            std::vector<std::pair<std::string, std::string>> next;  // old -> new
            std::set<std::string> taken;
            bool clash = false;
            for (const std::string& name : names) {
                std::string renamed;
                for (std::size_t at = 0; at < name.size();) {
                    if (name.compare(at, find.size(), find) == 0) {
                        renamed += replace;
                        at += find.size();
                    } else {
                        renamed += name[at++];
                    }
                }
                clash = clash || renamed.empty() || renamed == "." || renamed == ".." || !taken.insert(renamed).second;
                next.emplace_back(name, renamed);
            }
            if (!folder.empty())
                expected.push_back(folder);
            for (const auto& [old, newName] : next)
                expected.push_back(folder + (clash ? old : newName));
        }
        std::sort(expected.begin(), expected.end());
        TempTree tree(paths);
        walk(tree, job, 1 + random() % 4);
        std::vector<std::string> listing = tree.listing();
        std::sort(listing.begin(), listing.end());
        EXPECT_EQ(listing, expected) << "find " << find << " replace " << replace << " in "
                                     << testing::PrintToString(paths);
    }
}

// ---- Undo and crashes.


// Cycles, a chain and renamed folders in one tree.
const std::vector<std::string> cycleTree = {"1", "2", "3", "d1/", "d1/1", "d1/2", "d1/3", "keep"};
RenameJob cycleJob()
{
    // In each folder 1 -> 3, 2 stays, 3 -> 1: a cycle; and d1 -> d0 once its own are done.
    RenameJob job = patternJob(R"(^(d?)(\d)$)", "$1${start=3,increment=-1}", true);
    job.folders = true;
    job.numberPerFolder = true;
    return job;
}

TEST(PlannedWalk, UndoGivesBackTheTreeAfterCyclesAndFolders)
{
    TempTree tree(cycleTree);
    const std::vector<std::string> before = tree.listing(), contents = tree.contents();
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector run;
    recordedRun(store, tree, cycleJob(), fs, run);
    EXPECT_EQ(tree.content("1"), "3") << testing::PrintToString(run.lines);
    EXPECT_EQ(tree.content("3"), "1");
    EXPECT_EQ(tree.content("d0/1"), "d1/3");

    LineCollector back;
    const UndoResult result = undoRun(store, 0, utf8, fs, back);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message << testing::PrintToString(back.lines);
    EXPECT_EQ(tree.listing(), before);
    EXPECT_EQ(tree.contents(), contents);
}

TEST(PlannedWalk, ARunWithCyclesKilledBeforeAnyCallIsUndoneToTheOriginalTree)
{
    EXPECT_GE(killedRunsAreUndone(cycleTree, cycleJob()), 10u);
}

TEST(PlannedWalk, AnUndoOfCyclesKilledBeforeAnyCallFinishesWhenRunAgain)
{
    struct Round {
        TempTree tree{cycleTree};
        const std::vector<std::string> before = tree.listing(), contents = tree.contents();
        TempTree state;
        RecordStore store{state.root()};
        Round()
        {
            PosixFileSystem fs;
            LineCollector sink;
            recordedRun(store, tree, cycleJob(), fs, sink);
        }
    };
    const std::size_t kills = killBeforeEveryCall(
        [] { return std::make_unique<Round>(); },
        [](std::unique_ptr<Round>& round, std::size_t killAt) {
            PosixFileSystem real;
            KillingFileSystem fs(real, killAt);
            LineCollector back;
            undoRun(round->store, 0, utf8, fs, back, nullptr, 2);
        },
        [](std::unique_ptr<Round>& round, std::size_t killAt) {
            PosixFileSystem fs;
            LineCollector back;
            const std::vector<std::string> left = round->tree.listing(), leftContents = round->tree.contents();
            const UndoResult result = undoRun(round->store, 0, utf8, fs, back);
            EXPECT_EQ(result.status, UndoResult::Status::Done)
                << testing::PrintToString(left) << testing::PrintToString(leftContents)
                << "undo killed before call " << killAt << ": " << result.message << testing::PrintToString(back.lines);
            EXPECT_EQ(round->tree.listing(), round->before) << "undo killed before call " << killAt;
            EXPECT_EQ(round->tree.contents(), round->contents) << "undo killed before call " << killAt;
        });
    EXPECT_GE(kills, 10u);
}

}  // namespace
}  // namespace veldrix::test
