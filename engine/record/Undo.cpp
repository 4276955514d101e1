#include "engine/record/Undo.h"

#include "engine/fs/OpenFileLimit.h"
#include "engine/fs/SafeRename.h"
#include "engine/record/PlannedNames.h"
#include "engine/walk/BatchRunner.h"
#include "engine/walk/FolderWindow.h"
#include "engine/walk/NameIndex.h"
#include "engine/walk/ResultSink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace veldrix {

namespace {

// Counts the error lines on their way to the real sink.
class CountingSink final : public ResultSink {
public:
    explicit CountingSink(ResultSink& sink) : m_sink(sink) {}
    void addLine(LineKind kind, std::string_view line) override
    {
        errors += kind == LineKind::Error;
        m_sink.addLine(kind, line);
    }
    void resultPaths(LineKind kind, std::string_view oldPath, std::string_view newPath, int error) override
    {
        m_sink.resultPaths(kind, oldPath, newPath, error);
    }
    void folderSkipped(std::string_view path, int error) override { m_sink.folderSkipped(path, error); }
    void renameFailed(std::string_view path, int error) override { m_sink.renameFailed(path, error); }
    std::uint32_t errors = 0;

private:
    ResultSink& m_sink;
};

// What FUSE file systems without inode numbers of their own list every entry under.
constexpr std::uint64_t madeUpInode = 0xFFFFFFFF;

// Folders a batch opens at most, as in a run: with the batches under way and planned
// ahead, an undo holds a few hundred descriptors besides those of its way down.
constexpr std::size_t foldersPerBatch = 128;

std::string key(std::string_view folder, std::string_view name, std::uint64_t inode)
{
    return std::string(folder).append(1, '\0').append(name).append(1, '\0') + std::to_string(inode);
}

// Earlier undos' temporary names of each file, by its folder, old name and inode number.
using EarlierNames = std::map<std::string, std::vector<std::string>>;

// A file an earlier undo was moving when it was killed may sit under that undo's
// temporary name (or under both names, found as the run's own are). Only records that
// hold a temporary name are read past their first pass.
EarlierNames earlierTemporaries(const std::vector<std::string>& undoRecords)
{
    EarlierNames names;
    for (const std::string& path : undoRecords) {
        std::optional<RecordReader> undo = RecordReader::open(path);
        if (!undo || !undo->hasTemporaries())
            continue;
        RecordReader::Batch batch;
        for (std::size_t i = 0; i < undo->batches(); ++i) {
            undo->batch(i, batch);
            for (const RecordReader::Rename& e : batch.renames)
                if (!e.bad && !e.temporaries.empty()) {
                    auto& to = names[key(batch.folders[e.folder].path, e.to, e.inode)];
                    to.insert(to.end(), e.temporaries.begin(), e.temporaries.end());
                }
        }
    }
    return names;
}

// A folder's listing with its entries found by name: each file is looked for under two
// names or more.
class NamedListing {
    struct NameOf {
        const FolderListing& listing;
        std::string_view operator()(std::uint32_t i) const { return listing.name(listing.entries()[i]); }
    };
    NameOf nameOf() const { return {m_listing}; }

public:
    int read(FileSystem& fs, int fd)
    {
        if (const int error = fs.readFolder(fd, m_listing); error != 0)
            return error;
        const auto& entries = m_listing.entries();
        m_index.reset(entries.size());
        for (std::uint32_t i = 0; i < entries.size(); ++i)
            m_index.insert(m_listing.name(entries[i]), i, nameOf());
        return 0;
    }

    std::uint64_t device() const { return m_listing.device; }

