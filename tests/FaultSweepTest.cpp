// One reference walk, run again and again with one file-system call failing each time:
// every call in turn, with each error the system could give. Each run must end, write
// exactly the lines the failure rules give (one error line that ends only that folder;
// a folder that cannot be opened or listed is skipped) and lose no file.
#include "engine/walk/RenameWalk.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);

enum class Call { OpenRoot, OpenFolder, ReadFolder, RenameNoReplace, Link, Unlink, Identify, RenameChecked };

// Fails the failAt-th call (counting from 1) with error, without passing it on, and
// records every call with the folder it works in (relative to the root, "" or "b/d/")
// and, for the calls of one rename, the file being renamed and its target.
class FaultFileSystem : public ForwardingFileSystem {
public:
    struct Record {
        Call call;
        std::string folder;
        std::string file;
        std::string target;
    };

    using ForwardingFileSystem::ForwardingFileSystem;

    int openRoot(const std::string& path) override
    {
        if (fails(Call::OpenRoot, ""))
            return -error;
        return opened(m_inner.openRoot(path), "");
    }
    int openFolder(int parentFd, const char* name) override
    {
        const std::string folder = m_folders[parentFd] + name + "/";
        if (fails(Call::OpenFolder, folder))
            return -error;
        return opened(m_inner.openFolder(parentFd, name), folder);
    }
    void closeFolder(int fd) override
    {
        m_folders.erase(fd);
        m_inner.closeFolder(fd);
    }
    int readFolder(int fd, FolderListing& out) override
    {
        return fails(Call::ReadFolder, m_folders[fd]) ? -error : m_inner.readFolder(fd, out);
    }
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        currentFile = m_folders[dirFd] + from;
        m_target = m_folders[dirFd] + to;
        return fails(Call::RenameNoReplace, m_folders[dirFd]) ? -error : m_inner.renameNoReplace(dirFd, from, to);
    }
    int link(int dirFd, const char* from, const char* to) override
    {
        // Once the device is known to lack the no-replace rename, a rename starts here.
        currentFile = m_folders[dirFd] + from;
        m_target = m_folders[dirFd] + to;
        return fails(Call::Link, m_folders[dirFd]) ? -error : m_inner.link(dirFd, from, to);
    }
    int unlink(int dirFd, const char* name) override
    {
        return fails(Call::Unlink, m_folders[dirFd]) ? -error : m_inner.unlink(dirFd, name);
    }
    int identify(int dirFd, const char* name, FileIdentity& out) override
    {
        return fails(Call::Identify, m_folders[dirFd]) ? -error : m_inner.identify(dirFd, name, out);
    }
    int renameChecked(int dirFd, const char* from, const char* to) override
    {
        return fails(Call::RenameChecked, m_folders[dirFd]) ? -error : m_inner.renameChecked(dirFd, from, to);
    }

    std::size_t failAt = 0;
    int error = 0;
    std::vector<Record> calls;
    std::string currentFile;

private:
    bool fails(Call call, const std::string& folder)
    {
        const bool rename = call >= Call::RenameNoReplace;
        calls.push_back({call, folder, rename ? currentFile : "", rename ? m_target : ""});
        return calls.size() == failAt;
    }
    int opened(int fd, const std::string& folder)
    {
        if (fd >= 0)
            m_folders[fd] = folder;
        return fd;
    }

    std::map<int, std::string> m_folders;
    std::string m_target;
};

// Each line with the file it is about.
class LineRecorder : public LineCollector {
public:
    explicit LineRecorder(const FaultFileSystem& fs) : m_fs(fs) {}
    void addLine(LineKind kind, std::string_view line) override
    {
        LineCollector::addLine(kind, line);
        files.push_back(m_fs.currentFile);
    }
    std::vector<std::string> files;

private:
    const FaultFileSystem& m_fs;
};

const std::vector<std::string> referenceTree = {
    "a_foo.txt", "b/", "b/c_foo.txt", "b/d/", "b/d/e_foo.txt", "b/f_foo.txt", "b/keep.txt", "c_foo.doc",
    "e/", "e/h_bar.txt", "e/h_foo.txt", "e/i_foo.txt", "z_foo.txt",
};

struct WalkRun {
    std::vector<std::string> lines;
    std::vector<std::string> files;
    std::vector<std::string> skipped;
    std::vector<std::string> listing;
    std::vector<FaultFileSystem::Record> calls;
};

