#include "engine/walk/FolderWindow.h"

#include "engine/walk/BatchRunner.h"

#include <dirent.h>

#include <cerrno>

namespace veldrix {

std::size_t FolderWindow::closingNow() const
{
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
    if (id.known() && folderIdOf(fs, fd) == id)
        return fd;
    fs.closeFolder(fd);
    return -ESTALE;
}

}  // namespace veldrix
