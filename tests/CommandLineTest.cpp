// Runs the built veldrix-cli the way a script would and checks what it prints,
// its exit status and the tree it leaves.
#include "engine/text/ResultLine.h"
#include "testing/ChildProcess.h"
#include "testing/MadeLocale.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace veldrix::test {
namespace {

// Puts the built program's path before the arguments and runs it under C.UTF-8, so that every
// expected line below can be written as a UTF-8 literal. No XDG_STATE_HOME is given here; the
// tests that use undo or history pass their own environment with a temporary state folder instead.
ProcessResult runCli(std::vector<std::string> args)
{
    args.insert(args.begin(), VELDRIX_CLI);
    return runProcess(args, {"LC_ALL=C.UTF-8"});
}

// Each case below must exit with status 2, write nothing to standard output and something to
// standard error. The tree is listed once after all the cases, so a case that renamed a file would
// show up there.
TEST(CommandLine, RefusesWhatIsNotAJobWithStatusTwoAndRenamesNothing)
{
    TempTree tree({"a.txt", "file"});
    const std::vector<std::vector<std::string>> cases = {
        {},                                        // nothing at all
        {tree.root()},                             // a bare folder: no --find, no rename
        {"--find", "a"},                           // no folder
        {"--find", "a", tree.root(), tree.root()}, // two folders
        {"--bogus", "--find", "a", tree.root()},
        {"--find", "a", tree.path("missing")},
        {"--find", "a", tree.path("file")},        // not a folder
    };
    for (const auto& args : cases) {
        const ProcessResult run = runCli(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a.txt", "file"}));
}

// Checks the exact text of each usage error, followed by the fixed hint line. A wrong message
// fails the test even when the status is right.
TEST(CommandLine, EachUsageErrorNamesTheOptionAtFault)
{
    TempTree tree({"a.txt"});
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--find", "a", tree.root(), "--bogus"}, "unrecognized or ambiguous option '--bogus'"},
        {{tree.root(), "--find"}, "option '--find' requires an argument"},
        {{tree.root(), "-f"}, "option requires an argument -- 'f'"},
        {{"--find=a", "--subdirs=yes", tree.root()}, "option '--subdirs' does not take an argument"},
        {{"-sx", "--find=a", tree.root()}, "invalid option -- 'x'"},
        {{tree.root(), "--find=a", tree.root()}, "more than one FOLDER given"},
        {{"-j0", "--find=a", tree.root()}, "not a number of jobs from 1 to 256: 0"},
        {{"--jobs=4x", "--find=a", tree.root()}, "not a number of jobs from 1 to 256: 4x"},
        {{"-0", "--find=a", tree.root(), "--json"}, "-0 (--null) and --json cannot be given together"},
        {{"--json", "--null", "--undo"}, "-0 (--null) and --json cannot be given together"},
        {{"--history", "--json"}, "-0 (--null) and --json are for a run or an undo, not for --history"},
    };
    for (const auto& [args, message] : cases) {
        const ProcessResult run = runCli(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        // Only the message starting with "more" gets ": " and the folder appended. For {root,
        // "--find=a", root} the expected text is "veldrix-cli: more than one FOLDER given:
        // <root>", then a newline and the hint line.
        EXPECT_EQ(run.err, "veldrix-cli: " + message + (message.starts_with("more") ? ": " + tree.root() : "")
                               + "\nTry 'veldrix-cli --help' for more information.\n");
    }
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"a.txt"});
}

TEST(CommandLine, OptionsMayFollowTheFolderAndTakeTheirValueAfterAnEqualsSign)
{
    // "--type=*.txt" leaves b_old.doc alone. "--find=OLD" still matches "old" because the find
    // text is lower-cased. "-rnew" gives the replacement attached to the short option.
    TempTree tree({"sub/", "sub/a_old.txt", "sub/b_old.doc"});
    const ProcessResult run = runCli({tree.root(), "--type=*.txt", "--find=OLD", "-rnew", "--subdirs"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Without --full-paths, a success line shows both paths relative to the folder given, here
    // "sub/a_old.txt".
    EXPECT_EQ(run.out, "成功:sub/a_old.txt→sub/a_new.txt\n");
    // "--" ends the options, so a folder may start with a dash.
    TempTree dashed({"-x/", "-x/old"});
    const ProcessResult dash = runCli({"--find", "old", "--replace", "new", "--full-paths", "--", dashed.path("-x")});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, expand(dashed, "成功:{root}/-x/old→{root}/-x/new\n"));
}

// Both files shorten to "same/foo.txt", so the two shortened lines are identical. Only
// --full-paths, put first here to show it may come anywhere, makes them differ.
TEST(CommandLine, FullPathsTellApartWhatShortenedLinesShowAlike)
{
    TempTree tree({"one/", "one/same/", "one/same/foo.txt", "two/", "two/same/", "two/same/foo.txt"});
    const std::vector<std::string> job = {"--subdirs", "--find", "foo", "--replace", "bar", "--dry-run", tree.root()};
    const ProcessResult shortened = runCli(job);
    EXPECT_EQ(shortened.out, "成功:same/foo.txt→same/bar.txt\n成功:same/foo.txt→same/bar.txt\n");
    std::vector<std::string> full = job;
    full.insert(full.begin(), "--full-paths");
    EXPECT_EQ(runCli(full).out, expand(tree, "成功:{root}/one/same/foo.txt→{root}/one/same/bar.txt\n"
                                             "成功:{root}/two/same/foo.txt→{root}/two/same/bar.txt\n"));
}

TEST(CommandLine, ErrorLinesKeepTheirFormAndTheReasonGoesToStandardError)
{
    TempTree tree({"a/", "a/q.txt", "a/r.txt", "b/", "b/q.txt"});
    const ProcessResult taken = runCli({"--subdirs", "--find", "q", "--replace", "r", tree.root()});
    EXPECT_EQ(taken.status, 1);
    // The error line names the full path of the target that was taken, not the file being renamed.
    // The failure in a/ does not stop b/, which is renamed with a shortened success line.
    EXPECT_EQ(taken.out, expand(tree, "错误:{root}/a/r.txt\n成功:b/q.txt→b/r.txt\n"));
    EXPECT_EQ(taken.err, expand(tree, "veldrix-cli: {root}/a/r.txt: File exists\n"));

    // Replacing "r" in r.txt with "/" would give "b//.txt". That is refused as an invalid new name
    // and still counts as a per-file error (status 1), not a usage error (status 2).
    const ProcessResult invalid = runCli({"--find", "r", "--replace", "/", tree.path("b")});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.out, expand(tree, "错误:{root}/b//.txt\n"));
    EXPECT_EQ(invalid.err, expand(tree, "veldrix-cli: {root}/b//.txt: invalid new name\n"));
}

// -0 is for find -print0 users: the new full path of each renamed file and nothing else
// on standard output, so that xargs -0 gets files; the error lines go to stderr with their
// reasons. The dry run prints the same, and undo -0 the paths of the files put back.
TEST(CommandLine, NullGivesTheNewPathsOnlyAndTheErrorsOnStandardError)
{
    // The names hold "→" and a newline, which line-based output could not carry whole; with -0
    // each path ends at a NUL byte instead. The separate state tree keeps the undo history out of
    // the real user's state folder.
    TempTree tree({"a/", "a/q.txt", "a/r.txt", "b/", "b/q→q.txt", "b/q\nq"});
    TempTree state;
    const std::vector<std::string> env = {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()};
    const auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), VELDRIX_CLI);
        return runProcess(args, env);
    };
    const std::vector<std::string> job = {"-0", "--subdirs", "--find", "q", "--replace", "r", tree.root()};
    std::vector<std::string> dryJob = job;
    dryJob.push_back("--dry-run");
    // The dry run goes first, while the tree is untouched; after the real run there would be
    // nothing left for it to rename.
    const ProcessResult dry = cli(dryJob);
    const ProcessResult real = cli(job);
    const std::string renamed = tree.path("b/r\nr") + '\0' + tree.path("b/r→r.txt") + '\0';
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(real.out, renamed);
    // With -0 the error line moves to standard error, ahead of its reason, and standard output
    // holds only the paths that were renamed.
    EXPECT_EQ(real.err, expand(tree, "错误:{root}/a/r.txt\nveldrix-cli: {root}/a/r.txt: File exists\n"));
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(dry.status, real.status);
    // Splits standard output at each NUL and checks that every printed path now exists. The loop
    // stops at the last NUL, so the empty text after it is never checked.
    for (std::size_t begin = 0, end; (end = real.out.find('\0', begin)) != std::string::npos; begin = end + 1)
        EXPECT_EQ(access(real.out.substr(begin, end - begin).c_str(), F_OK), 0) << real.out.substr(begin, end - begin);

    const ProcessResult undo = cli({"--undo", "-0"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, tree.path("b/q→q.txt") + '\0' + tree.path("b/q\nq") + '\0');
    // stderr only names the run it takes back.
    EXPECT_TRUE(undo.err.starts_with("veldrix-cli: undoing run 1: ")) << undo.err;
    EXPECT_EQ(std::count(undo.err.begin(), undo.err.end(), '\n'), 1) << undo.err;
    // After the undo, the tree is back to its starting names. a/q.txt, which failed, was never
    // moved.
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a/", "a/q.txt", "a/r.txt", "b/", "b/q\nq", "b/q→q.txt"}));
}

