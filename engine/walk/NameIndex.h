#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace veldrix {

// Eight bytes at a time, every byte counted: names in a folder often differ in only a
// few bytes, anywhere in them.
std::size_t hashName(std::string_view name);

// A name with its hash, worked out once where one name is looked up and put in.
struct HashedName {
    explicit HashedName(std::string_view name) : text(name), hash(hashName(name)) {}
    std::string_view text;
    std::size_t hash;
};

// Numbered names found by their bytes. The table holds the numbers and their names'
// hashes only, eight bytes a slot, and asks the caller for the name of a number only
// when the hashes agree: a folder of a million names costs a few megabytes, not a node
// and a copy each, and a look-up seldom touches a name that is not the one.
class NameIndex {
public:
    static constexpr std::uint32_t none = ~0u;

    // Empties the table and makes room for `count` names; more only cost a rehash.
    void reset(std::size_t count)
    {
        m_slots.assign(slotsFor(count), 0);
        m_count = 0;
    }

    // Puts `number` in under `name`, unless a number is in under that name already: then
    // that number, and nothing changes. `nameOf(number)` gives a number's name.
    template <class NameOf>
    std::uint32_t insert(std::string_view name, std::uint32_t number, const NameOf& nameOf)
    {
        return insert(HashedName(name), number, nameOf);
    }
    template <class NameOf>
    std::uint32_t insert(const HashedName& name, std::uint32_t number, const NameOf& nameOf)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow(nameOf);
        const std::uint64_t hash = name.hash;
        std::size_t at = hash & (m_slots.size() - 1);
        for (; m_slots[at] != 0; at = (at + 1) & (m_slots.size() - 1))
            if (sameHash(m_slots[at], hash) && nameOf(numberIn(m_slots[at])) == name.text)
                return numberIn(m_slots[at]);
        m_slots[at] = (hash & ~0xFFFFFFFFull) | (std::uint64_t{number} + 1);
        ++m_count;
        return none;
    }

    template <class NameOf>
    std::uint32_t find(std::string_view name, const NameOf& nameOf) const
    {
        return m_count == 0 ? none : find(HashedName(name), nameOf);
    }
    template <class NameOf>
    std::uint32_t find(const HashedName& name, const NameOf& nameOf) const
    {
        if (m_count == 0)
            return none;
        const std::uint64_t hash = name.hash;
        for (std::size_t at = hash & (m_slots.size() - 1); m_slots[at] != 0; at = (at + 1) & (m_slots.size() - 1))
            if (sameHash(m_slots[at], hash) && nameOf(numberIn(m_slots[at])) == name.text)
                return numberIn(m_slots[at]);
        return none;
    }

private:
    static std::size_t slotsFor(std::size_t count)
    {
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        return size;
    }

    // Twice the room: each number goes where its name's hash puts it in the larger table.
    template <class NameOf>
    void grow(const NameOf& nameOf)
    {
        std::vector<std::uint64_t> old(slotsFor(2 * m_count + 1), 0);
        old.swap(m_slots);
        for (const std::uint64_t slot : old) {
            if (slot == 0)
                continue;
            std::size_t at = hashName(nameOf(numberIn(slot))) & (m_slots.size() - 1);
            while (m_slots[at] != 0)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }

    static std::uint32_t numberIn(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }
    static bool sameHash(std::uint64_t slot, std::uint64_t hash) { return (slot ^ hash) >> 32 == 0; }

    std::vector<std::uint64_t> m_slots;  // the hash's upper half, and number + 1; 0: free
    std::size_t m_count = 0;
};

}  // namespace veldrix
