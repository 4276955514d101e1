#pragma once

#include <string>

namespace veldrix {

// What one walk does. Strings are bytes in the active code page. A walk takes its
// own copy, so a later Start can never change a walk that is running.
struct RenameJob {
    std::string m_strRootDir;           // folder the walk starts in
    std::string m_strFileType = "*.*";  // only the last extension counts
    std::string m_strFind;              // as typed; the walk lower-cases it when case is not matched
    std::string m_strReplace;           // used exactly as typed
    bool m_bSubDir = false;             // descend into sub-folders
    bool m_bMatchCase = false;          // false: names and the find text are lower-cased before matching
};

}  // namespace veldrix
