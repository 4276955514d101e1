// veldrix-cli --undo says on stderr which run it takes back before it does: the run may
// have been made in another folder, or by the dialog.
#include "testing/ChildProcess.h"
#include "testing/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace veldrix::test {
namespace {

ProcessResult cli(const TempTree& state, std::vector<std::string> args)
{
    args.insert(args.begin(), VELDRIX_CLI);
    return runProcess(args, {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()});
}

// Whether the line is `said` followed by ", started YYYY-MM-DD HH:MM:SS" and its end.
bool namesRun(const std::string& line, const std::string& said)
{
    const std::string started = ", started ";
    const std::string shape = "dddd-dd-dd dd:dd:dd\n";
    if (!line.starts_with(said + started) || line.size() != said.size() + started.size() + shape.size())
        return false;
    return std::equal(shape.begin(), shape.end(), line.begin() + static_cast<std::ptrdiff_t>(said.size() + started.size()),
                      [](char want, char got) {
                          return want == 'd' ? std::isdigit(static_cast<unsigned char>(got)) != 0 : want == got;
                      });
}

// The line naming the run, the only line on stderr of an undo that went well.
std::string namingLine(const ProcessResult& undo)
{
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(std::count(undo.err.begin(), undo.err.end(), '\n'), 1) << undo.err;
    return undo.err;
}

TEST(UndoNamesItsRun, NewestOrAskedForWithFolderTextsFilesAndStart)
{
    TempTree first({"a_foo.txt", "b_foo.txt"});
    TempTree second({"x\ty.txt"});
    TempTree state;
    ASSERT_EQ(cli(state, {"--find", "foo", "--replace", "bar", first.root()}).status, 0);
    ASSERT_EQ(cli(state, {"--find", "\t", "--replace", "_", second.root()}).status, 0);

    // The newest: the tab is written as the result lines write it, on the one line.
    const std::string newest = namingLine(cli(state, {"--undo"}));
    EXPECT_TRUE(namesRun(newest, "veldrix-cli: undoing run 2: " + second.root() + R"( "\t" → "_", 1 file)")) << newest;
    EXPECT_EQ(second.listing(), std::vector<std::string>{"x\ty.txt"});

    // Asked for by number; the next --undo names the run it takes, not the undone one.
    const std::string asked = namingLine(cli(state, {"--undo=1"}));
    EXPECT_TRUE(namesRun(asked, "veldrix-cli: undoing run 1: " + first.root() + R"( "foo" → "bar", 2 files)")) << asked;
    EXPECT_EQ(first.listing(), (std::vector<std::string>{"a_foo.txt", "b_foo.txt"}));

    // Nothing is named when nothing is undone.
    const ProcessResult again = cli(state, {"--undo=1"});
    EXPECT_EQ(again.err.find("undoing"), std::string::npos) << again.err;
    EXPECT_EQ(cli(state, {"--undo"}).err.find("undoing"), std::string::npos);
}

}  // namespace
}  // namespace veldrix::test
