/*
 * Wraps a file system so that, on each rename path the walk can take, an intruder strikes at the
 * target name just before the call that could replace it, and runs single stress rounds over that
 * wrapper. renameNoReplace decides per path whether to strike, refuse or forward, and link strikes
 * only on the link path. stressRound makes one file, arms the intruder, walks the folder through
 * the wrapper, then reads back and deletes every file to count what content survived.
 */
#include "testing/StressFileSystem.h"

#include "engine/walk/RenameWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace veldrix::test {

namespace {

// The walk's two-step route parks a file under a name with this prefix, which tells the parking
// rename (to such a name) from the final one (from it).
bool isTemporary(const char* name) { return std::string_view(name).starts_with(".veldrix-rename-"); }

// Output is discarded: a round is judged only by what the folder holds afterwards.
class NoLines final : public ResultSink {
public:
    void addLine(LineKind, std::string_view) override {}
};

// Reads in 256-byte chunks until end of file or a read error; a file that cannot be opened reads
// as an empty string.
std::string readFile(int dirFd, const char* name)
{
    std::string text;
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    char buf[256];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0)
        close(fd);
    return text;
}

// The contents of every file in the folder; the folder is emptied.
std::multiset<std::string> takeContents(const std::string& folder)
{
    // A multiset, so two files with equal content both count.
    std::multiset<std::string> contents;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* d = readdir(dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, ".."))
            continue;
        // Each file is read and then removed, which leaves the folder empty for the next round.
        contents.insert(readFile(dirfd(dir), d->d_name));
        unlinkat(dirfd(dir), d->d_name, 0);
    }
    closedir(dir);
    return contents;
}

}  // namespace

int StressFileSystem::renameNoReplace(int dirFd, const char* from, const char* to)
{
    // Every strike comes before the forwarded call, so the intruder's file already exists when the
    // real rename or link runs.
    switch (m_path) {
    case Path::NoReplaceRename:
        m_intruder.strike(dirFd, to);
        break;
    // Refusing the flag sends the walk to link-then-unlink; the strike then happens in link.
    case Path::LinkFallback:
        return -EINVAL;
    case Path::TemporaryNameParking:
    case Path::TemporaryNameFinal:
        // Names that differ only in case are one entry here.
        if (std::string_view(from) != to && strcasecmp(from, to) == 0)
            return -EEXIST;
        // Parking strikes when the target is temporary, the final step when the source is:
        // "ABC.txt" is refused here, parked under a temporary name, and the strike lands on the
        // rename that follows.
        if (m_path == Path::TemporaryNameParking ? isTemporary(to) : isTemporary(from))
            m_intruder.strike(dirFd, to);
        break;
    // Checks, strikes in the gap, then renames with plain renameat, which replaces whatever the
    // intruder put there.
    case Path::NaiveCheckThenRename: {
        struct stat st;
        if (fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return -EEXIST;
        m_intruder.strike(dirFd, to);
        return renameat(dirFd, from, dirFd, to) == 0 ? 0 : -errno;
    }
    }
    return m_inner.renameNoReplace(dirFd, from, to);
}

int StressFileSystem::link(int dirFd, const char* from, const char* to)
{
    if (m_path == Path::LinkFallback)
        m_intruder.strike(dirFd, to);
    return m_inner.link(dirFd, from, to);
}

bool stressRound(const std::string& folder, StressFileSystem::Path path, Intruder::Mode mode, Intruder& intruder,
                 long n, StressTally& tally)
{
    using Path = StressFileSystem::Path;
    // The case-only paths start from "ABC.txt"; the others start from "a.txt", which find "a" and
    // replace "b" turn into "b.txt".
    const bool caseOnly = path == Path::TemporaryNameParking || path == Path::TemporaryNameFinal;
    // The round number makes each round's contents unique, so content from another round never
    // counts.
    const std::string source = "source " + std::to_string(n);
    const std::string intruding = "intruder " + std::to_string(n);
    {
        const int fd = open((folder + (caseOnly ? "/ABC.txt" : "/a.txt")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && write(fd, source.data(), source.size()) == static_cast<ssize_t>(source.size());
        if (fd >= 0)
            close(fd);
        if (!written)
            return false;
    }

    // The case-only paths rename with an empty find text: only the lower-casing changes the name.
    const RenameJob job{.root = folder, .find = caseOnly ? "" : "a", .replace = caseOnly ? "" : "b"};
    PosixFileSystem real;
    StressFileSystem fs(real, intruder, path);
    NoLines sink;
    // Armed before the walk, and created is read only after it has ended.
    intruder.arm(mode, intruding);
    RenameWalk(job, CodePage(Encoding::Utf8), fs, sink).run();
    const bool created = intruder.created();

    const std::multiset<std::string> contents = takeContents(folder);
    ++tally.rounds;
    tally.intruderFirst += created;
    // A round adds 0, 1 or 2: one if the source content is gone, one more if the intruder made its
    // file and that content is gone too.
    tally.lost += !contents.contains(source) + (created && !contents.contains(intruding));
    return true;
}

}  // namespace veldrix::test
