#pragma once

#include <cstdint>
#include <string>

namespace veldrix {

// How a job makes new names.
enum class RenameMode : std::uint8_t {
    Literal = 0,  // the find text swapped for the replacement, as the dialog always has
    Pattern = 1,  // the find text is a regular expression, the replacement a template (NamePattern)
    ConvertFrom = 2,  // names that are no text in the code page but are in convertFrom are rewritten in it
    Normalize = 3,    // names are put in normalForm
};

// The Unicode normalization form a Normalize job puts names in.
enum class NormalForm : std::uint8_t { Nfc = 0, Nfd = 1 };

// What one walk does. Strings are bytes in the active code page. The ConvertFrom and
// Normalize modes take no find text and rename folders too, always. A walk takes its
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
    std::string convertFrom = {};  // ConvertFrom: the character set names were written in (ICU's name)
    NormalForm normalForm = NormalForm::Nfc;  // Normalize: the form
};

}  // namespace veldrix
