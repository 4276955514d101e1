// The record's frames read back as written: numbers at their byte boundaries, new names
// kept as the change from the old, outcomes as runs of successes, an undo's entries as
// references to its run's; and a record of the version before still lists and undoes.
#include "engine/record/RecordFormat.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"
#include "engine/walk/RenameWalk.h"
#include "testing/ChildProcess.h"
#include "testing/WalkFixture.h"
#include "testing/RecordedRun.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

// The body of the one frame in `bytes`.
std::string_view onlyBody(const std::string& bytes)
{
    std::size_t at = 0;
    std::string_view body;
    EXPECT_TRUE(record::nextFrame(bytes, at, body));
    return body.substr(1);
}

TEST(RecordFormat, NumbersReadBackAcrossTheirByteBoundaries)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    for (const std::uint64_t v : std::vector<std::uint64_t>{0, 1, 127, 128, 16383, 16384, 0xFFFFFFFF, 1ull << 63, most}) {
        std::string bytes;
        record::FrameWriter(bytes, record::Batch).var(v);
        record::FrameReader r(onlyBody(bytes));
        EXPECT_EQ(r.var(), v);
        EXPECT_TRUE(!r.failed() && r.atEnd()) << v;
    }
    for (const std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1}, std::int64_t{-64},
                                 std::int64_t{64}, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max()}) {
        std::string bytes;
        record::FrameWriter(bytes, record::Batch).zig(v);
        record::FrameReader r(onlyBody(bytes));
        EXPECT_EQ(r.zig(), v);
        EXPECT_FALSE(r.failed()) << v;
    }
    EXPECT_EQ(record::zigzag(-1), 1u);
    EXPECT_EQ(record::zigzag(1), 2u);
}

// The header keeps the hash every version had, so that an older program reads it and
// refuses the record by its version; other frames say which hash they carry, and a
// frame of an older record, hashed the old way, still reads.
TEST(RecordFormat, FramesSayWhichHashTheyCarry)
{
    const auto lengthWord = [](const std::string& bytes) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data(), 4);  // little-endian, as this machine
        return v;
    };
    std::string header, batch;
    record::FrameWriter(header, record::Header).u8(record::version);
    record::FrameWriter(batch, record::Batch).u8(7);
    EXPECT_EQ(lengthWord(header), 2u);
    EXPECT_EQ(lengthWord(batch), 2u | record::fastHash);
    EXPECT_EQ(record::frameLength(batch), 2u);
    EXPECT_EQ(onlyBody(batch), "\x07");

    // As version 3 wrote it: FNV-1a of "B\x07" is 0xd9dceda6.
    const std::string older("\x02\0\0\0\xa6\xed\xdc\xd9" "B\x07", 10);
    EXPECT_EQ(onlyBody(older), "\x07");

    // The same bytes said to carry the other hash, or a byte of a body changed: damaged.
    std::string otherHash = older, changedOld = older, changedNew = batch;
    otherHash[3] = '\x80';
    changedOld[9] ^= 1;
    changedNew[9] ^= 1;
    for (const std::string& damaged : {otherHash, changedOld, changedNew}) {
        std::size_t at = 0;
        std::string_view body;
        EXPECT_FALSE(record::nextFrame(damaged, at, body));
    }
}

TEST(RecordFormat, ANumberCutShortOrTooLongIsNoNumber)
{
    const std::vector<std::string> bad = {
        "",                                            // nothing
        "\x80",                                        // a last byte missing
        std::string(10, '\xFF') + "\x01",              // an eleventh byte
        std::string(9, '\xFF') + "\x02",               // a 65th bit
    };
    for (const std::string& bytes : bad) {
        record::FrameReader r(bytes);
        r.var();
        EXPECT_TRUE(r.failed()) << testing::PrintToString(bytes);
    }
    const std::string twoTo32("\x80\x80\x80\x80\x10", 5);
    record::FrameReader big(twoTo32);
    big.var32();
    EXPECT_TRUE(big.failed());
    const std::string shortText("\x05" "abc", 4);
    record::FrameReader text(shortText);
    text.textView();
    EXPECT_TRUE(text.failed());
}