    const FolderListing::Entry* find(std::string_view name) const
    {
        const std::uint32_t i = m_index.find(name, nameOf());
        return i == NameIndex::none ? nullptr : &m_listing.entries()[i];
    }

private:
    FolderListing m_listing;
    NameIndex m_index;
};

// Plans the way back, last rename first, reading the record a batch at a time from its
// end. A run renames folder by folder, depth first, so backwards each folder's renames
// are still all together: the planner goes down into a folder as the run did (a
// sub-folder opened from its parent, never through a symbolic link) and leaves it once,
// and the steps of different folders can be done side by side. The first undo of a run
// that ended looks for each file only right before it moves it (trusted()); otherwise
// where each renamed file is now comes from one listing of its folder, and the file is
// looked up right before it is moved (BatchRunner), or where the listing cannot tell.
// Past its room (FolderWindow) it lets the outermost folders of its way down go and opens
// each again on its way back up; one that is another folder by then holds no file to put
// back.
class UndoPlanner final : public StepPlanner {
public:
    // firstUndo: no undo of this run was begun before this one.
    UndoPlanner(RecordReader& run, EarlierNames earlier, bool firstUndo, FileSystem& fs, std::size_t room)
        : m_run(run)
        , m_log(run.log())
        , m_fs(fs)
        , m_earlier(std::move(earlier))
        , m_trustRecord(firstUndo && m_log.ended && !m_log.damaged())
        , m_batchesLeft(run.batches())
        , m_window(room)
    {
    }

    // What the undo's record writes of each step of the batch planned last.
    const UndoOrigins& origins() const { return m_origins; }
    // The runner that does its Close steps.
    void setRunner(const BatchRunner* runner) { m_window.setRunner(runner); }

    void plan(RenameBatch& batch, std::size_t budget) override
    {
        if (m_waiting) {  // every step handed over is done
            m_waiting = false;
            letGo();
        }
        m_origins.sequence = batch.sequence;
        m_origins.steps.clear();
        std::size_t opened = 0;
        while (batch.recordedSteps() < budget && batch.steps().size() < 4 * budget
               && (opened < foldersPerBatch || batch.empty())) {
            if (m_next == 0) {
                if (m_batchesLeft == 0)
                    break;
                m_run.batch(--m_batchesLeft, m_batch);
                m_next = m_batch.renames.size();
                continue;
            }
            // A rename the run never did (planned, then passed over after a failure or a
            // stop) has nothing to put back: its folder need not even be entered.
            const RecordReader::Rename& e = m_batch.renames[--m_next];
            if (!e.dropName && !e.bad && !(m_log.ended && e.outcome == RunLog::unknown)
                && !planEntry(batch, e, static_cast<std::uint32_t>(m_next), opened)) {
                ++m_next;  // planned once folders are let go
                return;
            }
        }
        if (m_next == 0 && m_batchesLeft == 0)
            while (!m_stack.empty())
                leave(batch);
    }

    void abandon() override
    {
        for (const Level& level : m_stack)
            if (level.fd >= 0)
                m_fs.closeFolder(level.fd);
        m_stack.clear();
    }

    bool exhausted() const override { return m_next == 0 && m_batchesLeft == 0 && m_stack.empty(); }
    bool waitingForSteps() const override { return m_waiting; }

private:
    // A folder on the way down to the one being planned.
    struct Level {
        std::size_t pathLength = 0;  // of m_path, below the root: "" or "a/b/"
        int fd = -1;                 // negative: it (or a folder above it) could not be opened
                                     // (-ESTALE: it is another folder than the one let go)
        bool entered = false;        // it has an Open step: a Close ends it, whatever its descriptor
        bool released = false;       // let go, to be opened again as the folder `id`
        FolderId id;
        enum class Listed : std::uint8_t { NotYet, Yes, Failed } listed = Listed::NotYet;
        NamedListing listing;
        // What the steps planned here change, before they are done. A file that goes round
        // a cycle, or a folder renamed back before its own renames are undone, is found
        // where the steps before it will have put it.
        PlannedNames planned;
        std::uint32_t batchFolder = 0;
        std::uint32_t batchSequence = ~0u;
        std::int64_t batchPlannedAt = 0;
        std::uint64_t batchDevice = 0;
    };

