#pragma once

#include "engine/text/CodePage.h"

#include <string>
#include <string_view>

namespace veldrix {

// Result lines are written into a caller's buffer, so a long walk reuses one allocation.

enum class PathForm { Shortened, Full };

// What a result line says: a file renamed, or a rename that failed.
enum class LineKind { Success, Error };

// "成功:" old "→" new, both shortened to "parent/name" when the old path is longer
// than 30 bytes, unless the full paths are asked for.
void formatSuccessLine(const CodePage& cp, std::string& line, std::string_view oldPath,
                       std::string_view newPath, PathForm form = PathForm::Shortened);
// "错误:" and the full new path.
void formatErrorLine(const CodePage& cp, std::string& line, std::string_view newPath);

}  // namespace veldrix
