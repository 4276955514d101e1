// Records that are damaged, missing, hostile or still being written: undo says so,
// puts back what can be read and never leaves the run's folder, and a plain undo never
// reaches past a newer run it cannot see.
#include "engine/record/RecordFormat.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"
#include "testing/WalkFixture.h"
#include "testing/RecordedRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

// Where each frame of a record starts, and its type.
std::vector<std::pair<std::size_t, char>> frames(std::string_view bytes)
{
    std::vector<std::pair<std::size_t, char>> out;
    std::size_t at = 0;
    for (std::string_view body; at < bytes.size();) {
        const std::size_t start = at;
        if (!record::nextFrame(bytes, at, body))
            break;
        out.emplace_back(start, body[0]);
    }
    return out;
}

std::vector<std::string> names(std::size_t count, const std::string& word)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04zu_%s", i, word.c_str());
        out.emplace_back(name);
    }
    return out;
}

std::size_t countWith(const std::vector<std::string>& listing, std::string_view word)
{
    return static_cast<std::size_t>(std::count_if(listing.begin(), listing.end(), [&](const std::string& name) {
        return name.find(word) != std::string::npos;
    }));
}

UndoResult undo(RecordStore& store, std::uint64_t id = 0)
{
    PosixFileSystem fs;
    LineCollector sink;
    return undoRun(store, id, utf8, fs, sink);
}

// The job foo -> bar over the tree.
RenameJob fooToBar(const TempTree& tree)
{
    RenameJob job = makeJob("*.*", "foo", "bar");
    job.root = tree.root();
    return job;
}

// A recorded run of the find text -> bar over the tree, one thread, its records in `state`.
void recordedRun(const TempTree& tree, const TempTree& state, const std::string& find = "foo")
{
    RenameJob job = fooToBar(tree);
    job.find = find;
    LineCollector sink;
    const RunResult result = runJob(job, utf8, {.threads = 1, .recordFolder = state.root()}, sink);
    ASSERT_EQ(result.status, RunResult::Status::Done) << result.error;
}

RecordStore::RunInfo infoOf(const RecordStore& store, std::uint64_t id)
{
    for (RecordStore::RunInfo& info : store.history())
        if (info.log.id == id)
            return info;
    ADD_FAILURE() << "no run " << id << " in the history";
    return {};
}

// 600 renames make two batches (256, then 344): damage one and the other still goes back.
enum class Damage { CutInsideTheSecondBatch, BytesChangedInTheFirstBatch };

struct DamageCase {
    const char* name;
    Damage damage;
    std::size_t stillRenamed;  // after the undo: the renames the damage hid
};

class DamagedRecord : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRecord, IsListedAsDamagedAndUndonePartlyWithTheDamageSaid)
{
    TempTree tree(names(600, "foo"));
    TempTree state;
    recordedRun(tree, state);
    const std::string path = state.path("runs/1.run");
    std::string bytes = readFile(path);
    std::vector<std::size_t> batches;
    for (const auto& [at, type] : frames(bytes))
        if (type == record::Batch)
            batches.push_back(at);
    ASSERT_EQ(batches.size(), 2u);
    if (GetParam().damage == Damage::CutInsideTheSecondBatch)
        bytes.resize(batches[1] + 100);
    else
        bytes[batches[0] + 40] ^= 0x5A;
    writeFile(path, bytes);

    RecordStore store(state.root());
    // The history reads a whole record only when its end is missing, so it sees damage
    // there; damage inside a whole record shows when it is undone.
    if (GetParam().damage == Damage::CutInsideTheSecondBatch) {
        EXPECT_EQ(infoOf(store, 1).state, RecordStore::State::Damaged);
    }
    const UndoResult result = undo(store);
    EXPECT_EQ(result.status, UndoResult::Status::SomeFailed);
    EXPECT_NE(result.message.find("could not be read"), std::string::npos) << result.message;
    EXPECT_EQ(countWith(tree.listing(), "_bar"), GetParam().stillRenamed);
    EXPECT_EQ(countWith(tree.listing(), "_foo"), 600 - GetParam().stillRenamed);
    EXPECT_EQ(infoOf(store, 1).state, RecordStore::State::PartlyUndone);
}

