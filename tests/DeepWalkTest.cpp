// Trees deeper than the folder descriptors a walk may hold: it lets the outermost folders
// go and opens each again on its way back up, and only as the very folder it let go.
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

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

std::size_t namesWith(const std::vector<std::string>& listing, std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(listing.begin(), listing.end(), [&](const std::string& path) { return path.find(text) != std::string::npos; }));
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

}  // namespace
}  // namespace veldrix::test
