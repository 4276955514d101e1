// Run records and undo: a recorded run followed by undo gives back the tree it started
// from, byte for byte in its names; a file that cannot go back stays where it is with
// an error line; and a run or an undo killed at any call can still be undone.
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/walk/RenameWalk.h"
#include "testing/KillSweep.h"
#include "testing/RecordedRun.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

UndoResult undo(RecordStore& store, LineCollector& sink, std::uint64_t id = 0)
{
    PosixFileSystem fs;
    return undoRun(store, id, utf8, fs, sink);
}

struct Snapshot {
    std::vector<std::string> listing, contents;
    explicit Snapshot(const TempTree& t) : listing(t.listing()), contents(t.contents()) {}
    bool operator==(const Snapshot&) const = default;
};

TEST(Undo, RoundTripGivesBackEveryNameByteForByte)
{
    // GBK (D6 D0 is "中") and bytes that are no UTF-8 at all, a link, a sub-folder, and
    // a clash that ends its folder's walk.
    TempTree tree({"a_foo.txt", "\xD6\xD0_foo.txt", "\xFF\xFE_foo", "link_foo -> a_foo.txt", "sub/",
                   "sub/B_FOO.TXT", "sub/deep/", "sub/deep/c_foo", "x/", "x/m_bar", "x/m_foo", "x/n_foo",
                   "dir_foo/"});
    const Snapshot before(tree);
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "foo", "bar", 1), fs, run);
    ASSERT_EQ(run.lines.size(), 7u);  // six renames and the clash
    ASSERT_NE(Snapshot(tree), before);

    LineCollector back;
    const UndoResult result = undo(store, back);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message;
    EXPECT_EQ(Snapshot(tree), before);
    // Last rename first, each line new -> old.
    ASSERT_EQ(back.lines.size(), 6u);
    EXPECT_EQ(back.lines.front(), expand(tree, ok + "{top}/\xFF\xFE_bar" + to + "{top}/\xFF\xFE_foo"));
    EXPECT_EQ(back.lines[1], expand(tree, ok + "{top}/\xD6\xD0_bar.txt" + to + "{top}/\xD6\xD0_foo.txt"));
    EXPECT_EQ(back.lines.back(), expand(tree, ok + "{top}/a_bar.txt" + to + "{top}/a_foo.txt"));

    const auto history = store.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, RecordStore::State::Undone);
    EXPECT_EQ(history[0].log.renamed, 6u);
    EXPECT_EQ(history[0].log.job.root, tree.root());

    // Undone already: nothing changes, no line.
    LineCollector again;
    EXPECT_EQ(undo(store, again, result.run).status, UndoResult::Status::AlreadyUndone);
    EXPECT_TRUE(again.lines.empty());
    EXPECT_EQ(undo(store, again).status, UndoResult::Status::NoSuchRun);
    EXPECT_EQ(Snapshot(tree), before);
}

TEST(Undo, AFileThatCannotGoBackStaysWithAnErrorLineAndTheRestGoOn)
{
    TempTree tree({"a_foo", "b_foo", "c_foo"});
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "foo", "bar"), fs, run);

    std::ofstream(tree.path("a_foo")) << "newcomer";  // the old name is taken
    // The renamed file replaced by another, as an editor saves: a new file moved over it.
    std::ofstream(tree.path("b_new")) << "replacement";
    ASSERT_EQ(::rename(tree.path("b_new").c_str(), tree.path("b_bar").c_str()), 0);
    LineCollector back;
    const UndoResult result = undo(store, back);
    EXPECT_EQ(result.status, UndoResult::Status::SomeFailed);
    EXPECT_EQ(back.lines, expand(tree, std::vector<std::string>{
                                           ok + "{root}/c_bar" + to + "{root}/c_foo",
                                           err + "{root}/b_bar",
                                           err + "{root}/a_foo",
                                       }));
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_bar", "a_foo", "b_bar", "c_foo"}));
    EXPECT_EQ(tree.content("a_bar"), "a_foo");  // the renamed file, unmoved
    EXPECT_EQ(tree.content("a_foo"), "newcomer");
    EXPECT_EQ(tree.content("b_bar"), "replacement");
    EXPECT_EQ(store.history()[0].state, RecordStore::State::PartlyUndone);

    // Once the way is clear, undoing again finishes the job.
    ASSERT_EQ(::unlink(tree.path("a_foo").c_str()), 0);
    LineCollector rest;
    EXPECT_EQ(undo(store, rest).status, UndoResult::Status::SomeFailed);  // b_bar is still not ours
    EXPECT_EQ(rest.lines, expand(tree, std::vector<std::string>{err + "{root}/b_bar",
                                                                ok + "{root}/a_bar" + to + "{root}/a_foo"}));
}

