#include "engine/record/Undo.h"

#include "engine/walk/BatchRunner.h"
#include "engine/walk/ResultSink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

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

std::string key(const std::string& folder, const std::string& name, std::uint64_t inode)
{
    return folder + '\0' + name + '\0' + std::to_string(inode);
}

// Plans the way back, last rename first: where is each renamed file now?
class UndoPlanner final : public StepPlanner {
public:
    UndoPlanner(const RunLog& run, const std::vector<RunLog>& undos, FileSystem& fs)
        : m_run(run)
        , m_fs(fs)
        , m_next(run.entries.size())
    {
        // A file an earlier undo was moving when it was killed may sit under that
        // undo's temporary name, or under both names.
        for (const RunLog& undo : undos)
            for (const RunLog::Entry& e : undo.entries) {
                if (e.bad)
                    continue;
                auto& names = m_earlier[key(undo.folders[e.folder].path, e.to, e.inode)];
                names.push_back(e.from);
                names.insert(names.end(), e.temporaries.begin(), e.temporaries.end());
            }
    }

    void plan(RenameBatch& batch, std::size_t budget) override
    {
        while (m_next > 0 && batch.recordedSteps() < budget && batch.steps().size() < 4 * budget) {
            const RunLog::Entry& e = m_run.entries[--m_next];
            if (!e.dropName && !e.bad)
                planEntry(batch, e);
        }
        if (m_next == 0)
            closeFolder(batch);
    }

    void abandon() override
    {
        if (m_fd >= 0)
            m_fs.closeFolder(m_fd);
        m_fd = -1;
    }

    bool exhausted() const override { return m_next == 0; }

private:
    void planEntry(RenameBatch& batch, const RunLog::Entry& e)
    {
        const RunLog::Folder& folder = m_run.folders[e.folder];
        const std::uint32_t at = enter(batch, folder);
        if (m_fd < 0) {
            batch.addRefused(at, e.from, e.to, ENOENT);  // its folder is gone
            return;
        }
        std::vector<std::string> names{e.to};
        names.insert(names.end(), e.temporaries.begin(), e.temporaries.end());
        if (const auto it = m_earlier.find(key(folder.path, e.from, e.inode)); it != m_earlier.end())
            names.insert(names.end(), it->second.begin(), it->second.end());

        const bool atOld = holds(e.from, folder, e);
        for (const std::string& name : names)
            if (name != e.from && holds(name, folder, e)) {
                // Under both names: a kill came between link and unlink.
                const auto kind = atOld ? RenameBatch::Kind::DropName : RenameBatch::Kind::Rename;
                batch.addStep(kind, at, name, e.from, e.inode, e.type);
                return;
            }
        // Not found: never renamed, back already, or moved or replaced since.
        const bool neverRenamed = e.outcome < 0 || (m_run.ended && e.outcome == RunLog::unknown);
        if (!atOld && !neverRenamed)
            batch.addRefused(at, e.from, e.to, ESTALE);
    }

    // The recorded file, and not a newer one that took its inode number after it was
    // deleted (ext4 hands a freed number on at once): a file born after the rename's
    // batch was planned is another file.
    bool holds(const std::string& name, const RunLog::Folder& folder, const RunLog::Entry& e)
    {
        FileIdentity id;
        return m_fs.identify(m_fd, name.c_str(), id) == 0 && id.sameAs(folder.device, e.inode, e.type)
            && !(id.birth != 0 && e.plannedAt != 0 && id.birth > e.plannedAt);
    }

    // The folder of the next entry, opened from the root one component at a time,
    // never through a symbolic link.
    std::uint32_t enter(RenameBatch& batch, const RunLog::Folder& folder)
    {
        if (!m_opened || m_path != folder.path) {
            closeFolder(batch);
            m_path = folder.path;
            m_opened = true;
            m_batch = ~0u;
            m_fd = m_fs.openRoot(m_run.job.root.empty() ? "/" : m_run.job.root);
            // The record's paths were checked as it was read: each part a name, each ending in "/".
            for (std::size_t at = 0; m_fd >= 0 && at < m_path.size();) {
                const std::size_t end = m_path.find('/', at);
                if (end == std::string::npos)
                    break;
                const std::string part = m_path.substr(at, end - at);
                const int sub = m_fs.openFolder(m_fd, part.c_str());
                m_fs.closeFolder(m_fd);
                m_fd = sub;
                at = end + 1;
            }
        }
        if (m_batch != batch.sequence) {
            m_batchFolder = batch.addFolder(m_fd, folder.device, m_run.job.root + "/" + m_path, m_run.job.root.size() + 1);
            m_batch = batch.sequence;
        }
        return m_batchFolder;
    }