    // False when it is to be planned again once every step handed over is done.
    bool planEntry(RenameBatch& batch, const RecordReader::Rename& e, std::uint32_t entry, std::size_t& opened)
    {
        const RunLog::Folder& folder = m_batch.folders[e.folder];
        Level* const entered = enter(batch, folder.path, opened);
        if (!entered)
            return false;
        Level& level = *entered;
        const std::uint32_t at = batchFolder(batch, level, folder.device, m_batch.plannedAt);
        if (level.fd < 0) {
            batch.addRefused(at, e.from, e.to, level.fd == -ESTALE ? ESTALE : ENOENT);  // its folder is gone
            return true;
        }
        const HashedName from(e.from);
        if (trusted(e)) {
            // Unless a step planned here before it touches either name.
            const HashedName to(e.to);
            if (level.planned.empty() || (!level.planned.find(to) && !level.planned.find(from))) {
                batch.addStep(RenameBatch::Kind::PutBack, at, e.to, e.from, e.inode, e.type);
                level.planned.leaves(to);
                level.planned.takes(from, e.inode, e.type, e.to);
                m_origins.steps.push_back({m_batch.number, entry, true});
                return true;
            }
        }
        const bool atOld = holds(level, e.from, folder.device, e);
        const auto moveFrom = [&](std::string_view name) {
            if (name == e.from || !holds(level, name, folder.device, e))
                return false;
            // Under both names: a kill came between link and unlink.
            const auto kind = atOld ? RenameBatch::Kind::DropName : RenameBatch::Kind::Rename;
            batch.addStep(kind, at, name, e.from, e.inode, e.type);
            level.planned.leaves(name);
            level.planned.takes(from, e.inode, e.type, name);
            m_origins.steps.push_back({m_batch.number, entry, name == e.to});
            return true;
        };
        if (moveFrom(e.to) || std::any_of(e.temporaries.begin(), e.temporaries.end(), moveFrom))
            return true;
        if (!m_earlier.empty())
            if (const auto it = m_earlier.find(key(folder.path, e.from, e.inode)); it != m_earlier.end())
                if (std::any_of(it->second.begin(), it->second.end(), moveFrom))
                    return true;
        // Not found: never renamed, back already, or moved or replaced since. Back
        // already is a file under its old name that was born before the rename.
        const bool neverRenamed = e.outcome < 0 || (m_log.ended && e.outcome == RunLog::unknown);
        // A cycle's last step, from the temporary name, with the file neither there nor
        // under its new name: a kill came before the step, or an undo killed on its way
        // moved the file on. The cycle's first step's own entry finds the file under the
        // name it had before the cycle, or says that it cannot.
        const bool cycleEnd = isTemporaryName(e.from);
        if (!neverRenamed && !cycleEnd && !(atOld && lookUp(level, e.from, folder.device, e)))
            batch.addRefused(at, e.from, e.to, ESTALE);
        return true;
    }

    // A rename recorded as done, by a run that ended with its record whole and that no
    // undo has been begun for before, with no temporary name: unless a step planned in
    // its folder before it touches either name, the run left the file under its new
    // name, unless it was moved or replaced since, which the step's own look-up right
    // before it moves finds (PutBack). The folder need not be listed for it. After an
    // undo that was cut short files may be back already, or half way, and every step is
    // planned from the folder's listing instead: the steps planned after it count on it
    // being done.
    bool trusted(const RecordReader::Rename& e) const
    {
        return m_trustRecord && e.outcome == 0 && e.temporaries.empty();
    }

    // Whether the name holds the recorded file as far as its folder's listing tells, the
    // listing read once for the folder. Where the listing tells nothing (a made-up inode
    // number, a folder that could not be listed) the name is looked up.
    bool holds(Level& level, std::string_view name, std::uint64_t device, const RecordReader::Rename& e)
    {
        if (!level.planned.empty())
            if (const auto change = level.planned.find(name))
                return change->holds && change->inode == e.inode && change->type == e.type;
        if (level.listed == Level::Listed::NotYet)
            level.listed = level.listing.read(m_fs, level.fd) == 0 ? Level::Listed::Yes : Level::Listed::Failed;
        if (level.listed == Level::Listed::Yes) {
            const FolderListing::Entry* entry = level.listing.find(name);
            if (!entry)
                return false;
            if (entry->inode != 0 && entry->inode != madeUpInode)
                return FileIdentity{level.listing.device(), entry->inode, entry->type}.sameAs(device, e.inode, e.type);
        }
        return lookUp(level, name, device, e);
    }

    // The recorded file, and not a newer one that took its inode number after it was
    // deleted (ext4 hands a freed number on at once): a file born after the rename's
    // batch was planned is another file.
    bool lookUp(const Level& level, std::string_view name, std::uint64_t device, const RecordReader::Rename& e)
    {
        FileIdentity id;
        m_name.assign(name);
        const std::int64_t plannedAt = m_batch.plannedAt;
        return m_fs.identify(level.fd, m_name.c_str(), id) == 0 && id.sameAs(device, e.inode, e.type)
            && !(id.birth != 0 && plannedAt != 0 && id.birth > plannedAt);
    }