// Needs root to mount a tmpfs, so without it the test is skipped. The files are created while the
// mount is still writable, then it is remounted read-only.
TEST(CommandLine, DryRunPredictsAReadOnlyMount)
{
    TempTree tree({"mnt/"});
    const std::string mnt = tree.path("mnt");
    if (std::system(("mount -t tmpfs veldrix-ro '" + mnt + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    for (const std::string name : {"a_foo.txt", "b_foo.txt"})
        tree.add("mnt/" + name);
    tree.add("mnt/sub/");
    tree.add("mnt/sub/foo.txt");
    // The remount result is only stored at this point. The assertion comes after umount, so the
    // mount is always removed even when the remount failed.
    const bool readOnly = std::system(("mount -o remount,ro '" + mnt + "'").c_str()) == 0;
    const ProcessResult dry = runCli({"--subdirs", "--find", "foo", "--replace", "bar", "--dry-run", mnt});
    const ProcessResult real = runCli({"--subdirs", "--find", "foo", "--replace", "bar", mnt});
    // The listing is taken before umount because afterwards the folder no longer shows the tmpfs
    // contents.
    const std::vector<std::string> after = tree.listing();
    umount(mnt.c_str());
    ASSERT_TRUE(readOnly);

    // The first failure ends the folder's walk, its later sub-folder included.
    EXPECT_EQ(real.out, expand(tree, "错误:{root}/mnt/a_bar.txt\n"));
    EXPECT_EQ(real.err, expand(tree, "veldrix-cli: {root}/mnt/a_bar.txt: Read-only file system\n"));
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(after, (std::vector<std::string>{"mnt/", "mnt/a_foo.txt", "mnt/b_foo.txt", "mnt/sub/",
                                               "mnt/sub/foo.txt"}));
}

TEST(CommandLine, HelpAndVersion)
{
    const ProcessResult help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--find TEXT"), std::string::npos);
    const ProcessResult version = runCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "veldrix-cli 2.0\n");
}

// "AB" is lower-cased to "ab" and matched against the lower-cased name, so XAB.TXT becomes "x" +
// "Cd" + ".txt". The replacement text keeps its own case, and --type *.txt matches the upper-case
// .TXT.
TEST(CommandLine, FindIsLowerCasedReplacementIsNotAndStatusTellsOfErrors)
{
    TempTree tree({"sub/", "sub/XAB.TXT", "sub/ab.doc"});
    const ProcessResult run = runCli({"--subdirs", "--type", "*.txt", "--find", "AB", "--replace", "Cd", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "成功:sub/XAB.TXT→sub/xCd.txt\n");
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"sub/", "sub/ab.doc", "sub/xCd.txt"}));

    // With an empty find text, B.doc would become b.doc, which already exists. The output holds
    // that one error line alone, and the status is 1.
    tree.add("sub/B.doc");
    tree.add("sub/b.doc");
    const ProcessResult failing = runCli({"--find", "", tree.path("sub")});
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.out, expand(tree, "错误:{root}/sub/b.doc\n"));
}