    void closeFolder(RenameBatch& batch)
    {
        if (m_fd >= 0)
            batch.addClose(m_fd);
        m_fd = -1;
        m_opened = false;
    }

    const RunLog& m_run;
    FileSystem& m_fs;
    std::size_t m_next;
    std::map<std::string, std::vector<std::string>> m_earlier;
    bool m_opened = false;
    std::string m_path;
    int m_fd = -1;
    std::uint32_t m_batch = ~0u;
    std::uint32_t m_batchFolder = 0;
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

std::optional<RunLog> newestNotUndone(const RecordStore& store, std::string& blocked)
{
    const std::optional<RecordStore::RunInfo> info = newestNotUndoneInfo(store, blocked);
    return info ? store.load(info->log.id) : std::nullopt;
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
                   ResultSink& sink, const std::atomic<bool>* stopRequested)
{
    UndoResult result;
    std::string blocked;
    const std::optional<RunLog> run = id ? store.load(id) : newestNotUndone(store, blocked);
    if (!blocked.empty()) {
        result.status = UndoResult::Status::Blocked;
        result.message = blocked + "; nothing changed. Give --undo=ID to undo an older run anyway";
        return result;
    }
    if (!run) {
        result.status = UndoResult::Status::NoSuchRun;
        result.message = id ? "no run " + std::to_string(id) + " in " + store.folder() : "no run to undo in " + store.folder();
        return result;
    }
    result.run = run->id;
    if (!run->headerRead) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "run " + std::to_string(run->id) + ": " + run->damage() + "; nothing changed";
        return result;
    }
    // One undo of a run at a time, and none while the run itself goes on.
    const int lock = store.lockRun(run->id);
    if (lock < 0) {
        result.status = lock == -EWOULDBLOCK ? UndoResult::Status::Blocked : UndoResult::Status::RecordFailed;
        result.message = "run " + std::to_string(run->id)
                       + (lock == -EWOULDBLOCK ? " is being run or undone right now" : ": " + std::string(std::strerror(-lock)))
                       + "; nothing changed";
        return result;
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (store.stateOf(*run) == RecordStore::State::Undone) {
        result.status = UndoResult::Status::AlreadyUndone;
        result.message = "run " + std::to_string(run->id) + " is undone already; nothing changed";
        return result;
    }
    const RecordStore::Begun begun = store.beginUndo(*run);
    if (!begun) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "cannot keep a record of the undo: " + begun.error() + "; nothing changed";
        return result;
    }
    RunRecorder* const recorder = begun->get();

    UndoPlanner planner(*run, store.undosOf(run->id), fs);
    CountingSink counting(sink);
    BatchRunner runner(codePage, fs, counting, recorder, stopRequested,
                       {.endFolderOnFailure = false, .checkIdentity = true});
    runner.run(planner);
    result.cutShort = runner.cutShort();
    // A damaged record counts as an error: what it could not say was not put back, and
    // the run shows as partly undone.
    const std::uint32_t errors = counting.errors + (run->damaged() ? 1 : 0);
    const bool recorded = recorder->finish(result.cutShort, errors) == 0 && !runner.observerFailed();
    if (!recorded) {
        result.status = UndoResult::Status::RecordFailed;
        result.message = "the record of the undo could not be written; the undo stopped there";
    } else if (run->damaged()) {
        result.status = UndoResult::Status::SomeFailed;
        result.message = "run " + std::to_string(run->id) + ": " + run->damage()
                       + "; what it held was not put back, the rest was";
    } else if (counting.errors > 0) {
        result.status = UndoResult::Status::SomeFailed;
    }
    return result;
}

}  // namespace veldrix
