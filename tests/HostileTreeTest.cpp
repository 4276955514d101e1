// Trees that try to trick the walk: loops, folders swapped under it, paths longer than
// the system's limit, names that are not text, folders it may not read, entries that
// vanish while it runs. In every one no file may be lost or renamed twice.
#include "engine/walk/RenameWalk.h"
#include "testing/ChildProcess.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace veldrix::test {
namespace {

// Default code page for walk(); the byte-name cases below pass their own code page instead.
const CodePage utf8(Encoding::Utf8);
using Lines = std::vector<std::string>;

// Runs one RenameWalk to completion over the tree and returns what its sink collected. The job
// comes by value, so setting root here never touches the caller's copy, and whatever root makeJob
// gave is overwritten.
LineCollector walk(const TempTree& tree, RenameJob job, FileSystem& fs, const CodePage& cp = utf8)
{
    job.root = tree.root();
    LineCollector sink;
    RenameWalk(job, cp, fs, sink).run();
    return sink;
}

TEST(HostileTree, SymbolicLinkLoopsEndWithEachFileRenamedOnce)
{
    // In these specs a trailing "/" makes a folder and "name -> target" a symbolic link with that
    // target; loop1_foo and loop2_foo point at each other, so following either never ends.
    TempTree tree({"a/", "a/foo.txt", "a/up_foo -> ..", "a/self_foo -> .", "foo.txt", "loop1_foo -> loop2_foo",
                   "loop2_foo -> loop1_foo"});
    // Taken before the walk so the last check can show that the renames moved no data between
    // files.
    const auto contents = tree.contents();
    PosixFileSystem fs;
    const LineCollector sink = walk(tree, makeJob("*.*", "foo", "bar", 1), fs);

    // Links to folders are neither entered nor renamed; the loop of two links to each
    // other counts as two files, renamed as links.
    EXPECT_EQ(sink.lines, expand(tree, Lines{ok + "a/foo.txt" + to + "a/bar.txt",
                                        ok + "{top}/foo.txt" + to + "{top}/bar.txt",
                                        ok + "{top}/loop1_foo" + to + "{top}/loop1_bar",
                                        ok + "{top}/loop2_foo" + to + "{top}/loop2_bar"}));
    // Only the link names change, never their targets: loop1_bar still points at loop2_foo, which
    // no longer exists under that name. The two folder links keep "foo" because links to folders
    // are not renamed.
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a/", "a/bar.txt", "a/self_foo -> .", "a/up_foo -> ..",
                                                        "bar.txt", "loop1_bar -> loop2_foo",
                                                        "loop2_bar -> loop1_foo"}));
    EXPECT_EQ(tree.contents(), contents);
}

TEST(HostileTree, FolderSwappedForALinkJustBeforeDescentLeavesTheOutsideUntouched)
{
    TempTree outside({"foo.txt", "in/", "in/foo.txt"});
    TempTree tree({"sub/", "sub/foo.txt", "z_foo.txt"});
    PosixFileSystem real;
    HookFileSystem fs(real);
    // Runs before each hooked file-system call. Just as the walk is about to open "sub", the real
    // folder is moved away and a link to the outside tree takes its name, so the open must refuse
    // to follow it. A failed ASSERT here returns only from the lambda; the walk carries on and the
    // test is marked failed.
    fs.before = [&](HookFileSystem::Call call, const char* name) {
        if (call == HookFileSystem::Call::OpenFolder && name == std::string_view("sub")) {
            ASSERT_EQ(std::rename(tree.path("sub").c_str(), tree.path("sub_moved").c_str()), 0);
            ASSERT_EQ(symlink(outside.root().c_str(), tree.path("sub").c_str()), 0);
        }
    };
    const LineCollector sink = walk(tree, makeJob("*.*", "foo", "bar", 1), fs);

    // Only the top-level file is renamed: nothing outside, and not sub_moved/foo.txt, which the
    // walk never reached under its new name.
    EXPECT_EQ(sink.lines, expand(tree, Lines{ok + "{top}/z_foo.txt" + to + "{top}/z_bar.txt"}));
    ASSERT_EQ(sink.skipped.size(), 1u);
    // Only the prefix is checked: the folder's path with a trailing slash, then ": ", then the
    // reason.
    EXPECT_TRUE(sink.skipped[0].starts_with(tree.path("sub/: "))) << sink.skipped[0];
    EXPECT_EQ(outside.listing(), (std::vector<std::string>{"foo.txt", "in/", "in/foo.txt"}));
    // The link stays where the hook put it and the moved folder keeps its file unrenamed.
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"sub -> " + outside.root(), "sub_moved/",
                                                        "sub_moved/foo.txt", "z_bar.txt"}));
}