// ext4 hands a deleted file's inode number to the next new file at once: a renamed file
// deleted and made again under its new name must not go back as if it were the one.
TEST(Undo, AFileMadeAgainUnderTheNewNameIsNotTheRenamedOne)
{
    TempTree tree({"a_foo", "b_foo"});
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "foo", "bar"), fs, run);
    // Birth times come from a clock that moves a tick at a time: let it move once, so
    // the new file is born after the run on any file system.
    timespec end{}, now{};
    ::clock_gettime(CLOCK_REALTIME, &end);
    do {
        std::this_thread::yield();
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec <= end.tv_nsec));
    struct stat renamed;
    ASSERT_EQ(::lstat(tree.path("a_bar").c_str(), &renamed), 0);
    ASSERT_EQ(::unlink(tree.path("a_bar").c_str()), 0);
    std::ofstream(tree.path("a_bar")) << "another file";
    struct stat again;
    ASSERT_EQ(::lstat(tree.path("a_bar").c_str(), &again), 0);
    if (again.st_ino != renamed.st_ino)
        std::printf("note: the file system gave the new file another inode number\n");

    // For programs (--json) the error names the run's rename that cannot be taken back.
    struct PathCollector : LineCollector {
        void resultPaths(LineKind, std::string_view oldPath, std::string_view newPath, int error) override
        {
            paths.push_back(std::string(oldPath) + " " + std::string(newPath) + " " + std::to_string(error));
        }
        std::vector<std::string> paths;
    } back;
    EXPECT_EQ(undo(store, back).status, UndoResult::Status::SomeFailed);
    EXPECT_EQ(back.lines, expand(tree, std::vector<std::string>{ok + "{root}/b_bar" + to + "{root}/b_foo",
                                                                err + "{root}/a_bar"}));
    EXPECT_EQ(back.paths, expand(tree, std::vector<std::string>{"{root}/b_bar {root}/b_foo 0",
                                                                "{root}/a_foo {root}/a_bar " + std::to_string(ESTALE)}));
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_bar", "b_foo"}));
    EXPECT_EQ(tree.content("a_bar"), "another file");
}

// exfat-fuse, fusefat and sshfs list every entry under one made-up inode number: the
// record keeps each file's own, so undo still knows it.
TEST(Undo, FilesListedWithoutTheirOwnInodeNumbersStillGoBack)
{
    struct MadeUpInodes : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int readFolder(int fd, FolderListing& out) override
        {
            FolderListing real;
            const int result = m_inner.readFolder(fd, real);
            out.clear();
            out.device = real.device;
            out.inode = real.inode;
            for (const FolderListing::Entry& e : real.entries())
                out.add(real.name(e), e.kind, 0xFFFFFFFF, e.type);
            return result;
        }
    };
    TempTree tree({"a_foo", "b_foo", "sub/", "sub/c_foo"});
    const Snapshot before(tree);
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem real;
    MadeUpInodes fs(real);
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "foo", "bar", 1), fs, run);
    ASSERT_EQ(run.lines.size(), 3u);
    LineCollector back;
    EXPECT_EQ(undo(store, back).status, UndoResult::Status::Done);
    EXPECT_EQ(Snapshot(tree), before);
}

