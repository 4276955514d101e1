#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Rows of the advanced window's table, packed: a row costs its names and a few bytes,
// not three strings, so that a million of them stay small.
struct PreviewRows {
    enum class State : std::uint8_t {
        Renames,   // would be renamed
        Stays,     // its new name is its name
        Clash,     // its new name collides or cannot be made: its folder renames nothing
        HeldBack,  // another rename of its folder clashes, so it is not renamed either
        Done,      // a run renamed it
        Failed,    // a run could not rename it
    };
    struct Row {
        std::uint64_t at = 0;  // its old name, new name and the name it clashes with, in text
        std::uint32_t oldLength = 0;
        std::uint32_t newLength = 0;
        std::uint32_t otherLength = 0;
        State state = State::Renames;
        int error = 0;  // Clash and Failed: the errno
    };

    std::vector<Row> rows;
    std::string text;

    void add(State state, std::string_view oldName, std::string_view newName, std::string_view other = {},
             int error = 0)
    {
        rows.push_back({text.size(), static_cast<std::uint32_t>(oldName.size()),
                        static_cast<std::uint32_t>(newName.size()), static_cast<std::uint32_t>(other.size()), state,
                        error});
        text.append(oldName).append(newName).append(other);
    }
    std::string_view oldName(const Row& row) const { return {text.data() + row.at, row.oldLength}; }
    std::string_view newName(const Row& row) const { return {text.data() + row.at + row.oldLength, row.newLength}; }
    std::string_view other(const Row& row) const
    {
        return {text.data() + row.at + row.oldLength + row.newLength, row.otherLength};
    }
    std::size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    void clear()
    {
        rows.clear();
        text.clear();
    }
};