INSTANTIATE_TEST_SUITE_P(Record, DamagedRecord,
                         testing::Values(DamageCase{"CutInsideTheSecondBatch", Damage::CutInsideTheSecondBatch, 344},
                                         DamageCase{"BytesChangedInTheFirstBatch", Damage::BytesChangedInTheFirstBatch, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage found only by reading a whole record: an undone run whose record was damaged
// since is partly undone, and undoing it again says so and changes nothing.
TEST(DamagedRecord, DamageAfterAnUndoShowsWhenItIsUndoneAgain)
{
    TempTree tree(names(600, "foo"));
    TempTree state;
    recordedRun(tree, state);
    RecordStore store(state.root());
    ASSERT_EQ(undo(store).status, UndoResult::Status::Done);
    ASSERT_EQ(infoOf(store, 1).state, RecordStore::State::Undone);
    const std::string path = state.path("runs/1.run");
    std::string bytes = readFile(path);
    bytes[frames(bytes).at(1).first + 40] ^= 0x5A;  // inside the first batch
    writeFile(path, bytes);

    const UndoResult again = undo(store, 1);
    EXPECT_EQ(again.status, UndoResult::Status::SomeFailed);
    EXPECT_NE(again.message.find("could not be read"), std::string::npos) << again.message;
    EXPECT_EQ(countWith(tree.listing(), "_foo"), 600u);
    EXPECT_EQ(infoOf(store, 1).state, RecordStore::State::PartlyUndone);
}

// A newer run that undo cannot see could have renamed files since the older one: a
// plain undo stops there, names it and changes nothing; an undo by id goes past it.
TEST(DamagedRecord, ANewerRunThatCannotBeReadOrIsMissingBlocksAPlainUndo)
{
    for (const bool deleted : {false, true}) {
        TempTree tree({"a_foo", "b_one"});
        TempTree state;
        recordedRun(tree, state, "foo");
        recordedRun(tree, state, "one");
        const std::string newest = state.path("runs/2.run");
        if (deleted)
            ASSERT_EQ(::unlink(newest.c_str()), 0);
        else
            writeFile(newest, std::string(40, 'x'));
        const std::vector<std::string> before = tree.listing();

        RecordStore store(state.root());
        if (!deleted) {
            const RecordStore::RunInfo info = infoOf(store, 2);
            EXPECT_FALSE(info.log.headerRead);
            EXPECT_EQ(info.state, RecordStore::State::Damaged);
        }
        const UndoResult blocked = undo(store);
        EXPECT_EQ(blocked.status, UndoResult::Status::Blocked) << blocked.message;
        EXPECT_NE(blocked.message.find("run 2"), std::string::npos) << blocked.message;
        EXPECT_EQ(tree.listing(), before);

        EXPECT_EQ(undo(store, 1).status, UndoResult::Status::Done);
        EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_foo", "b_bar"}));
        // A later run never takes the number of the one that is gone.
        recordedRun(tree, state, "foo");
        EXPECT_TRUE(store.load(3)) << (deleted ? "deleted" : "damaged");
    }
}

// Paths in a record are input like any other: a folder of "..", or one that is no path
// at all, makes the record damaged and is never followed; the rest of it still goes back.
// In the compact frames of now and in those of version 2.
class HostilePaths : public testing::TestWithParam<std::uint8_t> {};

TEST_P(HostilePaths, PathsThatWouldLeaveTheRunsFolderAreNeverFollowed)
{
    const std::uint8_t version = GetParam();
    const bool compact = version >= 3;
    TempTree outside({"victim_new"});
    TempTree tree({"good_new", "sub/", "sub/x_new"});
    struct stat good, victim;
    ASSERT_EQ(::lstat(tree.path("good_new").c_str(), &good), 0);
    ASSERT_EQ(::lstat(outside.path("victim_new").c_str(), &victim), 0);
    const std::string toOutside = "../" + outside.root().substr(outside.root().rfind('/') + 1) + "/";

    std::string bytes;
    {
        record::FrameWriter header(bytes, record::Header);
        header.u8(version).u8(record::Run).u64(0).u64(0).u8(0)
            .str(tree.root()).str("*.*").str("old").str("new").u8(1).u8(0);
        if (compact)
            header.u8(0).u8(0);
    }
    {
        record::FrameWriter batch(bytes, record::Batch);
        const auto number = [&](std::uint64_t n) { compact ? batch.var(n) : batch.u32(static_cast<std::uint32_t>(n)); };
        const auto name = [&](std::string_view s) { compact ? batch.text(s) : batch.str(s); };
        number(0);
        batch.u64(0);
        const std::vector<std::string> folders = {"", "../", toOutside, "sub", "sub/../", "./"};
        number(folders.size());
        for (const std::string& folder : folders) {
            batch.u64(good.st_dev);
            name(folder);
        }
        struct Rename {
            std::uint32_t folder;
            std::uint64_t inode;
            const char* from;
            const char* to;
        };
        const std::vector<Rename> renames = {
            {0, good.st_ino, "good_old", "good_new"},  // the one sound entry
            {1, victim.st_ino, "victim_old", "victim_new"},
            {2, victim.st_ino, "victim_old", "victim_new"},
            {3, 1, "x_old", "x_new"},
            {4, victim.st_ino, "victim_old", "victim_new"},
            {5, good.st_ino, "good_old", "good_new"},
            {0, victim.st_ino, "victim_old", toOutside.c_str()},
            {0, good.st_ino, "..", "good_new"},
        };
        number(renames.size());
        std::uint64_t inode = 0;
        for (const Rename& r : renames) {
            if (compact) {
                // The whole new name as the changed middle.
                batch.u8(DT_REG | record::folderFollows).var(r.folder).zig(static_cast<std::int64_t>(r.inode - inode));
                batch.text(r.from).var(0).var(0).text(r.to);
                inode = r.inode;
            } else {
                batch.u32(r.folder).u64(r.inode).u8(DT_REG).u8(0).str(r.from).str(r.to);
            }
        }
    }
    TempTree state({"runs/"});
    writeFile(state.path("runs/1.run"), bytes);

    RecordStore store(state.root());
    const UndoResult result = undo(store);
    EXPECT_EQ(result.status, UndoResult::Status::SomeFailed);
    EXPECT_NE(result.message.find("7 entries name a path outside its folder"), std::string::npos) << result.message;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"good_old", "sub/", "sub/x_new"}));
    EXPECT_EQ(outside.listing(), std::vector<std::string>{"victim_new"});
    EXPECT_EQ(infoOf(store, 1).state, RecordStore::State::PartlyUndone);
}