// Undo puts folders back side by side, as a run renames them, and still says it all in
// the run's order backwards. The first undo of a run that ended lists no folder: it
// looks each file up only right before it moves it.
TEST(Undo, FoldersGoBackSideBySideWithOneListingAFolderAndOneLookUpAFile)
{
    // Files before and after each sub-folder, so that backwards a folder's renames come
    // on both sides of its sub-folders'; 600 renames, so that folders span batches.
    std::vector<std::string> names;
    for (const std::string folder : {"", "m/", "m/n/", "m/n/o/", "z/"}) {
        if (!folder.empty())
            names.push_back(folder);
        for (int i = 0; i < 120; ++i)
            names.push_back(folder + (i % 2 ? "a" : "q") + std::to_string(i) + "_foo");
    }
    names.push_back("m/kept");
    TempTree tree(names);
    const Snapshot before(tree);
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem real;
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "foo", "bar", 1), real, run);
    ASSERT_EQ(run.lines.size(), 600u);

    struct Counting : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int readFolder(int fd, FolderListing& out) override { return ++listings, m_inner.readFolder(fd, out); }
        int identify(int d, const char* n, FileIdentity& out) override { return ++lookUps, m_inner.identify(d, n, out); }
        std::atomic<int> listings = 0, lookUps = 0;
    } fs(real);
    LineCollector back;
    const UndoResult result = undoRun(store, 0, utf8, fs, back, nullptr, 4);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message;
    EXPECT_EQ(Snapshot(tree), before);
    std::vector<std::string> expected;
    for (auto line = run.lines.rbegin(); line != run.lines.rend(); ++line) {
        const std::size_t arrow = line->find(to);
        expected.push_back(ok + line->substr(arrow + to.size()) + to + line->substr(ok.size(), arrow - ok.size()));
    }
    EXPECT_EQ(back.lines, expected);
    EXPECT_EQ(fs.listings, 0);
    EXPECT_EQ(fs.lookUps, 600);
}

// Files moved, deleted, replaced or in the way since the run: the first undo, which
// looks each file up by itself, says and does exactly what an undo that lists every
// folder does (one after an undo that was stopped before it began).
TEST(Undo, TrustingTheRecordSaysAndDoesWhatListingTheFoldersDoes)
{
    struct Outcome {
        UndoResult::Status status;
        std::vector<std::string> lines, paths, listing, contents;
        int listings = 0;
    };
    const auto undoAfterChanges = [](bool undoneBefore) {
        TempTree tree({"a_foo", "b_foo", "c_foo", "d_foo", "e_foo", "sub/", "sub/f_foo", "sub/g_foo"});
        TempTree state;
        RecordStore store(state.root());
        PosixFileSystem real;
        LineCollector run;
        recordedRun(store, tree, makeJob("*.*", "foo", "bar", 1), real, run);
        EXPECT_EQ(::rename(tree.path("a_bar").c_str(), tree.path("a_foo").c_str()), 0);  // back by hand
        EXPECT_EQ(::unlink(tree.path("b_bar").c_str()), 0);                                // deleted
        std::ofstream(tree.path("c_new")) << "replacement";                                 // replaced
        EXPECT_EQ(::rename(tree.path("c_new").c_str(), tree.path("c_bar").c_str()), 0);
        std::ofstream(tree.path("d_foo")) << "newcomer";                                    // in the way
        EXPECT_EQ(::rename(tree.path("sub/f_bar").c_str(), tree.path("f_bar").c_str()), 0);  // moved away
        if (undoneBefore) {
            const std::atomic<bool> stop = true;
            LineCollector none;
            undoRun(store, 0, utf8, real, none, &stop);
        }
        struct Counting : ForwardingFileSystem {
            using ForwardingFileSystem::ForwardingFileSystem;
            int readFolder(int fd, FolderListing& out) override { return ++listings, m_inner.readFolder(fd, out); }
            std::atomic<int> listings = 0;
        } fs(real);
        struct PathCollector : LineCollector {
            void resultPaths(LineKind, std::string_view oldPath, std::string_view newPath, int error) override
            {
                paths.push_back(std::string(oldPath) + " " + std::string(newPath) + " " + std::to_string(error));
            }
            std::vector<std::string> paths;
        } back;
        Outcome out{undoRun(store, 0, utf8, fs, back, nullptr, 2).status, {}, {}, tree.listing(), tree.contents(),
                    fs.listings};
        const auto relative = [&](std::string text) {
            for (std::size_t at; (at = text.find(tree.root())) != std::string::npos;)
                text.replace(at, tree.root().size(), "{root}");
            return text;
        };
        for (const std::string& line : back.lines)
            out.lines.push_back(relative(line));
        for (const std::string& path : back.paths)
            out.paths.push_back(relative(path));
        return out;
    };
    const Outcome trusting = undoAfterChanges(false), listing = undoAfterChanges(true);
    EXPECT_EQ(trusting.listings, 0);
    EXPECT_GT(listing.listings, 0);
    EXPECT_EQ(trusting.status, UndoResult::Status::SomeFailed);
    EXPECT_EQ(trusting.status, listing.status);
    EXPECT_EQ(trusting.lines, listing.lines);
    EXPECT_EQ(trusting.paths, listing.paths);
    EXPECT_EQ(trusting.listing, listing.listing);
    EXPECT_EQ(trusting.contents, listing.contents);
    EXPECT_EQ(trusting.lines.size(), 6u) << testing::PrintToString(trusting.lines);  // a needs none
}

