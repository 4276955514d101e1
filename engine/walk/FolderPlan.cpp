#include "engine/walk/FolderPlan.h"

#include "engine/fs/SafeRename.h"

#include <cerrno>

namespace veldrix {

namespace {

constexpr std::uint32_t none = ~0u;

}  // namespace

void FolderPlan::start(const FolderListing& listing)
{
    m_listing = &listing;
    m_names.clear();
    m_items.clear();
    m_temporaries.clear();
    m_nextTemporary = 1;
    m_steps.clear();
}

std::string_view FolderPlan::name(std::uint32_t entry) const
{
    return m_listing->name(m_listing->entries()[entry]);
}

void FolderPlan::rename(std::uint32_t entry, std::string_view newName)
{
    m_items.push_back({entry, static_cast<std::uint32_t>(m_names.size()), static_cast<std::uint32_t>(newName.size()), 0});
    m_names.append(newName);
}

void FolderPlan::refuse(std::uint32_t entry, std::string_view newName, int error)
{
    rename(entry, newName);
    m_items.back().error = error;
}

void FolderPlan::finish()
{
    m_steps.clear();
    if (!m_items.empty() && !findConflicts())
        order();
}

// Conflict steps for every rename that cannot be done and HeldBack steps for the others,
// in the order the renames came; true when there is any conflict (else no steps).
bool FolderPlan::findConflicts()
{
    const auto& entries = m_listing->entries();
    m_held.clear();
    m_held.reserve(entries.size());
    for (std::uint32_t e = 0; e < entries.size(); ++e)
        m_held.emplace(m_listing->name(entries[e]), e);
    std::vector<std::uint32_t> itemOf(entries.size(), none);
    for (std::uint32_t i = 0; i < m_items.size(); ++i)
        itemOf[m_items[i].entry] = i;
    const auto movesAway = [&](std::uint32_t entry) {
        const std::uint32_t i = itemOf[entry];
        return i != none && m_items[i].error == 0 && newName(m_items[i]) != name(entry);
    };

    std::unordered_map<std::string_view, std::uint32_t> wanted;  // new name -> the first item wanting it
    wanted.reserve(m_items.size());
    std::vector<std::uint32_t> sharesWith(m_items.size(), none);
    bool conflicts = false;
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].error != 0 || !movesAway(m_items[i].entry))
            continue;
        const auto [first, isNew] = wanted.emplace(newName(m_items[i]), i);
        if (!isNew) {
            sharesWith[i] = first->second;
            if (sharesWith[first->second] == none)
                sharesWith[first->second] = i;
        }
    }
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        Step step{RenameBatch::Kind::Conflict, item.entry, name(item.entry), newName(item), {}, item.error};
        if (item.error == 0 && movesAway(item.entry)) {
            if (sharesWith[i] != none) {
                step.note = name(m_items[sharesWith[i]].entry);
                step.error = EEXIST;
            } else if (const auto holder = m_held.find(newName(item));
                       holder != m_held.end() && holder->second != item.entry && !movesAway(holder->second)) {
                step.note = holder->first;
                step.error = EEXIST;
            }
        }
        if (step.error == 0)
            step.kind = RenameBatch::Kind::HeldBack;
        else
            conflicts = true;
        m_steps.push_back(step);
    }
    if (!conflicts)
        m_steps.clear();
    return conflicts;
}

// Each chain from its free end back to its start, then each cycle through a temporary
// name; a name that stays has its line where it came.
void FolderPlan::order()
{
    std::unordered_map<std::string_view, std::uint32_t> movingFrom, movingTo;
    movingFrom.reserve(m_items.size());
    movingTo.reserve(m_items.size());
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (newName(m_items[i]) != name(m_items[i].entry)) {
            movingFrom.emplace(name(m_items[i].entry), i);
            movingTo.emplace(newName(m_items[i]), i);
        }
    }
    // The rename that takes the name item i leaves, which may go once i has gone.
    const auto before = [&](std::uint32_t i) {
        const auto found = movingTo.find(name(m_items[i].entry));
        return found == movingTo.end() ? none : found->second;
    };
    const auto step = [&](RenameBatch::Kind kind, std::uint32_t i) {
        const Item& item = m_items[i];
        m_steps.push_back({kind, item.entry, name(item.entry), newName(item), {}, 0});
    };

    std::vector<bool> done(m_items.size(), false);
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (done[i])
            continue;
        if (newName(m_items[i]) == name(m_items[i].entry)) {
            step(RenameBatch::Kind::SameName, i);
            done[i] = true;
        } else if (!movingFrom.contains(newName(m_items[i]))) {
            for (std::uint32_t at = i; at != none && !done[at]; at = before(at)) {
                step(RenameBatch::Kind::Rename, at);
                done[at] = true;
            }
        }
    }
    // What is left are cycles: every new name is the old name of another in it.
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (done[i])
            continue;
        const Item& first = m_items[i];
        const std::string_view parked = temporaryName();
        m_steps.push_back({RenameBatch::Kind::Park, first.entry, name(first.entry), parked, {}, 0});
        done[i] = true;
        for (std::uint32_t at = before(i); at != none && !done[at]; at = before(at)) {
            step(RenameBatch::Kind::Rename, at);
            done[at] = true;
        }
        m_steps.push_back({RenameBatch::Kind::Unpark, first.entry, parked, newName(first), name(first.entry), 0});
    }
}

// A temporary name no entry of the folder has.
std::string_view FolderPlan::temporaryName()
{
    for (;;) {
        std::string candidate = veldrix::temporaryName(static_cast<int>(m_nextTemporary++));
        if (!m_held.contains(candidate))
            return m_temporaries.emplace_back(std::move(candidate));
    }
}

}  // namespace veldrix