// A batch handed to a run's recorder by hand: every field of a rename, and names whose
// shared start and end meet or would overlap.
TEST(RecordFormat, ARunsRenamesAndOutcomesReadBackAsPlanned)
{
    TempTree state;
    RecordStore store(state.root());
    RenameJob job = makeJob("*.*", "a", "b", 1);
    job.root = state.root();
    job.mode = RenameMode::Pattern;
    job.folders = true;
    job.numberPerFolder = true;
    auto begun = store.beginRun(job, Encoding::Utf8);
    ASSERT_TRUE(begun) << begun.error();

    struct Case {
        std::uint32_t folder;
        std::uint64_t inode;
        std::uint8_t type;
        RenameBatch::Kind kind;
        const char* from;
        const char* to;
        int outcome;
    };
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        {0, 1000, DT_REG, RenameBatch::Kind::Rename, "a_foo.txt", "a_bar.txt", 0},
        {0, 998, DT_REG, RenameBatch::Kind::Rename, "aa", "aaa", 0},  // inode goes down
        {1, most, DT_DIR, RenameBatch::Kind::Rename, "abab", "ab", -EEXIST},
        {1, 0, DT_LNK, RenameBatch::Kind::DropName, "x", "xx", 0},
        {0, 1ull << 40, DT_REG, RenameBatch::Kind::Rename, "same", "same", -ENOENT},  // nothing changed
        {0, 5, DT_REG, RenameBatch::Kind::Rename, "\xD6\xD0" "foo", "\xD6\xD0\xFF", 0},
        {1, 6, DT_REG, RenameBatch::Kind::Rename, "abc", "xyz", 0},  // nothing shared
        {1, 7, DT_REG, RenameBatch::Kind::Rename, "mississippi", "missippi", 0},
    };
    RenameBatch batch;
    batch.sequence = 0;
    batch.addFolder(-1, 42, state.root() + "/", state.root().size() + 1);
    batch.addFolder(-1, 43, state.root() + "/sub/", state.root().size() + 1);
    for (const Case& c : cases)
        batch.addStep(c.kind, c.folder, c.from, c.to, c.inode, c.type);
    RunRecorder& recorder = **begun;
    ASSERT_TRUE(recorder.planned(batch));
    ASSERT_TRUE(recorder.durable(batch));
    for (std::size_t i = 0; i < cases.size(); ++i)
        recorder.done(batch, batch.steps()[i], cases[i].outcome);
    ASSERT_EQ(recorder.finish(false, 2), 0);

    const std::optional<RunLog> log = store.load(recorder.id());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->version, record::version);
    EXPECT_EQ(log->job.mode, RenameMode::Pattern);
    EXPECT_TRUE(log->job.folders);
    EXPECT_TRUE(log->job.numberPerFolder);
    EXPECT_FALSE(log->damaged()) << log->damage();
    ASSERT_EQ(log->folders.size(), 2u);
    EXPECT_EQ(log->folders[1].device, 43u);
    EXPECT_EQ(log->folders[1].path, "sub/");
    ASSERT_EQ(log->entries.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RunLog::Entry& e = log->entries[i];
        const Case& c = cases[i];
        EXPECT_EQ(e.folder, c.folder) << i;
        EXPECT_EQ(e.inode, c.inode) << i;
        EXPECT_EQ(e.type, c.type) << i;
        EXPECT_EQ(e.dropName, c.kind == RenameBatch::Kind::DropName) << i;
        EXPECT_EQ(e.from, c.from) << i;
        EXPECT_EQ(e.to, c.to) << i;
        EXPECT_EQ(e.outcome, c.outcome) << i;
    }
    EXPECT_EQ(log->renamed, 6u);
    EXPECT_EQ(log->errorLines, 2u);
}

