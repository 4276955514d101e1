// veldrix-cli's --undo, --history and --no-record as a script would use them, and a run
// killed with SIGKILL at random moments and then undone.
#include "testing/ChildProcess.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

namespace veldrix::test {
namespace {

// Runs veldrix-cli with its records in the given folder.
ProcessResult cli(const TempTree& state, std::vector<std::string> args)
{
    args.insert(args.begin(), VELDRIX_CLI);
    return runProcess(args, {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()});
}

TEST(UndoCommandLine, RunHistoryUndoAndUndoAgain)
{
    TempTree tree({"a_foo.txt", "sub/", "sub/b_foo.txt"});
    const auto before = tree.listing();
    TempTree state;
    ASSERT_EQ(cli(state, {"--subdirs", "--find", "foo", "--replace", "bar", tree.root()}).status, 0);

    const ProcessResult history = cli(state, {"--history"});
    EXPECT_EQ(history.status, 0);
    EXPECT_NE(history.out.find("complete"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("2 renamed"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find(tree.root()), std::string::npos) << history.out;

    const ProcessResult undo = cli(state, {"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, expand(tree, "成功:sub/b_bar.txt→sub/b_foo.txt\n"
                                     "成功:{top}/a_bar.txt→{top}/a_foo.txt\n"));
    EXPECT_EQ(tree.listing(), before);
    EXPECT_NE(cli(state, {"--history"}).out.find("undone"), std::string::npos);

    const ProcessResult again = cli(state, {"--undo"});  // nothing left: status 2
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("no run to undo"), std::string::npos) << again.err;
    const ProcessResult byId = cli(state, {"--undo=1"});  // undone already: nothing changes
    EXPECT_EQ(byId.status, 0);
    EXPECT_NE(byId.err.find("undone already"), std::string::npos) << byId.err;
    EXPECT_EQ(tree.listing(), before);
}

TEST(UndoCommandLine, UsageErrorsAndUnknownRunsChangeNothing)
{
    TempTree state;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--undo=abc"}, {"--undo=0"}, {"--undo", "/tmp"}, {"--history", "/tmp"}, {"--undo=99"}}) {
        const ProcessResult run = cli(state, args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

TEST(UndoCommandLine, ARunWhoseRecordCannotBeWrittenDoesNotStart)
{
    TempTree tree({"a_foo.txt"});
    TempTree state({"file"});
    const std::vector<std::string> env = {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.path("file")};
    const ProcessResult refused = runProcess({VELDRIX_CLI, "--find", "foo", tree.root()}, env);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("cannot keep a record of this run"), std::string::npos) << refused.err;
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"a_foo.txt"});

    const ProcessResult anyway = runProcess({VELDRIX_CLI, "--no-record", "--find", "foo", tree.root()}, env);
    EXPECT_EQ(anyway.status, 0) << anyway.err;
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"a_.txt"});
}

// The short version of bench/crash.py: SIGKILL at a random moment of a real run.
TEST(UndoCommandLine, ARunKilledAtRandomIsUndoneToTheOriginalTree)
{
    std::vector<std::string> paths;
    for (int folder = 0; folder < 4; ++folder) {
        paths.push_back("d" + std::to_string(folder) + "/");
        for (int i = 0; i < 1500; ++i)
            paths.push_back("d" + std::to_string(folder) + "/f" + std::to_string(i) + (i % 3 ? "_foo" : "_x"));
    }
    std::mt19937 random(20261213);
    for (int round = 0; round < 4; ++round) {
        TempTree tree(paths);
        const auto listing = tree.listing();
        const auto contents = tree.contents();
        TempTree state;
        RunningProcess run({VELDRIX_CLI, "--subdirs", "--find", "foo", "--replace", "bar", tree.root()},
                           {"XDG_STATE_HOME=" + state.root()}, RunningProcess::Output::Discarded);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 60)(random)));
        run.signal(SIGKILL);
        run.finish();
        const ProcessResult undo = cli(state, {"--undo"});
        EXPECT_TRUE(undo.status == 0 || undo.err.find("no run to undo") != std::string::npos) << undo.err;
        EXPECT_EQ(tree.listing(), listing) << "round " << round;
        EXPECT_EQ(tree.contents(), contents) << "round " << round;
    }
}

}  // namespace
}  // namespace veldrix::test