TEST(Undo, TwoRunsAreUndoneNewestFirst)
{
    TempTree tree({"one.txt"});
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "one", "two"), fs, run);
    recordedRun(store, tree, makeJob("*.*", "two", "three"), fs, run);
    ASSERT_EQ(tree.listing(), std::vector<std::string>{"three.txt"});

    LineCollector first, second;
    EXPECT_EQ(undo(store, first).run, 2u);
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"two.txt"});
    EXPECT_EQ(undo(store, second).run, 1u);
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(tree.content("one.txt"), "one.txt");
}

TEST(Undo, ARunWhoseRecordCannotBeWrittenDoesNotStart)
{
    TempTree state({"file"});
    // The record folder cannot be made: a file is in the way.
    RecordStore blocked(state.path("file") + "/veldrix");
    const auto begun = blocked.beginRun(makeJob("*.*", "a", "b"), Encoding::Utf8);
    EXPECT_FALSE(begun);
    EXPECT_NE(begun.error().find("Not a directory"), std::string::npos) << begun.error();
}

TEST(Undo, OldRecordsArePruned)
{
    TempTree tree({"f"});
    TempTree state;
    RecordStore store(state.root());
    for (std::size_t i = 0; i < RecordStore::keep + 3; ++i) {
        const auto begun = store.beginRun(makeJob("*.*", "x", "y"), Encoding::Utf8);
        ASSERT_TRUE(begun) << begun.error();
    }
    const auto history = store.history();
    ASSERT_EQ(history.size(), RecordStore::keep);
    EXPECT_EQ(history.front().log.id, RecordStore::keep + 3);
    EXPECT_EQ(history.back().log.id, 4u);
    EXPECT_EQ(history.front().state, RecordStore::State::Interrupted);  // never finished
}

