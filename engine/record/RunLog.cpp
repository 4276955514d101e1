#include "engine/record/RunLog.h"

#include "engine/record/RecordFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace veldrix {

namespace {

bool readAll(int fd, std::string& out, off_t from, std::size_t size)
{
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, from + static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

// An absolute folder without "." or ".." in it, or "" for "/".
bool isRecordedRoot(std::string_view root)
{
    return root.empty() || (root.front() == '/' && isRecordedFolder(std::string(root.substr(1)) + "/"));
}

bool allZeros(std::string_view bytes)
{
    return bytes.find_first_not_of('\0') == std::string_view::npos;
}

bool readHeader(std::string_view body, RunLog& log)
{
    record::FrameReader r(body);
    if (r.u8() != record::Header)
        return false;
    log.version = r.u8();
    if (log.version < 1 || log.version > record::version)
        return false;
    log.kind = r.u8() == record::Undo ? RunLog::Kind::Undo : RunLog::Kind::Run;
    log.target = r.u64();
    log.started = static_cast<std::int64_t>(r.u64());
    log.encoding = r.u8() == 1 ? Encoding::Gbk : Encoding::Utf8;
    log.job.root = r.str();
    log.job.fileType = r.str();
    log.job.find = r.str();
    log.job.replace = r.str();
    log.job.subDirs = r.u8() != 0;
    log.job.matchCase = r.u8() != 0;
    return !r.failed() && isRecordedRoot(log.job.root);
}

bool readEnd(std::string_view body, RunLog& log)
{
    record::FrameReader r(body);
    if (r.u8() != record::End)
        return false;
    log.stopped = r.u8() != 0;
    log.renamed = r.u32();
    log.errorLines = r.u32();
    r.u64();
    if (r.failed())
        return false;
    log.ended = true;
    return true;
}

// The next whole frame; a damaged one in between is stepped over when its length still
// leads to a whole frame, and counted. False at the end: the bytes left, if any are not
// zeros, could not be read.
bool nextReadableFrame(std::string_view bytes, std::size_t& at, std::string_view& body, RunLog& log)
{
    if (record::nextFrame(bytes, at, body))
        return true;
    if (allZeros(bytes.substr(at)))
        return false;  // the end, or the zeros written ahead of it
    if (bytes.size() - at >= record::frameHead) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at, sizeof length);
        std::size_t next = at + record::frameHead + length;
        if (length > 0 && next < bytes.size() && record::nextFrame(bytes, next, body)) {
            log.unreadBytes += record::frameHead + length;
            at = next;
            return true;
        }
    }
    const std::string_view rest = bytes.substr(at);
    log.unreadBytes += rest.find_last_not_of('\0') + 1;
    at = bytes.size();
    return false;
}

