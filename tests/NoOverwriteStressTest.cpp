// No-overwrite stress, a bounded run: round after round, another "process" creates a file
// under the very name a rename is heading for, just before the rename, on every rename
// path the walk has; not one of its files may be lost. The same rounds through a naive
// check-then-rename do lose files, so the stress catches the fault. veldrix-stress
// (bench/stress) runs the same rounds long, by hand.
#include "testing/Intruder.h"
#include "testing/StressFileSystem.h"
#include "testing/TempTree.h"

#include <gtest/gtest.h>

#include <tuple>

namespace veldrix::test {
namespace {

using Path = StressFileSystem::Path;
using Mode = Intruder::Mode;

// Rounds for each path and intruder; veldrix-stress runs 25,000 of each.
constexpr long rounds = 500;

StressTally stress(Path path, Mode mode)
{
    TempTree folder;
    Intruder intruder;
    StressTally tally;
    for (long n = 0; n < rounds; ++n) {
        if (!stressRound(folder.root(), path, mode, intruder, n, tally)) {
            ADD_FAILURE() << "cannot create the file of round " << n;
            break;
        }
    }
    return tally;
}

class EveryRenamePath : public testing::TestWithParam<std::tuple<Path, Mode>> {};

TEST_P(EveryRenamePath, NoFileIsEverLost)
{
    const auto [path, mode] = GetParam();
    const StressTally tally = stress(path, mode);
    EXPECT_EQ(tally.rounds, rounds);
    EXPECT_EQ(tally.lost, 0) << "the intruder's file came first in " << tally.intruderFirst << " rounds";
}

std::string caseName(const testing::TestParamInfo<std::tuple<Path, Mode>>& info)
{
    const char* path = "";
    switch (std::get<0>(info.param)) {
    case Path::NoReplaceRename: path = "NoReplaceRename"; break;
    case Path::LinkFallback: path = "LinkFallback"; break;
    case Path::TemporaryNameParking: path = "TemporaryNameParking"; break;
    case Path::TemporaryNameFinal: path = "TemporaryNameFinal"; break;
    case Path::NaiveCheckThenRename: path = "NaiveCheckThenRename"; break;
    }
    return std::string(path) + (std::get<1>(info.param) == Mode::AtOnce ? "AtOnce" : "Racing");
}

INSTANTIATE_TEST_SUITE_P(NoOverwriteStress, EveryRenamePath,
                         testing::Combine(testing::Values(Path::NoReplaceRename, Path::LinkFallback,
                                                          Path::TemporaryNameParking, Path::TemporaryNameFinal),
                                          testing::Values(Mode::AtOnce, Mode::Racing)),
                         caseName);

// An intruder whose file is there before the rename is lost to a look-then-rename: were it
// not, the stress could not tell a walk that overwrites from one that does not.
TEST(NoOverwriteStress, CatchesANaiveCheckThenRename)
{
    EXPECT_GT(stress(Path::NaiveCheckThenRename, Mode::AtOnce).lost, 0);
}

}  // namespace
}  // namespace veldrix::test