    // The folder at `path`, reached from the folders already open: those the path is not
    // in are left (closed once their steps are done), the one it comes back to is opened
    // again where it was let go, the rest of the way is opened. Null when that must wait
    // for every step handed over to be done, to let folders go; what is open stays.
    Level* enter(RenameBatch& batch, const std::string& path, std::size_t& opened)
    {
        if (!m_stack.empty() && path == m_path)
            return &m_stack.back();
        std::size_t common = 0;
        while (common < m_path.size() && common < path.size() && m_path[common] == path[common])
            ++common;
        std::size_t keep = m_stack.size();
        while (keep > 0 && m_stack[keep - 1].pathLength > common)
            --keep;
        const bool reopen = keep > 0 && keep < m_stack.size() && m_stack[keep - 1].released;
        if (reopen && !roomForOne())
            return nullptr;
        int left = -1;  // the folder left last: its Close is not done before this batch
        while (m_stack.size() > keep)
            left = leave(batch);
        if (reopen)
            openAgain(keep - 1, left);
        if (m_stack.empty())
            push(batch, m_fs.openRoot(m_log.job.root.empty() ? "/" : m_log.job.root), opened);
        // The record's paths were checked as it was read: each part a name, each ending in "/".
        while (m_path.size() < path.size()) {
            const int parent = m_stack.back().fd;
            if (parent >= 0 && !roomForOne())
                return nullptr;
            const std::size_t start = m_path.size();
            const std::size_t end = path.find('/', start);
            m_path.append(path, start, end + 1 - start);
            m_part.assign(path, start, end - start);
            push(batch, parent < 0 ? parent : openSubFolder(m_stack.back(), m_part), opened);
        }
        return &m_stack.back();
    }

    // Waiting helps only where it frees a descriptor: a Close not yet done, a folder that
    // may be let go.
    bool roomForOne()
    {
        if (m_window.held() < m_window.room()
            || (m_window.closingNow() == 0 && m_letGoFrom + 1 >= m_stack.size()))
            return true;
        m_waiting = true;
        return false;
    }

    // Every step handed over is done: the outermost folders held, but the root and the
    // innermost, are let go until the undo holds half its room.
    void letGo()
    {
        const std::size_t enough = m_window.room() / 2;
        for (; m_letGoFrom + 1 < m_stack.size() && m_window.held() > enough; ++m_letGoFrom) {
            Level& level = m_stack[m_letGoFrom];
            if (level.fd < 0)
                continue;
            level.id = folderIdOf(m_fs, level.fd);
            if (!level.id.known())
                continue;  // it could not be told from another folder: it stays open
            m_fs.releaseFolder(level.fd);
            level.fd = -1;
            level.released = true;
            m_window.closed();
        }
    }

    // Through ".." of the folder left last while it is open, else by name from the
    // nearest open folder above; as the very folder that was let go, else -ESTALE.
    void openAgain(std::size_t depth, int childFd)
    {
        std::size_t from = depth;
        while (m_stack[from - 1].released)
            --from;
        std::vector<FolderOnTheWay> way;
        for (std::size_t at = from; at <= depth; ++at) {
            const std::size_t start = m_stack[at - 1].pathLength;
            way.push_back({std::string_view(m_path).substr(start, m_stack[at].pathLength - start - 1), m_stack[at].id});
        }
        const int fd = openLetGoAgain(m_fs, childFd, m_stack[from - 1].fd, way);
        Level& level = m_stack[depth];
        level.fd = fd;
        level.released = false;
        level.batchSequence = ~0u;  // its steps name the new descriptor
        if (fd >= 0)
            m_window.opened();
        m_letGoFrom = std::min(m_letGoFrom, depth);
    }

    // A folder that a step planned in its parent renames back to this name is opened
    // under the name it has until then (or has already left, when the step is done by
    // now): its descriptor stays good whatever it is called.
    int openSubFolder(const Level& parent, const std::string& name)
    {
        if (const auto change = parent.planned.find(name); change && change->holds) {
            const int fd = m_fs.openFolder(parent.fd, change->from.data());
            if (fd != -ENOENT)
                return fd;
        }
        return m_fs.openFolder(parent.fd, name.c_str());
    }

