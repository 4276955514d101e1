#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/walk/NameIndex.h"
#include "engine/walk/RenameBatch.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// The renames of one folder, planned together before any of them is done. When two
// entries would take one name, a new name is held by an entry that is not moving away,
// or a new name cannot be made, the folder renames nothing and each such rename is a
// conflict. Otherwise the renames come in an order in which each finds its new name
// free: a chain (1 -> 2 while 2 -> 3) from its free end, a cycle (a -> b while b -> a)
// through a temporary name that no entry of the folder has. In a folder with a conflict
// every other rename is held back, so that a preview can show what stays as it is.
class FolderPlan {
public:
    struct Step {
        RenameBatch::Kind kind = RenameBatch::Kind::Rename;  // Rename, SameName, Park, Unpark, Conflict or HeldBack
        std::uint32_t entry = 0;  // in the listing
        std::string_view from, to;
        std::string_view note;  // Conflict: the entry the new name collides with; Unpark: the old name
        int error = 0;          // Conflict: EEXIST, or why the new name cannot be made
    };

    // Starts a plan for the folder with this listing; it must outlive the plan's steps.
    void start(const FolderListing& listing);
    // The entry is to be renamed to newName (the same name: it stays, with a line).
    void rename(std::uint32_t entry, std::string_view newName);
    // The entry's new name cannot be made: an error for it, and the folder renames nothing.
    void refuse(std::uint32_t entry, std::string_view newName, int error);
    // Checks the renames together and orders them; the steps are then ready.
    void finish();

    bool empty() const { return m_items.empty(); }
    const std::vector<Step>& steps() const { return m_steps; }

private:
    struct Item {
        std::uint32_t entry;
        std::uint32_t to, toLength;  // in m_names
        int error;
    };
    std::string_view name(std::uint32_t entry) const;
    std::string_view newName(const Item& item) const { return {m_names.data() + item.to, item.toLength}; }
    bool findConflicts();
    void order();
    std::string_view temporaryName();

    const FolderListing* m_listing = nullptr;
    std::string m_names;  // the new names
    std::vector<Item> m_items;  // in the order they were added
    NameIndex m_held;  // every name of the folder, by entry
    std::deque<std::string> m_temporaries;
    std::size_t m_nextTemporary = 1;
    std::vector<Step> m_steps;
};

}  // namespace veldrix
