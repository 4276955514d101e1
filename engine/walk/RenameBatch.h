#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// A run of the walk's next steps, planned before any of them is done: the renames of
// one or more folders, in the order their lines appear, with the folder reports and
// closings in between. A walk is "plan a batch, then do it": whoever records the walk
// sees each batch before its first rename (RenameObserver), and undo does its work as
// batches of the same kind.
class RenameBatch {
public:
    enum class Kind : std::uint8_t {
        Rename,    // from -> to, without replacing anything
        DropName,  // undo only: "from" is a second name of the file "to" names; remove it
        PutBack,   // undo only: from -> to, the file looked for by the step itself: under "from",
                   // else back already under "to" (no line), else gone (the line a Refused gives)
        SameName,  // the new name is the old one: a success line, no system call
        Refused,   // an error line for "to", no system call: an unsafe name (EINVAL), a file gone (ESTALE)
        Conflict,  // a planned folder's error line for "to", no system call, and the folder goes on: the
                   // new name collides with its note (EEXIST), or cannot be made (EINVAL, ETIMEDOUT, EILSEQ)
        Park,      // a planned folder's cycle: from -> a temporary name "to", without a line
        Unpark,    // the temporary name "from" -> "to": the line says the note (the file's old name) -> "to"
        Skipped,   // a folder that could not be opened or listed ("to" is its path)
        Open,      // a sub-folder is entered: the steps up to its Close are its own; its
                   // fromLength and toLength count the sub-folders and other entries it holds
        Close,     // the folder's last step: its descriptor is closed
        HeldBack,  // a rename of a planned folder with a conflict: not done, no line; the sink hears of it
    };

    struct Folder {
        int fd;
        std::uint64_t device;
        std::uint32_t path, pathLength;  // full path ending in "/", in names()
        std::uint32_t rootLength;        // where the path below the walk's root starts
        std::int64_t plannedAt = 0;      // undo: a file born after this (ns) is not the recorded one
    };

    struct Step {
        Kind kind;
        std::uint8_t type;  // DT_* of the file
        std::uint32_t folder;
        std::uint32_t from, fromLength, to, toLength;  // in names()
        std::uint64_t inode;
        std::uint32_t record;  // index among the batch's recorded steps (isRecorded)
        int value;             // the errno of Skipped and Refused, the descriptor of Open and Close
    };

    std::uint32_t sequence = 0;  // numbered by the walk from 0

    void clear();
    // Room for this many steps, so that filling the batch copies nothing while its
    // names take 64 bytes a step or less.
    void reserve(std::size_t steps);
    bool empty() const { return m_steps.empty(); }

    std::uint32_t addFolder(int fd, std::uint64_t device, std::string_view path, std::size_t rootLength,
                            std::int64_t plannedAt = 0);
    // The note (of a Conflict or an Unpark) is kept after "to".
    void addStep(Kind kind, std::uint32_t folder, std::string_view from, std::string_view to,
                 std::uint64_t inode = 0, std::uint8_t type = 0, std::string_view note = {});
    void addSkipped(std::string_view path, int error);
    void addRefused(std::uint32_t folder, std::string_view from, std::string_view to, int error);
    void addConflict(std::uint32_t folder, std::string_view from, std::string_view to, int error,
                     std::string_view with = {});
    void addOpen(int fd, std::uint32_t folders, std::uint32_t files);
    void addClose(int fd);

    const std::vector<Folder>& folders() const { return m_folders; }
    const std::vector<Step>& steps() const { return m_steps; }
    // The steps a system call does, in order: what a record keeps.
    std::uint32_t recordedSteps() const { return m_recorded; }

    std::string_view text(std::uint32_t at, std::uint32_t length) const { return {m_names.data() + at, length}; }
    const char* cText(std::uint32_t at) const { return m_names.data() + at; }
    std::string_view folderPath(const Folder& f) const { return text(f.path, f.pathLength); }
    std::string_view from(const Step& s) const { return text(s.from, s.fromLength); }
    std::string_view to(const Step& s) const { return text(s.to, s.toLength); }
    std::string_view note(const Step& s) const { return cText(s.to + s.toLength + 1); }
    static bool isRecorded(Kind kind)
    {
        return kind == Kind::Rename || kind == Kind::DropName || kind == Kind::PutBack || kind == Kind::Park
            || kind == Kind::Unpark;
    }

private:
    std::uint32_t store(std::string_view text);

    std::string m_names;  // each text followed by a NUL
    std::vector<Folder> m_folders;
    std::vector<Step> m_steps;
    std::uint32_t m_recorded = 0;
};

// Sees a walk's batches (the run record keeps them). planned() and durable() come from
// the thread that runs the walk; parking() from whichever thread does the step, while
// other threads go on; done() in batch order, one call at a time.
class RenameObserver {
public:
    virtual ~RenameObserver() = default;
    // A batch, before any step of it is done; the walk may plan the next batch before
    // doing this one. False: it cannot be kept; the walk ends before doing any of it.
    virtual bool planned(const RenameBatch& batch) = 0;
    // Just before the batch's first step: true once what planned() took is on disk.
    virtual bool durable(const RenameBatch& batch) = 0;
    // Whether durable() would return at once.
    virtual bool onDisk(const RenameBatch& batch) const = 0;
    // Before a file is moved to a temporary name (a case-only rename); false: don't.
    virtual bool parking(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view temporary) = 0;
    // After each recorded step (isRecorded) with a line: 0 or a negative errno.
    virtual void done(const RenameBatch& batch, const RenameBatch::Step& step, int error) = 0;
};

}  // namespace veldrix