// Frames that hash right but say what cannot be: read without a crash or a hang, and
// nothing of them taken for a rename.
TEST(RecordFormat, FramesThatSayTheImpossibleAreNotTakenForRenames)
{
    TempTree state({"runs/"});
    const auto header = [&](std::string& bytes) {
        record::FrameWriter(bytes, record::Header)
            .u8(record::version).u8(record::Run).u64(0).u64(0).u8(0)
            .str(state.root()).str("*.*").str("a").str("b").u8(0).u8(0).u8(0).u8(0);
    };
    struct Hostile {
        const char* name;
        std::string (*batch)();
    };
    const std::vector<Hostile> cases = {
        {"shared start and end longer than the old name",
         [] {
             std::string b;
             record::FrameWriter(b, record::Batch).var(0).u64(0).var(1).u64(1).text("").var(1).u8(DT_REG | record::folderFollows).var(0).zig(1)
                 .text("ab").var(2).var(1).text("x");
             return b;
         }},
        {"a first rename without its folder",
         [] {
             std::string b;
             record::FrameWriter(b, record::Batch).var(0).u64(0).var(1).u64(1).text("").var(1).u8(DT_REG).zig(1)
                 .text("ab").var(0).var(0).text("x");
             return b;
         }},
        {"a name longer than its frame",
         [] {
             std::string b;
             record::FrameWriter(b, record::Batch).var(0).u64(0).var(1).u64(1).text("").var(1).u8(DT_REG | record::folderFollows).var(0).zig(1)
                 .var(1ull << 40).u8('a');
             return b;
         }},
        {"outcomes for four billion renames",
         [] {
             std::string b;
             record::FrameWriter(b, record::Batch).var(0).u64(0).var(1).u64(1).text("").var(0);
             record::FrameWriter(b, record::Outcomes).var(0).var(0).var(0xFFFFFFFFull).var(0xFFFFFFFFull);
             record::FrameWriter(b, record::Outcomes).var(0).var(~0ull).var(~0ull).var(~0ull);
             return b;
         }},
    };
    for (const Hostile& c : cases) {
        std::string bytes;
        header(bytes);
        bytes += c.batch();
        writeFile(state.path("runs/1.run"), bytes);
        const std::optional<RunLog> log = readRunLog(state.path("runs/1.run"));
        ASSERT_TRUE(log) << c.name;
        EXPECT_TRUE(log->entries.empty()) << c.name;
        EXPECT_EQ(log->renamed, 0u) << c.name;
    }
}

std::vector<std::string> manyNames(std::size_t count)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back("file_" + std::to_string(i) + "_foo.txt");
    return out;
}

// A recorded run foo -> bar over the tree, and its undo.
void runAndUndo(const TempTree& tree, const TempTree& state)
{
    RenameJob job = makeJob("*.*", "foo", "bar", 1);
    job.root = tree.root();
    LineCollector sink;
    ASSERT_EQ(runJob(job, utf8, {.threads = 1, .recordFolder = state.root()}, sink).status, RunResult::Status::Done);
    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector back;
    ASSERT_EQ(undoRun(store, 1, utf8, fs, back).status, UndoResult::Status::Done);
}

// An undo's record names the run's entries: it holds none of their names, yet reads back
// as the renames it did, each the run's backwards.
TEST(RecordFormat, AnUndosRecordNamesTheRunsEntriesInsteadOfCopyingThem)
{
    TempTree tree(manyNames(300));
    tree.add("sub/");
    tree.add("sub/x_foo");
    TempTree state;
    runAndUndo(tree, state);
    RecordStore store(state.root());

    const std::string undoPath = state.path("runs/1.undo1");
    EXPECT_EQ(readFile(undoPath).find("file_1"), std::string::npos);
    EXPECT_LT(readFile(undoPath).size(), 4 * 301u + 400u);  // a few bytes a rename

    const std::optional<RunLog> run = store.load(1);
    const std::optional<RunLog> undo = readRunLog(undoPath);
    ASSERT_TRUE(run && undo);
    EXPECT_EQ(undo->kind, RunLog::Kind::Undo);
    EXPECT_FALSE(undo->damaged()) << undo->damage();
    ASSERT_EQ(undo->entries.size(), run->entries.size());
    for (std::size_t i = 0; i < run->entries.size(); ++i) {
        const RunLog::Entry& r = run->entries[run->entries.size() - 1 - i];  // last first
        const RunLog::Entry& u = undo->entries[i];
        EXPECT_EQ(u.from, r.to) << i;
        EXPECT_EQ(u.to, r.from) << i;
        EXPECT_EQ(u.inode, r.inode) << i;
        EXPECT_EQ(undo->folders[u.folder].path, run->folders[r.folder].path) << i;
        EXPECT_EQ(u.outcome, 0) << i;
    }
}

