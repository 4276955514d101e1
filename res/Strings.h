#pragma once

#include <string_view>

namespace veldrix {

// The string table: the UTF-8 text of a string resource, empty for an unknown id.
std::string_view LoadString(int id);

}  // namespace veldrix
