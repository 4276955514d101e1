// veldrix-cli's --undo, --history and --no-record as a script would use them, and a run
// killed with SIGKILL midway and then undone.
#include "testing/ChildProcess.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

    const ProcessResult undo = cli(state, {"--undo", "--jobs=2"});  // folders side by side, lines in order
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

// Runs veldrix-cli with its standard output on a pipe whose reader is gone before it
// starts, as `veldrix-cli ... | head` once head has had enough; stderr is read back.
ProcessResult cliIntoAClosedPipe(const TempTree& state, std::vector<std::string> args)
{
    args.insert(args.begin(), VELDRIX_CLI);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    ::close(out[0]);
    const std::string stateHome = "XDG_STATE_HOME=" + state.root();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::putenv(const_cast<char*>(stateHome.c_str()));
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    char buf[4096];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        result.err.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Output nobody reads stops a run or an undo, and stderr tells whether that cut it short.
TEST(UndoCommandLine, OutputNobodyReadsSaysWhetherEveryFileWentBack)
{
    TempTree tree({"a_foo", "b_foo"});
    TempTree state;
    ASSERT_EQ(cli(state, {"--find", "foo", "--replace", "bar", tree.root()}).status, 0);
    const ProcessResult undo = cliIntoAClosedPipe(state, {"--undo"});
    EXPECT_EQ(undo.status, 2);
    EXPECT_NE(undo.err.find("cannot write the result lines"), std::string::npos) << undo.err;
    EXPECT_NE(undo.err.find("every rename was done even so"), std::string::npos) << undo.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_foo", "b_foo"}));
    EXPECT_NE(cli(state, {"--history"}).out.find("undone"), std::string::npos);
}

// A run that renames nothing (a typo in the find text) keeps no record: the next undo
// takes back the run before it, which did rename.
TEST(UndoCommandLine, ARunThatRenamesNothingKeepsNoRecord)
{
    TempTree tree({"a_foo", "b_foo"});
    TempTree state;
    ASSERT_EQ(cli(state, {"--find", "foo", "--replace", "bar", tree.root()}).status, 0);
    const ProcessResult typo = cli(state, {"--find", "fooo", "--replace", "bar", tree.root()});
    EXPECT_EQ(typo.status, 0) << typo.err;
    EXPECT_EQ(typo.out, "");
    const ProcessResult history = cli(state, {"--history"});
    EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 1) << history.out;
    EXPECT_EQ(cli(state, {"--undo"}).status, 0);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_foo", "b_foo"}));
}

TEST(UndoCommandLine, UsageErrorsAndUnknownRunsChangeNothing)
{
    TempTree state;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--undo=abc"}, {"--undo=0"}, {"--undo", "/tmp"}, {"--history", "/tmp"}, {"--undo=99"},
             {"--undo", "--jobs=0"}}) {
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

// The short version of bench/crash.py: SIGKILL in the middle of a real run. The run is
// killed once this much of its output has come: it cannot have ended by then, since its
// lines wait in a full pipe (64 KiB) and its own buffer (64 KiB) for us to read them,
// and they come to more than both and the most read here.
TEST(UndoCommandLine, ARunKilledMidwayIsUndoneToTheOriginalTree)
{
    std::vector<std::string> paths;
    for (int folder = 0; folder < 4; ++folder) {
        paths.push_back("d" + std::to_string(folder) + "/");
        for (int i = 0; i < 3000; ++i)
            paths.push_back("d" + std::to_string(folder) + "/file-number-" + std::to_string(i)
                            + (i % 3 ? "_foo" : "_x"));
    }
    for (const std::size_t killAfter : {1u, 50'000u, 100'000u, 150'000u}) {
        TempTree tree(paths);
        const auto listing = tree.listing();
        const auto contents = tree.contents();
        TempTree state;
        RunningProcess run({VELDRIX_CLI, "--subdirs", "--find", "foo", "--replace", "bar", tree.root()},
                           {"XDG_STATE_HOME=" + state.root()});
        run.readOutput(killAfter);
        run.signal(SIGKILL);
        ASSERT_EQ(run.finish().status, 128 + SIGKILL) << "the run ended before it was killed";
        const ProcessResult undo = cli(state, {"--undo"});
        EXPECT_TRUE(undo.status == 0 || undo.err.find("no run to undo") != std::string::npos) << undo.err;
        EXPECT_EQ(tree.listing(), listing) << "killed after " << killAfter << " bytes";
        EXPECT_EQ(tree.contents(), contents) << "killed after " << killAfter << " bytes";
    }
}

}  // namespace
}  // namespace veldrix::test