// An undo's entry the run's record cannot say is bad: never touched, never a crash.
TEST(RecordFormat, AnUndoNamingWhatTheRunsRecordCannotSayNamesNothing)
{
    const auto header = [](std::string& bytes, record::Kind kind) {
        record::FrameWriter(bytes, record::Header)
            .u8(record::version).u8(kind).u64(1).u64(0).u8(0)
            .str("/nowhere").str("*.*").str("a").str("b").u8(0).u8(0).u8(0).u8(0);
    };
    // The run: batch 0, one folder, a sound rename and one whose folder is not there.
    std::string run;
    header(run, record::Run);
    record::FrameWriter(run, record::Batch).var(0).u64(0).var(1).u64(1).text("").var(2)
        .u8(DT_REG | record::folderFollows).var(0).zig(5).text("a1").var(0).var(1).text("b")
        .u8(DT_REG | record::folderFollows).var(7).zig(1).text("a2").var(0).var(1).text("b");
    // An undo step: batch `number`, entry `entry`, the run's new name.
    const auto undoOf = [&](std::uint32_t number, std::uint32_t entry) {
        std::string undo;
        header(undo, record::Undo);
        record::FrameWriter(undo, record::Batch).var(0).u64(0).var(1).var(number).var(1)
            .var(record::zigzag(entry) * 4 + record::RunsNewName);
        return undo;
    };
    struct Case {
        const char* name;
        std::string run, undo;
        bool bad;
    };
    const std::vector<Case> cases = {
        {"a sound entry", run, undoOf(0, 0), false},
        {"an entry past the batch", run, undoOf(0, 2), true},
        {"a batch the run does not have", run, undoOf(3, 0), true},
        {"an entry of the run that is bad itself", run, undoOf(0, 1), true},
        // One that says it is an undo would name entries in turn, without end.
        {"a run's record that is an undo's", undoOf(0, 0), undoOf(0, 0), true},
    };
    TempTree state({"runs/"});
    for (const Case& c : cases) {
        writeFile(state.path("runs/1.run"), c.run);
        writeFile(state.path("runs/1.undo1"), c.undo);
        const std::optional<RunLog> undo = readRunLog(state.path("runs/1.undo1"));
        ASSERT_TRUE(undo) << c.name;
        ASSERT_EQ(undo->entries.size(), 1u) << c.name;
        EXPECT_EQ(undo->entries[0].bad, c.bad) << c.name;
        if (!c.bad) {
            EXPECT_EQ(undo->entries[0].from, "b1") << c.name;
            EXPECT_EQ(undo->entries[0].to, "a1") << c.name;
            EXPECT_EQ(undo->entries[0].inode, 5u) << c.name;
        }
    }
}

// Dies just before the file parked under this name would move on.
class KilledWhenMovingFrom : public ForwardingFileSystem {
public:
    KilledWhenMovingFrom(FileSystem& inner, std::string name) : ForwardingFileSystem(inner), m_name(std::move(name)) {}
    int renameNoReplace(int d, const char* f, const char* t) override { return at(f), m_inner.renameNoReplace(d, f, t); }
    int renameChecked(int d, const char* f, const char* t) override { return at(f), m_inner.renameChecked(d, f, t); }
    int link(int d, const char* f, const char* t) override { return at(f), m_inner.link(d, f, t); }

private:
    void at(const char* from)
    {
        if (m_name == from)
            std::raise(SIGKILL);
    }
    std::string m_name;
};

// An undo killed with a file under a temporary name of its own, one the run never used
// (the run's was taken meanwhile): the next undo finds it through the killed undo's
// record, which names the run's entry.
TEST(RecordFormat, AFileAKilledUndoParkedIsFoundThroughItsRecord)
{
    TempTree tree({"A_FOO"});
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem real;
    CaseInsensitiveFileSystem caseless(real);
    {
        RenameJob job = makeJob("*.*", "", "", 1);  // lower-cases every name: a case-only rename
        job.root = tree.root();
        auto begun = store.beginRun(job, Encoding::Utf8);
        ASSERT_TRUE(begun) << begun.error();
        LineCollector sink;
        RenameWalk walk(job, utf8, caseless, sink);
        walk.setObserver(begun->get());
        walk.run();
        ASSERT_EQ((*begun)->finish(false, 0), 0);
    }
    ASSERT_EQ(tree.listing(), std::vector<std::string>{"a_foo"});
    tree.add(".veldrix-rename-0");  // the run's temporary name, now another file's

    const int status = statusInChild([&] {
        KilledWhenMovingFrom killed(caseless, ".veldrix-rename-1");
        LineCollector lines;
        undoRun(store, 0, utf8, killed, lines);
    });
    ASSERT_EQ(status, 128 + SIGKILL);
    ASSERT_EQ(tree.listing(), (std::vector<std::string>{".veldrix-rename-0", ".veldrix-rename-1"}));

    LineCollector back;
    const UndoResult result = undoRun(store, 0, utf8, caseless, back);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message << testing::PrintToString(back.lines);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{".veldrix-rename-0", "A_FOO"}));
}

// ---- A record of version 2, as the version before wrote it.

