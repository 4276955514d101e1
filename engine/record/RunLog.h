#pragma once

#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <map>
#include <memory>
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

// A record read a batch at a time, in memory that does not grow with the record: undo
// goes through a run of any size backwards this way.
class RecordReader {
public:
    // A rename as a batch's frame keeps it, its names in the batch's bytes or names. An
    // undo's rename since version 3 is read from the run's entry it names.
    struct Rename {
        std::uint32_t folder = 0;  // in the batch's folders
        std::uint64_t inode = 0;
        std::uint8_t type = 0;
        bool dropName = false;
        bool bad = false;  // a path in it would leave the run's folder: never touched
        int outcome = RunLog::unknown;
        std::string_view from, to;
        std::vector<std::string> temporaries;
    };
    struct Batch {
        std::uint32_t number = 0;
        std::int64_t plannedAt = 0;  // ns: a file born after it is another file (0: not known)
        std::vector<RunLog::Folder> folders;
        std::vector<Rename> renames;
        std::string bytes;  // of its frame
        std::string names;  // those not kept whole in its frame
    };

    // Reads the header and goes through every frame once, keeping only where each batch
    // is: the log then says how the run ended, what it renamed and what could not be
    // read. With batches false a whole end frame, read from the file's tail, is enough
    // and nothing else is read until readBatches(). Nothing when the file is unreadable
    // or has nothing written yet.
    static std::optional<RecordReader> open(const std::string& path, bool batches = true);
    // Goes through the frames, when open() did not.
    void readBatches();
    RecordReader(RecordReader&& other) noexcept;
    RecordReader& operator=(RecordReader&&) = delete;
    ~RecordReader();

    // Without folders or entries.
    const RunLog& log() const { return m_log; }
    RunLog& log() { return m_log; }
    std::size_t batches() const { return m_batches.size(); }
    // Whether any temporary name was recorded.
    bool hasTemporaries() const { return m_temporaries; }
    // The batch'th batch in the order written, with the outcomes and temporary names
    // written for it, into `out`, whose room is used again. Records are only ever added
    // to, and an undo reads one while it holds the run, so the frames found whole at
    // first are not checked again.
    void batch(std::size_t index, Batch& out);

private:
    // Where a batch's frames are: its batch frame, and the last frame that speaks of it.
    struct Place {
        std::uint64_t at = 0;
        std::uint64_t lastMention = 0;
        std::uint32_t number = 0;
        std::uint32_t renames = 0;
    };

    RecordReader() = default;
    bool refersToRun() const { return m_log.kind == RunLog::Kind::Undo && m_log.version >= 3; }
    void readRenames(Batch& out);
    void readUndoRenames(Batch& out);
    void index(std::uint64_t at);
    bool readEndFromTail(std::uint64_t headerEnd);
    bool nextReadable(std::uint64_t& at, std::uint64_t& frame, std::string_view& body);
    bool frameAt(std::uint64_t at, std::string_view& body);
    bool wholeFrameAt(std::uint64_t at, std::string_view& body);
    std::string_view bytes(std::uint64_t at, std::size_t size);
    bool zerosFrom(std::uint64_t at);
    std::uint64_t endOfData(std::uint64_t from);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::string m_window;  // of the file, from m_windowAt
    std::uint64_t m_windowAt = 0;
    std::size_t m_readAhead = 0;
    RunLog m_log;
    std::vector<Place> m_batches;
    std::vector<std::uint64_t> m_damaged;  // frames stepped over, in order
    std::uint64_t m_headerEnd = 0;
    bool m_indexed = false;
    bool m_temporaries = false;
    // An undo's: the run's record its entries name, opened when first needed.
    std::string m_runPath;
    std::unique_ptr<RecordReader> m_run;
    std::map<std::uint32_t, std::size_t> m_runBatches;  // the run's batch a number stands for
};

// Reads a record. With entries false only the header and the end are read (the end is
// found from the file's tail when it is whole). Nothing when the file is unreadable or
// has no header.
std::optional<RunLog> readRunLog(const std::string& path, bool entries = true);

}  // namespace veldrix
