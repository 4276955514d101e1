/*
 * Serves a folder's listing from memory, keyed by device and inode, while its modification time is
 * unchanged. Reads whose time falls too close to now, or whose size exceeds the limit, are passed
 * through without being kept.
 */
#include "engine/fs/ListingCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace veldrix {

namespace {

// FAT keeps modification times to two seconds; every other file system finer.
constexpr std::int64_t coarsestClockStep = 2'000'000'000;

std::int64_t nanoseconds(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

}  // namespace

void ListingCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_kept.clear();
    m_entries = 0;
}

std::uint64_t ListingCache::realReads() const
{
    const std::lock_guard lock(m_mutex);
    return m_realReads;
}

int ListingCache::readFolder(int fd, FolderListing& out)
{
    struct stat st;
    // Without a stat there is no key, so the cache is bypassed.
    if (::fstat(fd, &st) != 0)
        return m_real.readFolder(fd, out);
    const auto key = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    const std::int64_t modified = nanoseconds(st.st_mtim);
    {
        const std::lock_guard lock(m_mutex);
        if (const auto kept = m_kept.find(key); kept != m_kept.end()) {
            if (kept->second.modified == modified) {
                out = kept->second.listing;
                return 0;
            }
            // The stale copy is dropped first, keeping m_entries equal to the sum of kept
            // listings.
            m_entries -= kept->second.listing.entries().size();
            m_kept.erase(kept);
        }
        ++m_realReads;
    }
    // Taken before the read: a folder modified at 100.5 s and read at 101.0 s fails 100.5 < 99.0
    // and is not kept.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int read = m_real.readFolder(fd, out);
    if (read != 0 || modified >= nanoseconds(now) - coarsestClockStep || out.entries().size() > m_mostEntries)
        return read;

    const std::lock_guard lock(m_mutex);
    while (!m_kept.empty() && m_entries + out.entries().size() > m_mostEntries) {
        const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const auto& a, const auto& b) {
            return a.second.age < b.second.age;
        });
        m_entries -= oldest->second.listing.entries().size();
        m_kept.erase(oldest);
    }
    m_entries += out.entries().size();
    // Insert or assign, since another thread may have stored the same folder while the lock was
    // released.
    m_kept.insert_or_assign(key, Kept{modified, ++m_age, out});
    return read;
}

}  // namespace veldrix
