#pragma once

#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <optional>
#include <string>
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
    };

    std::uint64_t id = 0;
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
    std::uint32_t errorLines = 0;
};

// Reads a record. With entries false only the header and the end are read (the end is
// found from the file's tail when it is whole). Nothing when the file is unreadable or
// has no header.
std::optional<RunLog> readRunLog(const std::string& path, bool entries = true);

}  // namespace veldrix
