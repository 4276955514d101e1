/*
 * Tracks Close steps still pending against the runner's progress, and opens a folder the walk let
 * go once more only after checking by device and inode that it is the same folder. openLetGoAgain
 * first tries ".." of the folder below, then walks down by name from a folder held open.
 */
#include "engine/walk/FolderWindow.h"

#include "engine/walk/BatchRunner.h"

#include <dirent.h>

#include <cerrno>
#include <string>

namespace veldrix {

std::size_t FolderWindow::closingNow() const
{
    // Handed-over closings minus those done, floored at zero so the size_t cannot wrap: 5 handed
    // over and 3 done gives 2.
    const std::size_t done = m_runner ? m_runner->foldersClosed() : 0;
    return m_closing > done ? m_closing - done : 0;
}

FolderId folderIdOf(FileSystem& fs, int fd)
{
    FileIdentity id;
    if (fs.identify(fd, ".", id) != 0 || id.type != DT_DIR)
        return {};
    return {id.device, id.inode};
}

int openAgain(FileSystem& fs, int parentFd, const char* name, FolderId id)
{
    const int fd = fs.openFolder(parentFd, name);
    if (fd < 0)
        return fd;
    // An id that is not known never counts as a match, so such a folder is closed again and
    // reported as -ESTALE.
    if (id.known() && folderIdOf(fs, fd) == id)
        return fd;
    fs.closeFolder(fd);
    return -ESTALE;
}

int openLetGoAgain(FileSystem& fs, int childFd, int fromFd, const std::vector<FolderOnTheWay>& way)
{
    const int up = childFd >= 0 ? openAgain(fs, childFd, "..", way.back().id) : -EBADF;
    if (up >= 0)
        return up;
    // The folder below may have been moved while this one stayed where it was.
    int fd = fromFd;
    std::string name;
    for (std::size_t i = 0; i < way.size() && fd >= 0; ++i) {
        name.assign(way[i].name);
        const int next = openAgain(fs, fd, name.c_str(), way[i].id);
        // The first descriptor is the caller's fromFd and stays open.
        if (i > 0)
            fs.releaseFolder(fd);  // only passed through
        fd = next;
    }
    // When both ways fail and ".." found another folder, -ESTALE wins over the error of the way
    // down.
    return fd < 0 && up == -ESTALE ? up : fd;
}

}  // namespace veldrix
