// The companion on a real file system, mounted by scripts/test-filesystems.sh, which
// names a folder on it in VELDRIX_TEST_FOLDER. On each: a run, a clash, a case-only
// lowering with the default options, and a dry run that prints what the real run then
// prints; every file stays present once with its content; and undo gives back the tree
// each run started from.
#include "testing/ChildProcess.h"
#include "testing/TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace veldrix::test {
namespace {

const char* folder() { return std::getenv("VELDRIX_TEST_FOLDER"); }

// Whether this file system refuses both atomic ways, so that the companion must say that
// it checks each target first.
bool expectChecked() { return std::getenv("VELDRIX_TEST_EXPECT_CHECKED") != nullptr; }

// The run records go to a folder of the test's own.
ProcessResult cli(const TempTree& state, std::vector<std::string> args)
{
    args.insert(args.begin(), VELDRIX_CLI);
    return runProcess(args, {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()});
}

struct Scenario {
    const char* name;
    std::vector<std::string> tree;
    std::vector<std::string> args;  // the folder is added last
    int status;
    std::vector<std::string> after;
};

class OnMountedFileSystem : public testing::TestWithParam<Scenario> {
protected:
    void SetUp() override
    {
        if (!folder())
            GTEST_SKIP() << "VELDRIX_TEST_FOLDER is not set: scripts/test-filesystems.sh mounts and sets it";
    }
};

TEST_P(OnMountedFileSystem, DryRunThenRunGiveTheSameLinesKeepEveryFileAndUndoGivesTheTreeBack)
{
    const Scenario& s = GetParam();
    TempTree state;
    TempTree tree(s.tree, folder());
    const auto before = tree.listing();
    const auto contents = tree.contents();
    std::vector<std::string> args = s.args;
    args.push_back(tree.root());

    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "--dry-run");
    const ProcessResult dry = cli(state, dryArgs);
    EXPECT_EQ(tree.listing(), before) << "the dry run changed the tree";
    const ProcessResult real = cli(state, args);

    EXPECT_EQ(real.status, s.status) << real.err;
    EXPECT_EQ(dry.status, s.status) << dry.err;
    EXPECT_EQ(dry.out, real.out);
    EXPECT_FALSE(real.out.empty());
    EXPECT_EQ(tree.listing(), s.after) << "listed by readdir: the spellings as stored";
    EXPECT_EQ(tree.contents(), contents) << "a file was lost or changed";
    const bool renamedSome = real.out.find("成功:") != std::string::npos;
    const bool said = real.err.find("cannot rename without replacing") != std::string::npos;
    EXPECT_EQ(said, expectChecked() && renamedSome) << real.err;
    EXPECT_EQ(real.err.find("could not be moved back"), std::string::npos) << real.err;

    // The file system keeps each file's identity where undo can see it.
    const ProcessResult undo = cli(state, {"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.listing(), before) << "undo did not give the tree back";
    EXPECT_EQ(tree.contents(), contents) << "a file was lost or changed by undo";
}

INSTANTIATE_TEST_SUITE_P(
    RealFileSystem, OnMountedFileSystem,
    testing::Values(
        Scenario{"Run",
                 {"a_foo.txt", "keep.txt", "sub/", "sub/b_foo.txt", "sub/deeper/", "sub/deeper/c_foo.txt"},
                 {"--subdirs", "--match-case", "--find", "foo", "--replace", "bar"},
                 0,
                 {"a_bar.txt", "keep.txt", "sub/", "sub/b_bar.txt", "sub/deeper/", "sub/deeper/c_bar.txt"}},
        Scenario{"Clash",
                 {"A/", "A/a_1.txt", "a.txt", "b.txt", "c_a.txt"},
                 {"--subdirs", "--match-case", "--find", "a", "--replace", "b"},
                 1,
                 {"A/", "A/b_1.txt", "a.txt", "b.txt", "c_a.txt"}},
        Scenario{"CaseOnlyLowering",
                 {"Photo.JPG", "README", "sub/", "sub/Mixed.Txt", "sub/lower.txt"},
                 {"--subdirs", "--find", ""},
                 0,
                 {"photo.jpg", "readme", "sub/", "sub/lower.txt", "sub/mixed.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrix::test
