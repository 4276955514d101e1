#pragma once

#include "engine/fs/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace veldrix {

class BatchRunner;

// Which folder a descriptor stands for: its device and inode.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // 0: not known, so never let go

    bool known() const { return inode != 0; }
    bool operator==(const FolderId&) const = default;
};

// Keeps a walk's folder descriptors within its room however deep the tree: the walk holds
// one for each folder on its way down and one for each folder it has left until the step
// that closes it is done. Where a new one would pass the room, the walk stops planning
// until every step handed over is done (no step, batch or listing then uses a folder
// above it), lets the outermost folders go but its root, and opens each again on its way
// back up, through ".." of the folder below it, as long as that is the very folder it let
// go (openAgain).
class FolderWindow {
public:
    explicit FolderWindow(std::size_t room) : m_room(room) {}

    std::size_t room() const { return m_room; }
    void setRoom(std::size_t room) { m_room = room; }
    // The runner that does the walk's Close steps; not owned.
    void setRunner(const BatchRunner* runner) { m_runner = runner; }

    // A folder opened, one let go or closed by the walk itself, one handed to a Close step.
    void opened() { ++m_open; }
    void closed() { --m_open; }
    void closing()
    {
        --m_open;
        ++m_closing;
    }
    // Close steps handed over and not yet done.
    std::size_t closingNow() const;
    // Descriptors held, besides `others` the walk holds elsewhere (listings asked ahead).
    std::size_t held(std::size_t others = 0) const { return m_open + closingNow() + others; }

private:
    std::size_t m_room;
    const BatchRunner* m_runner = nullptr;
    std::size_t m_open = 0;     // folders the walk has open
    std::size_t m_closing = 0;  // Close steps handed to the runner, done or not
};

// The folder an open descriptor stands for; not known when it cannot be looked up.
FolderId folderIdOf(FileSystem& fs, int fd);

// The folder `name` in parentFd (".." for the folder above it) once more, as long as it
// is still the folder `id`: its new descriptor, else -ESTALE (it is another folder now)
// or the error of opening it.
int openAgain(FileSystem& fs, int parentFd, const char* name, FolderId id);

// A folder on the way down from a folder held open to one let go.
struct FolderOnTheWay {
    std::string_view name;
    FolderId id;
};

// The folder let go at the end of `way` once more: through ".." of the folder below it
// (childFd, negative when that is not open), else by name down `way` from the open folder
// fromFd, each as the very folder it was. Its new descriptor, -ESTALE when it is another
// folder now, or the error of opening it.
int openLetGoAgain(FileSystem& fs, int childFd, int fromFd, const std::vector<FolderOnTheWay>& way);

}  // namespace veldrix
