/*
 * Fills a batch: every text goes into one buffer, each followed by a NUL, and steps and folders
 * hold offsets and lengths into it, so the buffer may grow without any step pointing at moved
 * memory. Recorded kinds take consecutive record numbers from m_recorded as they are added.
 */
#include "engine/walk/RenameBatch.h"

namespace veldrix {

void RenameBatch::clear()
{
    m_names.clear();
    m_folders.clear();
    m_steps.clear();
    // Record numbers of the next batch start again at 0.
    m_recorded = 0;
}

void RenameBatch::reserve(std::size_t steps)
{
    m_steps.reserve(steps);
    // A guess of 64 bytes of names per step.
    m_names.reserve(steps * 64);
}

std::uint32_t RenameBatch::store(std::string_view text)
{
    const auto at = static_cast<std::uint32_t>(m_names.size());
    m_names.append(text);
    // The NUL lets cText hand out C strings.
    m_names.push_back('\0');
    return at;
}

std::uint32_t RenameBatch::addFolder(int fd, std::uint64_t device, std::string_view path, std::size_t rootLength,
                                     std::int64_t plannedAt)
{
    m_folders.push_back({fd, device, store(path), static_cast<std::uint32_t>(path.size()),
                         static_cast<std::uint32_t>(rootLength), plannedAt});
    return static_cast<std::uint32_t>(m_folders.size() - 1);
}

void RenameBatch::addStep(Kind kind, std::uint32_t folder, std::string_view from, std::string_view to,
                          std::uint64_t inode, std::uint8_t type, std::string_view note)
{
    const std::uint32_t fromAt = store(from);
    const std::uint32_t toAt = store(to);
    // note() reads at to + toLength + 1, so the note must come right after "to"; an empty note
    // leaves just a NUL, which reads as "".
    store(note);  // right after "to", where note() reads it
    // Rename, SameName, Park gives records 0, 0, 1: a kind that is not recorded takes 0 and does
    // not advance the count.
    m_steps.push_back({kind, type, folder, fromAt, static_cast<std::uint32_t>(from.size()), toAt,
                       static_cast<std::uint32_t>(to.size()), inode, isRecorded(kind) ? m_recorded++ : 0, 0});
}

void RenameBatch::addSkipped(std::string_view path, int error)
{
    // A Skipped step uses folder 0 and keeps the path as its "to".
    addStep(Kind::Skipped, 0, {}, path);
    m_steps.back().value = error;
}

void RenameBatch::addRefused(std::uint32_t folder, std::string_view from, std::string_view to, int error)
{
    addStep(Kind::Refused, folder, from, to);
    m_steps.back().value = error;
}

void RenameBatch::addConflict(std::uint32_t folder, std::string_view from, std::string_view to, int error,
                              std::string_view with)
{
    addStep(Kind::Conflict, folder, from, to, 0, 0, with);
    m_steps.back().value = error;
}

void RenameBatch::addOpen(int fd, std::uint32_t folders, std::uint32_t files)
{
    // An Open step puts its folder count in fromLength and its file count in toLength, and its
    // descriptor in value.
    m_steps.push_back({Kind::Open, 0, 0, 0, folders, 0, files, 0, 0, fd});
}

void RenameBatch::addClose(int fd)
{
    m_steps.push_back({Kind::Close, 0, 0, 0, 0, 0, 0, 0, 0, fd});
}

}  // namespace veldrix
