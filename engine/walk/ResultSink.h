#pragma once

#include "engine/text/ResultLine.h"

#include <cstddef>
#include <string_view>

namespace veldrix {

// Where a walk's output goes: one call at a time, in the walk's order, though not always
// from the same thread when the walk has several.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // One result line, bytes in the walk's code page.
    virtual void addLine(LineKind kind, std::string_view line) = 0;
    // The line just added, in parts, for output that a program reads: the file's full
    // path and its full new path (for an error line the path that could not be used, or
    // the file's own when it is no longer the renamed file), and for an error line its
    // errno as renameFailed gives it, else 0.
    virtual void resultPaths(LineKind /*kind*/, std::string_view /*oldPath*/, std::string_view /*newPath*/,
                             int /*error*/) {}
    // A folder was entered: its listing holds this many sub-folders and other entries.
    // For a progress display; it comes in the walk's order like the lines.
    virtual void folderListed(std::size_t /*folders*/, std::size_t /*files*/) {}
    // A folder that could not be opened or listed; it is skipped and the walk goes on.
    // The dialog shows nothing for it; the command line says so on stderr.
    virtual void folderSkipped(std::string_view /*path*/, int /*error*/) {}
    // Why the error line just added was written: the full new path and the error.
    // EINVAL stands for a new name that is no valid name here; ESTALE, in an undo, for a
    // name that no longer holds the file that was renamed.
    virtual void renameFailed(std::string_view /*newPath*/, int /*error*/) {}
    // Said instead of renameFailed when a planned folder renames nothing because the new
    // path collides with another entry of the folder: one that would take the same name,
    // or one that holds it and stays.
    virtual void renameCollides(std::string_view /*newPath*/, std::string_view /*otherPath*/) {}
    // A rename of a planned folder that is not done because another in the folder
    // conflicts: the file's full path and the full new path it would have had. No line
    // goes with it; it comes where the file's line would have come.
    virtual void renameHeldBack(std::string_view /*oldPath*/, std::string_view /*newPath*/) {}
    // The file system of this folder (and of every folder on its device) refuses both
    // atomic no-replace ways: each target there is looked up first and the file renamed
    // only when it is absent. Said once per device.
    virtual void renamesChecked(std::string_view /*folder*/) {}
    // A case-only change failed half-way and the file could not be moved back: it is
    // under the temporary name, not under the name its line gives.
    virtual void stuckUnderTemporaryName(std::string_view /*oldPath*/, std::string_view /*temporaryPath*/) {}
};

}  // namespace veldrix
