// No-overwrite stress: round after round, another "process" creates a file under the
// very name a rename is heading for, just before the rename, on every rename path the
// walk has. Not one of its files may be lost. The same rounds through a naive
// check-then-rename show that the stress does catch the fault.
//
//   veldrix-stress [--rounds N] [--folder DIR]
//
// Exit status 0 when the walk lost nothing and the naive rename lost files. The rounds and
// their parts are in testing/, shared with the short run that is a test
// (tests/NoOverwriteStressTest.cpp).
#include "testing/Intruder.h"
#include "testing/StressFileSystem.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using veldrix::test::Intruder;
using veldrix::test::StressTally;
using Path = veldrix::test::StressFileSystem::Path;

namespace {

const char* pathName(Path p)
{
    switch (p) {
    case Path::NoReplaceRename: return "no-replace rename";
    case Path::LinkFallback: return "link fallback";
    case Path::TemporaryNameParking: return "temporary name, step 1";
    case Path::TemporaryNameFinal: return "temporary name, step 2";
    case Path::NaiveCheckThenRename: return "naive check-then-rename";
    }
    return "";
}

const char* fileSystemName(const std::string& folder)
{
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) != 0)
        return "unknown";
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC: return "ext4";
    case TMPFS_MAGIC: return "tmpfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case XFS_SUPER_MAGIC: return "xfs";
    default: return "other";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long rounds = 200000;
    std::string base = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--folder"))
            base = argv[i + 1];
    }
    std::string folder = base + "/veldrix-stress-XXXXXX";
    if (rounds < 8 || !mkdtemp(folder.data())) {
        std::fprintf(stderr, "usage: %s [--rounds N (at least 8)] [--folder DIR (writable)]\n", argv[0]);
        return 2;
    }

    const Intruder::Mode modes[] = {Intruder::Mode::AtOnce, Intruder::Mode::Racing};
    const long perCase = rounds / 8;
    Intruder intruder;

    std::printf("No-overwrite stress: %ld rounds of the walk in %s (%s)\n\n", perCase * 8, folder.c_str(),
                fileSystemName(folder));
    std::printf("%-26s %-9s %9s %15s %11s\n", "rename path", "intruder", "rounds", "intruder first", "files lost");
    long walkRounds = 0, walkLost = 0, naiveLostAtOnce = 0, naiveLost = 0;
    for (const Path path : {Path::NoReplaceRename, Path::LinkFallback, Path::TemporaryNameParking,
                            Path::TemporaryNameFinal, Path::NaiveCheckThenRename}) {
        for (const Intruder::Mode mode : modes) {
            StressTally tally;
            for (long n = 0; n < perCase; ++n) {
                if (!veldrix::test::stressRound(folder, path, mode, intruder, n, tally)) {
                    std::perror("cannot create the source file");
                    return 2;
                }
            }
            std::printf("%-26s %-9s %9ld %15ld %11ld\n", pathName(path),
                        mode == Intruder::Mode::AtOnce ? "at once" : "racing", tally.rounds, tally.intruderFirst,
                        tally.lost);
            if (path == Path::NaiveCheckThenRename) {
                naiveLost += tally.lost;
                if (mode == Intruder::Mode::AtOnce)
                    naiveLostAtOnce = tally.lost;
            } else {
                walkRounds += tally.rounds;
                walkLost += tally.lost;
            }
        }
    }
    rmdir(folder.c_str());

    std::printf("\nWalk: %ld rounds, %ld files lost. Naive check-then-rename: %ld rounds, %ld files lost.\n",
                walkRounds, walkLost, perCase * 2, naiveLost);
    if (walkLost != 0) {
        std::printf("FAILED: the walk lost files\n");
        return 1;
    }
    if (naiveLostAtOnce == 0) {
        std::printf("FAILED: the naive rename lost nothing, so this stress would not catch the fault\n");
        return 1;
    }
    return 0;
}
