#pragma once

#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <optional>
#include <string>
#include <string_view>

namespace veldrix {

// The job's extension: the part of the file type from its last "." on, the whole
// type when it has no ".". "*.txt" gives ".txt", "*.*" gives ".*".
std::string jobExtension(const CodePage& cp, std::string_view fileType);

// Whether a name is of the job's type (the job's extension, in any case; every name for
// an empty one or ".*").
bool isOfJobType(const CodePage& cp, std::string_view jobExt, std::string_view name);

// The job as the walk matches it: in the literal mode, when case is not matched, names are
// lower-cased before matching, so the find text is too. Front ends hand the find text as
// typed. A job that converts or normalizes names renames folders too.
RenameJob matchableJob(RenameJob job, const CodePage& cp);

// The new name of a file, or nothing when the file is not selected: not of the job's
// type, or the find text does not occur in it. When case is not matched the whole
// new name is lower-case; the replacement keeps its own case. The job's find text must
// then be lower-case already, as matchableJob makes it. In UTF-8 canonically equivalent
// text matches (replaceCanonically).
std::optional<std::string> newNameFor(const CodePage& cp, const RenameJob& job,
                                      std::string_view jobExt, std::string_view name);

// Whether a computed name is safe to use as a name in the same folder: not empty,
// not "." or "..", no "/" or NUL byte, at most 255 bytes.
bool isSafeName(std::string_view name);

}  // namespace veldrix