TEST(CommandLine, DryRunPrintsWhatARealRunPrintsAndChangesNothing)
{
    // A clash with an existing file ends the folder; two files heading for one name too.
    const std::vector<std::string> paths = {"a/", "a/q1.txt", "a/r1.txt", "a/z_q.txt", "b/", "b/Q2.txt",
                                            "b/q2.txt", "c_q.txt"};
    // Two separate trees with the same contents, so the dry run and the real run start from
    // identical states.
    TempTree dry(paths), real(paths);
    // The same root length for both, so that the shortened display paths compare.
    ASSERT_EQ(dry.root().size(), real.root().size());
    const auto args = [](const TempTree& t, bool isDry) {
        std::vector<std::string> a = {"--subdirs", "--find", "q", "--replace", "r", t.root()};
        if (isDry)
            a.insert(a.begin(), "--dry-run");
        return a;
    };
    const ProcessResult d = runCli(args(dry, true));
    const ProcessResult r = runCli(args(real, false));
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(r.status, 1);
    // placeholders puts the root back into placeholder form, so the outputs of two different roots
    // can be compared.
    EXPECT_EQ(placeholders(dry, d.out), placeholders(real, r.out));
    // In a/, q1.txt clashes with the existing r1.txt and ends that folder, so z_q.txt is never
    // tried. In b/, Q2.txt is lower-cased to r2.txt and succeeds, and then q2.txt finds r2.txt
    // taken. A file at the top level is shown under {top}.
    EXPECT_EQ(r.out, expand(real, "错误:{root}/a/r1.txt\n"
                                  "成功:b/Q2.txt→b/r2.txt\n"
                                  "错误:{root}/b/r2.txt\n"
                                  "成功:{top}/c_q.txt→{top}/c_r.txt\n"));
    std::vector<std::string> unchanged = paths;
    std::sort(unchanged.begin(), unchanged.end());
    // The dry tree must match the starting paths, sorted as the listing returns them.
    EXPECT_EQ(dry.listing(), unchanged);
}

