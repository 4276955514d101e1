#pragma once

#include <string>
#include <string_view>

// A folder box's bytes without the blanks around them. Only ASCII white space: those
// bytes are never part of a multibyte character.
inline std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}
