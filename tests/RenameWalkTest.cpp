/*
 * Runs RenameWalk directly, or through runJob, over temporary folders and checks the lines the
 * sink collects and the tree left on disk, and in most tests also that every file's content
 * survives. The Walk suite crosses fourteen WalkCase rows with five Modes. For each run it picks a
 * real, link-fallback, checked-rename, dry-run or always-failing file system; dry and stuck runs
 * must leave the tree as it was, and stuck runs are compared with the case's stuck lines. Most of
 * the other tests wrap the real file system in small subclasses that count calls, fail chosen
 * steps or create files in the middle of a rename, then check those counts along with the lines
 * and the tree. Expected lines hold {root} and {top}, which expand fills in from the tree before
 * the comparison.
 */
#include "engine/fs/DryRunFileSystem.h"
#include "engine/run/JobRun.h"
#include "engine/walk/RenameWalk.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace veldrix::test {
namespace {

// One UTF-8 code page, used by the walks and by the dry-run file system below.
const CodePage utf8(Encoding::Utf8);

// Nothing can be renamed at all.
class NothingWorks : public NoAtomicRename {
public:
    using NoAtomicRename::NoAtomicRename;
    // Refuses every checked rename with -EROFS; in Stuck mode each case must give its stuck lines
    // and leave the tree as it was.
    int renameChecked(int, const char*, const char*) override { return -EROFS; }
};

// How a case runs: on the real file system, through the link fallback, through the
// checked rename, dry, or stuck where nothing can be renamed.
enum class Mode { Real, LinkFallback, Checked, DryRun, Stuck };

struct WalkCase {
    // Names the case in test names and in PrintTo.
    const char* name;
    std::vector<std::string> tree;
    // Its root is left unset; each run points it at its own temporary tree.
    RenameJob job;
    std::vector<std::string> lines;  // with {root} and {top}
    std::vector<std::string> after;  // the tree afterwards
    std::vector<std::string> stuck;  // the lines when nothing can be renamed; the tree stays
};

// Each test gets one (case, mode) pair from Combine.
class Walk : public testing::TestWithParam<std::tuple<WalkCase, Mode>> {};

TEST_P(Walk, GivesTheLinesAndTheTree)
{
    const auto& [c, mode] = GetParam();
    TempTree tree(c.tree);
    // Taken before the walk: the listing for dry and stuck runs, the contents for every run.
    const auto before = tree.listing();
    const auto contents = tree.contents();

    RenameJob job = c.job;
    job.root = tree.root();
    LineCollector sink;
    PosixFileSystem real;
    // All four wrappers sit on the one real file system; only the one picked below is used.
    NoReplaceUnsupported fallback(real);
    NoAtomicRename checked(real);
    DryRunFileSystem dry(real, utf8);
    NothingWorks stuck(real);
    FileSystem* fs = mode == Mode::Real ? static_cast<FileSystem*>(&real)
                   : mode == Mode::LinkFallback ? static_cast<FileSystem*>(&fallback)
                   : mode == Mode::Checked ? static_cast<FileSystem*>(&checked)
                   : mode == Mode::DryRun ? static_cast<FileSystem*>(&dry) : &stuck;
    // The walk runs to its end on this thread before anything is compared.
    RenameWalk(job, utf8, *fs, sink).run();

    EXPECT_EQ(sink.lines, expand(tree, mode == Mode::Stuck ? c.stuck : c.lines));
    EXPECT_EQ(tree.listing(), mode == Mode::DryRun || mode == Mode::Stuck ? before : c.after);
    EXPECT_EQ(tree.contents(), contents) << "a file was lost or changed";
    // No case has a folder the walk skips.
    EXPECT_TRUE(sink.skipped.empty());
}

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// The pair (TwoFilesHeadingForOneNameStopAtTheSecond, Mode::DryRun) is named
// "TwoFilesHeadingForOneNameStopAtTheSecond_DryRun"; modes is indexed by the enum's value, so it
// must list the names in Mode's order.
std::string caseName(const std::tuple<WalkCase, Mode>& param)
{
    const char* modes[] = {"Real", "LinkFallback", "Checked", "DryRun", "Stuck"};
    return std::string(std::get<0>(param).name) + "_" + modes[static_cast<int>(std::get<1>(param))];
}

// Fourteen cases times five modes gives seventy tests. In
// TwoFilesHeadingForOneNameStopAtTheSecond, without case matching, A_x.txt lower-cases and becomes
// a_y.txt; a_X.txt then heads for a_y.txt, which exists, so an error line ends the folder and
// b_x.txt is never reached. The stuck lists hold at most one error per folder, for the first
// rename that folder tries.
INSTANTIATE_TEST_SUITE_P(RenameWalk, Walk, testing::Combine(testing::Values(
    WalkCase{"CaseNotMatchedLowerCasesTheWholeName", {"ABc.TXT", "Other.TXT"}, makeJob("*.txt", "ab", "X"),
             {ok + "{top}/ABc.TXT" + to + "{top}/Xc.txt"}, {"Other.TXT", "Xc.txt"}, {err + "{root}/Xc.txt"}},
    WalkCase{"CaseNotMatchedLowerCasesTheFindTextToo", {"ABc.TXT"}, makeJob("*.txt", "aB", "X"),
             {ok + "{top}/ABc.TXT" + to + "{top}/Xc.txt"}, {"Xc.txt"}, {err + "{root}/Xc.txt"}},
    WalkCase{"CaseMatchedLeavesOtherCase", {"ABc.txt", "abc.txt"}, makeJob("*.*", "ab", "x", 0, 1),
             {ok + "{top}/abc.txt" + to + "{top}/xc.txt"}, {"ABc.txt", "xc.txt"}, {err + "{root}/xc.txt"}},
    WalkCase{"TypeFilterUsesTheLastExtension", {"a.TXT", "a.txt.bak", "txt", "b.doc"}, makeJob("*.txt", "", ""),
             {ok + "{root}/a.TXT" + to + "{root}/a.txt"}, {"a.txt", "a.txt.bak", "b.doc", "txt"},
             {err + "{root}/a.txt"}},
    WalkCase{"StarWithoutDotRenamesNothing", {"a.txt", "b"}, makeJob("*", "", "x"), {}, {"a.txt", "b"}, {}},
    // "{root}/b.txt" is exactly 30 bytes: shown in full.
    WalkCase{"EmptyFindRenamesToOwnLowerCasedName", {"Ab.txt", "b.txt"}, makeJob("*.*", "", "x"),
             {ok + "{top}/Ab.txt" + to + "{top}/ab.txt", ok + "{root}/b.txt" + to + "{root}/b.txt"},
             {"ab.txt", "b.txt"}, {err + "{root}/ab.txt"}},
    WalkCase{"SubFoldersDepthFirstInByteOrder",
             {"b/", "b/foo1.txt", "a_foo.txt", "c_foo.txt", "foo_dir/"}, makeJob("*.txt", "foo", "bar", 1),
             {ok + "{top}/a_foo.txt" + to + "{top}/a_bar.txt", ok + "b/foo1.txt" + to + "b/bar1.txt",
              ok + "{top}/c_foo.txt" + to + "{top}/c_bar.txt"},
             {"a_bar.txt", "b/", "b/bar1.txt", "c_bar.txt", "foo_dir/"}, {err + "{root}/a_bar.txt"}},
    WalkCase{"SubFoldersLeftAloneWithoutTheFlag", {"foo/", "foo/foo.txt"}, makeJob("*.*", "foo", "bar"),
             {}, {"foo/", "foo/foo.txt"}, {}},
    WalkCase{"ExistingTargetEndsOnlyThatFolder",
             {"sub/", "sub/a.txt", "sub/b.txt", "sub/c_a.txt", "z_a.txt"}, makeJob("*.*", "a", "b", 1),
             {err + "{root}/sub/b.txt", ok + "{top}/z_a.txt" + to + "{top}/z_b.txt"},
             {"sub/", "sub/a.txt", "sub/b.txt", "sub/c_a.txt", "z_b.txt"},
             {err + "{root}/sub/b.txt", err + "{root}/z_b.txt"}},
    WalkCase{"TwoFilesHeadingForOneNameStopAtTheSecond", {"A_x.txt", "a_X.txt", "b_x.txt"},
             makeJob("*.*", "_x", "_y"), {ok + "{top}/A_x.txt" + to + "{top}/a_y.txt", err + "{root}/a_y.txt"},
             {"a_X.txt", "a_y.txt", "b_x.txt"}, {err + "{root}/a_y.txt"}},
    WalkCase{"LinksToFoldersAreNeverEnteredLinksToFilesAreRenamedAsLinks",
             {"sub/", "sub/foo.txt", "dirlink_foo -> sub", "lnk_foo.txt -> sub/foo.txt", "dangling_foo -> nowhere"},
             makeJob("*.*", "foo", "bar", 1),
             {ok + "{top}/dangling_foo" + to + "{top}/dangling_bar",
              ok + "{top}/lnk_foo.txt" + to + "{top}/lnk_bar.txt", ok + "sub/foo.txt" + to + "sub/bar.txt"},
             {"dangling_bar -> nowhere", "dirlink_foo -> sub", "lnk_bar.txt -> sub/foo.txt", "sub/",
              "sub/bar.txt"},
             {err + "{root}/dangling_bar"}},
    WalkCase{"ReplacementWithSlashNeverLeavesTheFolder", {"sub/", "sub/a.txt", "sub/b.txt"},
             makeJob("*.*", "a", "../x", 1), {err + "{root}/sub/../x.txt"}, {"sub/", "sub/a.txt", "sub/b.txt"},
             {err + "{root}/sub/../x.txt"}},
    WalkCase{"NewNameDotDotIsRefused", {"x", "y"}, makeJob("", "x", ".."), {err + "{root}/.."}, {"x", "y"},
             {err + "{root}/.."}},
    WalkCase{"EachFileRenamedOnceWhenReplacementHoldsTheFindText",
             {"f1.txt", "f2.txt", "f3.txt", "f4.txt"}, makeJob("*.txt", "f", "ff"),
             {ok + "{top}/f1.txt" + to + "{top}/ff1.txt", ok + "{top}/f2.txt" + to + "{top}/ff2.txt",
              ok + "{top}/f3.txt" + to + "{top}/ff3.txt", ok + "{top}/f4.txt" + to + "{top}/ff4.txt"},
             {"ff1.txt", "ff2.txt", "ff3.txt", "ff4.txt"}, {err + "{root}/ff1.txt"}}),
    testing::Values(Mode::Real, Mode::LinkFallback, Mode::Checked, Mode::DryRun, Mode::Stuck)),
    [](const auto& info) { return caseName(info.param); });

TEST(RenameWalk, TargetCreatedJustBeforeTheRenameIsNeverReplaced)
{
    // true strikes at renameNoReplace on the real system; false strikes at link in the fallback.
    for (const bool noReplace : {true, false}) {
        TempTree tree({"a.txt"});
        PosixFileSystem real;
        NoReplaceUnsupported fallback(real);
        HookFileSystem fs(noReplace ? static_cast<FileSystem&>(real) : fallback);
        // Just before the call that could replace it, another process makes the target.
        const HookFileSystem::Call strikeAt = noReplace ? HookFileSystem::Call::RenameNoReplace
                                                        : HookFileSystem::Call::Link;
        // Runs before every call, but creates the target only at the one call that could replace
        // it.
        fs.before = [&](HookFileSystem::Call call, const char*) {
            if (call == strikeAt)
                tree.add("b.txt");  // content: its own name
        };
        LineCollector sink;
        walkTree(tree, makeJob("*.*", "a", "b"), fs, sink);

        // The walk reports the taken target instead of replacing it.
        EXPECT_EQ(sink.lines, expand(tree, std::vector<std::string>{err + "{root}/b.txt"}));
        EXPECT_EQ(tree.content("b.txt"), "b.txt") << "the intruder's file was replaced";
        // The source is kept as well.
        EXPECT_EQ(tree.content("a.txt"), "a.txt");
    }
}

// Each file pays for a refused call at most once per device: after the first refusal the
// walk goes straight to the way that works, in every folder of that device. The checked
// rename is said once, with the folder where it was first needed.
TEST(RenameWalk, RefusedCallsAreRememberedPerDevice)
{
    // Counts renameNoReplace tries and lets link succeed or fail on demand.
    struct Counting : public NoReplaceUnsupported {
        using NoReplaceUnsupported::NoReplaceUnsupported;
        int renameNoReplace(int d, const char* f, const char* t) override
        {
            // The comma operator counts before forwarding.
            return ++noReplace, NoReplaceUnsupported::renameNoReplace(d, f, t);
        }
        int link(int d, const char* f, const char* t) override
        {
            ++links;
            // Refused with -EPERM when links are off.
            return linksWork ? m_inner.link(d, f, t) : -EPERM;
        }
        bool linksWork = false;
        int noReplace = 0;
        int links = 0;
    };
    for (const bool linksWork : {true, false}) {
        // Five files across three folders on one device.
        TempTree tree({"a_1", "a_2", "b/", "b/a_3", "b/a_4", "c/", "c/a_5"});
        const auto contents = tree.contents();
        PosixFileSystem real;
        Counting fs(real);
        fs.linksWork = linksWork;
        LineCollector sink;
        walkTree(tree, makeJob("", "a", "x", 1), fs, sink);
        EXPECT_EQ(sink.lines.size(), 5u);
        EXPECT_EQ(tree.listing(), (std::vector<std::string>{"b/", "b/x_3", "b/x_4", "c/", "c/x_5", "x_1", "x_2"}));
        EXPECT_EQ(tree.contents(), contents);
        // One refused no-replace rename for all five files, though they lie in three folders.
        EXPECT_EQ(fs.noReplace, 1);
        // Five links when links work; otherwise one refused link, and the rest go by the checked
        // rename.
        EXPECT_EQ(fs.links, linksWork ? 5 : 1);
        // The checked rename is announced once, with the root and one trailing separator.
        EXPECT_EQ(sink.checked, linksWork ? std::vector<std::string>{} : std::vector<std::string>{tree.root() + "/"});
    }
}

// The checked rename still never replaces: a target that exists ends the folder with an
// error line. And a link refused for one file alone (the rename of that file fails too,
// as for an immutable file) leaves the device on its atomic way.
TEST(RenameWalk, CheckedRenameRefusesAnExistingTargetAndIsOnlyTakenWhenItWorks)
{
    // a_locked refuses both link and checked rename; other names reach the real calls.
    struct OneFileLocked : public NoReplaceUnsupported {
        using NoReplaceUnsupported::NoReplaceUnsupported;
        int link(int d, const char* f, const char* t) override
        {
            return std::string_view(f) == "a_locked" ? -EPERM : m_inner.link(d, f, t);
        }
        int renameChecked(int d, const char* f, const char* t) override
        {
            // Counts checked tries, refused ones included.
            ++checked;
            return std::string_view(f) == "a_locked" ? -EPERM : m_inner.renameChecked(d, f, t);
        }
        int checked = 0;
    };
    {
        // a/ is walked first: a_locked fails by link and by checked rename and gets an error line;
        // b/a_1 then goes by link.
        TempTree tree({"a/", "a/a_locked", "b/", "b/a_1"});
        PosixFileSystem real;
        OneFileLocked fs(real);
        LineCollector sink;
        walkTree(tree, makeJob("", "a", "x", 1), fs, sink);
        EXPECT_EQ(sink.lines, expand(tree, std::vector<std::string>{err + "{root}/a/x_locked",
                                                                   ok + "{root}/b/a_1" + to + "{root}/b/x_1"}));
        EXPECT_EQ(fs.checked, 1) << "the file in b/ went by link";
        // The checked rename never worked, so it is not announced.
        EXPECT_TRUE(sink.checked.empty());
    }
    {
        // a.txt heads for b.txt, which exists: an error, and c_a.txt in the same folder is not
        // tried.
        TempTree tree({"a.txt", "b.txt", "c_a.txt"});
        const auto contents = tree.contents();
        PosixFileSystem real;
        NoAtomicRename fs(real);
        LineCollector sink;
        walkTree(tree, makeJob("*.*", "a", "b"), fs, sink);
        EXPECT_EQ(sink.lines, expand(tree, std::vector<std::string>{err + "{root}/b.txt"}));
        EXPECT_EQ(tree.contents(), contents);
    }
}

// A case-only change on a case-insensitive file system goes through a temporary name
// (the first row), and what can go wrong on the way: the name is taken, or a step fails.
// The file always ends under its old or its new name.
TEST(RenameWalk, CaseOnlyChangeThroughATemporaryNameNeverLosesTheFile)
{
    // Wraps the case-insensitive file system to fail chosen steps with -EIO or to keep the old
    // spelling on the move out of the temporary name.
    class Failing : public CaseInsensitiveFileSystem {
    public:
        using CaseInsensitiveFileSystem::CaseInsensitiveFileSystem;
        int renameNoReplace(int dirFd, const char* from, const char* to) override
        {
            if (failIf && failIf(from, to))
                return -EIO;
            // Only moves from a temporary name are redirected.
            if (!keptSpelling.empty() && isTemporaryName(from))
                to = keptSpelling.c_str();  // accepts the change and keeps the old spelling
            return CaseInsensitiveFileSystem::renameNoReplace(dirFd, from, to);
        }
        std::function<bool(std::string_view from, std::string_view to)> failIf;
        std::string keptSpelling;
    };
    struct Row {
        const char* name;
        std::vector<std::string> tree;
        std::function<bool(std::string_view, std::string_view)> failIf;
        std::string keptSpelling;
        std::vector<std::string> lines;
        std::vector<std::string> after;
        std::vector<std::string> stuck;
    };
    // With empty find and replace, each .txt file is renamed to its lower-cased name, so ABC.txt
    // to abc.txt is a case-only change. In the first row .veldrix-rename-0 is taken, so another
    // temporary name is used. In the fourth, the move back fails too: the file stays under the
    // temporary name, that move is recorded in stuck, and B.txt is never reached.
    const Row rows[] = {
        {"TemporaryNameTakenTakesTheNext", {"ABC.txt", ".veldrix-rename-0"}, nullptr, "",
         {ok + "{top}/ABC.txt" + to + "{top}/abc.txt"}, {".veldrix-rename-0", "abc.txt"}, {}},
        {"ParkingFailsMovesNothing", {"ABC.txt"}, [](auto, auto t) { return isTemporaryName(t); }, "",
         {err + "{root}/abc.txt"}, {"ABC.txt"}, {}},
        {"SecondStepFailsMovesTheFileBack", {"ABC.txt"},
         [](auto f, auto t) { return isTemporaryName(f) && t == "abc.txt"; }, "", {err + "{root}/abc.txt"},
         {"ABC.txt"}, {}},
        {"MovingBackFailsTooLeavesItUnderTheTemporaryNameAndSaysSo", {"ABC.txt", "B.txt"},
         [](auto f, auto) { return isTemporaryName(f); }, "", {err + "{root}/abc.txt"},
         {".veldrix-rename-0", "B.txt"}, {"{root}/ABC.txt -> {root}/.veldrix-rename-0"}},
        {"OldSpellingKeptIsAnError", {"ABC.txt", "B.txt"}, nullptr, "ABC.txt", {err + "{root}/abc.txt"},
         {"ABC.txt", "B.txt"}, {}},
    };
    for (const Row& row : rows) {
        TempTree tree(row.tree);
        const auto contents = tree.contents();
        PosixFileSystem real;
        Failing fs(real);
        fs.failIf = row.failIf;
        fs.keptSpelling = row.keptSpelling;
        LineCollector sink;
        walkTree(tree, makeJob("*.txt", "", ""), fs, sink);
        EXPECT_EQ(sink.lines, expand(tree, row.lines)) << row.name;
        EXPECT_EQ(tree.listing(), row.after) << row.name;
        EXPECT_EQ(tree.contents(), contents) << row.name;
        EXPECT_EQ(sink.stuck, expand(tree, row.stuck)) << row.name;
    }
}

// A file left under the temporary name by an earlier run is not a file to rename; a name
// that only looks like one is.
TEST(RenameWalk, OurTemporaryNameIsNeverRenamed)
{
    // .veldrix-rename-0 is skipped; .veldrix-rename-7x lower-cases to itself and still gets a
    // line; B becomes b.
    TempTree tree({".veldrix-rename-0", ".veldrix-rename-7x", "B"});
    LineCollector sink;
    RenameJob job = makeJob("", "", "");
    job.root = tree.root();
    runJob(job, utf8, {.record = false, .threads = 1}, sink);
    EXPECT_EQ(sink.lines, expand(tree, std::vector<std::string>{
                                           ok + "{top}/.veldrix-rename-7x" + to + "{top}/.veldrix-rename-7x",
                                           ok + "{root}/B" + to + "{root}/b"}));
}

// On a case-insensitive file system the listing confirms the first case-only change of a
// folder; the folder's later ones need no more listings.
TEST(RenameWalk, CaseOnlyChangesAreConfirmedFromTheListingOncePerFolder)
{
    struct Counting : public CaseInsensitiveFileSystem {
        using CaseInsensitiveFileSystem::CaseInsensitiveFileSystem;
        // Counts listings.
        int readFolder(int fd, FolderListing& out) override { return ++reads, m_inner.readFolder(fd, out); }
        int reads = 0;
    };
    TempTree tree({"A", "B", "C", "sub/", "sub/D"});
    PosixFileSystem real;
    Counting fs(real);
    LineCollector sink;
    walkTree(tree, makeJob("", "", "", 1), fs, sink);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a", "b", "c", "sub/", "sub/d"}));
    EXPECT_EQ(fs.reads, 4) << "each folder listed once to walk it and once to confirm";
}

// Names that would leave the folder or are no name: an error line, and not one call
// that could change the tree. The folder's walk ends there.
TEST(RenameWalk, UnsafeNewNamesAreRefusedBeforeAnySystemCall)
{
    // Counts every call that could change the tree or look up a file.
    class ChangeCounter : public ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        int renameNoReplace(int d, const char* f, const char* t) override { return ++calls, m_inner.renameNoReplace(d, f, t); }
        int link(int d, const char* f, const char* t) override { return ++calls, m_inner.link(d, f, t); }
        int unlink(int d, const char* n) override { return ++calls, m_inner.unlink(d, n); }
        int identify(int d, const char* n, FileIdentity& s) override { return ++calls, m_inner.identify(d, n, s); }
        int renameChecked(int d, const char* f, const char* t) override { return ++calls, m_inner.renameChecked(d, f, t); }
        int calls = 0;
    };
    // Each makes the new name of "a" empty, ".", "..", a name with a slash or a NUL byte, or 256
    // bytes long, one more than the 255 of the test's name.
    const std::pair<const char*, std::string> replacements[] = {
        {"Empty", ""}, {"Dot", "."}, {"DotDot", ".."}, {"Slash", "x/y"}, {"NulByte", std::string("x\0y", 3)},
        {"LongerThan255Bytes", std::string(256, 'x')},
    };
    for (const auto& [name, replacement] : replacements) {
        TempTree tree({"a", "b_a"});
        PosixFileSystem real;
        ChangeCounter fs(real);
        LineCollector sink;
        // "a" comes first; its refused name ends the folder, so b_a is never tried.
        walkTree(tree, makeJob("", "a", replacement), fs, sink);
        // The error shows the root, a separator and the raw replacement, NUL byte included.
        EXPECT_EQ(sink.lines, std::vector<std::string>{err + tree.root() + "/" + replacement}) << name;
        EXPECT_EQ(fs.calls, 0) << name;
        EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a", "b_a"})) << name;
    }
}

