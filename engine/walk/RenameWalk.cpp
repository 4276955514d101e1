#include "engine/walk/RenameWalk.h"

#include "engine/fs/OpenFileLimit.h"
#include "engine/fs/SafeRename.h"
#include "engine/walk/NewName.h"

#include <algorithm>
#include <cerrno>

namespace veldrix {

namespace {

// What FUSE file systems without inode numbers of their own list every entry under.
constexpr std::uint64_t madeUpInode = 0xFFFFFFFF;

// Folders opened by one batch at most. With the batches under way and planned ahead (three
// at most) and the folders listed ahead, a walk of a wide tree then holds at most about 400
// descriptors besides those of its way down, well below the usual limit of 1024.
constexpr std::size_t foldersPerBatch = 128;
// Sub-folders listed ahead of the walk: of one folder, and in all; at most a quarter of the
// walk's room. Enough to keep the lister's thread busy; more only costs: a folder listed
// long before its renames has its entries out of the processor's caches by then, and each
// rename costs the kernel more.
constexpr std::size_t foldersAheadPerFolder = 4;
constexpr std::size_t foldersAhead = 16;

// A listing's sub-folders and other entries, for the sink's progress.
std::pair<std::uint32_t, std::uint32_t> entryCounts(const FolderListing& listing)
{
    std::uint32_t folders = 0;
    for (const FolderListing::Entry& entry : listing.entries())
        folders += entry.kind == EntryKind::Folder;
    return {folders, static_cast<std::uint32_t>(listing.entries().size()) - folders};
}

}  // namespace

RenameWalk::RenameWalk(RenameJob job, const CodePage& codePage, FileSystem& fs, ResultSink& sink,
                       const std::atomic<bool>* stopRequested)
    : m_job(matchableJob(std::move(job), codePage))
    , m_codePage(codePage)
    , m_fs(fs)
    , m_sink(sink)
    , m_stop(stopRequested)
    , m_jobExt(jobExtension(m_codePage, m_job.fileType))
{
    if (Result<std::unique_ptr<NameMaker>> maker = NameMaker::forJob(m_job, m_codePage))
        m_maker = std::move(*maker);
}

std::string RenameWalk::checkJob(const RenameJob& job, const CodePage& codePage)
{
    return NameMaker::forJob(matchableJob(job, codePage), codePage).error();
}

bool RenameWalk::stopRequested() const
{
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

void RenameWalk::run()
{
    m_path = m_job.root;
    if (!m_codePage.endsWith(m_path, '/'))
        m_path += '/';
    m_rootLength = m_path.size();
    if (!m_maker)
        return;  // front ends refuse such a job with checkJob's reason
    m_window.setRoom(m_folderRoom ? m_folderRoom : folderDescriptorRoom());
    const int fd = m_fs.openRoot(m_job.root);
    if (fd < 0) {
        m_sink.folderSkipped(m_path, -fd);
        return;
    }
    RenameBatch unused;
    if (!enter(unused, listFolder(m_fs, fd))) {
        if (!unused.empty())  // reported at once: nothing comes before the root
            m_sink.folderSkipped(unused.to(unused.steps().front()), unused.steps().front().value);
        return;
    }
    const auto [folders, files] = entryCounts(m_stack.back().listing);
    m_sink.folderListed(folders, files);
    BatchRunner runner(m_codePage, m_fs, m_sink, m_observer, m_stop, {.pathForm = m_pathForm, .threads = m_threads});
    m_window.setRunner(&runner);
    if (m_threads > 1 && m_job.subDirs) {
        m_mostAhead = std::min(foldersAhead, m_window.room() / 4);
        m_mostAheadPerFolder = std::min(foldersAheadPerFolder, m_mostAhead);
        m_lister.emplace(m_fs);
        lookAhead(m_stack.back());
    }
    runner.run(*this);
    m_window.setRunner(nullptr);
    m_observerFailed = runner.observerFailed();
    m_cutShort = runner.cutShort();
    m_lister.reset();
}

bool RenameWalk::enter(RenameBatch& batch, FolderLister::Listed listed)
{
    if (listed.fd < 0 || listed.error < 0) {
        batch.addSkipped(m_path, -(listed.fd < 0 ? listed.fd : listed.error));
        return false;
    }
    // A folder reachable twice (a bind mount of the tree inside itself) is walked once.
    const std::pair folder{listed.listing.device, listed.listing.inode};
    if (folder.second != 0 && !m_walked.insert(folder).second) {
        m_fs.closeFolder(listed.fd);
        return false;
    }
    const std::uint32_t entry = m_stack.empty() ? 0 : static_cast<std::uint32_t>(m_stack.back().next - 1);
    Frame& frame = m_stack.emplace_back();
    frame.fd = listed.fd;
    frame.listing = std::move(listed.listing);
    frame.pathLength = m_path.size();
    frame.entry = entry;
    m_window.opened();
    lookAhead(frame);
    return true;
}

// A folder that was let go is opened again first, through the one being left; one that
// cannot be, or is another folder now, is said to be skipped, and nothing more is planned
// in it.
bool RenameWalk::leave(RenameBatch& batch)
{
    const std::size_t depth = m_stack.size() - 1;
    const bool reopen = depth > 0 && m_stack[depth - 1].fd < 0;
    if (reopen && !roomForOne())
        return false;
    Frame& frame = m_stack.back();
    dropAhead(frame);
    const int error = reopen ? openAgain(depth - 1, frame.fd) : 0;
    addClose(batch, frame.fd);
    const bool lost = frame.lost;
    const std::uint32_t entry = frame.entry;
    m_stack.pop_back();
    m_letGoFrom = std::min(m_letGoFrom, std::max<std::size_t>(m_stack.size(), 1));
    if (m_stack.empty())
        return true;
    Frame& above = m_stack.back();
    if (lost)
        above.lostEntries.push_back(entry);
    m_path.resize(above.pathLength);
    if (error < 0) {
        batch.addSkipped(m_path, -error);
        above.next = above.listing.entries().size();
        above.lost = true;
    } else if (reopen) {
        above.nextAhead = above.next;
        lookAhead(above);
    }
    return true;
}

void RenameWalk::addClose(RenameBatch& batch, int fd)
{
    batch.addClose(fd);
    if (fd >= 0)
        m_window.closing();
}

bool RenameWalk::mayFree() const
{
    return m_window.closingNow() > 0 || m_letGoFrom + 1 < m_stack.size();
}

// Waiting helps only where it frees a descriptor: a Close not yet done, a folder that may
// be let go. Where nothing can be, the folder is opened anyway: at worst the system
// refuses it and it is skipped.
bool RenameWalk::roomForOne()
{
    if (m_window.held(m_ahead) < m_window.room() || !mayFree())
        return true;
    m_waiting = true;
    return false;
}

// Every step handed over is done and no listing asked ahead is left in the folders let
// go: the outermost folders held, but the root and the innermost, are let go until the
// walk holds half its room.
void RenameWalk::letGo()
{
    const std::size_t enough = m_window.room() / 2;
    for (; m_letGoFrom + 1 < m_stack.size() && m_window.held(m_ahead) > enough; ++m_letGoFrom) {
        Frame& frame = m_stack[m_letGoFrom];
        if (frame.fd < 0 || frame.listing.inode == 0)
            continue;  // one that could not be told from another folder stays open
        dropAhead(frame);
        m_fs.releaseFolder(frame.fd);
        frame.fd = -1;
        m_window.closed();
    }
}

// The folder at this depth, let go: through ".." of the folder below it while that one is
// open, else by name from the nearest folder above it that is open. 0, or why it cannot
// be opened (-ESTALE: it is another folder now).
int RenameWalk::openAgain(std::size_t depth, int childFd)
{
    std::size_t from = depth;
    while (m_stack[from - 1].fd < 0)
        --from;
    std::vector<FolderOnTheWay> way;
    for (std::size_t at = from; at <= depth; ++at) {
        const std::size_t start = m_stack[at - 1].pathLength;
        const Frame& frame = m_stack[at];
        way.push_back({std::string_view(m_path).substr(start, frame.pathLength - start - 1),
                       {frame.listing.device, frame.listing.inode}});
    }
    const int fd = openLetGoAgain(m_fs, childFd, m_stack[from - 1].fd, way);
    if (fd < 0)
        return fd;
    Frame& frame = m_stack[depth];
    frame.fd = fd;
    frame.batchSequence = ~0u;  // its steps name the new descriptor
    m_window.opened();
    m_letGoFrom = std::min(m_letGoFrom, depth);
    return 0;
}

FolderLister::Listed RenameWalk::listSubFolder(Frame& frame, std::size_t at)
{
    if (!frame.ahead.empty() && frame.ahead.front().first == at) {
        const FolderLister::Ticket ticket = std::move(frame.ahead.front().second);
        frame.ahead.pop_front();
        --m_ahead;
        lookAhead(frame);
        return m_lister->take(ticket);
    }
    return openAndList(m_fs, frame.fd, frame.listing.cName(frame.listing.entries()[at]));
}

// The frame is the innermost one: its depth is the stack's.
void RenameWalk::lookAhead(Frame& frame)
{
    if (!m_lister)
        return;
    const auto& entries = frame.listing.entries();
    while (frame.ahead.size() < m_mostAheadPerFolder && m_ahead < m_mostAhead && frame.nextAhead < entries.size()) {
        const std::size_t at = frame.nextAhead++;
        if (entries[at].kind != EntryKind::Folder)
            continue;
        frame.ahead.emplace_back(at, m_lister->request(frame.fd, frame.listing.cName(entries[at]), m_stack.size()));
        ++m_ahead;
    }
}

void RenameWalk::dropAhead(Frame& frame)
{
    for (const auto& [at, ticket] : frame.ahead)
        m_lister->drop(ticket);
    m_ahead -= frame.ahead.size();
    frame.ahead.clear();
}

// Depth first, in byte order: a sub-folder is planned at once where it is met, a file
// gets a step when it is selected. A folder's last step closes it. A batch ends only
// once it holds a step: an empty one would end the walk, and a chain of folders with
// nothing else in them (a deep tree) opens many before its first step.
void RenameWalk::plan(RenameBatch& batch, std::size_t budget)
{
    if (m_waiting) {  // every step handed over is done
        m_waiting = false;
        letGo();
    }
    std::size_t opened = 0;
    while (!m_stack.empty() && batch.recordedSteps() < budget && batch.steps().size() < 4 * budget
           && (opened < foldersPerBatch || batch.empty()) && !stopRequested()) {
        Frame& frame = m_stack.back();
        const auto& entries = frame.listing.entries();
        if (frame.next == entries.size()) {
            if (plansFolders() && !frame.lost) {
                if (!frame.planned) {
                    makePlan(frame);
                    frame.planned = true;
                    m_planNext = 0;
                }
                if (m_planNext < m_plan.steps().size()) {
                    addPlanned(batch, frame);
                    continue;
                }
            }
            if (!leave(batch))
                return;
            continue;
        }
        const std::size_t at = frame.next++;
        const FolderListing::Entry& entry = entries[at];
        switch (entry.kind) {
        case EntryKind::Folder:
            if (m_job.subDirs) {
                if (!roomForOne()) {
                    frame.next = at;
                    return;
                }
                m_path.append(frame.listing.name(entry)).push_back('/');
                ++opened;
                FolderLister::Listed listed = listSubFolder(frame, at);
                if ((listed.fd == -EMFILE || listed.fd == -ENFILE) && mayFree()) {
                    // Something else holds descriptors too: the room is what the walk holds now.
                    m_window.setRoom(std::min(m_window.room(), m_window.held(m_ahead)));
                    m_path.resize(frame.pathLength);
                    frame.next = at;
                    m_waiting = true;
                    return;
                }
                if (enter(batch, std::move(listed))) {
                    const auto [folders, files] = entryCounts(m_stack.back().listing);
                    batch.addOpen(m_stack.back().fd, folders, files);
                } else {
                    m_path.resize(m_stack.back().pathLength);
                }
            }
            break;
        case EntryKind::FolderLink:
            break;  // never entered, never renamed
        case EntryKind::File:
        case EntryKind::Link:
            // A name parked by a case-only change that could not finish is not a file to rename.
            if (!plansFolders() && !isTemporaryName(frame.listing.name(entry)))
                planFile(batch, frame, entry);
            break;
        }
    }
}

void RenameWalk::planFile(RenameBatch& batch, Frame& frame, const FolderListing::Entry& entry)
{
    const std::string_view name = frame.listing.name(entry);
    const std::optional<std::string> newName = newNameFor(m_codePage, m_job, m_jobExt, name);
    if (!newName)
        return;
    // A link is followed only now that it is selected: one to a folder is never renamed.
    if (entry.kind == EntryKind::Link && m_fs.kindOfLink(frame.fd, frame.listing.cName(entry)) == EntryKind::FolderLink)
        return;
    const std::uint32_t folder = batchFolder(batch, frame);
    if (!isSafeName(*newName)) {
        // It would leave the folder or is no name at all: an error that ends the folder.
        batch.addRefused(folder, name, *newName, EINVAL);
        frame.next = frame.listing.entries().size();
    } else if (*newName == name) {
        batch.addStep(RenameBatch::Kind::SameName, folder, name, *newName);
    } else {
        batch.addStep(RenameBatch::Kind::Rename, folder, name, *newName, recordedInode(frame, entry), entry.type);
    }
}

// Whether a planned folder's entry is one the job renames: a file of the job's type, or
// with folders, a folder or a link to one (as a name: it is never followed).
bool RenameWalk::selects(const Frame& frame, const FolderListing::Entry& entry, bool& isFolder)
{
    const std::string_view name = frame.listing.name(entry);
    switch (entry.kind) {
    case EntryKind::Folder:
    case EntryKind::FolderLink:
        isFolder = true;
        return m_job.folders;
    case EntryKind::Link:
        if (m_fs.kindOfLink(frame.fd, frame.listing.cName(entry)) == EntryKind::FolderLink) {
            isFolder = true;
            return m_job.folders;
        }
        [[fallthrough]];
    case EntryKind::File:
        isFolder = false;
        return !isTemporaryName(name) && isOfJobType(m_codePage, m_jobExt, name);
    }
    return false;
}

// Every new name of the folder, in byte order of the old ones, checked together.
void RenameWalk::makePlan(Frame& frame)
{
    m_plan.start(frame.listing);
    m_maker->startFolder();
    const auto& entries = frame.listing.entries();
    for (std::uint32_t at = 0; at < entries.size(); ++at) {
        bool isFolder = false;
        if (!selects(frame, entries[at], isFolder))
            continue;
        // A sub-folder that is no longer the one walked is not renamed either.
        if (!frame.lostEntries.empty() && std::ranges::find(frame.lostEntries, at) != frame.lostEntries.end())
            continue;
        const std::string_view name = frame.listing.name(entries[at]);
        int error = 0;
        const NameMaker::Outcome outcome = m_maker->make(name, isFolder, m_newName, error);
        if (outcome == NameMaker::Outcome::Unselected)
            continue;
        if (outcome == NameMaker::Outcome::Refused) {
            m_plan.refuse(at, m_newName, error);
            if (error == ETIMEDOUT)
                break;  // the folder renames nothing now: its other names need not cost a second each
            continue;
        }
        if (isSafeName(m_newName))
            m_plan.rename(at, m_newName);
        else
            m_plan.refuse(at, m_newName, EINVAL);
    }
    m_plan.finish();
}

// The plan's next step, or a whole cycle: a file parked for one is never left there
// by a batch that ends or a stop that comes between.
void RenameWalk::addPlanned(RenameBatch& batch, Frame& frame)
{
    using Kind = RenameBatch::Kind;
    const std::uint32_t folder = batchFolder(batch, frame);
    bool inCycle = false;
    do {
        const FolderPlan::Step& step = m_plan.steps()[m_planNext++];
        const FolderListing::Entry& entry = frame.listing.entries()[step.entry];
        if (step.kind == Kind::Conflict)
            batch.addConflict(folder, step.from, step.to, step.error, step.note);
        else if (step.kind == Kind::SameName || step.kind == Kind::HeldBack)
            batch.addStep(step.kind, folder, step.from, step.to);
        else
            batch.addStep(step.kind, folder, step.from, step.to, recordedInode(frame, entry), entry.type, step.note);
        inCycle = step.kind == Kind::Park || (inCycle && step.kind != Kind::Unpark);
    } while (inCycle && m_planNext < m_plan.steps().size());
}

// The number undo knows the file by. Some FUSE file systems (exfat-fuse, fusefat, sshfs)
// list every entry under one made-up number; the file's own comes from a look-up there.
std::uint64_t RenameWalk::recordedInode(const Frame& frame, const FolderListing::Entry& entry)
{
    if (entry.inode != 0 && entry.inode != madeUpInode)
        return entry.inode;
    FileIdentity id;
    return m_fs.identify(frame.fd, frame.listing.cName(entry), id) == 0 ? id.inode : entry.inode;
}

std::uint32_t RenameWalk::batchFolder(RenameBatch& batch, Frame& frame)
{
    if (frame.batchSequence != batch.sequence || batch.folders().size() <= frame.batchFolder
        || batch.folders()[frame.batchFolder].fd != frame.fd) {
        frame.batchFolder = batch.addFolder(frame.fd, frame.listing.device, m_path, m_rootLength);
        frame.batchSequence = batch.sequence;
    }
    return frame.batchFolder;
}

void RenameWalk::abandon()
{
    for (Frame& frame : m_stack) {
        dropAhead(frame);
        if (frame.fd >= 0)
            m_fs.closeFolder(frame.fd);
    }
    m_stack.clear();
}

}  // namespace veldrix
