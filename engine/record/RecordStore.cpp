/*
 * Keeps the folder of run records. It lists runs/ by parsing names such as "17.run" and "17.undo2"
 * and creates each new record exclusively, with its header already written. The open descriptor
 * goes to a RunRecorder, and records are read back through readRunLog to work out each run's
 * state. beginRun picks an id above both the newest record and the id kept in runs/newest, then
 * passes the recorder the records beyond `keep` to remove and notes the new id. beginUndo writes
 * its record beside the run's, taking the first free undo number from 1 up.
 */
#include "engine/record/RecordStore.h"

#include "engine/record/RecordFormat.h"
#include "engine/walk/NewName.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace veldrix {

namespace {

// mkdir -p, private to the user.
int makeFolders(const std::string& path)
{
    // Only the positions of '/' and the end of the path make a part, so "/a/b" runs mkdir on "/a"
    // and then on "/a/b". Starting at 1 keeps a leading '/' from giving an empty part.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    // EEXIST is also returned when a plain file stands in the way, so the full path is checked to
    // be a directory.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// "17.run" gives 17 and 0, "17.undo2" gives 17 and 2.
std::optional<std::pair<std::uint64_t, int>> parseName(std::string_view name)
{
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    // Names with no leading digits, such as "newest", "." and "..", fail here, and so does an id
    // of 0.
    if (ec != std::errc() || id == 0)
        return std::nullopt;
    const std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
    if (rest == ".run")
        return std::pair{id, 0};
    int undo = 0;
    if (rest.starts_with(".undo")) {
        // The undo number must run to the end of the name and be positive, so "17.undo",
        // "17.undo0" and "17.undo2x" are all rejected.
        const auto [uend, uec] = std::from_chars(rest.data() + 5, rest.data() + rest.size(), undo);
        if (uec == std::errc() && uend == rest.data() + rest.size() && undo > 0)
            return std::pair{id, undo};
    }
    return std::nullopt;
}

// The job as the record keeps it: its root absolute, its find text as matched.
std::string headerFrame(record::Kind kind, std::uint64_t target, Encoding encoding, const RenameJob& job)
{
    std::string out;
    // The fields are in the order readHeader reads them. The target is 0 for a run and the run's
    // id for an undo, and the time is in seconds.
    record::FrameWriter(out, record::Header)
        .u8(record::version)
        .u8(kind)
        .u64(target)
        .u64(static_cast<std::uint64_t>(std::time(nullptr)))
        .u8(encoding == Encoding::Gbk ? 1 : 0)
        .str(job.root)
        .str(job.fileType)
        .str(job.find)
        .str(job.replace)
        .u8(job.subDirs ? 1 : 0)
        .u8(job.matchCase ? 1 : 0)
        .u8(static_cast<std::uint8_t>(job.mode))
        .u8(static_cast<std::uint8_t>((job.folders ? record::FoldersToo : 0)
                                      | (job.numberPerFolder ? record::NumberPerFolder : 0)))
        .str(job.convertFrom)
        .u8(static_cast<std::uint8_t>(job.normalForm));
    return out;
}

std::string absoluteRoot(const std::string& root)
{
    char resolved[PATH_MAX];
    // When realpath fails, for example because the root is missing, the root is kept as given.
    // Trailing slashes are then cut, and "/" becomes "", which is the form isRecordedRoot accepts
    // for the top folder.
    std::string path = ::realpath(root.c_str(), resolved) ? std::string(resolved) : root;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == "/" ? std::string() : path;
}

}  // namespace

RecordStore::RecordStore(std::string folder)
    : m_folder(std::move(folder))
{
}

std::string RecordStore::defaultFolder()
{
    // XDG_STATE_HOME counts only when it is absolute. If neither it, an absolute HOME nor a passwd
    // entry is found, home stays "" and the result is "/.local/state/veldrix".
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/veldrix";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return home + "/.local/state/veldrix";
}

std::vector<RecordStore::Name> RecordStore::names() const
{
    std::vector<Name> out;
    DIR* dir = ::opendir(runsFolder().c_str());
    // A missing runs folder gives an empty list.
    if (!dir)
        return out;
    while (const dirent* d = ::readdir(dir))
        if (const auto parsed = parseName(d->d_name))
            out.push_back({parsed->first, parsed->second, runsFolder() + "/" + d->d_name});
    ::closedir(dir);
    // Ids run newest first, and within one id the undo numbers ascend, so 3.run, 3.undo1 and 2.run
    // come out in that order. stateOf and undoRecords rely on this order.
    std::sort(out.begin(), out.end(), [](const Name& a, const Name& b) {
        return a.id != b.id ? a.id > b.id : a.undo < b.undo;
    });
    return out;
}

// 1. Create the file under a name nobody has (O_EXCL: two runs at once get two ids).
// 2. Write the header: a folder that is read-only or a disk that is full says so here.
//    The file and its folder are synced with the first batch, before any rename.
Result<bool> RecordStore::prepare() const
{
    // The folder is made, then checked for both write and search access, so that a failure shows
    // up before any renaming starts.
    const std::string folder = runsFolder();
    if (const int e = makeFolders(folder); e != 0)
        return Result<bool>::failure(folder + ": " + std::strerror(e));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Result<bool>::failure(folder + ": " + std::strerror(errno));
    return true;
}

RecordStore::Begun RecordStore::create(const std::string& header, const std::string& root, std::uint64_t id, int undo)
{
    const std::string folder = runsFolder();
    if (const int e = makeFolders(folder); e != 0) {
        return Begun::failure(folder + ": " + std::strerror(e));
    }
    // When a name is taken, a run moves on to the next id and an undo to the next undo number. The
    // recorder reports the id it actually got.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = folder + "/" + std::to_string(id) + (undo ? ".undo" + std::to_string(undo) : ".run");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);  // 1
        if (fd < 0 && errno == EEXIST) {
            undo ? ++undo : ++id;
            continue;
        }
        if (fd < 0) {
            return Begun::failure(path + ": " + std::strerror(errno));
        }
        // Held while the record is written: an undo of a run or an undo under way waits its turn.
        ::flock(fd, LOCK_EX | LOCK_NB);
        const ssize_t written = ::write(fd, header.data(), header.size());  // 2
        // A short write sets no errno, so it is reported as ENOSPC.
        const int e = written < 0 ? errno : ENOSPC;
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // On any failure the file is unlinked, so no record is left without its header.
        if (written != static_cast<ssize_t>(header.size()) || folderFd < 0) {
            ::close(fd);
            if (folderFd >= 0)
                ::close(folderFd);
            ::unlink(path.c_str());
            return Begun::failure(path + ": " + std::strerror(folderFd < 0 ? errno : e));
        }
        // Zeros ahead pay off only where the renames share the record's file system (or
        // where that is not known).
        struct stat rootStat, recordStat;
        // If either stat fails, writeAhead stays true. That matches the comment above: when the
        // file system is not known, the zeros are written anyway.
        const bool writeAhead = ::stat(root.c_str(), &rootStat) != 0 || ::fstat(fd, &recordStat) != 0
                                || rootStat.st_dev == recordStat.st_dev;
        auto recorder = std::make_unique<RunRecorder>(fd, folderFd, id, header.size(), writeAhead);
        // The recorder's error is a negative errno. The recorder is dropped before its file is
        // unlinked.
        if (const int e = recorder->error(); e != 0) {  // no room for the record
            recorder.reset();
            ::unlink(path.c_str());
            return Begun::failure(path + ": " + std::strerror(-e));
        }
        return recorder;
    }
    return Begun::failure(folder + ": no free record name");
}

