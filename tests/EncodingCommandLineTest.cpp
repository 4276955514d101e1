// The companion's --convert-from, --normalize and --detect, run as a script would.
#include "testing/ChildProcess.h"
#include "testing/MadeLocale.h"
#include "testing/TempTree.h"

#include <gtest/gtest.h>

namespace veldrix::test {
namespace {

// Runs the command-line binary in a child process with a fixed locale and its own temporary
// XDG_STATE_HOME, so the history and undo of one test never see the runs of another.
struct Cli {
    TempTree state;
    // A plain member so that a test can replace the whole environment; a replacement has to carry
    // XDG_STATE_HOME again or the runs lose their private state folder.
    std::vector<std::string> env = {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()};

    ProcessResult run(std::vector<std::string> args)
    {
        // VELDRIX_CLI becomes argv[0], so callers pass only the options.
        args.insert(args.begin(), VELDRIX_CLI);
        return runProcess(args, env);
    }
};

const std::string gbkName = "\xD6\xD0\xCE\xC4.txt";  // 中文.txt in GBK

TEST(EncodingCommandLine, WhatCannotBeAJobIsAUsageErrorAndRenamesNothing)
{
    TempTree tree({gbkName});
    Cli cli;
    // Each case must end with status 2 and a message: a charset that is unknown or empty,
    // conversion combined with find, regex or normalize, NFKC, NFD together with a replace, and
    // detect combined with convert or json or given a file instead of a folder.
    const std::vector<std::vector<std::string>> cases = {
        {"--convert-from=no-such-charset", tree.root()},
        {"--convert-from=", tree.root()},
        {"--convert-from=GBK", "--find", "x", tree.root()},
        {"--convert-from=GBK", "--regex", tree.root()},
        {"--convert-from=GBK", "--normalize=NFC", tree.root()},
        {"--normalize=NFKC", tree.root()},
        {"--normalize=NFD", "--replace", "y", tree.root()},
        {"--detect", "--convert-from=GBK", tree.root()},
        {"--detect", "--json", tree.root()},
        {"--detect", tree.path(gbkName)},
    };
    // All cases share one tree, so any case that renamed something would fail the listing check at
    // the end.
    for (const auto& args : cases) {
        const ProcessResult result = cli.run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args) << result.err;
        EXPECT_FALSE(result.err.empty()) << testing::PrintToString(args);
    }
    // The message has to name the charset it rejected.
    EXPECT_NE(cli.run({"--convert-from=no-such-charset", tree.root()}).err.find("no-such-charset"), std::string::npos);
    EXPECT_EQ(tree.listing(), std::vector<std::string>{gbkName});
}

TEST(EncodingCommandLine, ConvertsAndTheRunIsUndone)
{
    TempTree tree({"sub/", "sub/" + gbkName, "ok.txt"});
    Cli cli;
    // Without --subdirs the GBK name in sub/ would not be reached; ok.txt is valid already and
    // must stay untouched.
    const ProcessResult run = cli.run({"--convert-from=GBK", "--subdirs", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"ok.txt", "sub/", "sub/中文.txt"}));
    EXPECT_NE(cli.run({"--history"}).out.find("convert from GBK"), std::string::npos);
    const ProcessResult undo = cli.run({"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    // The undo report names the job and counts only the one renamed file.
    EXPECT_NE(undo.err.find("convert from GBK, 1 file,"), std::string::npos) << undo.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"ok.txt", "sub/", "sub/" + gbkName}));
}

TEST(EncodingCommandLine, UnderAGbkLocaleUtf8NamesBecomeGbk)
{
    // An empty result means localedef could not build the locale on this host, so the test is
    // skipped instead of failing.
    const auto locpath = madeLocale("zh_CN", "GBK", "zh_CN.GBK");
    if (!locpath)
        GTEST_SKIP() << "localedef cannot make zh_CN.GBK here";
    // UTF-8 名.txt is no GBK (its last byte pairs with "."); the GBK name is text already.
    TempTree tree({"\xE5\x90\x8D.txt", gbkName});
    Cli cli;
    // LOCPATH points at the built locale and LC_ALL selects it, and the private state folder is
    // kept.
    cli.env = {"LOCPATH=" + *locpath, "LC_ALL=zh_CN.GBK", "XDG_STATE_HOME=" + cli.state.root()};
    const ProcessResult run = cli.run({"--convert-from=UTF-8", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"\xC3\xFB.txt", gbkName}));
}

TEST(EncodingCommandLine, DetectNamesEachFolderWithForeignNamesAndChangesNothing)
{
    // Common words in GBK, and a folder of CP437 names from a DOS disk.
    const std::vector<std::string> names = {
        "gbk/", "gbk/\xD6\xD0\xCE\xC4\xCE\xC4\xBC\xFE.txt", "gbk/\xB9\xA4\xD7\xF7\xB1\xA8\xB8\xE6.doc",
        "gbk/\xC5\xE0\xD1\xB5\xBC\xC6\xBB\xAE", "gbk/plain.txt",
        "dos/", "dos/Gr\x94\xE1" "e.txt", "dos/M\x81ller.doc", "dos/K\x84se.txt",
        "clean/", "clean/\xE4\xB8\xAD.txt"};
    TempTree tree(names);
    const std::vector<std::string> before = tree.listing();
    Cli cli;
    // Without --subdirs only the root is looked at, and its three folder names are ASCII, so
    // nothing is reported.
    const ProcessResult shallow = cli.run({"--detect", tree.root()});
    EXPECT_EQ(shallow.status, 0) << shallow.err;
    EXPECT_EQ(shallow.out, "");
    const ProcessResult deep = cli.run({"--detect", "--subdirs", tree.root()});
    EXPECT_EQ(deep.status, 0) << deep.err;
    // There is one line per folder with non-UTF-8 names, in path order, with the names decoded and
    // sorted by their raw bytes; plain.txt and the clean folder are valid UTF-8 and do not appear.
    EXPECT_EQ(deep.out, tree.root() + "/dos/: 3 names not in UTF-8, likely IBM437: Größe.txt, Käse.txt, Müller.doc\n"
                      + tree.root() + "/gbk/: 3 names not in UTF-8, likely GB18030: 工作报告.doc, 培训计划, 中文文件.txt\n");
    EXPECT_EQ(tree.listing(), before);
}

TEST(EncodingCommandLine, NormalizeRenamesIntoTheForm)
{
    // A decomposed name has to become its composed form.
    TempTree tree({"cafe\xCC\x81.txt"});
    Cli cli;
    const ProcessResult run = cli.run({"--normalize=NFC", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"caf\xC3\xA9.txt"});
    EXPECT_NE(cli.run({"--history"}).out.find("normalize to NFC"), std::string::npos);
}

}  // namespace
}  // namespace veldrix::test