    void push(RenameBatch& batch, int fd, std::size_t& opened)
    {
        if (fd >= 0) {
            batch.addOpen(fd, 0, 0);
            m_window.opened();
            ++opened;
        }
        Level& level = m_stack.emplace_back();
        level.pathLength = m_path.size();
        level.fd = fd;
        level.entered = fd >= 0;
    }

    // Its descriptor, when it has one: a Close step closes it. One let go, or not opened
    // again, has a Close without one.
    int leave(RenameBatch& batch)
    {
        const int fd = m_stack.back().fd;
        if (m_stack.back().entered)
            batch.addClose(fd >= 0 ? fd : -1);
        if (fd >= 0)
            m_window.closing();
        m_stack.pop_back();
        m_path.resize(m_stack.empty() ? 0 : m_stack.back().pathLength);
        m_letGoFrom = std::min(m_letGoFrom, std::max<std::size_t>(m_stack.size(), 1));
        return fd;
    }

    // The innermost folder in this batch, once for each time its renames were planned.
    std::uint32_t batchFolder(RenameBatch& batch, Level& level, std::uint64_t device, std::int64_t plannedAt)
    {
        if (level.batchSequence != batch.sequence || level.batchPlannedAt != plannedAt || level.batchDevice != device) {
            level.batchFolder = batch.addFolder(level.fd, device, m_log.job.root + "/" + m_path,
                                                m_log.job.root.size() + 1, plannedAt);
            level.batchSequence = batch.sequence;
            level.batchPlannedAt = plannedAt;
            level.batchDevice = device;
        }
        return level.batchFolder;
    }

    RecordReader& m_run;
    const RunLog& m_log;
    FileSystem& m_fs;
    const EarlierNames m_earlier;
    const bool m_trustRecord;  // see trusted()
    std::size_t m_batchesLeft;
    RecordReader::Batch m_batch;  // the record's batch being planned
    std::size_t m_next = 0;       // its entries not yet planned
    std::vector<Level> m_stack;
    std::string m_path;  // of the innermost folder
    std::string m_part, m_name;
    UndoOrigins m_origins;
    FolderWindow m_window;
    std::size_t m_letGoFrom = 1;  // the outermost level that may be held: the ones above it are let go
    bool m_waiting = false;       // for every step handed over to be done, to let folders go
};

// The run a plain undo takes: the newest not undone, as the history has it (header and
// end). A newer run whose record is missing or cannot be read blocks it, named in
// `blocked`: undoing an older run past it could move files that run renamed since.
std::optional<RecordStore::RunInfo> newestNotUndoneInfo(const RecordStore& store, std::string& blocked)
{
    std::vector<RecordStore::RunInfo> history = store.history();
    if (const std::uint64_t newest = store.newestBegun(); newest > (history.empty() ? 0 : history.front().log.id)) {
        blocked = "the record of run " + std::to_string(newest) + ", the newest, is missing";
        return std::nullopt;
    }
    for (RecordStore::RunInfo& info : history) {
        if (!info.log.headerRead) {
            blocked = "run " + std::to_string(info.log.id) + " is newer and " + info.log.damage();
            return std::nullopt;
        }
        if (info.state != RecordStore::State::Undone)
            return std::move(info);
    }
    return std::nullopt;
}

// Its id (0: none).
std::uint64_t newestNotUndone(const RecordStore& store, std::string& blocked)
{
    const std::optional<RecordStore::RunInfo> info = newestNotUndoneInfo(store, blocked);
    return info ? info->log.id : 0;
}

}  // namespace

Result<RecordStore::RunInfo> runToUndo(const RecordStore& store, std::uint64_t id)
{
    using Found = Result<RecordStore::RunInfo>;
    if (id == 0) {
        std::string blocked;
        std::optional<RecordStore::RunInfo> info = newestNotUndoneInfo(store, blocked);
        if (!blocked.empty())
            return Found::failure(blocked);
        if (!info)
            return Found::failure("no run to undo in " + store.folder());
        return std::move(*info);
    }
    for (RecordStore::RunInfo& info : store.history())
        if (info.log.id == id) {
            if (info.state == RecordStore::State::Undone)
                return Found::failure("run " + std::to_string(id) + " is undone already");
            return std::move(info);
        }
    return Found::failure("no run " + std::to_string(id) + " in " + store.folder());
}