// Listing a folder never follows its links (a link into a hung network mount would
// block the walk): a link is followed only once it is selected.
TEST(RenameWalk, LinksAreFollowedOnlyWhenSelected)
{
    // Records each name whose link target is looked up.
    struct Counting : public ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        EntryKind kindOfLink(int dirFd, const char* name) override
        {
            followed.emplace_back(name);
            return m_inner.kindOfLink(dirFd, name);
        }
        std::vector<std::string> followed;
    };
    // keep holds no foo and is never followed; dir_foo and file_foo match and are followed, in
    // byte order.
    TempTree tree({"sub/", "sub/x", "keep -> sub", "dir_foo -> sub", "file_foo -> sub/x"});
    PosixFileSystem real;
    Counting fs(real);
    LineCollector sink;
    walkTree(tree, makeJob("", "foo", "bar"), fs, sink);
    EXPECT_EQ(fs.followed, (std::vector<std::string>{"dir_foo", "file_foo"}));
    // dir_foo points to a folder and keeps its name; file_foo is renamed as a link. Subfolders are
    // off, so sub/x stays.
    EXPECT_EQ(tree.listing(),
              (std::vector<std::string>{"dir_foo -> sub", "file_bar -> sub/x", "keep -> sub", "sub/", "sub/x"}));
}

