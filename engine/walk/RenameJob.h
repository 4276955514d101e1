#pragma once

#include <string>

namespace veldrix {

// What one walk does. Strings are bytes in the active code page. A walk takes its
// own copy, so a later Start can never change a walk that is running.
struct RenameJob {
    std::string root;              // folder the walk starts in
    std::string fileType = "*.*";  // only the last extension counts
    std::string find;              // as typed; the walk lower-cases it when case is not matched
    std::string replace;           // used exactly as typed
    bool subDirs = false;          // descend into sub-folders
    bool matchCase = false;        // false: names and the find text are lower-cased before matching
};

}  // namespace veldrix
