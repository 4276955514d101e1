#pragma once

#include "engine/text/CodePage.h"

#include <string>

namespace veldrix {

// --detect: lists each folder holding names that are no text in the code page, with how
// many, the likeliest character set and a few names as they would read in it. Changes
// nothing. Returns the exit status.
int detectCommand(const std::string& root, bool subDirs, const CodePage& codePage);

}  // namespace veldrix
