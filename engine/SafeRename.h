#pragma once

#include "FileSystem.h"

namespace veldrix {

// Renames a file within its folder and never replaces an existing entry: 0 on success,
// a negative errno on failure, with the file still under its old name.
int renameWithoutReplacing(FileSystem& fs, int dirFd, const char* from, const char* to);

}  // namespace veldrix
