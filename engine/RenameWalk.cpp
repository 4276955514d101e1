/*
 * Walks one job's root folder and renames its selected files. run opens the root and passes it to
 * RenameFolder, which recurses into sub-folders when the job asks for it and hands each file to
 * renameEntry. m_path is one shared buffer: each level appends its folder or new name and
 * truncates back to its saved length afterwards, so on return it names the current folder again.
 * renameEntry computes the new name, refuses unsafe names, renames without replacing and writes
 * one success or error line to the sink.
 */
#include "RenameWalk.h"

#include "NewName.h"
#include "ResultLine.h"
#include "SafeRename.h"

#include <cerrno>

namespace veldrix {

RenameWalk::RenameWalk(RenameJob job, const CodePage& codePage, FileSystem& fs, ResultSink& sink,
                       const std::atomic<bool>* stopRequested)
    : m_job(std::move(job))
    , m_codePage(codePage)
    , m_fs(fs)
    , m_sink(sink)
    , m_stop(stopRequested)
    , m_jobExt(jobExtension(m_codePage, m_job.m_strFileType))
{
}

bool RenameWalk::stopRequested() const
{
    // A null pointer means the walk cannot be stopped.
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

void RenameWalk::run()
{
    m_path = m_job.m_strRootDir;
    if (!m_codePage.endsWith(m_path, '/'))
        m_path += '/';
    const int fd = m_fs.openRoot(m_job.m_strRootDir);
    if (fd < 0) {
        // Descriptors and errors come back as negative errno values, so -fd passes the positive
        // code on to the sink.
        m_sink.folderSkipped(m_path, -fd);
        return;
    }
    RenameFolder(fd);
    m_fs.closeFolder(fd);
}

// Lists the folder in full, then handles its entries in byte order: a sub-folder is
// walked at once where it is met, a file is renamed when selected.
void RenameWalk::RenameFolder(int fd)
{
    FolderListing listing;
    if (const int error = m_fs.readFolder(fd, listing); error < 0) {
        m_sink.folderSkipped(m_path, -error);
        return;
    }
    listing.sortByName();

    const std::size_t pathLength = m_path.size();
    for (const FolderListing::Entry& entry : listing.entries()) {
        if (stopRequested())
            return;
        const std::string_view name = listing.name(entry);
        switch (entry.kind) {
        case EntryKind::Folder:
            if (m_job.m_bSubDir) {
                m_path.append(name).push_back('/');
                const int sub = m_fs.openFolder(fd, listing.cName(entry));
                if (sub < 0) {
                    m_sink.folderSkipped(m_path, -sub);
                } else {
                    RenameFolder(sub);
                    m_fs.closeFolder(sub);
                }
                m_path.resize(pathLength);
            }
            break;
        case EntryKind::FolderLink:
            break;  // never entered, never renamed
        case EntryKind::File:
            if (!renameEntry(fd, name, listing.cName(entry)))
                return;  // the first failure ends this folder's walk
            break;
        }
    }
}

bool RenameWalk::renameEntry(int fd, std::string_view name, const char* cName)
{
    const std::optional<std::string> newName = newNameFor(m_codePage, m_job, m_jobExt, name);
    // No new name means the file is not selected; it counts as success, so the folder's walk goes
    // on.
    if (!newName)
        return true;

    const std::size_t folderLength = m_path.size();
    m_path.append(*newName);
    int error = 0;
    if (!isSafeName(*newName))
        error = -EINVAL;  // it would leave the folder or is no name at all
    else if (*newName != name)
        error = renameWithoutReplacing(m_fs, fd, cName, newName->c_str());

    if (error < 0) {
        formatErrorLine(m_codePage, m_line, m_path);
        m_sink.addLine(m_line);
        m_sink.renameFailed(m_path, -error);
    } else {
        // The old path is the folder part of m_path plus the original name, taken before m_path is
        // truncated.
        m_oldPath.assign(m_path, 0, folderLength).append(name);
        formatSuccessLine(m_codePage, m_line, m_oldPath, m_path, m_pathForm);
        m_sink.addLine(m_line);
    }
    m_path.resize(folderLength);
    return error == 0;
}

void runRenameJob(const RenameJob& job, const CodePage& codePage, ResultSink& sink,
                  const std::atomic<bool>* stopRequested)
{
    PosixFileSystem fs;
    RenameWalk(job, codePage, fs, sink, stopRequested).run();
}

}  // namespace veldrix
