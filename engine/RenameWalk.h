#pragma once

#include "CodePage.h"
#include "FileSystem.h"
#include "RenameJob.h"
#include "ResultLine.h"

#include <atomic>
#include <string>
#include <string_view>

namespace veldrix {

// Where a walk's output goes.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // One result line, bytes in the walk's code page.
    virtual void addLine(std::string_view line) = 0;
    // A folder that could not be opened or listed; it is skipped and the walk goes on.
    // The dialog shows nothing for it; the command line says so on stderr.
    virtual void folderSkipped(std::string_view /*path*/, int /*error*/) {}
    // Why the error line just added was written: the full new path and the error.
    // EINVAL stands for a new name that is no valid name here.
    virtual void renameFailed(std::string_view /*newPath*/, int /*error*/) {}
};

// The recursive rename walk over one job. Each folder's entries are read in full and
// then handled in ascending byte order, so a renamed file is never met again. The
// first failure in a folder ends that folder's walk with one error line; the parent
// goes on. A stop request is honoured between two entries.
class RenameWalk {
public:
    RenameWalk(RenameJob job, const CodePage& codePage, FileSystem& fs, ResultSink& sink,
               const std::atomic<bool>* stopRequested = nullptr);

    // Success lines with the full paths instead of the display shortening.
    void setPathForm(PathForm form) { m_pathForm = form; }

    // Walks the job's root folder.
    void run();

private:
    void RenameFolder(int fd);
    // Handles one file; false when it failed and the folder's walk must end.
    bool renameEntry(int fd, std::string_view name, const char* cName);
    bool stopRequested() const;

    const RenameJob m_job;
    const CodePage m_codePage;
    FileSystem& m_fs;
    ResultSink& m_sink;
    const std::atomic<bool>* m_stop;
    PathForm m_pathForm = PathForm::Shortened;
    std::string m_jobExt;
    std::string m_path;     // folder being walked, always ending in "/"
    std::string m_oldPath;  // buffers reused for every line
    std::string m_line;
};

// Walks a job with the real file system.
void runRenameJob(const RenameJob& job, const CodePage& codePage, ResultSink& sink,
                  const std::atomic<bool>* stopRequested = nullptr);

}  // namespace veldrix
