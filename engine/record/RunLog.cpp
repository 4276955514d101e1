#include "engine/record/RunLog.h"

#include "engine/record/RecordFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool readHeader(std::string_view body, RunLog& log)
{
    record::FrameReader r(body);
    if (r.u8() != record::Header || r.u8() != record::version)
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
    return !r.failed();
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
    for (std::string_view body; record::nextFrame(bytes, at, body);) {
        record::FrameReader r(body);
        switch (r.u8()) {
        case record::Batch: {
            const std::uint32_t batch = r.u32();
            const std::size_t folderBase = log.folders.size();
            for (std::uint32_t n = r.u32(); n > 0 && !r.failed(); --n) {
                RunLog::Folder f;
                f.device = r.u64();
                f.path = r.str();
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
                if (!r.failed() && e.folder < log.folders.size())
                    log.entries.push_back(std::move(e));
            }
            break;
        }
        case record::Temporary: {
            const std::uint32_t batch = r.u32();
            const std::uint32_t index = r.u32();
            std::string name = r.str();
            if (RunLog::Entry* e = entry(batch, index); e && !r.failed())
                e->temporaries.push_back(std::move(name));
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
    if (!log.ended)
        log.renamed = renamed;
}

}  // namespace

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
        // The header is small; read a little, and the whole file only when asked.
        readAll(fd, bytes, 0, entries ? size : std::min<std::size_t>(size, 64 * 1024));
        std::size_t at = 0;
        std::string_view body;
        RunLog read;
        if (record::nextFrame(bytes, at, body) && readHeader(body, read)) {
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
