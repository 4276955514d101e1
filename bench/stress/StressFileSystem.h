#pragma once

#include "bench/stress/Intruder.h"
#include "testing/WalkFixture.h"

namespace veldrix::stress {

// The file system of one stress round: which rename path the walk takes, and the
// moment the intruder strikes, just before the call that could replace its file.
class StressFileSystem final : public test::ForwardingFileSystem {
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

}  // namespace veldrix::stress
