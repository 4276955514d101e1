#pragma once

#include <cstdint>
#include <string>

namespace veldrix {

// How a job makes new names.
enum class RenameMode : std::uint8_t {
    Literal = 0,  // the find text swapped for the replacement, as the dialog always has
    Pattern = 1,  // the find text is a regular expression, the replacement a template (NamePattern)
};

// What one walk does. Strings are bytes in the active code page. A walk takes its
// own copy, so a later Start can never change a walk that is running.
struct RenameJob {
    std::string root;              // folder the walk starts in
    std::string fileType = "*.*";  // only the last extension counts
    std::string find;              // as typed; the walk lower-cases it when case is not matched
    std::string replace;           // used exactly as typed
    bool subDirs = false;          // descend into sub-folders
    bool matchCase = false;        // false: names and the find text are lower-cased before matching
    RenameMode mode = RenameMode::Literal;
    bool folders = false;          // folders are renamed too, each after everything in it
    bool numberPerFolder = false;  // a pattern's numbers start again in each folder
};

}  // namespace veldrix
