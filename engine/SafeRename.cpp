#include "SafeRename.h"

#include <cerrno>
#include <string>

namespace veldrix {

namespace {

bool lacksNoReplace(int error)
{
    return error == -EINVAL || error == -ENOSYS || error == -EOPNOTSUPP;
}

// One no-replace move:
//  1. renameat2 with RENAME_NOREPLACE: the kernel checks and renames in one step.
//  2. Where the file system lacks that flag, link the new name (which fails when it
//     exists), then unlink the old one. Never check-then-rename: another process
//     may create the target in between.
//  3. If the old name cannot be unlinked, drop the new link again so that the file
//     keeps exactly its old name.
int moveNoReplace(FileSystem& fs, int dirFd, const char* from, const char* to)
{
    const int renamed = fs.renameNoReplace(dirFd, from, to);  // 1
    if (!lacksNoReplace(renamed))
        return renamed;
    if (const int linked = fs.link(dirFd, from, to); linked < 0)  // 2
        return linked;
    if (const int unlinked = fs.unlink(dirFd, from); unlinked < 0) {
        fs.unlink(dirFd, to);  // 3
        return unlinked;
    }
    return 0;
}

}  // namespace

// A target that exists and is the source itself means a case-only change on a
// case-insensitive file system (or a hard link to the same file). Then:
//  1. move the file to a temporary name that does not exist yet;
//  2. move it from there to the new name;
//  3. when that fails (a hard link of the same file really is another name), move it
//     back to its old name and report the failure.
int renameWithoutReplacing(FileSystem& fs, int dirFd, const char* from, const char* to,
                           const BeforeParking& beforeParking)
{
    const int moved = moveNoReplace(fs, dirFd, from, to);
    if (moved != -EEXIST || fs.sameFile(dirFd, from, to) != 1)
        return moved;

    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = ".veldrix-rename-" + std::to_string(attempt);
        if (beforeParking && !beforeParking(temporary))
            return -EIO;
        const int parked = moveNoReplace(fs, dirFd, from, temporary.c_str());  // 1
        if (parked == -EEXIST)
            continue;
        if (parked < 0)
            return parked;
        const int done = moveNoReplace(fs, dirFd, temporary.c_str(), to);  // 2
        if (done < 0)
            moveNoReplace(fs, dirFd, temporary.c_str(), from);  // 3
        return done;
    }
    return -EEXIST;
}

}  // namespace veldrix