// A bind mount of the tree inside itself makes every folder reachable twice; each is
// walked once, so no file is renamed twice (x_foo would become x_foo_foo_foo_foo).
TEST(RenameWalk, FolderReachableTwiceIsWalkedOnce)
{
    TempTree tree({"x_foo", "inner/"});
    // Mounts the tree on its own inner folder; without the privilege the test is skipped.
    if (::mount(tree.root().c_str(), tree.path("inner").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root): " << std::strerror(errno);
    // Detaches the mount on leaving the test, also when an expectation fails.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{tree.path("inner")};
    LineCollector sink;
    // Each walk of x_foo would add another "_foo"; the single line and the content check show one
    // rename.
    RenameJob job = makeJob("", "foo", "foo_foo", 1, 1);
    job.root = tree.root();
    runJob(job, utf8, {.record = false, .threads = 1}, sink);
    EXPECT_EQ(sink.lines.size(), 1u);
    // The file keeps its content, which is its original name.
    EXPECT_EQ(tree.content("x_foo_foo"), "x_foo");
}

TEST(RenameWalk, HardLinkOfTheSameFileIsAnotherNameAndStays)
{
    TempTree tree({"a.txt"});
    // rename(2) does nothing and reports success when both names link to the same file; the walk
    // must still report b.txt as taken and keep both names.
    ASSERT_EQ(::link(tree.path("a.txt").c_str(), tree.path("b.txt").c_str()), 0);
    LineCollector sink;
    RenameJob job = makeJob("*.*", "a", "b");
    job.root = tree.root();
    runJob(job, utf8, {.record = false, .threads = 1}, sink);
    EXPECT_EQ(sink.lines, expand(tree, std::vector<std::string>{err + "{root}/b.txt"}));
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(RenameWalk, StopsBetweenTwoEntries)
{
    TempTree tree({"a1", "a2", "a3"});
    std::atomic<bool> stop = false;
    // Raises stop once the first line is added.
    struct StopAfterFirst : LineCollector {
        std::atomic<bool>* stop;
        void addLine(LineKind kind, std::string_view line) override { LineCollector::addLine(kind, line); *stop = true; }
    } sink;
    sink.stop = &stop;
    RenameJob job = makeJob("", "a", "b");
    job.root = tree.root();
    // The stop flag is passed to runJob, which must check it before the next entry.
    runJob(job, utf8, {.record = false, .threads = 1}, sink, &stop);
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a2", "a3", "b1"}));
}

TEST(RenameWalk, MissingOrUnreadableFoldersAreSkippedQuietly)
{
    TempTree tree({"a/", "a/x.txt", "b_x.txt"});
    LineCollector sink;
    RenameJob job = makeJob("*.*", "_x", "_y", 1);
    // A root that does not exist.
    job.root = tree.path("missing");
    runJob(job, utf8, {.record = false, .threads = 1}, sink);
    EXPECT_TRUE(sink.lines.empty());
    // No line; the folder is recorded as skipped, with one trailing separator and the errno
    // number.
    EXPECT_EQ(sink.skipped, std::vector<std::string>{tree.path("missing/") + ": " + std::to_string(ENOENT)});

    // A folder that vanishes between listing and descent: the walk goes on.
    class VanishingFolder : public ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        // Every subfolder fails to open, as if it had vanished.
        int openFolder(int, const char*) override { return -ENOENT; }
    };
    PosixFileSystem real;
    VanishingFolder fs(real);
    LineCollector sink2;
    // A trailing separator on the root is not doubled in the skipped path.
    job.root = tree.root() + "/";
    RenameWalk(job, utf8, fs, sink2).run();
    EXPECT_EQ(sink2.lines, expand(tree, std::vector<std::string>{ok + "{top}/b_x.txt" + to + "{top}/b_y.txt"}));
    EXPECT_EQ(sink2.skipped, std::vector<std::string>{tree.path("a/") + ": " + std::to_string(ENOENT)});
}

}  // namespace
}  // namespace veldrix::test