INSTANTIATE_TEST_SUITE_P(DamagedRecord, HostilePaths, testing::Values(std::uint8_t{2}, record::version),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// A run killed before its outcomes were written: the history says what it may have done.
TEST(DamagedRecord, AnInterruptedRunTellsHowManyItMayHaveRenamed)
{
    TempTree tree({"a_foo", "b_foo", "c_foo"});
    TempTree state;
    RecordStore store(state.root());
    {
        auto begun = store.beginRun(fooToBar(tree), Encoding::Utf8);
        ASSERT_TRUE(begun) << begun.error();
        PosixFileSystem fs;
        LineCollector sink;
        RenameWalk walk(fooToBar(tree), utf8, fs, sink);
        walk.setObserver(begun->get());
        walk.run();
        // No finish(): as a kill leaves it.
    }
    const RecordStore::RunInfo info = infoOf(store, 1);
    EXPECT_EQ(info.state, RecordStore::State::Interrupted);
    EXPECT_FALSE(info.log.damaged());
    EXPECT_EQ(info.log.renamed + info.log.uncertain, 3u);
    EXPECT_EQ(undo(store).status, UndoResult::Status::Done);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_foo", "b_foo", "c_foo"}));
}

// A run still being written, or another undo of it, and an undo waits its turn.
TEST(DamagedRecord, AnUndoNeverRunsBesideTheRunOrAnotherUndo)
{
    TempTree tree({"a_foo"});
    TempTree state;
    RecordStore store(state.root());
    auto begun = store.beginRun(fooToBar(tree), Encoding::Utf8);
    ASSERT_TRUE(begun) << begun.error();
    const UndoResult during = undo(store, (*begun)->id());
    EXPECT_EQ(during.status, UndoResult::Status::Blocked);
    EXPECT_NE(during.message.find("being run or undone"), std::string::npos) << during.message;
    ASSERT_EQ((*begun)->finish(false, 0), 0);
    EXPECT_EQ(undo(store, (*begun)->id()).status, UndoResult::Status::Done);
}

}  // namespace
}  // namespace veldrix::test
