#include "engine/record/RunLog.h"

#include "engine/record/RecordFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>

namespace veldrix {

namespace {

// The part of a record read at once: a few of its largest batches' frames (4,096 renames
// with their names take about 270 KB). Its header and end alone take a page.
constexpr std::size_t windowSize = 512 * 1024;
constexpr std::size_t pageSize = 4096;

void readAt(int fd, std::string& out, std::uint64_t from, std::size_t size)
{
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(from + done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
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
    if (log.version >= 3) {
        const std::uint8_t mode = r.u8();
        log.job.mode = mode <= static_cast<std::uint8_t>(RenameMode::Normalize) ? static_cast<RenameMode>(mode)
                                                                                 : RenameMode::Literal;
        const std::uint8_t flags = r.u8();
        log.job.folders = (flags & record::FoldersToo) != 0;
        log.job.numberPerFolder = (flags & record::NumberPerFolder) != 0;
        if (!r.atEnd()) {  // written since the modes that mend names came
            log.job.convertFrom = r.str();
            log.job.normalForm = r.u8() == 1 ? NormalForm::Nfd : NormalForm::Nfc;
        }
    }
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

struct RenameView {
    std::uint32_t folder = 0;
    std::uint64_t inode = 0;
    std::uint8_t type = 0;
    bool dropName = false;
    std::string_view from, to;  // `to` valid only while it is handed on
};

// The number a batch, temporary or outcomes frame starts with.
std::uint32_t frameNumber(record::FrameReader& r, std::uint8_t version)
{
    return version >= 3 ? r.var32() : r.u32();
}

// A run's batch frame's fields after its number (and an undo's before version 3): each
// folder to onFolder(device, path), each rename to onRename(view, bad), in order. A path
// that would leave the run's folder makes its rename bad; it keeps its place, so that
// later frames find theirs.
template <class OnFolder, class OnRename>
void readRunBatch(record::FrameReader& r, std::uint8_t version, std::int64_t& plannedAt, OnFolder onFolder,
                  OnRename onRename)
{
    const bool compact = version >= 3;
    plannedAt = version >= 2 ? static_cast<std::int64_t>(r.u64()) : 0;
    std::vector<bool> folderOk;
    for (std::uint64_t n = compact ? r.var() : r.u32(); n > 0 && !r.failed(); --n) {
        const std::uint64_t device = r.u64();
        const std::string_view path = compact ? r.textView() : r.view();
        if (r.failed())
            break;
        folderOk.push_back(isRecordedFolder(path));
        onFolder(device, path);
    }
    std::string to;
    std::uint64_t inode = 0;
    std::uint32_t folder = 0;
    bool first = true;
    for (std::uint64_t n = compact ? r.var() : r.u32(); n > 0 && !r.failed(); --n) {
        RenameView v;
        if (compact) {
            const std::uint8_t how = r.u8();
            v.type = how & record::typeBits;
            v.dropName = (how & record::dropsName) != 0;
            if (how & record::folderFollows)
                folder = r.var32();
            else if (first)
                r.fail();  // a batch's first rename names its folder
            v.folder = folder;
            first = false;
            inode += static_cast<std::uint64_t>(r.zig());
            v.inode = inode;
            v.from = r.textView();
            const std::uint64_t prefix = r.var();
            const std::uint64_t suffix = r.var();
            const std::string_view middle = r.textView();
            if (r.failed() || prefix > v.from.size() || suffix > v.from.size() - prefix) {
                r.fail();
                break;
            }
            to.assign(v.from.substr(0, prefix)).append(middle).append(v.from.substr(v.from.size() - suffix));
            v.to = to;
        } else {
            v.folder = r.u32();
            v.inode = r.u64();
            v.type = r.u8();
            v.dropName = r.u8() == 1;
            v.from = r.view();
            v.to = r.view();
        }
        if (r.failed())
            break;
        onRename(v, v.folder >= folderOk.size() || !folderOk[v.folder] || !isRecordedName(v.from)
                        || !isRecordedName(v.to));
    }
}

// An undo's batch frame's fields after its number, since version 3: each group to
// onGroup(run's batch number, steps), each step to onStep(entry, how, name), the name
// only for the hows that carry one.
template <class OnGroup, class OnStep>
void readUndoBatch(record::FrameReader& r, std::int64_t& plannedAt, OnGroup onGroup, OnStep onStep)
{
    plannedAt = static_cast<std::int64_t>(r.u64());
    for (std::uint64_t groups = r.var(); groups > 0 && !r.failed(); --groups) {
        const std::uint32_t runBatch = r.var32();
        const std::uint64_t steps = r.var();
        if (r.failed())
            break;
        onGroup(runBatch, steps);
        std::int64_t expected = 0;
        for (std::uint64_t n = steps; n > 0; --n) {
            const std::uint64_t code = r.var();
            const auto how = static_cast<std::uint8_t>(code & 3);
            const std::int64_t entry = expected + record::unzigzag(code >> 2);
            const std::string_view name = how >= record::NameFollows ? r.textView() : std::string_view();
            if (r.failed() || entry < 0 || entry > 0xFFFFFFFF) {
                r.fail();
                return;
            }
            onStep(static_cast<std::uint32_t>(entry), how, name);
            expected = entry - 1;
        }
    }
}

// An outcomes frame's fields after its number: on(index, outcome) for each rename below
// `limit` (the renames of its batch), in order.
template <class On>
void readOutcomes(record::FrameReader& r, std::uint8_t version, std::uint64_t limit, On on)
{
    if (version < 3) {
        const std::uint32_t first = r.u32();
        for (std::uint32_t i = 0, n = r.u32(); i < n && !r.failed(); ++i) {
            const auto outcome = static_cast<std::int32_t>(r.u32());
            if (!r.failed() && first + std::uint64_t{i} < limit)
                on(first + i, outcome);
        }
        return;
    }
    const std::uint64_t first = r.var();
    const std::uint64_t count = r.var();
    const std::uint64_t room = first < limit ? limit - first : 0;  // of the renames it speaks of
    for (std::uint64_t i = 0; i < count && !r.failed();) {
        const std::uint64_t successes = r.var();
        if (r.failed() || successes > count - i) {
            r.fail();
            return;
        }
        // Only the renames the batch has are gone through, however large the count said.
        for (std::uint64_t at = i; at < i + successes && at < room; ++at)
            on(static_cast<std::uint32_t>(first + at), 0);
        i += successes;
        if (i == count)
            break;
        const std::int64_t failure = r.zig();
        if (r.failed() || failure == 0 || failure < INT32_MIN || failure > INT32_MAX) {
            r.fail();
            return;
        }
        if (i < room)
            on(static_cast<std::uint32_t>(first + i), static_cast<int>(failure));
        ++i;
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

RecordReader::RecordReader(RecordReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
    , m_window(std::move(other.m_window))
    , m_windowAt(other.m_windowAt)
    , m_readAhead(other.m_readAhead)
    , m_log(std::move(other.m_log))
    , m_batches(std::move(other.m_batches))
    , m_damaged(std::move(other.m_damaged))
    , m_headerEnd(other.m_headerEnd)
    , m_indexed(other.m_indexed)
    , m_temporaries(other.m_temporaries)
    , m_runPath(std::move(other.m_runPath))
    , m_run(std::move(other.m_run))
    , m_runBatches(std::move(other.m_runBatches))
{
}

RecordReader::~RecordReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Up to `size` bytes of the file from `at` (fewer at its end), valid until the next call.
std::string_view RecordReader::bytes(std::uint64_t at, std::size_t size)
{
    if (at >= m_windowAt && at - m_windowAt + size <= m_window.size())
        return std::string_view(m_window).substr(at - m_windowAt, size);
    const std::uint64_t left = at < m_size ? m_size - at : 0;
    readAt(m_fd, m_window, at, static_cast<std::size_t>(std::min<std::uint64_t>(std::max(size, m_readAhead), left)));
    m_windowAt = at;
    return std::string_view(m_window).substr(0, size);
}

bool RecordReader::frameAt(std::uint64_t at, std::string_view& body)
{
    if (at > m_size || m_size - at < record::frameHead)
        return false;
    const std::uint32_t length = record::frameLength(bytes(at, record::frameHead));
    if (length == 0 || m_size - at - record::frameHead < length)
        return false;
    std::size_t start = 0;
    return record::nextFrame(bytes(at, record::frameHead + length), start, body);
}

// A frame the first pass found whole.
bool RecordReader::wholeFrameAt(std::uint64_t at, std::string_view& body)
{
    const std::uint32_t length = record::frameLength(bytes(at, record::frameHead));
    body = bytes(at + record::frameHead, length);
    return length > 0 && body.size() == length && !std::binary_search(m_damaged.begin(), m_damaged.end(), at);
}

bool RecordReader::zerosFrom(std::uint64_t at)
{
    for (std::uint64_t pos = at; pos < m_size;) {
        const std::string_view part = bytes(pos, m_readAhead);
        if (part.empty())
            break;
        if (!allZeros(part))
            return false;
        pos += part.size();
    }
    return true;
}

// Just past the last byte from `from` on that is not zero.
std::uint64_t RecordReader::endOfData(std::uint64_t from)
{
    for (std::uint64_t end = m_size; end > from;) {
        const std::uint64_t start = end - std::min<std::uint64_t>(end - from, m_readAhead);
        const std::string_view part = bytes(start, static_cast<std::size_t>(end - start));
        if (const std::size_t last = part.find_last_not_of('\0'); last != std::string_view::npos)
            return start + last + 1;
        end = start;
    }
    return from;
}

// The next whole frame, at `frame`; a damaged one in between is stepped over when its
// length still leads to a whole frame, and counted. False at the end: the bytes left, if
// any are not zeros, could not be read.
bool RecordReader::nextReadable(std::uint64_t& at, std::uint64_t& frame, std::string_view& body)
{
    if (frameAt(at, body)) {
        frame = at;
        at += record::frameHead + body.size();
        return true;
    }
    if (zerosFrom(at))
        return false;  // the end, or the zeros written ahead of it
    if (m_size - at >= record::frameHead) {
        const std::uint32_t length = record::frameLength(bytes(at, record::frameHead));
        const std::uint64_t next = at + record::frameHead + length;
        if (length > 0 && next < m_size && frameAt(next, body)) {
            m_log.unreadBytes += record::frameHead + length;
            m_damaged.push_back(at);
            frame = next;
            at = next + record::frameHead + body.size();
            return true;
        }
    }
    m_log.unreadBytes += endOfData(at) - at;
    at = m_size;
    return false;
}

// Every frame once, in the order written: what the run did and where each batch is.
// Of each rename only a few bits are kept meanwhile.
void RecordReader::index(std::uint64_t at)
{
    enum : std::uint8_t { Known = 1, Drop = 2, Bad = 4 };
    std::vector<std::vector<std::uint8_t>> flags;  // by batch and rename
    std::map<std::uint32_t, std::size_t> latest;   // the batch a number stands for
    std::uint32_t renamed = 0;
    // The rename a frame speaks of, noting that it does.
    const auto mention = [&](std::uint32_t number, std::uint32_t index, std::uint64_t frame) -> std::uint8_t* {
        const auto it = latest.find(number);
        if (it == latest.end() || index >= flags[it->second].size())
            return nullptr;
        m_batches[it->second].lastMention = frame;
        return &flags[it->second][index];
    };
    std::string_view body;
    for (std::uint64_t frame = 0; nextReadable(at, frame, body);) {
        record::FrameReader r(body);
        switch (r.u8()) {
        case record::Batch: {
            const std::uint32_t number = frameNumber(r, m_log.version);
            std::vector<std::uint8_t> renames;
            std::int64_t plannedAt = 0;
            if (refersToRun()) {
                readUndoBatch(r, plannedAt, [](std::uint32_t, std::uint64_t) {},
                              [&](std::uint32_t, std::uint8_t how, std::string_view name) {
                                  const bool bad = how >= record::NameFollows && !isRecordedName(name);
                                  m_log.badPaths += bad;
                                  renames.push_back(static_cast<std::uint8_t>((how & 1 ? Drop : 0) | (bad ? Bad : 0)));
                              });
            } else {
                readRunBatch(r, m_log.version, plannedAt, [](std::uint64_t, std::string_view) {},
                             [&](const RenameView& v, bool bad) {
                                 m_log.badPaths += bad;
                                 renames.push_back(static_cast<std::uint8_t>((v.dropName ? Drop : 0) | (bad ? Bad : 0)));
                             });
            }
            latest[number] = m_batches.size();
            m_batches.push_back({frame, frame, number, static_cast<std::uint32_t>(renames.size())});
            flags.push_back(std::move(renames));
            break;
        }
        case record::Temporary: {
            const std::uint32_t number = frameNumber(r, m_log.version);
            const std::uint32_t index = frameNumber(r, m_log.version);
            const std::string_view name = m_log.version >= 3 ? r.textView() : r.view();
            if (std::uint8_t* f = mention(number, index, frame); f && !r.failed()) {
                m_temporaries = true;
                if (!isRecordedName(name) && !(*f & Bad)) {
                    *f |= Bad;
                    ++m_log.badPaths;
                }
            }
            break;
        }
        case record::Outcomes: {
            const std::uint32_t number = frameNumber(r, m_log.version);
            const auto it = latest.find(number);
            const std::size_t limit = it == latest.end() ? 0 : flags[it->second].size();
            readOutcomes(r, m_log.version, limit, [&](std::uint32_t index, int outcome) {
                if (std::uint8_t* f = mention(number, index, frame)) {
                    *f |= Known;
                    renamed += outcome == 0;
                }
            });
            break;
        }
        case record::End:
            readEnd(body, m_log);
            break;
        default:
            break;
        }
    }
    if (!m_log.ended) {
        m_log.renamed = renamed;
        for (const std::vector<std::uint8_t>& renames : flags)
            for (const std::uint8_t f : renames)
                m_log.uncertain += !(f & Known) && !(f & Drop);
    }
}

bool RecordReader::readEndFromTail(std::uint64_t headerEnd)
{
    const std::size_t frame = record::frameHead + record::endBody;
    std::string_view body;
    return m_size >= headerEnd + frame && frameAt(m_size - frame, body) && readEnd(body, m_log);
}

std::optional<RecordReader> RecordReader::open(const std::string& path, bool batches)
{
    RecordReader reader;
    reader.m_readAhead = batches ? windowSize : pageSize;
    reader.m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (reader.m_fd < 0 || ::fstat(reader.m_fd, &st) != 0)
        return std::nullopt;
    reader.m_size = static_cast<std::uint64_t>(st.st_size);
    // Nothing written yet: a run that is just beginning, or was killed as it began.
    if (reader.zerosFrom(0))
        return std::nullopt;
    std::string_view body;
    if (!reader.frameAt(0, body) || !readHeader(body, reader.m_log)) {
        reader.m_log = {};
        reader.m_log.headerRead = false;
        reader.m_log.unreadBytes = reader.m_size;
        return reader;
    }
    reader.m_headerEnd = record::frameHead + body.size();
    // An undo's entries name the run's, whose record lies beside it.
    if (reader.refersToRun())
        reader.m_runPath = path.substr(0, path.rfind('/') + 1) + std::to_string(reader.m_log.target) + ".run";
    if (batches || !reader.readEndFromTail(reader.m_headerEnd))
        reader.readBatches();
    return reader;
}

void RecordReader::readBatches()
{
    if (m_indexed || !m_log.headerRead)
        return;
    m_readAhead = windowSize;
    index(m_headerEnd);
    m_indexed = true;
}

void RecordReader::batch(std::size_t index, Batch& out)
{
    out.folders.clear();
    out.renames.clear();
    out.names.clear();
    const Place place = m_batches[index];
    std::string_view body;
    if (!wholeFrameAt(place.at, body)) {
        out.bytes.clear();
        return;  // cut since it was first read
    }
    std::uint64_t at = place.at + record::frameHead + body.size();
    out.bytes.assign(body);
    out.renames.reserve(place.renames);
    out.number = place.number;
    if (refersToRun())
        readUndoRenames(out);
    else
        readRenames(out);
    // Its temporary names and outcomes, in the frames up to the last that speaks of it.
    // Frames of other batches are stepped over unread.
    while (at <= place.lastMention) {
        const std::uint32_t length = record::frameLength(bytes(at, record::frameHead));
        if (length == 0)
            break;
        record::FrameReader peek(bytes(at + record::frameHead, std::min<std::size_t>(length, 6)));
        const std::uint8_t type = peek.u8();
        const bool ours = frameNumber(peek, m_log.version) == place.number && !peek.failed()
                       && (type == record::Temporary || type == record::Outcomes);
        if (ours && wholeFrameAt(at, body)) {
            record::FrameReader f(body);
            f.u8();
            frameNumber(f, m_log.version);
            if (type == record::Temporary) {
                const std::uint32_t i = frameNumber(f, m_log.version);
                std::string name(m_log.version >= 3 ? f.textView() : f.view());
                if (i < out.renames.size() && !f.failed()) {
                    Rename& e = out.renames[i];
                    if (isRecordedName(name))
                        e.temporaries.push_back(std::move(name));
                    else
                        e.bad = true;
                }
            } else {
                readOutcomes(f, m_log.version, out.renames.size(),
                             [&](std::uint32_t i, int outcome) { out.renames[i].outcome = outcome; });
            }
        }
        at += record::frameHead + length;
    }
}

// A run's renames (or an undo's before version 3): a new name written in parts is put
// together in the batch's names.
void RecordReader::readRenames(Batch& out)
{
    record::FrameReader r(out.bytes);
    r.u8();
    frameNumber(r, m_log.version);
    std::vector<std::pair<std::size_t, std::size_t>> built;  // where each new name is in names
    readRunBatch(
        r, m_log.version, out.plannedAt,
        [&](std::uint64_t device, std::string_view path) { out.folders.push_back({device, std::string(path)}); },
        [&](const RenameView& v, bool bad) {
            Rename& e = out.renames.emplace_back();
            e.folder = v.folder;
            e.inode = v.inode;
            e.type = v.type;
            e.dropName = v.dropName;
            e.from = v.from;
            e.to = v.to;
            e.bad = bad;
            if (m_log.version >= 3) {
                built.emplace_back(out.names.size(), v.to.size());
                out.names.append(v.to);
            }
        });
    for (std::size_t i = 0; i < built.size(); ++i)
        out.renames[i].to = std::string_view(out.names).substr(built[i].first, built[i].second);
}

// An undo's renames since version 3, each from the run's entry it names: its folder,
// inode and type, the run's new name (or the temporary name written with it) as the name
// it moves, the run's old name as the name it goes back to. An entry the run's record no
// longer holds is bad: never touched.
void RecordReader::readUndoRenames(Batch& out)
{
    if (!m_run && !m_runPath.empty()) {
        // Only a run's record: one that says it is an undo would name entries in turn.
        std::optional<RecordReader> run = open(m_runPath);
        if (run && run->m_log.headerRead && run->m_log.kind == RunLog::Kind::Run) {
            m_run = std::make_unique<RecordReader>(std::move(*run));
            for (std::size_t i = 0; i < m_run->batches(); ++i)
                m_runBatches[m_run->m_batches[i].number] = i;
        }
        m_runPath.clear();  // tried once
    }
    struct Step {
        std::uint32_t entry;
        std::uint8_t how;
        std::string_view name;
    };
    std::vector<std::pair<std::uint32_t, std::vector<Step>>> groups;
    record::FrameReader r(out.bytes);
    r.u8();
    frameNumber(r, m_log.version);
    readUndoBatch(
        r, out.plannedAt, [&](std::uint32_t runBatch, std::uint64_t) { groups.emplace_back(runBatch, std::vector<Step>()); },
        [&](std::uint32_t entry, std::uint8_t how, std::string_view name) {
            groups.back().second.push_back({entry, how, name});
        });
    std::vector<std::array<std::size_t, 4>> spans;  // from and to in names: at, length
    Batch run;
    for (const auto& [number, steps] : groups) {
        const auto found = m_run ? m_runBatches.find(number) : m_runBatches.end();
        if (found != m_runBatches.end())
            m_run->batch(found->second, run);
        else
            run.renames.clear();
        std::vector<std::uint32_t> folderOf(run.folders.size(), ~0u);  // in out.folders
        for (const Step& s : steps) {
            Rename& e = out.renames.emplace_back();
            std::array<std::size_t, 4>& span = spans.emplace_back();
            e.dropName = (s.how & 1) != 0;
            // A bad entry of the run may name a folder the batch does not have.
            if (found == m_runBatches.end() || s.entry >= run.renames.size() || run.renames[s.entry].bad) {
                e.bad = true;
                continue;
            }
            const Rename& done = run.renames[s.entry];
            if (folderOf[done.folder] == ~0u) {
                folderOf[done.folder] = static_cast<std::uint32_t>(out.folders.size());
                out.folders.push_back(run.folders[done.folder]);
            }
            e.folder = folderOf[done.folder];
            e.inode = done.inode;
            e.type = done.type;
            const std::string_view from = s.how >= record::NameFollows ? s.name : done.to;
            e.bad = !isRecordedName(from);
            span = {out.names.size(), from.size(), out.names.size() + from.size(), done.from.size()};
            out.names.append(from).append(done.from);
        }
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        out.renames[i].from = std::string_view(out.names).substr(spans[i][0], spans[i][1]);
        out.renames[i].to = std::string_view(out.names).substr(spans[i][2], spans[i][3]);
    }
}

std::optional<RunLog> readRunLog(const std::string& path, bool entries)
{
    std::optional<RecordReader> reader = RecordReader::open(path, entries);
    if (!reader)
        return std::nullopt;
    RunLog log = std::move(reader->log());
    RecordReader::Batch batch;
    for (std::size_t i = 0; i < reader->batches(); ++i) {
        reader->batch(i, batch);
        const auto base = static_cast<std::uint32_t>(log.folders.size());
        std::move(batch.folders.begin(), batch.folders.end(), std::back_inserter(log.folders));
        for (RecordReader::Rename& r : batch.renames) {
            RunLog::Entry& e = log.entries.emplace_back();
            e.folder = base + r.folder;
            e.inode = r.inode;
            e.type = r.type;
            e.dropName = r.dropName;
            e.from = r.from;
            e.to = r.to;
            e.outcome = r.outcome;
            e.temporaries = std::move(r.temporaries);
            e.bad = r.bad;
            e.plannedAt = batch.plannedAt;
        }
    }
    return log;
}

}  // namespace veldrix
