#pragma once

#include "FileSystem.h"

#include <functional>
#include <string_view>

namespace veldrix {

// Told the temporary name before a file is moved there; false stops the rename.
using BeforeParking = std::function<bool(std::string_view temporary)>;

// Renames a file within its folder and never replaces an existing entry: 0 on success,
// a negative errno on failure, with the file still under its old name.
int renameWithoutReplacing(FileSystem& fs, int dirFd, const char* from, const char* to,
                           const BeforeParking& beforeParking = {});

}  // namespace veldrix