RecordStore::Begun RecordStore::beginRun(const RenameJob& job, Encoding encoding)
{
    const std::vector<Name> existing = names();
    // Never an id a record had: the newest record may have been deleted.
    const std::uint64_t id = std::max(existing.empty() ? 0 : existing.front().id, newestBegun()) + 1;
    // The find text as the walk matches it.
    RenameJob kept = job;
    kept.find = matchableJob(job, CodePage(encoding)).find;
    kept.root = absoluteRoot(job.root);
    auto recorder = create(headerFrame(record::Run, 0, encoding, kept), kept.root, id, 0);
    // The old records are listed only after the new record exists, so the new run counts as one of
    // the `keep` runs. The id that is noted is the one create settled on.
    if (recorder) {
        (*recorder)->removeMeanwhile(oldRecords());
        noteBegun((*recorder)->id());
    }
    return recorder;
}

RecordStore::Begun RecordStore::beginUndo(const RunLog& run)
{
    // The recorded root serves only the device check for zeros written ahead. The header copies
    // the run's encoding and job.
    return create(headerFrame(record::Undo, run.id, run.encoding, run.job), run.job.root, run.id, 1);
}

std::vector<std::string> RecordStore::oldRecords() const
{
    std::vector<std::string> old;
    std::size_t runs = 0;
    std::uint64_t last = 0;
    for (const Name& n : names()) {
        // Each new id counts one more run. Every file of the runs past the newest `keep` is
        // listed, undos included.
        if (n.id != last) {
            last = n.id;
            ++runs;
        }
        if (runs > keep)
            old.push_back(n.file);
    }
    return old;
}

