#pragma once

#include "testing/Intruder.h"
#include "testing/WalkFixture.h"

#include <string>

namespace veldrix::test {

// The file system of one stress round: which rename path the walk takes, and the
// moment the intruder strikes, just before the call that could replace its file.
class StressFileSystem final : public ForwardingFileSystem {
public:
    enum class Path {
        NoReplaceRename,       // renameat2 with RENAME_NOREPLACE
        LinkFallback,          // no such flag: link, then unlink
        TemporaryNameParking,  // case-insensitive: the first of the two steps
        TemporaryNameFinal,    // case-insensitive: the second step
        NaiveCheckThenRename,  // what must never be done: look, then rename
    };

    StressFileSystem(FileSystem& inner, Intruder& intruder, Path path)
        : ForwardingFileSystem(inner), m_intruder(intruder), m_path(path) {}

    int renameNoReplace(int dirFd, const char* from, const char* to) override;
    int link(int dirFd, const char* from, const char* to) override;

private:
    Intruder& m_intruder;
    Path m_path;
};

// What a series of rounds came to.
struct StressTally {
    long rounds = 0;
    long intruderFirst = 0;  // the intruder's file existed when the rename ran
    long lost = 0;           // files whose content is gone
};

// One round in folder, which it leaves empty: a file is made and renamed by a walk on the
// given path while the intruder strikes at the name it is heading for; n tells one
// round's contents from another's. False when the file could not be made.
bool stressRound(const std::string& folder, StressFileSystem::Path path, Intruder::Mode mode, Intruder& intruder,
                 long n, StressTally& tally);

}  // namespace veldrix::test
