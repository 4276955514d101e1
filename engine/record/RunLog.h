#pragma once

#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// What a record says about one run or undo, read back from its file (RecordFormat.h).
struct RunLog {
    enum class Kind { Run, Undo };
    static constexpr int unknown = 1;  // an outcome never written: the record was cut short

    struct Folder {
        std::uint64_t device = 0;
        std::string path;  // below the root: "" or "a/b/"
    };
    struct Entry {
        std::uint32_t folder = 0;
        std::uint64_t inode = 0;
        std::uint8_t type = 0;
        bool dropName = false;
        std::string from, to;
        int outcome = unknown;  // 0, a negative errno, or unknown
        std::vector<std::string> temporaries;
        bool bad = false;  // a path in it would leave the run's folder: never touched
        std::int64_t plannedAt = 0;  // of its batch, in ns: a file born after it is another file (0: not known)
    };

    std::uint64_t id = 0;
    std::uint8_t version = 0;  // of the record's format
    Kind kind = Kind::Run;
    std::uint64_t target = 0;  // the run an undo undoes
    std::int64_t started = 0;
    Encoding encoding = Encoding::Utf8;
    RenameJob job;  // its root absolute, without a final "/"; the find text as matched

    std::vector<Folder> folders;
    std::vector<Entry> entries;  // in the order they were planned

    bool ended = false;  // false: killed, crashed or cut off by a power cut
    bool stopped = false;
    std::uint32_t renamed = 0;  // from the end frame, else the renames known to be done
    std::uint32_t uncertain = 0;  // without an end: renames planned that may or may not have been done
    std::uint32_t errorLines = 0;

    // What could not be read. A kill or a power cut leaves a record that ends early, at a
    // frame's end or followed by the zeros written ahead: that is no damage. Bytes that
    // are neither whole frames nor zeros, and paths that would leave the run's folder,
    // are.
    bool headerRead = true;          // false: nothing of the run is known, not even its folder
    std::uint64_t unreadBytes = 0;   // of frames that are cut short or damaged
    std::uint32_t badPaths = 0;      // entries dropped: "." or "..", a "/" in a name, an empty name
    bool damaged() const { return !headerRead || unreadBytes > 0 || badPaths > 0; }
    // What the damage is, for people: "300 bytes could not be read".
    std::string damage() const;
};

// A folder below a run's root as a record keeps it: "" or "a/b/", no "." or "..".
bool isRecordedFolder(std::string_view path);
// A name within a folder: not empty, no "/", not "." or "..".
bool isRecordedName(std::string_view name);

// Reads a record. With entries false only the header and the end are read (the end is
// found from the file's tail when it is whole). Nothing when the file is unreadable or
// has no header.
std::optional<RunLog> readRunLog(const std::string& path, bool entries = true);

}  // namespace veldrix