// Bytes: Big5 乙 A4 41 (trail "A"), EUC-JP 帳 C4 A2 (valid UTF-8 for U+0122), Shift-JIS
// ア 83 41 and 表 95 5C (trail "\\").
TEST(CommandLine, OtherMultibyteLocalesKeepCharactersWholeAndWriteTheirOwnLiterals)
{
    // input, charmap and locale describe the locale for localedef to build. file is the name
    // created, and lowered is the name expected after an empty find.
    struct Row {
        const char* input;
        const char* charmap;
        const char* locale;
        std::string file;
        std::string lowered;
    };
    const Row rows[] = {
        {"zh_TW", "BIG5", "zh_TW.BIG5", "\xA4\x41.TXT", "\xA4\x41.txt"},
        {"ja_JP", "EUC-JP", "ja_JP.EUC-JP", "\xC4\xA2\xC9\xEB.TXT", "\xC4\xA2\xC9\xEB.txt"},
        {"ja_JP", "SHIFT_JIS", "ja_JP.SJIS", "\x83\x41\x95\x5C.TXT", "\x83\x41\x95\x5C.txt"},
    };
    int ran = 0;
    for (const Row& row : rows) {
        // Rows whose locale cannot be built are reported and skipped. The test as a whole is
        // skipped only if no row ran.
        const auto locpath = madeLocale(row.input, row.charmap, row.locale);
        if (!locpath) {
            std::printf("skipped %s: localedef cannot make it here\n", row.locale);
            continue;
        }
        ++ran;
        TempTree tree({row.file});
        const ProcessResult run = runProcess({VELDRIX_CLI, "--find", "", tree.root()},
                                             {"LOCPATH=" + *locpath, std::string("LC_ALL=") + row.locale});
        // The expected line is built with the locale's own code page, so its literal prefix and
        // arrow are in that character set's bytes rather than UTF-8.
        const CodePage cp = *CodePage::forCodeset(row.charmap);
        std::string line;
        formatSuccessLine(cp, line, tree.path(row.file), tree.path(row.lowered));
        EXPECT_EQ(run.status, 0) << row.locale << ": " << run.err;
        EXPECT_EQ(run.out, line + "\n") << row.locale;
        EXPECT_EQ(tree.listing(), std::vector<std::string>{row.lowered}) << row.locale;
    }
    if (ran == 0)
        GTEST_SKIP() << "no locale of another multibyte character set could be made here";
}

