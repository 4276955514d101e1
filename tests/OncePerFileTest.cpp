// On ext4 a folder is read in hash order, and a renamed entry can turn up again later
// in the same reading: a walk that renames while it reads renames some files twice.
// tmpfs hides this, so the test needs ext4: /tmp when it is, else a loop-mounted image.
#include "engine/run/JobRun.h"
#include "engine/walk/RenameWalk.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace veldrix::test {
namespace {

constexpr int fileCount = 5000;

bool isExt4(const std::string& path)
{
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

// A fresh folder on ext4, removed again afterwards.
class Ext4Folder {
public:
    Ext4Folder()
    {
        std::string base = "/tmp/veldrix-ext4-XXXXXX";
        if (!mkdtemp(base.data()))
            return;
        m_base = base;
        if (isExt4(base)) {
            m_path = base;
            return;
        }
        if (geteuid() != 0)
            return;
        m_image = base + ".img";
        const std::string make = "truncate -s 64M '" + m_image + "' && mkfs.ext4 -q -F '" + m_image
            + "' >/dev/null 2>&1 && mount -o loop '" + m_image + "' '" + base + "' 2>/dev/null";
        if (std::system(make.c_str()) == 0 && isExt4(base)) {
            m_mounted = true;
            m_path = base;
        }
    }
    ~Ext4Folder()
    {
        if (m_mounted)
            umount(m_base.c_str());
        if (!m_image.empty())
            std::remove(m_image.c_str());
        if (!m_base.empty())
            std::system(("rm -rf '" + m_base + "'").c_str());
    }

    // A new empty folder of the given name holding the files f0000.txt, f0001.txt...
    std::string folderOfFiles(const std::string& name) const
    {
        const std::string folder = m_path + "/" + name;
        mkdir(folder.c_str(), 0755);
        for (int i = 0; i < fileCount; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "/f%04d.txt", i);
            close(open((folder + file).c_str(), O_CREAT | O_WRONLY, 0644));
        }
        return folder;
    }

    bool available() const { return !m_path.empty(); }

private:
    std::string m_base, m_path, m_image;
    bool m_mounted = false;
};

std::vector<std::string> names(const std::string& folder)
{
    std::vector<std::string> result;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* d = readdir(dir))
        if (d->d_name[0] != '.')
            result.emplace_back(d->d_name);
    closedir(dir);
    std::sort(result.begin(), result.end());
    return result;
}

// What a walk that renames while it reads does; it shows that this folder would catch it.
int renameWhileReading(const std::string& folder)
{
    int renames = 0;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name[0] == 'f' && renameat2(dirfd(dir), name.c_str(), dirfd(dir), ("f" + name).c_str(),
                                        RENAME_NOREPLACE) == 0)
            ++renames;
    }
    closedir(dir);
    return renames;
}

TEST(OncePerFile, FiveThousandFilesOnExt4AreEachRenamedOnce)
{
    Ext4Folder ext4;
    if (!ext4.available())
        GTEST_SKIP() << "no ext4: /tmp is not, and an image cannot be loop-mounted (needs root and loop devices)";

    const std::string naive = ext4.folderOfFiles("naive");
    EXPECT_GT(renameWhileReading(naive), fileCount) << "this folder would not show the fault";

    const std::string folder = ext4.folderOfFiles("walk");
    RenameJob job = makeJob("*.txt", "f", "ff");
    job.root = folder;
    LineCollector sink;
    runJob(job, CodePage(Encoding::Utf8), {.record = false, .threads = 1}, sink);

    ASSERT_EQ(sink.lines.size(), std::size_t{fileCount});
    std::vector<std::string> expected;
    for (int i = 0; i < fileCount; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "ff%04d.txt", i);
        expected.emplace_back(file);
        EXPECT_TRUE(sink.lines[i].starts_with("成功:")) << sink.lines[i];
        EXPECT_TRUE(sink.lines[i].ends_with(std::string("/") + file)) << sink.lines[i];
    }
    EXPECT_EQ(names(folder), expected);
}

}  // namespace
}  // namespace veldrix::test
