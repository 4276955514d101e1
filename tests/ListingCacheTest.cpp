#include "engine/fs/ListingCache.h"
#include "testing/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using namespace veldrix;
using veldrix::test::TempTree;

namespace {

std::vector<std::string> names(FileSystem& fs, const std::string& folder)
{
    const int fd = fs.openRoot(folder);
    EXPECT_GE(fd, 0);
    FolderListing listing;
    EXPECT_EQ(fs.readFolder(fd, listing), 0);
    fs.closeFolder(fd);
    std::vector<std::string> out;
    for (const FolderListing::Entry& e : listing.entries())
        out.emplace_back(listing.name(e));
    std::sort(out.begin(), out.end());
    return out;
}

// As a folder left alone for an hour.
void makeOld(const std::string& folder)
{
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

using Names = std::vector<std::string>;

}  // namespace

TEST(ListingCache, HandsOutAnUnchangedFolderAgainAndRereadsAChangedOne)
{
    const TempTree tree({"a.txt", "b.txt"});
    makeOld(tree.root());
    PosixFileSystem posix;
    ListingCache cache(posix);

    EXPECT_EQ(names(cache, tree.root()), (Names{"a.txt", "b.txt"}));
    EXPECT_EQ(names(cache, tree.root()), (Names{"a.txt", "b.txt"}));
    EXPECT_EQ(cache.realReads(), 1u);

    // The new file moves the folder's time to now: read again, and again after that, since
    // a change within the same tick would not move it.
    tree.add("c.txt");
    EXPECT_EQ(names(cache, tree.root()), (Names{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(names(cache, tree.root()), (Names{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(cache.realReads(), 3u);

    makeOld(tree.root());
    names(cache, tree.root());
    cache.clear();
    names(cache, tree.root());
    EXPECT_EQ(cache.realReads(), 5u);
}

TEST(ListingCache, KeepsNoMoreEntriesThanItsLimit)
{
    const TempTree tree({"one/", "one/a", "one/b", "two/", "two/c", "two/d", "big/", "big/e", "big/f", "big/g", "big/h"});
    for (const char* folder : {"one", "two", "big"})
        makeOld(tree.path(folder));
    PosixFileSystem posix;
    ListingCache cache(posix, 3);

    names(cache, tree.path("one"));
    names(cache, tree.path("two"));  // "one" goes to make room
    names(cache, tree.path("two"));
    EXPECT_EQ(cache.realReads(), 2u);
    names(cache, tree.path("one"));
    EXPECT_EQ(cache.realReads(), 3u);
    // Larger than the whole cache: read every time, and nothing kept goes for it.
    EXPECT_EQ(names(cache, tree.path("big")), (Names{"e", "f", "g", "h"}));
    names(cache, tree.path("big"));
    names(cache, tree.path("one"));
    EXPECT_EQ(cache.realReads(), 5u);
}