// Batches, temporary names and outcomes, in the order they were written.
void readEntries(std::string_view bytes, std::size_t at, RunLog& log)
{
    std::map<std::uint32_t, std::size_t> firstEntry;  // of each batch
    std::uint32_t renamed = 0;
    const auto entry = [&](std::uint32_t batch, std::uint32_t index) -> RunLog::Entry* {
        const auto it = firstEntry.find(batch);
        if (it == firstEntry.end() || it->second + index >= log.entries.size())
            return nullptr;
        return &log.entries[it->second + index];
    };
    for (std::string_view body; nextReadableFrame(bytes, at, body, log);) {
        record::FrameReader r(body);
        switch (r.u8()) {
        case record::Batch: {
            const std::uint32_t batch = r.u32();
            const auto plannedAt = log.version >= 2 ? static_cast<std::int64_t>(r.u64()) : 0;
            const std::size_t folderBase = log.folders.size();
            std::vector<bool> folderOk;
            for (std::uint32_t n = r.u32(); n > 0 && !r.failed(); --n) {
                RunLog::Folder f;
                f.device = r.u64();
                f.path = r.str();
                folderOk.push_back(isRecordedFolder(f.path));
                log.folders.push_back(std::move(f));
            }
            firstEntry[batch] = log.entries.size();
            for (std::uint32_t n = r.u32(); n > 0 && !r.failed(); --n) {
                RunLog::Entry e;
                e.folder = static_cast<std::uint32_t>(folderBase + r.u32());
                e.inode = r.u64();
                e.type = r.u8();
                e.dropName = r.u8() == 1;
                e.from = r.str();
                e.to = r.str();
                e.plannedAt = plannedAt;
                if (r.failed())
                    break;
                // An entry stays in its place even when its path is bad, so that later
                // frames find theirs; undo leaves it alone.
                e.bad = e.folder >= log.folders.size() || !folderOk[e.folder - folderBase]
                     || !isRecordedName(e.from) || !isRecordedName(e.to);
                log.badPaths += e.bad;
                log.entries.push_back(std::move(e));
            }
            break;
        }
        case record::Temporary: {
            const std::uint32_t batch = r.u32();
            const std::uint32_t index = r.u32();
            std::string name = r.str();
            if (RunLog::Entry* e = entry(batch, index); e && !r.failed()) {
                if (isRecordedName(name)) {
                    e->temporaries.push_back(std::move(name));
                } else if (!e->bad) {
                    e->bad = true;
                    ++log.badPaths;
                }
            }
            break;
        }
        case record::Outcomes: {
            const std::uint32_t batch = r.u32();
            const std::uint32_t first = r.u32();
            for (std::uint32_t i = 0, n = r.u32(); i < n && !r.failed(); ++i) {
                const auto outcome = static_cast<std::int32_t>(r.u32());
                if (RunLog::Entry* e = entry(batch, first + i); e && !r.failed()) {
                    e->outcome = outcome;
                    renamed += outcome == 0;
                }
            }
            break;
        }
        case record::End:
            readEnd(body, log);
            break;
        default:
            break;
        }
    }
    if (!log.ended) {
        log.renamed = renamed;
        for (const RunLog::Entry& e : log.entries)
            log.uncertain += e.outcome == RunLog::unknown && !e.dropName;
    }
}

}  // namespace

bool isRecordedName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

bool isRecordedFolder(std::string_view path)
{
    if (path.empty())
        return true;
    if (path.back() != '/')
        return false;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = path.find('/', at);
        if (!isRecordedName(path.substr(at, end - at)))
            return false;
        at = end + 1;
    }
    return true;
}

std::string RunLog::damage() const
{
    if (!headerRead)
        return "its record cannot be read (" + std::to_string(unreadBytes) + " bytes)";
    std::string said;
    if (unreadBytes > 0)
        said = std::to_string(unreadBytes) + " bytes of its record could not be read";
    if (badPaths > 0)
        said += (said.empty() ? "" : ", and ") + std::to_string(badPaths)
              + (badPaths == 1 ? " entry names" : " entries name") + " a path outside its folder";
    return said;
}

std::optional<RunLog> readRunLog(const std::string& path, bool entries)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::string bytes;
    std::optional<RunLog> log;
    if (fstat(fd, &st) == 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        // The header is small; read a little (more only for a header that is longer),
        // and the whole file only when asked.
        readAll(fd, bytes, 0, entries ? size : std::min<std::size_t>(size, 4096));
        if (std::uint32_t length = 0; !entries && bytes.size() >= record::frameHead) {
            std::memcpy(&length, bytes.data(), sizeof length);
            if (record::frameHead + length > bytes.size())
                readAll(fd, bytes, 0, std::min<std::size_t>(size, record::frameHead + length));
        }
        std::size_t at = 0;
        std::string_view body;
        RunLog read;
        if (allZeros(bytes) && (bytes.size() == size || (readAll(fd, bytes, 0, size), allZeros(bytes)))) {
            // Nothing written yet: a run that is just beginning, or was killed as it began.
        } else if (!record::nextFrame(bytes, at, body) || !readHeader(body, read)) {
            RunLog unread;
            unread.headerRead = false;
            unread.unreadBytes = size;
            log = std::move(unread);
        } else {
            if (entries) {
                readEntries(bytes, at, read);
            } else {
                std::string tail;
                const std::size_t frame = record::frameHead + record::endBody;
                std::size_t tailAt = 0;
                if (size >= at + frame && readAll(fd, tail, static_cast<off_t>(size - frame), frame)
                    && record::nextFrame(tail, tailAt, body) && tailAt == frame && readEnd(body, read)) {
                } else {
                    readAll(fd, bytes, 0, size);  // cut short: count what is known
                    readEntries(bytes, at, read);
                    read.entries.clear();
                    read.entries.shrink_to_fit();
                    read.folders.clear();
                }
            }
            log = std::move(read);
        }
    }
    ::close(fd);
    return log;
}

}  // namespace veldrix
