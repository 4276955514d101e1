/*
 * Hashes a name eight bytes at a time, starting from its length, so every byte and the length
 * change the result.
 */
#include "engine/walk/NameIndex.h"

#include <cstring>

namespace veldrix {

std::size_t hashName(std::string_view name)
{
    constexpr std::uint64_t odd = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = name.size() * odd;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        h = (h ^ word) * odd;
        h ^= h >> 29;
    }
    std::uint64_t rest = 0;
    // The last one to seven bytes go into a zeroed word; the length start keeps "a" and "a\0"
    // apart.
    if (at < name.size())
        std::memcpy(&rest, name.data() + at, name.size() - at);
    h = (h ^ rest) * odd;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace veldrix
