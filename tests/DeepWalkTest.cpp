// Trees deeper than the folder descriptors a walk may hold: it lets the outermost folders
// go and opens each again on its way back up, and only as the very folder it let go.
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"
#include "testing/ChildProcess.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

// A chain of `depth` folders named `folder`, the given files in each and in the root.
std::vector<std::string> chain(int depth, const std::string& folder, const std::vector<std::string>& files)
{
    std::vector<std::string> paths;
    std::string at;
    for (int level = 0; level <= depth; ++level) {
        for (const std::string& file : files)
            paths.push_back(at + file);
        if (level < depth)
            paths.push_back(at += folder + "/");
    }
    return paths;
}

// veldrix-cli with 64 descriptors, the hard limit too, so that it cannot raise its own.
ProcessResult cliWith64Descriptors(const TempTree& state, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -n 64 && exec \"$0\" \"$@\"", VELDRIX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()});
}

std::size_t namesWith(const std::vector<std::string>& listing, std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(listing.begin(), listing.end(), [&](const std::string& path) { return path.find(text) != std::string::npos; }));
}

// 300 folders deep, a file to rename before the way down and one after it at every
// level: the dry run, the run and the undo each reach the bottom and come back up.
TEST(DeepWalk, TheCompanionWithFewDescriptorsRenamesEveryLevelAndUndoesIt)
{
    constexpr int depth = 300;
    struct Case {
        const char* name;
        const char* folder;
        std::vector<std::string> args;
        std::size_t renamed;
    };
    const Case cases[] = {
        {"literal", "d", {"--subdirs", "--find", "foo", "--replace", "bar"}, 2 * (depth + 1)},
        {"pattern, folders too", "d_foo", {"--subdirs", "--regex", "--folders", "--find", "foo$", "--replace", "bar"},
         2 * (depth + 1) + depth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree(chain(depth, c.folder, {"a_foo", "z_foo"}));
        TempTree state;
        const auto before = tree.listing();
        const auto contents = tree.contents();
        std::vector<std::string> args = c.args;
        args.push_back(tree.root());

        std::vector<std::string> dryArgs = args;
        dryArgs.insert(dryArgs.begin(), "--dry-run");
        const ProcessResult dry = cliWith64Descriptors(state, dryArgs);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(tree.listing(), before);

        const ProcessResult run = cliWith64Descriptors(state, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.renamed);
        EXPECT_EQ(dry.out, run.out);
        const auto after = tree.listing();
        EXPECT_EQ(namesWith(after, "foo"), 0u);
        EXPECT_EQ(namesWith(after, "a_bar"), depth + 1u);
        EXPECT_EQ(namesWith(after, "z_bar"), depth + 1u);
        EXPECT_EQ(tree.contents(), contents);

        const ProcessResult undo = cliWith64Descriptors(state, {"--undo"});
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(tree.listing(), before);
        EXPECT_EQ(tree.contents(), contents);
    }
}

// Puts a folder in place of the fifth one, whose own is renamed away beside it, with a
// file to rename of its own and a second name of the fifth's file `linked`, when given;
// the folder below the fifth goes into the newcomer too when `movedIn`, so that the
// walk's way back up leads into it.
void swapFifth(const TempTree& tree, bool movedIn, const char* linked = nullptr)
{
    const std::string fifth = tree.path("d/d/d/d/d"), away = tree.path("d/d/d/d/away");
    ASSERT_EQ(std::rename(fifth.c_str(), away.c_str()), 0);
    ASSERT_EQ(::mkdir(fifth.c_str(), 0755), 0);
    std::ofstream(fifth + "/z_foo") << "newcomer";
    if (linked) {
        ASSERT_EQ(::link((away + "/" + linked).c_str(), (fifth + "/" + linked).c_str()), 0);
    }
    if (movedIn) {
        ASSERT_EQ(std::rename((away + "/d").c_str(), (fifth + "/d").c_str()), 0);
    }
}

// The fifth folder is swapped while the walk is at the bottom, long after it let the
// fifth go. Its way back up through ".." leads to the fifth it left, wherever that is
// now, which is walked to its end; where it leads into the newcomer, neither that nor
// the fifth it left is walked any further, and it says so. The newcomer is never touched.
TEST(DeepWalk, AFolderSwappedWhileLetGoIsNeverTakenForTheOneLeft)
{
    constexpr int depth = 40;
    for (const bool movedIn : {false, true}) {
        SCOPED_TRACE(movedIn ? "the way back leads into the newcomer" : "the way back leads to the fifth left");
        TempTree tree(chain(depth, "d", {"z_foo"}));  // renamed on the way back up
        PosixFileSystem real;
        HookFileSystem fs(real);
        int opened = 0;
        fs.before = [&](HookFileSystem::Call call, const char* name) {
            if (call == HookFileSystem::Call::OpenFolder && std::string_view(name) == "d" && ++opened == depth)
                swapFifth(tree, movedIn);
        };
        LineCollector sink;
        RenameJob job = makeJob("*.*", "foo", "bar", 1);
        job.root = tree.root();
        RenameWalk walk(job, utf8, fs, sink);
        walk.setFolderRoom(8);
        walk.run();

        ASSERT_GE(opened, depth);
        EXPECT_EQ(tree.content("d/d/d/d/d/z_foo"), "newcomer");
        const auto listing = tree.listing();
        if (movedIn) {
            EXPECT_EQ(sink.skipped, std::vector<std::string>{tree.root() + "/d/d/d/d/d/: " + std::to_string(ESTALE)});
            EXPECT_EQ(tree.content("d/d/d/d/away/z_foo"), "d/d/d/d/d/z_foo");
            EXPECT_EQ(namesWith(listing, "z_bar"), depth + 0u);  // all but the fifth's
            EXPECT_EQ(tree.content("d/d/d/d/d/d/z_bar"), "d/d/d/d/d/d/z_foo");
        } else {
            EXPECT_EQ(sink.skipped, std::vector<std::string>{});
            EXPECT_EQ(tree.content("d/d/d/d/away/z_bar"), "d/d/d/d/d/z_foo");
            EXPECT_EQ(namesWith(listing, "z_bar"), depth + 1u);
        }
        EXPECT_EQ(namesWith(listing, "z_foo"), movedIn ? 2u : 1u);
        EXPECT_EQ(sink.lines.size(), namesWith(listing, "z_bar"));
        EXPECT_EQ(tree.content("z_bar"), "z_foo");
    }
}

// An undo with 64 descriptors (in a child, so that this process keeps its limit), the
// fifth folder swapped as above while the undo is at the bottom: the undo goes down
// putting back the files renamed on the run's way up, then up again putting back those
// renamed on its way down. Nothing goes back in the newcomer, not even the renamed file
// it holds a name of, nor in the fifth it let go, and it says so for the fifth's file;
// the rest goes back.
TEST(DeepWalk, AnUndoNeverPutsBackInAFolderSwappedWhileLetGo)
{
    constexpr int depth = 120;
    TempTree tree(chain(depth, "d", {"a_foo", "z_foo"}));
    TempTree state;
    RecordStore store(state.root());
    RenameJob job = makeJob("*.*", "foo", "bar", 1);
    job.root = tree.root();
    LineCollector run;
    ASSERT_EQ(runJob(job, utf8, {.recordFolder = state.root()}, run).status, RunResult::Status::Done);
    ASSERT_EQ(namesWith(tree.listing(), "foo"), 0u);

    const std::optional<std::string> said = runInChild([&](int out) {
        const rlimit few{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0)
            return;
        PosixFileSystem real;
        HookFileSystem fs(real);
        int opened = 0;
        fs.before = [&](HookFileSystem::Call call, const char* name) {
            if (call == HookFileSystem::Call::OpenFolder && std::string_view(name) == "d" && ++opened == depth)
                swapFifth(tree, true, "a_bar");
        };
        LineCollector sink;
        const UndoResult undone = undoRun(store, 0, utf8, fs, sink);
        std::string text = undone.status == UndoResult::Status::SomeFailed ? "some failed\n" : "other\n";
        for (const std::string& line : sink.lines)
            if (line.starts_with(err))
                text += line + "\n";
        text += std::to_string(sink.lines.size()) + " lines\n";
        ::write(out, text.data(), text.size());
    });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "some failed\n" + err + tree.root() + "/d/d/d/d/d/a_bar\n" + std::to_string(2 * (depth + 1))
                         + " lines\n");
    EXPECT_EQ(tree.content("d/d/d/d/d/z_foo"), "newcomer");
    EXPECT_EQ(tree.content("d/d/d/d/d/a_bar"), "d/d/d/d/d/a_foo");
    EXPECT_EQ(tree.content("d/d/d/d/away/a_bar"), "d/d/d/d/d/a_foo");
    EXPECT_EQ(tree.content("d/d/d/d/away/z_foo"), "d/d/d/d/d/z_foo");
    const auto listing = tree.listing();
    EXPECT_EQ(namesWith(listing, "bar"), 2u);
    EXPECT_EQ(tree.content("d/d/d/d/d/d/a_foo"), "d/d/d/d/d/d/a_foo");
    EXPECT_EQ(tree.content("d/d/d/d/a_foo"), "d/d/d/d/a_foo");
}

}  // namespace
}  // namespace veldrix::test
