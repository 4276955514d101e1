#include "engine/fs/SafeRename.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace veldrix {

DeviceRenameWays& RenameWays::forDevice(std::uint64_t device)
{
    const std::lock_guard lock(m_mutex);
    return m_devices.try_emplace(device).first->second;
}

namespace {

constexpr std::string_view temporaryPrefix = ".veldrix-rename-";

bool lacksNoReplace(int error)
{
    return error == -EINVAL || error == -ENOSYS || error == -EOPNOTSUPP;
}

bool lacksHardLinks(int error)
{
    return error == -EPERM || error == -ENOSYS || error == -EOPNOTSUPP;
}

}  // namespace

std::string temporaryName(int number)
{
    return std::string(temporaryPrefix) + std::to_string(number);
}

bool isTemporaryName(std::string_view name)
{
    if (!name.starts_with(temporaryPrefix) || name.size() == temporaryPrefix.size())
        return false;
    name.remove_prefix(temporaryPrefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One no-replace move, by the first way the device does not refuse:
//  1. renameat2 with RENAME_NOREPLACE: the kernel checks and renames in one step.
//  2. Where the file system lacks that flag (NFS, SMB, sshfs), link the new name (which
//     fails when it exists), then unlink the old one. Never check-then-rename where this
//     works: another process may create the target in between.
//  3. If the old name cannot be unlinked, drop the new link again so that the file
//     keeps exactly its old name.
//  4. Only where the file system refuses hard links too (exFAT and other FUSE mounts):
//     the checked rename.
// A refusal is remembered for the device, so the next file goes straight to the way
// that works.
int SafeRename::move(const char* from, const char* to, RenameOutcome& outcome, bool aliasMayBeStale)
{
    if (!m_ways.noReplaceRefused.load(std::memory_order_relaxed)) {
        const int renamed = m_fs.renameNoReplace(m_dirFd, from, to);  // 1
        if (!lacksNoReplace(renamed))
            return renamed;
        m_ways.noReplaceRefused.store(true, std::memory_order_relaxed);
    }
    const bool linksRefused = m_ways.linksRefused.load(std::memory_order_relaxed);
    if (!linksRefused) {
        const int linked = m_fs.link(m_dirFd, from, to);  // 2
        if (linked == 0) {
            const int unlinked = m_fs.unlink(m_dirFd, from);
            if (unlinked < 0)
                m_fs.unlink(m_dirFd, to);  // 3
            return unlinked;
        }
        if (!linkRefusedByFileSystem(from, linked))
            return linked;
    }
    const int moved = checkedMove(from, to, aliasMayBeStale);  // 4
    // Remembered only once a checked rename has worked: a link refused for one file alone
    // (an immutable one, say) fails its rename too and must not change the device's way.
    if (moved == 0 && !linksRefused && !m_ways.linksRefused.exchange(true))
        outcome.startedCheckedRenames = true;
    return moved;
}

bool SafeRename::onCheckedWay() const
{
    return m_ways.noReplaceRefused.load(std::memory_order_relaxed) && m_ways.linksRefused.load(std::memory_order_relaxed);
}

// The last resort, as trusted system code does it where nothing better exists: look the
// target up without following links, and rename only when there is none.
// A case-insensitive FUSE file system gives each spelling its own cached entry in the
// kernel: once the file has moved to the temporary name, a look-up of the new spelling
// can still find the entry cached for the old file a moment ago. There the listing,
// read afresh from the file system, decides.
int SafeRename::checkedMove(const char* from, const char* to, bool aliasMayBeStale)
{
    FileIdentity status;
    const int found = m_fs.identify(m_dirFd, to, status);
    if (found == 0 && (!aliasMayBeStale || listed(to, true)))
        return -EEXIST;
    if (found != 0 && found != -ENOENT)
        return found;
    return m_fs.renameChecked(m_dirFd, from, to);
}

// Whether the folder's listing holds the name (or, ignoring case, a spelling of it). A
// listing that cannot be read counts as holding it.
bool SafeRename::listed(const char* name, bool ignoringCase)
{
    FolderListing listing;
    if (m_fs.readFolder(m_dirFd, listing) < 0)
        return true;
    const auto& entries = listing.entries();
    return std::any_of(entries.begin(), entries.end(), [&](const FolderListing::Entry& e) {
        const std::string_view entry = listing.name(e);
        return entry == name || (ignoringCase && m_codePage.equalsIgnoreCase(entry, name));
    });
}

// A refused link says the file system has no hard links, unless the kernel refused it
// for this file's owner (a file of another user, with protected hard links on).
bool SafeRename::linkRefusedByFileSystem(const char* from, int error)
{
    if (!lacksHardLinks(error))
        return false;
    if (error != -EPERM || ::geteuid() == 0)
        return true;
    FileIdentity status;
    return m_fs.identify(m_dirFd, from, status) == 0 && status.owner == ::geteuid();
}

// A case-insensitive file system may give two spellings of one file two inode numbers,
// so a case-only change does not ask this.
bool SafeRename::sameFile(const char* a, const char* b)
{
    FileIdentity sa, sb;
    return m_fs.identify(m_dirFd, a, sa) == 0 && m_fs.identify(m_dirFd, b, sb) == 0 && sa.device == sb.device && sa.inode == sb.inode;
}

// Some file systems accept a case-only change and keep the old spelling; the listing
// tells. A folder that has kept one new spelling keeps the others: one listing a folder.
int SafeRename::confirmSpelling(const char* name)
{
    if (!m_spellingKept)
        m_spellingKept = listed(name, false);
    return m_spellingKept ? 0 : -ENOTSUP;  // accepted, but the old spelling kept
}

// A target that exists and is the source itself (the same file, or a spelling that differs
// only in case) means a case-only change on a case-insensitive file system, or a hard link
// of the same file. Then:
//  1. move the file to a temporary name that does not exist yet;
//  2. move it from there to the new name; every move is no-replace (or checked), so a
//     really different file under the new name makes this step fail and is never harmed;
//  3. when that fails, move it back to its old name and report the failure;
//  4. confirm from the folder's listing that the new spelling is there.
// Where only the checked rename is left, a case-only change goes to the temporary name at
// once: looking the new spelling up first would only leave a stale entry behind.
RenameOutcome SafeRename::rename(const char* from, const char* to, const BeforeParking& beforeParking)
{
    RenameOutcome outcome;
    // Whether the names differ in case only is asked when it matters: on the checked way,
    // or once the new name turned out to be taken.
    bool caseOnly = onCheckedWay() && m_codePage.equalsIgnoreCase(from, to);
    if (!caseOnly) {
        outcome.error = move(from, to, outcome);
        if (outcome.error != -EEXIST)
            return outcome;
        caseOnly = m_codePage.equalsIgnoreCase(from, to);
        if (!caseOnly && !sameFile(from, to))
            return outcome;
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryName(attempt);
        if (beforeParking && !beforeParking(temporary)) {
            outcome.error = -EIO;  // the run record could not keep the temporary name
            return outcome;
        }
        const int parked = move(from, temporary.c_str(), outcome);  // 1
        if (parked == -EEXIST)
            continue;
        outcome.error = parked;
        if (parked < 0)
            return outcome;
        outcome.error = move(temporary.c_str(), to, outcome, caseOnly);  // 2
        if (outcome.error < 0) {
            if (move(temporary.c_str(), from, outcome) < 0)  // 3
                outcome.stuckAs = temporary;
            return outcome;
        }
        outcome.error = confirmSpelling(to);  // 4
        return outcome;
    }
    outcome.error = -EEXIST;  // every temporary name taken
    return outcome;
}

}  // namespace veldrix
