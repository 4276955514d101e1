#pragma once

#include "engine/text/CodePage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text operations written the plain way, as a yardstick for the real ones: a name is
// cut into characters first, from the tables of the two code pages, and every operation
// then works on the list of characters.
namespace veldrix::model {

// The characters of s, each as its bytes.
std::vector<std::string> characters(Encoding e, std::string_view s);

std::optional<std::size_t> find(Encoding e, std::string_view haystack, std::string_view needle);
std::string replaceAll(Encoding e, std::string_view s, std::string_view needle, std::string_view replacement);
std::ptrdiff_t reverseFind(Encoding e, std::string_view s, char c);
bool endsWith(Encoding e, std::string_view s, char c);
std::string toLower(Encoding e, std::string_view s);

// The new name of a file, or nothing when it is not selected.
std::optional<std::string> newName(Encoding e, std::string_view fileType, std::string_view find,
                                   std::string_view replace, bool matchCase, std::string_view name);
bool isSafeName(std::string_view name);

}  // namespace veldrix::model
