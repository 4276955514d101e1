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
    const auto entryName = [&](std::uint32_t e) { return name(e); };
    m_held.reset(entries.size());
    for (std::uint32_t e = 0; e < entries.size(); ++e)
        m_held.insert(name(e), e, entryName);
    std::vector<std::uint32_t> itemOf(entries.size(), none);
    for (std::uint32_t i = 0; i < m_items.size(); ++i)
        itemOf[m_items[i].entry] = i;
    const auto movesAway = [&](std::uint32_t entry) {
        const std::uint32_t i = itemOf[entry];
        return i != none && m_items[i].error == 0 && newName(m_items[i]) != name(entry);
    };

    // Two renames to one name: each is said with the other.
    const auto itemNewName = [&](std::uint32_t i) { return newName(m_items[i]); };
    NameIndex wanted;
    wanted.reset(m_items.size());
    std::vector<std::uint32_t> sharesWith(m_items.size(), none);
    bool conflicts = false;
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].error != 0 || !movesAway(m_items[i].entry))
            continue;
        if (const std::uint32_t first = wanted.insert(newName(m_items[i]), i, itemNewName); first != none) {
            sharesWith[i] = first;
            if (sharesWith[first] == none)
                sharesWith[first] = i;
        }
    }
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        Step step{RenameBatch::Kind::Conflict, item.entry, name(item.entry), newName(item), {}, item.error};
        if (item.error == 0 && movesAway(item.entry)) {
            if (sharesWith[i] != none) {
                step.note = name(m_items[sharesWith[i]].entry);
                step.error = EEXIST;
            } else if (const std::uint32_t holder = m_held.find(newName(item), entryName);
                       holder != none && holder != item.entry && !movesAway(holder)) {
                step.note = name(holder);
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
    const auto moves = [&](std::uint32_t i) { return newName(m_items[i]) != name(m_items[i].entry); };
    const auto oldName = [&](std::uint32_t i) { return name(m_items[i].entry); };
    const auto itemNewName = [&](std::uint32_t i) { return newName(m_items[i]); };
    NameIndex movingFrom, movingTo;
    movingFrom.reset(m_items.size());
    movingTo.reset(m_items.size());
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (moves(i)) {
            movingFrom.insert(oldName(i), i, oldName);
            movingTo.insert(newName(m_items[i]), i, itemNewName);
        }
    }
    // The rename that takes the name item i leaves, which may go once i has gone.
    const auto before = [&](std::uint32_t i) { return movingTo.find(oldName(i), itemNewName); };
    const auto step = [&](RenameBatch::Kind kind, std::uint32_t i) {
        const Item& item = m_items[i];
        m_steps.push_back({kind, item.entry, name(item.entry), newName(item), {}, 0});
    };

    std::vector<bool> done(m_items.size(), false);
    for (std::uint32_t i = 0; i < m_items.size(); ++i) {
        if (done[i])
            continue;
        if (!moves(i)) {
            step(RenameBatch::Kind::SameName, i);
            done[i] = true;
        } else if (movingFrom.find(newName(m_items[i]), oldName) == none) {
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
        if (m_held.find(candidate, [&](std::uint32_t e) { return name(e); }) == NameIndex::none)
            return m_temporaries.emplace_back(std::move(candidate));
    }
}

}  // namespace veldrix