// Zeros are written ahead of the record only where the renames share its file system:
// elsewhere they cost more to write and sync than the grown file's sync does.
TEST(Undo, ZerosAheadOnlyWhereTheTreeSharesTheRecordsFileSystem)
{
    if (::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to write to";
    TempTree state;
    TempTree sameTree({"a_foo"});
    TempTree otherTree({"a_foo"}, "/dev/shm");
    struct stat stateStat, otherStat;
    ASSERT_EQ(::stat(state.root().c_str(), &stateStat), 0);
    ASSERT_EQ(::stat(otherTree.root().c_str(), &otherStat), 0);
    if (stateStat.st_dev == otherStat.st_dev)
        GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    RecordStore store(state.root());
    const auto sizeWhileRunning = [&](const TempTree& tree) {
        RenameJob job = makeJob("*.*", "foo", "bar");
        job.root = tree.root() + "/";
        const auto begun = store.beginRun(job, Encoding::Utf8);
        EXPECT_TRUE(begun) << begun.error();
        struct stat st {};
        ::stat((state.root() + "/runs/" + std::to_string((*begun)->id()) + ".run").c_str(), &st);
        return st.st_size;
    };
    EXPECT_GE(sizeWhileRunning(sameTree), 128 * 1024);
    EXPECT_LT(sizeWhileRunning(otherTree), 4096);
}

// A record cut anywhere (a kill or a power cut during a write) reads as far as it is whole.
TEST(Undo, ARecordCutShortReadsAsFarAsItIsWhole)
{
    TempTree tree({"a_foo", "b_foo", "sub/", "sub/c_foo"});
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector run;
    recordedRun(store, tree, makeJob("*.*", "foo", "bar", 1), fs, run);
    const std::string path = state.root() + "/runs/1.run";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t lastEntries = 0;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
        const auto log = readRunLog(path);
        if (!log)
            continue;
        EXPECT_LE(log->entries.size(), 3u);
        EXPECT_GE(log->entries.size(), lastEntries) << "at " << cut;
        lastEntries = log->entries.size();
        EXPECT_EQ(log->ended, cut == bytes.size()) << "at " << cut;
    }
    EXPECT_EQ(lastEntries, 3u);
}

// ---- Crash proof: a kill just before any one file-system call, of a run or of an undo.

enum class Path { NoReplace, LinkFallback, CaseInsensitive };

// The file system a path takes, over the real one.
struct PathFileSystem {
    explicit PathFileSystem(Path path)
        : fs(path == Path::NoReplace ? static_cast<FileSystem&>(real)
             : path == Path::LinkFallback ? static_cast<FileSystem&>(fallback) : static_cast<FileSystem&>(caseless))
    {
    }
    PosixFileSystem real;
    NoReplaceUnsupported fallback{real};
    CaseInsensitiveFileSystem caseless{real};
    FileSystem& fs;
};

const std::vector<std::string> crashTree = {"A_Foo.TXT", "b_foo", "clash_bar", "clash_foo", "sub/", "sub/C_FOO",
                                            "sub/d_foo", "z_foo -> b_foo"};

// Four folders to put back side by side (six names to lower-case, eight to rename).
const std::vector<std::string> foldersTree = {"A_Foo", "b_FOO", "m/", "m/C_foo", "m/d_Foo", "m/n/", "m/n/E_foo",
                                              "m/z_foo", "z/", "z/F_foo", "z_foo"};

// One round of a sweep: a fresh tree with its records, and the path's file system the
// parent works through.
struct CrashRound {
    explicit CrashRound(Path p, const std::vector<std::string>& names = crashTree) : tree(names), path(p) {}
    TempTree tree;
    const Snapshot before{tree};
    TempTree state;
    RecordStore store{state.root()};
    PathFileSystem path;
};

// A round whose run is done already, for killing its undo.
struct RecordedRound : CrashRound {
    RecordedRound(Path p, const RenameJob& job, const std::vector<std::string>& names = crashTree) : CrashRound(p, names)
    {
        LineCollector sink;
        recordedRun(store, tree, job, path.fs, sink);
    }
};

