#pragma once

#include "engine/walk/NameIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// What the steps planned in a folder do to its names before they are done: a name a file
// leaves, and one a file takes, with the name it comes from. An undo plans tens of
// thousands of these a second: the names go one after another into one buffer, found
// through a NameIndex, instead of a node and two copies each.
class PlannedNames {
public:
    struct Change {
        bool holds = false;  // a file takes the name; else it leaves it
        std::uint64_t inode = 0;
        std::uint8_t type = 0;
        std::string_view from;  // where the file that takes it comes from, followed by a '\0'
    };

    bool empty() const { return m_changes.empty(); }

    // The last change planned for the name; good until the next set().
    std::optional<Change> find(const HashedName& name) const
    {
        const std::uint32_t i = m_index.find(name, nameOf());
        if (i == NameIndex::none)
            return std::nullopt;
        const Kept& k = m_changes[i];
        return Change{k.holds, k.inode, k.type, text(k.from, k.fromLength)};
    }

    std::optional<Change> find(std::string_view name) const { return find(HashedName(name)); }

    void leaves(const HashedName& name) { set(name, {}); }
    void leaves(std::string_view name) { leaves(HashedName(name)); }
    void takes(const HashedName& name, std::uint64_t inode, std::uint8_t type, std::string_view from)
    {
        set(name, {true, inode, type, from});
    }
    void takes(std::string_view name, std::uint64_t inode, std::uint8_t type, std::string_view from)
    {
        takes(HashedName(name), inode, type, from);
    }

private:
    struct Kept {
        std::uint32_t name = 0, nameLength = 0, from = 0, fromLength = 0;
        bool holds = false;
        std::uint8_t type = 0;
        std::uint64_t inode = 0;
    };
    struct NameOf {
        const PlannedNames& names;
        std::string_view operator()(std::uint32_t i) const
        {
            return names.text(names.m_changes[i].name, names.m_changes[i].nameLength);
        }
    };
    NameOf nameOf() const { return {*this}; }
    std::string_view text(std::uint32_t at, std::uint32_t length) const { return {m_text.data() + at, length}; }
    std::uint32_t keep(std::string_view s)
    {
        const auto at = static_cast<std::uint32_t>(m_text.size());
        m_text.append(s).push_back('\0');
        return at;
    }

    void set(const HashedName& name, const Change& change)
    {
        Kept kept{0, static_cast<std::uint32_t>(name.text.size()), 0, static_cast<std::uint32_t>(change.from.size()),
                  change.holds, change.type, change.inode};
        kept.from = keep(change.from);
        const auto number = static_cast<std::uint32_t>(m_changes.size());
        kept.name = keep(name.text);
        m_changes.push_back(kept);
        if (const std::uint32_t earlier = m_index.insert(name, number, nameOf()); earlier != NameIndex::none) {
            m_changes[earlier] = kept;  // the later change is the one that holds
            m_changes.pop_back();
        }
    }

    std::string m_text;
    std::vector<Kept> m_changes;
    NameIndex m_index;
};

}  // namespace veldrix