UndoResult undoRun(RecordStore& store, std::uint64_t id, const CodePage& codePage, FileSystem& fs,
                   ResultSink& sink, const std::atomic<bool>* stopRequested, unsigned threads)
{
    UndoResult result;
    std::string blocked;
    const std::uint64_t runId = id ? id : newestNotUndone(store, blocked);
    if (!blocked.empty()) {
        result.status = UndoResult::Status::Blocked;
        result.message = blocked + "; nothing changed. Give --undo=ID to undo an older run anyway";
        return result;
    }
    const auto noSuchRun = [&] {
        result.status = UndoResult::Status::NoSuchRun;
        result.message = id ? "no run " + std::to_string(id) + " in " + store.folder() : "no run to undo in " + store.folder();
        return result;
    };
    if (runId == 0)
        return noSuchRun();
    // One undo of a run at a time, and none while the run itself goes on. The record is
    // read once it is held, so that it is read whole: a run that ends meanwhile would
    // otherwise be undone as far as it had come.
    const int lock = store.lockRun(runId);
    struct Unlock {
        int fd;
        ~Unlock()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } unlock{lock};
    if (lock == -EWOULDBLOCK) {
        result.run = runId;
        result.status = UndoResult::Status::Blocked;
        result.message = "run " + std::to_string(runId) + " is being run or undone right now; nothing changed";
        return result;
    }
    // Its header and end for now: the rest is read while this undo's record goes to disk.
    std::optional<RecordReader> run = store.open(runId, false);
    if (!run)
        return noSuchRun();
    const RunLog& log = run->log();
    result.run = log.id;
    if (!log.headerRead) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "run " + std::to_string(log.id) + ": " + log.damage() + "; nothing changed";
        return result;
    }
    if (lock < 0) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "run " + std::to_string(log.id) + ": " + std::strerror(-lock) + "; nothing changed";
        return result;
    }
    // Damage, found only by reading it all, makes an undone run partly undone.
    RecordStore::State state = store.stateOf(log);
    if (state == RecordStore::State::Undone) {
        run->readBatches();
        state = store.stateOf(log);
    }
    if (state == RecordStore::State::Undone) {
        result.status = UndoResult::Status::AlreadyUndone;
        result.message = "run " + std::to_string(log.id) + " is undone already; nothing changed";
        return result;
    }
    // Read before this undo's own record is begun: it has nothing to say yet, and an
    // undo begun before this one means files may be back already or half way.
    const std::vector<std::string> earlierUndos = store.undoRecords(log.id);
    EarlierNames earlier = earlierTemporaries(earlierUndos);
    const RecordStore::Begun begun = store.beginUndo(log);
    if (!begun) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "cannot keep a record of the undo: " + begun.error() + "; nothing changed";
        return result;
    }
    RunRecorder* const recorder = begun->get();
    run->readBatches();

    // The undo holds a descriptor for each folder on its way down up to its room, as a run does.
    raiseOpenFileLimit();
    UndoPlanner planner(*run, std::move(earlier), earlierUndos.empty(), fs, folderDescriptorRoom());
    recorder->recordUndoFrom(&planner.origins());
    CountingSink counting(sink);
    BatchRunner runner(codePage, fs, counting, recorder, stopRequested,
                       {.endFolderOnFailure = false, .checkIdentity = true, .threads = threads});
    planner.setRunner(&runner);
    runner.run(planner);
    result.cutShort = runner.cutShort();
    // A damaged record counts as an error: what it could not say was not put back, and
    // the run shows as partly undone.
    const std::uint32_t errors = counting.errors + (log.damaged() ? 1 : 0);
    const bool recorded = recorder->finish(result.cutShort, errors) == 0 && !runner.observerFailed();
    if (!recorded) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "the record of the undo could not be written; the undo stopped there";
    } else if (log.damaged()) {
        result.status = UndoResult::Status::SomeFailed;
        result.message = "run " + std::to_string(log.id) + ": " + log.damage()
                       + "; what it held was not put back, the rest was";
    } else if (counting.errors > 0) {
        result.status = UndoResult::Status::SomeFailed;
    }
    return result;
}

}  // namespace veldrix