// The id of the newest run ever begun, apart from its record, so that a deleted newest
// record is noticed. Not synced: after a power cut it may be behind, which only means
// such a deletion goes unnoticed.
std::uint64_t RecordStore::newestBegun() const
{
    const int fd = ::open((runsFolder() + "/newest").c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file reads as 0, meaning no run was begun.
    if (fd < 0)
        return 0;
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    std::uint64_t id = 0;
    if (n > 0)
        std::from_chars(text, text + n, id);
    return id;
}

void RecordStore::noteBegun(std::uint64_t id) const
{
    const int fd = ::open((runsFolder() + "/newest").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[21];
    // The id is always written as 20 digits, the widest a 64-bit id can take. A write at offset 0
    // therefore covers the old text fully, even though the file is not truncated.
    const int n = std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(id));
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text, static_cast<std::size_t>(n), 0);
    ::close(fd);
}

int RecordStore::lockRun(std::uint64_t id) const
{
    // The run's own create holds an exclusive flock on its descriptor. This non-blocking try
    // therefore fails with EWOULDBLOCK while that descriptor is open. On success the caller owns
    // the returned descriptor.
    const int fd = ::open((runsFolder() + "/" + std::to_string(id) + ".run").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return -e;
    }
    return fd;
}

std::optional<RunLog> RecordStore::load(std::uint64_t id) const
{
    std::optional<RunLog> log = readRunLog(runsFolder() + "/" + std::to_string(id) + ".run");
    if (log) {
        // The id comes from the file name asked for, and the kind is set to Run whatever the
        // header said.
        log->id = id;
        log->kind = RunLog::Kind::Run;
    }
    return log;
}

std::optional<RecordReader> RecordStore::open(std::uint64_t id, bool batches) const
{
    std::optional<RecordReader> reader = RecordReader::open(runsFolder() + "/" + std::to_string(id) + ".run", batches);
    if (reader) {
        reader->log().id = id;
        reader->log().kind = RunLog::Kind::Run;
    }
    return reader;
}

std::vector<std::string> RecordStore::undoRecords(std::uint64_t id) const
{
    std::vector<std::string> out;
    for (const Name& n : names())
        if (n.id == id && n.undo > 0)
            out.push_back(n.file);
    return out;
}

RecordStore::State RecordStore::stateOf(const RunLog& run) const
{
    return stateOf(run, names());
}

RecordStore::State RecordStore::stateOf(const RunLog& run, const std::vector<Name>& all) const
{
    if (!run.headerRead)
        return State::Damaged;
    // Only the newest undo tells: the names come oldest undo first.
    const Name* newest = nullptr;
    // Because of the sort order, the last match is the highest undo number.
    for (const Name& n : all)
        if (n.id == run.id && n.undo > 0)
            newest = &n;
    std::optional<RunLog> lastUndo;
    if (newest)
        lastUndo = readRunLog(newest->file, false);
    // What a damaged record could not say was never undone.
    if (lastUndo)
        return lastUndo->ended && !lastUndo->stopped && lastUndo->errorLines == 0 && !run.damaged()
                   ? State::Undone
                   : State::PartlyUndone;
    if (run.damaged())
        return State::Damaged;
    return run.ended && !run.stopped ? State::Complete : State::Interrupted;
}

std::vector<RecordStore::RunInfo> RecordStore::history() const
{
    std::vector<RunInfo> out;
    const std::vector<Name> all = names();  // one listing for every run
    for (const Name& n : all) {
        if (n.undo != 0)
            continue;
        // A record with nothing written yet reads as absent and is left out of the history.
        if (auto log = readRunLog(n.file, false)) {
            log->id = n.id;
            const State state = stateOf(*log, all);
            out.push_back({std::move(*log), state});
        }
    }
    return out;
}

const char* stateName(RecordStore::State state)
{
    switch (state) {
    case RecordStore::State::Complete: return "complete";
    case RecordStore::State::Interrupted: return "interrupted";
    case RecordStore::State::Undone: return "undone";
    case RecordStore::State::PartlyUndone: return "partly undone";
    case RecordStore::State::Damaged: return "damaged";
    }
    // Reached only for a value outside the enum.
    return "";
}

}  // namespace veldrix