class Version2Writer {
public:
    Version2Writer(const std::string& root, std::uint8_t kind = record::Run, std::uint64_t target = 0)
    {
        record::FrameWriter(bytes, record::Header)
            .u8(2).u8(kind).u64(target).u64(1'700'000'000).u8(0)
            .str(root).str("*.*").str("foo").str("bar").u8(1).u8(1);
    }
    struct Rename {
        std::uint32_t folder;
        std::uint64_t inode;
        std::string from, to;
    };
    void batch(std::uint32_t number, std::uint64_t device, const std::vector<std::string>& folders,
               const std::vector<Rename>& renames)
    {
        {
            record::FrameWriter b(bytes, record::Batch);
            b.u32(number).u64(0).u32(static_cast<std::uint32_t>(folders.size()));
            for (const std::string& f : folders)
                b.u64(device).str(f);
            b.u32(static_cast<std::uint32_t>(renames.size()));
            for (const Rename& r : renames)
                b.u32(r.folder).u64(r.inode).u8(DT_REG).u8(0).str(r.from).str(r.to);
        }
        record::FrameWriter o(bytes, record::Outcomes);
        o.u32(number).u32(0).u32(static_cast<std::uint32_t>(renames.size()));
        for (std::size_t i = 0; i < renames.size(); ++i)
            o.u32(0);
    }
    void end(std::uint32_t renamed)
    {
        record::FrameWriter(bytes, record::End).u8(0).u32(renamed).u32(0).u64(1'700'000'001);
    }
    std::string bytes;
};

TEST(RecordFormat, ARecordOfVersion2StillListsAndUndoes)
{
    TempTree tree({"a_bar", "b_bar", "sub/", "sub/c_bar"});
    struct stat a, b, c;
    ASSERT_EQ(::lstat(tree.path("a_bar").c_str(), &a), 0);
    ASSERT_EQ(::lstat(tree.path("b_bar").c_str(), &b), 0);
    ASSERT_EQ(::lstat(tree.path("sub/c_bar").c_str(), &c), 0);
    Version2Writer run(tree.root());
    run.batch(0, a.st_dev, {"", "sub/"},
              {{0, a.st_ino, "a_foo", "a_bar"}, {0, b.st_ino, "b_foo", "b_bar"}, {1, c.st_ino, "c_foo", "c_bar"}});
    run.end(3);
    TempTree state({"runs/"});
    writeFile(state.path("runs/1.run"), run.bytes);

    RecordStore store(state.root());
    const std::vector<RecordStore::RunInfo> history = store.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, RecordStore::State::Complete);
    EXPECT_EQ(history[0].log.version, 2);
    EXPECT_EQ(history[0].log.renamed, 3u);
    EXPECT_EQ(history[0].log.job.mode, RenameMode::Literal);
    EXPECT_FALSE(history[0].log.job.folders);
    EXPECT_FALSE(history[0].log.job.numberPerFolder);
    EXPECT_TRUE(history[0].log.job.matchCase);

    PosixFileSystem fs;
    LineCollector back;
    const UndoResult result = undoRun(store, 0, utf8, fs, back);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_foo", "b_foo", "sub/", "sub/c_foo"}));
    EXPECT_EQ(store.history()[0].state, RecordStore::State::Undone);
}

// An undo of version 2 killed while a file sat under its temporary name: the undo after
// the upgrade still finds the file there from that record.
TEST(RecordFormat, AVersion2UndosTemporaryNameIsStillFound)
{
    TempTree tree({"a_bar"});
    struct stat a;
    ASSERT_EQ(::lstat(tree.path("a_bar").c_str(), &a), 0);
    Version2Writer run(tree.root());
    run.batch(0, a.st_dev, {""}, {{0, a.st_ino, "a_foo", "a_bar"}});
    run.end(1);
    Version2Writer undo(tree.root(), record::Undo, 1);
    {
        record::FrameWriter b(undo.bytes, record::Batch);
        b.u32(0).u64(0).u32(1).u64(a.st_dev).str("").u32(1);
        b.u32(0).u64(a.st_ino).u8(DT_REG).u8(0).str("a_bar").str("a_foo");
    }
    record::FrameWriter(undo.bytes, record::Temporary).u32(0).u32(0).str(".veldrix-rename-7");
    ASSERT_EQ(::rename(tree.path("a_bar").c_str(), tree.path(".veldrix-rename-7").c_str()), 0);
    TempTree state({"runs/"});
    writeFile(state.path("runs/1.run"), run.bytes);
    writeFile(state.path("runs/1.undo1"), undo.bytes);

    RecordStore store(state.root());
    PosixFileSystem fs;
    LineCollector back;
    const UndoResult result = undoRun(store, 1, utf8, fs, back);
    EXPECT_EQ(result.status, UndoResult::Status::Done) << result.message << testing::PrintToString(back.lines);
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"a_foo"});
}

}  // namespace
}  // namespace veldrix::test