WalkRun walkOnce(bool withFallback, std::size_t failAt, int error, std::vector<std::string>& contentsLost)
{
    TempTree tree(referenceTree);
    const auto contents = tree.contents();
    PosixFileSystem real;
    NoReplaceUnsupported fallback(real);
    FaultFileSystem fs(withFallback ? static_cast<FileSystem&>(fallback) : real);
    fs.failAt = failAt;
    fs.error = error;
    LineRecorder sink(fs);
    RenameJob job = makeJob("*.*", "foo", "bar", 1);
    job.root = tree.root();
    RenameWalk(job, utf8, fs, sink).run();

    // Written with {root} and {top}, so that runs in different folders compare.
    WalkRun run{placeholders(tree, sink.lines), sink.files, placeholders(tree, sink.skipped), tree.listing(),
                fs.calls};
    const auto after = tree.contents();
    std::set_difference(contents.begin(), contents.end(), after.begin(), after.end(),
                        std::back_inserter(contentsLost));
    return run;
}

// The first path component of a path relative to a folder.
std::string_view firstComponent(std::string_view path)
{
    return path.substr(0, path.find('/'));
}

// What the failure rules give when the given call of the reference walk fails.
WalkRun expectedRun(const WalkRun& clean, const FaultFileSystem::Record& failed, int error)
{
    WalkRun expected;
    std::map<std::string, std::string> targets;
    for (const FaultFileSystem::Record& r : clean.calls)
        if (r.call == Call::RenameNoReplace || r.call == Call::Link)
            targets.emplace(r.file, r.target);

    const bool folderFails = failed.call <= Call::ReadFolder;
    // Without the no-replace rename the walk falls back to link and unlink; a failed look-up
    // after a clash only tells that the clash is not a case-only change.
    const bool harmless = (failed.call == Call::RenameNoReplace && error == EINVAL) || failed.call == Call::Identify;
    const std::string& file = failed.file;
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    const std::string name = file.substr(folder.size());

    if (folderFails)
        expected.skipped.push_back("{root}/" + failed.folder + ": " + std::to_string(error));
    for (std::size_t i = 0; i < clean.lines.size(); ++i) {
        const std::string& f = clean.files[i];
        std::string line = clean.lines[i];
        if (folderFails && f.starts_with(failed.folder))
            continue;
        if (!folderFails && !harmless) {
            if (f == file)
                line = err + "{root}/" + targets[f];
            else if (f.starts_with(folder) && firstComponent(std::string_view(f).substr(folder.size())) > name)
                continue;  // after the failure in the same folder
        }
        expected.lines.push_back(line);
        expected.files.push_back(f);
    }

    // The tree: the files with a success line are renamed, the others are not.
    std::vector<std::string> listing = referenceTree;
    for (std::size_t i = 0; i < expected.lines.size(); ++i)
        if (expected.lines[i].starts_with(ok))
            std::replace(listing.begin(), listing.end(), expected.files[i], targets[expected.files[i]]);
    std::sort(listing.begin(), listing.end());
    expected.listing = listing;
    return expected;
}

const char* callName(Call c)
{
    const char* names[] = {"openRoot", "openFolder", "readFolder", "renameNoReplace", "link", "unlink",
                           "identify", "renameChecked"};
    return names[static_cast<int>(c)];
}

class FaultSweep : public testing::TestWithParam<bool> {};

TEST_P(FaultSweep, EveryCallFailingWithEveryErrorGivesThePrescribedLinesAndLosesNoFile)
{
    const bool withFallback = GetParam();
    std::vector<std::string> lost;
    const WalkRun clean = walkOnce(withFallback, 0, 0, lost);
    ASSERT_TRUE(lost.empty());
    ASSERT_EQ(clean.lines.size(), 7u);  // the reference walk itself: six renames and one clash
    ASSERT_EQ(std::count(clean.lines.begin(), clean.lines.end(), err + "{root}/e/h_bar.txt"), 1);

    int faults = 0;
    for (const int error : {EACCES, ENOENT, EEXIST, EINVAL, ENOSPC, EROFS, EIO, ENAMETOOLONG}) {
        for (std::size_t k = 1; k <= clean.calls.size(); ++k) {
            const FaultFileSystem::Record& failed = clean.calls[k - 1];
            const std::string where = std::string(callName(failed.call)) + " #" + std::to_string(k) + " ("
                + (failed.file.empty() ? failed.folder : failed.file) + ") failing with " + strerrorname_np(error);
            const WalkRun run = walkOnce(withFallback, k, error, lost);
            const WalkRun expected = expectedRun(clean, failed, error);
            ++faults;
            EXPECT_EQ(run.lines, expected.lines) << where;
            EXPECT_EQ(run.skipped, expected.skipped) << where;
            EXPECT_EQ(run.listing, expected.listing) << where;
            EXPECT_TRUE(lost.empty()) << where << ": lost " << testing::PrintToString(lost);
            lost.clear();
        }
    }
    std::printf("%d faults injected, %zu calls each, no file lost\n", faults, clean.calls.size());
}

INSTANTIATE_TEST_SUITE_P(RenameWalk, FaultSweep, testing::Bool(),
                         [](const auto& info) { return info.param ? "LinkFallback" : "NoReplaceRename"; });

}  // namespace
}  // namespace veldrix::test