TEST(CommandLine, PatternsAreCheckedFirstAndConflictsNameWhatTheyCollideWith)
{
    TempTree tree({"p1", "p2", "x1", "sub/", "sub/x9"});
    TempTree state;
    const std::vector<std::string> env = {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root()};
    // A malformed pattern and a bad template both fail with status 2. The unchanged listing that
    // follows shows that they are caught before anything is renamed.
    const ProcessResult malformed = runProcess({VELDRIX_CLI, "-E", "--find", "p(\\d", tree.root()}, env);
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.err.find("the pattern is malformed at character"), std::string::npos) << malformed.err;
    const ProcessResult badTemplate =
        runProcess({VELDRIX_CLI, "-E", "--find", "p", "--replace", "${start=x}", tree.root()}, env);
    EXPECT_EQ(badTemplate.status, 2);
    EXPECT_NE(badTemplate.err.find("template"), std::string::npos) << badTemplate.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"p1", "p2", "sub/", "sub/x9", "x1"}));

    // p1 and p2 would both become q: nothing in the folder moves; sub/ goes on.
    const ProcessResult clash =
        runProcess({VELDRIX_CLI, "-E", "-s", "--find", "^[px]\\d$", "--replace", "q", tree.root()}, env);
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(clash.out, expand(tree, "成功:sub/x9→sub/q\n错误:{root}/q\n错误:{root}/q\n错误:{root}/q\n"));
    EXPECT_NE(clash.err.find(expand(tree, "{root}/q: also the new name of, or held by, {root}/p2")), std::string::npos)
        << clash.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"p1", "p2", "sub/", "sub/q", "x1"}));

    // The history marks the run as a pattern's (a backslash is shown doubled).
    const ProcessResult history = runProcess({VELDRIX_CLI, "--history"}, env);
    // The pattern is stored as ^[px]\d$, and the history prints its backslash doubled inside the
    // quotes.
    EXPECT_NE(history.out.find("pattern \"^[px]\\\\d$\" → \"q\""), std::string::npos) << history.out;
}

// Under a GBK locale a pattern matches GBK characters, and bytes that are no GBK stay.
TEST(CommandLine, APatternMatchesTheLocalesCharactersAndKeepsOtherBytes)
{
    const auto locpath = madeLocale("zh_CN", "GBK", "zh_CN.GBK");
    if (!locpath)
        GTEST_SKIP() << "localedef cannot make zh_CN.GBK here";
    // 中文 in GBK, then a name with a byte that is no GBK.
    TempTree tree({"\xD6\xD0\xCE\xC4.txt", "a\xFF\xD6\xD0.txt"});
    // \p{Han}+ matches each run of GBK Chinese characters, and $0 puts the whole match inside
    // brackets. The 0xFF byte, which is not GBK, is kept as it is next to the match.
    const ProcessResult run = runProcess({VELDRIX_CLI, "-E", "--find", "\\p{Han}+", "--replace", "[$0]", tree.root()},
                                         {"LOCPATH=" + *locpath, "LC_ALL=zh_CN.GBK"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"[\xD6\xD0\xCE\xC4].txt", "a\xFF[\xD6\xD0].txt"}));
}

// A multibyte character set ICU cannot read: refused before anything is renamed.
TEST(CommandLine, LocaleWithAnUnknownMultibyteCharacterSetIsRefused)
{
    const auto locpath = madeLocale("ja_JP", "EUC-JISX0213", "ja_JP.EUC-JISX0213");
    if (!locpath)
        GTEST_SKIP() << "localedef cannot make an EUC-JISX0213 locale here";
    TempTree tree({"A.TXT"});
    // An empty find would only lower-case A.TXT. The status 2, and the listing still showing
    // A.TXT, show that the character set is refused before any rename.
    const ProcessResult run = runProcess({VELDRIX_CLI, "--find", "", tree.root()},
                                         {"LOCPATH=" + *locpath, "LC_ALL=ja_JP.EUC-JISX0213"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("EUC-JISX0213"), std::string::npos) << run.err;
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"A.TXT"});
}

}  // namespace
}  // namespace veldrix::test