class CrashProof : public testing::TestWithParam<Path> {
protected:
    RenameJob job() const
    {
        // Case-only renames (lower-casing every name) take the temporary name there.
        return GetParam() == Path::CaseInsensitive ? makeJob("*.*", "", "", 1) : makeJob("*.*", "foo", "bar", 1);
    }
    // Undoes the last run, as a user would after the kill: the tree the round began with.
    void expectUndoneToTheStart(CrashRound& round, const std::string& killed)
    {
        LineCollector back;
        const UndoResult result = undoRun(round.store, 0, utf8, round.path.fs, back);
        EXPECT_EQ(result.status, UndoResult::Status::Done)
            << killed << ": " << result.message << testing::PrintToString(back.lines);
        EXPECT_EQ(Snapshot(round.tree).listing, round.before.listing) << killed;
        EXPECT_EQ(Snapshot(round.tree).contents, round.before.contents) << killed;
    }
};

TEST_P(CrashProof, ARunKilledBeforeAnyCallIsUndoneToTheOriginalTree)
{
    const std::size_t kills = killBeforeEveryCall(
        [&] { return CrashRound(GetParam()); },
        [&](CrashRound& round, std::size_t killAt) {
            PathFileSystem path(GetParam());
            KillingFileSystem fs(path.fs, killAt);
            LineCollector sink;
            recordedRun(round.store, round.tree, job(), fs, sink);
        },
        [&](CrashRound& round, std::size_t killAt) {
            expectUndoneToTheStart(round, "killed before call " + std::to_string(killAt));
        });
    EXPECT_GE(kills, 10u);  // every call of the run, the renames among them
    std::printf("%zu runs killed, each undone to the original tree\n", kills);
}

TEST_P(CrashProof, AnUndoKilledBeforeAnyCallFinishesWhenRunAgain)
{
    const std::size_t kills = killBeforeEveryCall(
        [&] { return RecordedRound(GetParam(), job()); },
        [&](RecordedRound& round, std::size_t killAt) {
            PathFileSystem path(GetParam());
            KillingFileSystem fs(path.fs, killAt);
            LineCollector lines;
            undoRun(round.store, 0, utf8, fs, lines);
        },
        [&](RecordedRound& round, std::size_t killAt) {
            expectUndoneToTheStart(round, "undo killed before call " + std::to_string(killAt));
            EXPECT_EQ(round.store.history()[0].state, RecordStore::State::Undone);
        });
    EXPECT_GE(kills, 7u);  // the folder opened, listed and closed; each file looked up and put back
    std::printf("%zu undos killed, each finished by the next\n", kills);
}

// On several threads the calls come in no set order: whichever came last before the
// kill, the next undo finishes the job.
TEST_P(CrashProof, AnUndoOnSeveralThreadsKilledBeforeAnyCallFinishesWhenRunAgain)
{
    const std::size_t kills = killBeforeEveryCall(
        [&] { return RecordedRound(GetParam(), job(), foldersTree); },
        [&](RecordedRound& round, std::size_t killAt) {
            PathFileSystem path(GetParam());
            KillingFileSystem fs(path.fs, killAt);
            LineCollector lines;
            undoRun(round.store, 0, utf8, fs, lines, nullptr, 4);
        },
        [&](RecordedRound& round, std::size_t killAt) {
            expectUndoneToTheStart(round, "undo on threads killed before call " + std::to_string(killAt));
            EXPECT_EQ(round.store.history()[0].state, RecordStore::State::Undone);
        });
    EXPECT_GE(kills, 12u + 2 * 6);  // four folders opened, listed and closed; each file looked up and put back
    std::printf("%zu undos on threads killed, each finished by the next\n", kills);
}

std::string pathName(const testing::TestParamInfo<Path>& info)
{
    switch (info.param) {
    case Path::NoReplace: return "NoReplaceRename";
    case Path::LinkFallback: return "LinkFallback";
    case Path::CaseInsensitive: return "CaseInsensitive";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Undo, CrashProof,
                         testing::Values(Path::NoReplace, Path::LinkFallback, Path::CaseInsensitive), pathName);

}  // namespace
}  // namespace veldrix::test