// Folder names of 99 bytes, 61 deep: about 6,100 bytes of path, well beyond PATH_MAX,
// built and checked relative to open folders since no path reaches that far.
TEST(HostileTree, TreeNestedBeyondPathMaxIsRenamedCorrectly)
{
    // Folders run from level 1 to 61, and each level from 0 to 61 may hold a file, so there are 62
    // levels in all.
    constexpr int depth = 61;
    // 96 'd' bytes plus a three-digit level, 99 bytes in all: level 7 gives 96 'd' followed by
    // "007". The buffer of 8 leaves room for the terminator.
    const auto folderName = [](int level) {
        char index[8];
        std::snprintf(index, sizeof index, "%03d", level);
        return std::string(96, 'd') + index;
    };
    const auto fileName = [](const char* stem, int level) { return stem + std::to_string(level) + ".txt"; };
    // True for levels 0, 20, 40 and 60, so four files are made and renamed.
    const auto hasFile = [](int level) { return level % 20 == 0; };

    TempTree tree;
    // fds[k] stays open on the folder at level k, with fds[0] on the root. Each folder is made and
    // opened relative to the one above, so no call here ever takes the full path.
    std::vector<int> fds = {open(tree.root().c_str(), O_RDONLY | O_DIRECTORY)};
    // Length of the deepest folder's absolute path, built up as the folders are made: the root
    // plus 61 times (1 + 99), which adds 6,100 bytes.
    std::size_t length = tree.root().size();
    for (int level = 0; level <= depth; ++level) {
        if (hasFile(level)) {
            const int f = openat(fds.back(), fileName("foo_", level).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(f, 0);
            ASSERT_EQ(write(f, "x", 1), 1);
            close(f);
        }
        // The deepest level still gets its file check, but no folder is made below it.
        if (level == depth)
            break;
        ASSERT_EQ(mkdirat(fds.back(), folderName(level + 1).c_str(), 0755), 0);
        fds.push_back(openat(fds.back(), folderName(level + 1).c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(fds.back(), 0);
        length += 1 + folderName(level + 1).size();
    }
    // Proves the test really goes past the limit (4096 bytes in linux/limits.h) rather than just
    // claiming to.
    ASSERT_GT(length, std::size_t{PATH_MAX});

    PosixFileSystem fs;
    const LineCollector sink = walk(tree, makeJob("*.txt", "foo", "bar", 1), fs);

    // Depth first, and each long path shown as its parent folder and name.
    std::vector<std::string> expected;
    // Deepest first, so the expected order is levels 60, 40, 20 and then 0.
    for (int level = depth; level >= 0; --level) {
        if (!hasFile(level))
            continue;
        // The file at a level sits in the folder named for that level, so that folder's name is
        // the parent shown. Level 0 sits in the root.
        const std::string parent = level == 0 ? "{top}" : folderName(level);
        expected.push_back(ok + parent + "/" + fileName("foo_", level) + to + parent + "/" + fileName("bar_", level));
    }
    EXPECT_EQ(sink.lines, expand(tree, expected));
    EXPECT_TRUE(sink.skipped.empty());
    // Checked through the saved descriptors, so no long path is needed: the new name must exist
    // and the old one must be gone. Every descriptor is closed here, including those of levels
    // without a file.
    for (int level = 0; level <= depth; ++level) {
        if (hasFile(level)) {
            EXPECT_EQ(faccessat(fds[level], fileName("bar_", level).c_str(), F_OK, 0), 0) << level;
            EXPECT_NE(faccessat(fds[level], fileName("foo_", level).c_str(), F_OK, 0), 0) << level;
        }
        close(fds[level]);
    }
}

struct BytesCase {
    const char* name;
    Encoding encoding;
    std::string oldName;
    // This text goes to makeJob as given.
    std::string find;  // as handed on: lower-cased, case not matched
    std::string replace;
    // The expected name after the walk. The file's content is expected to stay the old name, which
    // shows the same file was renamed.
    std::string newName;
};

// Lets gtest print a failing parameter by its case name rather than as raw struct bytes.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class NamesThatAreNotText : public testing::TestWithParam<BytesCase> {};

// Byte samples: FF FE and FF 80 are no character in either code page, E9 is Latin-1
// "é", E6 88 a cut-off UTF-8 "成"; 81 61 and 95 5C are GBK characters whose trail byte
// is "a" and "\", 81 31 81 30 a GB18030 four-byte character.
TEST_P(NamesThatAreNotText, KeepEveryByteButTheReplacedOnes)
{
    const BytesCase& c = GetParam();
    const CodePage cp(c.encoding);
    TempTree tree({c.oldName});
    PosixFileSystem fs;
    const LineCollector sink = walk(tree, makeJob("*.*", c.find, c.replace), fs, cp);

    const std::string top = "{top}/";
    // The expected line holds the old and new names as raw bytes between this code page's own
    // prefix and arrow, with nothing re-encoded.
    EXPECT_EQ(sink.lines, expand(tree, Lines{std::string(cp.successPrefix()) + top + c.oldName + std::string(cp.arrow())
                                        + top + c.newName}));
    EXPECT_EQ(tree.listing(), std::vector<std::string>{c.newName});
    // The content still equals the old name, so this is the original file under its new name and
    // not a new file.
    EXPECT_EQ(tree.content(c.newName), c.oldName);
}

// In several cases the extension's case changes as well, so ".TXT" comes out as ".txt". Under
// UTF-8 a lone high byte does not shield the letter after it, which is folded and replaced. Under
// GBK the same lead byte makes the next byte a trail byte, which is left alone. The literal "\x81"
// "b_b.txt" is split because "\x81b" would read b as a further hex digit.
INSTANTIATE_TEST_SUITE_P(HostileTree, NamesThatAreNotText, testing::Values(
    BytesCase{"InvalidUtf8BytesAreKept", Encoding::Utf8, "\xFF\xFE_FOO.txt", "foo", "bar", "\xFF\xFE_bar.txt"},
    BytesCase{"Latin1NameUnderUtf8", Encoding::Utf8, "caf\xE9_Foo.TXT", "foo", "bar", "caf\xE9_bar.txt"},
    BytesCase{"CutOffUtf8Character", Encoding::Utf8, "\xE6\x88_foo", "foo", "bar", "\xE6\x88_bar"},
    BytesCase{"Utf8LoneByteBeforeALetterFoldsTheLetter", Encoding::Utf8, "\x81\x41_a.txt", "a", "b",
              "\x81" "b_b.txt"},
    BytesCase{"GbkTrailLetterIsNeitherFoldedNorReplaced", Encoding::Gbk, "\x81\x61_A.txt", "a", "b",
              "\x81\x61_b.txt"},
    BytesCase{"GbkTrailBackslashIsKept", Encoding::Gbk, "\x95\x5C_FOO.txt", "foo", "bar", "\x95\x5C_bar.txt"},
    BytesCase{"GbkFourByteCharacterKeptWhole", Encoding::Gbk, "\x81\x31\x81\x30_1.txt", "1", "2",
              "\x81\x31\x81\x30_2.txt"},
    BytesCase{"InvalidGbkBytesAreKept", Encoding::Gbk, "\xFF\x80_FOO", "foo", "bar", "\xFF\x80_bar"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that cannot be listed, and one that can be listed but not changed. Root may
// do anything, so as root the walk runs as "nobody" on a tree that user owns.
class UnreadableFolders : public testing::Test {
protected:
    // When unprivilegedUser() yields an identity, the whole tree is first handed to that user so
    // the walk running as that user owns it. With no identity the walk runs as the current user,
    // who already owns the tree. Then "locked" gets mode 0, so it cannot be listed or entered, and
    // "readonly" gets 0555, so it can be listed and entered but its entries cannot be renamed.
    void SetUp() override
    {
        m_user = unprivilegedUser();
        if (m_user) {
            ASSERT_EQ(std::system(("chown -R " + std::to_string(m_user->uid) + ":" + std::to_string(m_user->gid)
                                   + " '" + m_tree.root() + "'").c_str()), 0);
        }
        ASSERT_EQ(chmod(m_tree.path("locked").c_str(), 0), 0);
        ASSERT_EQ(chmod(m_tree.path("readonly").c_str(), 0555), 0);
    }

    // The listing after a real run: only a_foo.txt and z/foo.txt are renamed, and both guarded
    // folders stay exactly as they were.
    const std::vector<std::string> m_after = {"a_bar.txt", "locked/", "locked/foo.txt", "readonly/",
                                              "readonly/foo.txt", "readonly/x_foo.txt", "z/", "z/bar.txt"};
    TempTree m_tree{{"a_foo.txt", "locked/", "locked/foo.txt", "readonly/", "readonly/foo.txt",
                     "readonly/x_foo.txt", "z/", "z/foo.txt"}};
    // Empty when there is no user to switch to; runInChild and runProcess then run as the current
    // user.
    std::optional<Identity> m_user;
};

TEST_F(UnreadableFolders, AreSkippedOrEndedAndTheirSiblingsAreStillWalked)
{
    // The walk's results come back only as the bytes the lambda writes to fd. Each line is tagged
    // "line " or "skipped " so both lists survive in one text. An empty result means it could not
    // run as that user here, and the test is skipped.
    const std::optional<std::string> out = runInChild([&](int fd) {
        PosixFileSystem fs;
        const LineCollector sink = walk(m_tree, makeJob("*.*", "foo", "bar", 1), fs);
        std::string text;
        for (const std::string& line : sink.lines)
            text += "line " + line + "\n";
        for (const std::string& skipped : sink.skipped)
            text += "skipped " + skipped + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }, m_user);
    if (!out)
        GTEST_SKIP() << "cannot run as an unprivileged user here";

    // In "readonly" the first rename fails and gives an error line naming its target. No line
    // appears for x_foo.txt, so that folder ends there while "z" is still walked. The skip reason
    // is given as the errno number.
    EXPECT_EQ(*out, expand(m_tree, "line " + ok + "{top}/a_foo.txt" + to + "{top}/a_bar.txt\n"
                                   "line " + err + "{root}/readonly/bar.txt\n"
                                   "line " + ok + "z/foo.txt" + to + "z/bar.txt\n"
                                   "skipped {root}/locked/: " + std::to_string(EACCES) + "\n"));
    EXPECT_EQ(m_tree.listing(), m_after);
}

TEST_F(UnreadableFolders, CommandLineSaysOnStandardErrorWhatWasSkippedAndWhy)
{
    // Without a record: that user may not write the record folder the tests use.
    const ProcessResult run = runProcess({VELDRIX_CLI, "--subdirs", "--no-record", "--find", "foo", "--replace",
                                          "bar", m_tree.root()}, {"LC_ALL=C.UTF-8"}, m_user);
    // 126 and 127 are the shell's codes for a command that could not be run or was not found.
    if (run.status == 126 || run.status == 127)
        GTEST_SKIP() << "cannot run the command line as an unprivileged user here";

    EXPECT_EQ(run.status, 1);  // the read-only folder's error line, the skipped folder
    EXPECT_EQ(run.out, expand(m_tree, ok + "{top}/a_foo.txt" + to + "{top}/a_bar.txt\n"
                                      + err + "{root}/readonly/bar.txt\n"
                                      + ok + "z/foo.txt" + to + "z/bar.txt\n"));
    // The environment LC_ALL=C.UTF-8 fixes the locale, so the reason reads as the untranslated
    // system text.
    EXPECT_EQ(run.err, "veldrix-cli: skipped folder " + m_tree.path("locked/") + ": Permission denied\n"
                       "veldrix-cli: " + m_tree.path("readonly/bar.txt") + ": Permission denied\n");
    EXPECT_EQ(m_tree.listing(), m_after);
}

// The same run for a program: each result one JSON object, the skipped folder among
// them; and for xargs -0 the renamed file's path alone, the rest on stderr.
TEST_F(UnreadableFolders, JsonAndNullGiveEachResultInTheirForm)
{
    // Both runs below are dry runs, so the tree must be unchanged at the end. Yet the read-only
    // folder still reports its failure.
    const std::vector<std::string> job = {VELDRIX_CLI, "--subdirs", "--no-record", "--find", "foo", "--replace",
                                          "bar", "--dry-run", m_tree.root()};
    std::vector<std::string> jsonJob = job, nullJob = job;
    jsonJob.push_back("--json");
    nullJob.push_back("-0");
    const ProcessResult json = runProcess(jsonJob, {"LC_ALL=C.UTF-8"}, m_user);
    if (json.status == 126 || json.status == 127)
        GTEST_SKIP() << "cannot run the command line as an unprivileged user here";
    // Started only after the skip check, since it needs the same user.
    const ProcessResult null = runProcess(nullJob, {"LC_ALL=C.UTF-8"}, m_user);

    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, expand(m_tree, R"({"kind":"renamed","old":"{root}/a_foo.txt","new":"{root}/a_bar.txt"})" "\n"
        R"({"kind":"skipped","path":"{root}/locked/","error":"EACCES","reason":"Permission denied"})" "\n"
        R"({"kind":"error","old":"{root}/readonly/foo.txt","new":"{root}/readonly/bar.txt","error":"EACCES",)"
        R"("reason":"Permission denied"})" "\n"
        R"({"kind":"renamed","old":"{root}/z/foo.txt","new":"{root}/z/bar.txt"})" "\n"));
    // Every result, the skipped folder among them, goes to standard output as JSON; nothing goes
    // to standard error.
    EXPECT_EQ(json.err, "");

    EXPECT_EQ(null.status, 1);
    // Only renamed paths go here, each ended by a NUL byte. The error line for readonly goes to
    // standard error just before its message.
    EXPECT_EQ(null.out, m_tree.path("a_bar.txt") + '\0' + m_tree.path("z/bar.txt") + '\0');
    EXPECT_EQ(null.err, "veldrix-cli: skipped folder " + m_tree.path("locked/") + ": Permission denied\n"
                        + err + m_tree.path("readonly/bar.txt") + "\n"
                        "veldrix-cli: " + m_tree.path("readonly/bar.txt") + ": Permission denied\n");
    EXPECT_EQ(m_tree.listing(), (std::vector<std::string>{"a_foo.txt", "locked/", "locked/foo.txt", "readonly/",
                                                          "readonly/foo.txt", "readonly/x_foo.txt", "z/",
                                                          "z/foo.txt"}));
}

TEST_F(UnreadableFolders, DryRunAsTheUserPredictsTheFolderItMayNotChange)
{
    const std::vector<std::string> job = {VELDRIX_CLI, "--subdirs", "--no-record", "--find", "foo", "--replace",
                                          "bar", m_tree.root()};
    std::vector<std::string> dryJob = job;
    dryJob.push_back("--dry-run");
    const std::vector<std::string> before = m_tree.listing();
    const ProcessResult dry = runProcess(dryJob, {"LC_ALL=C.UTF-8"}, m_user);
    if (dry.status == 126 || dry.status == 127)
        GTEST_SKIP() << "cannot run the command line as an unprivileged user here";
    // The dry run must leave the tree alone before the real run is compared with it.
    EXPECT_EQ(m_tree.listing(), before);
    const ProcessResult real = runProcess(job, {"LC_ALL=C.UTF-8"}, m_user);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(dry.status, real.status);
    // Without this, both runs could agree by both lacking the read-only folder's error line.
    EXPECT_NE(real.out.find(err + m_tree.path("readonly/bar.txt")), std::string::npos) << real.out;
}

TEST_F(UnreadableFolders, CommandLineExitsWithOneWhenTheFolderItselfCannotBeRead)
{
    // The locked folder is the root itself, with no --subdirs. It is reported with a trailing
    // slash even though it is given without one.
    const ProcessResult run = runProcess({VELDRIX_CLI, "--no-record", "--find", "foo", m_tree.path("locked")},
                                         {"LC_ALL=C.UTF-8"}, m_user);
    if (run.status == 126 || run.status == 127)
        GTEST_SKIP() << "cannot run the command line as an unprivileged user here";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "veldrix-cli: skipped folder " + m_tree.path("locked/") + ": Permission denied\n");
}

TEST(HostileTree, FileOrFolderVanishingMidWalkEndsOnlyItsFolder)
{
    TempTree tree({"gone/", "gone/foo.txt", "sub/", "sub/a_foo.txt", "sub/b_foo.txt", "sub/c_foo.txt",
                   "z_foo.txt"});
    PosixFileSystem real;
    HookFileSystem fs(real);
    // Deletes "gone" just before it is opened, which gives an ENOENT skip. It also deletes
    // b_foo.txt just before its rename, which gives an error line naming b_bar. After that failure
    // c_foo.txt is left as it is, while the top-level z_foo.txt is still renamed.
    fs.before = [&](HookFileSystem::Call call, const char* name) {
        if (call == HookFileSystem::Call::OpenFolder && name == std::string_view("gone")) {
            ASSERT_EQ(std::system(("rm -r '" + tree.path("gone") + "'").c_str()), 0);
        }
        if (call == HookFileSystem::Call::RenameNoReplace && name == std::string_view("b_foo.txt")) {
            ASSERT_EQ(::unlink(tree.path("sub/b_foo.txt").c_str()), 0);
        }
    };
    const LineCollector sink = walk(tree, makeJob("*.*", "foo", "bar", 1), fs);

    EXPECT_EQ(sink.lines, expand(tree, Lines{ok + "sub/a_foo.txt" + to + "sub/a_bar.txt", err + "{root}/sub/b_bar.txt",
                                        ok + "{top}/z_foo.txt" + to + "{top}/z_bar.txt"}));
    EXPECT_EQ(sink.skipped, std::vector<std::string>{tree.path("gone/") + ": " + std::to_string(ENOENT)});
    // Neither b name exists, c_foo.txt keeps its name, and both successful renames hold.
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"sub/", "sub/a_bar.txt", "sub/c_foo.txt", "z_bar.txt"}));
}

}  // namespace
}  // namespace veldrix::test
