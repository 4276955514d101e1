#include "engine/text/ResultLine.h"

namespace veldrix {

void formatSuccessLine(const CodePage& cp, std::string& line, std::string_view oldPath,
                       std::string_view newPath, PathForm form)
{
    // Long paths are shown as "parent/name". The head deliberately stops one byte short
    // of the folder part, and a separator at position 0 does not count, so a file in a
    // top-level folder is shown in full.
    if (form == PathForm::Shortened && oldPath.size() > 30) {
        const std::ptrdiff_t i = cp.reverseFind(oldPath, '/');
        const std::string_view head = oldPath.substr(0, i > 1 ? static_cast<std::size_t>(i - 1) : 0);
        const std::ptrdiff_t j = cp.reverseFind(head, '/');
        if (j > 0) {
            oldPath.remove_prefix(static_cast<std::size_t>(j + 1));
            newPath.remove_prefix(static_cast<std::size_t>(j + 1));
        }
    }
    line.assign(cp.successPrefix()).append(oldPath).append(cp.arrow()).append(newPath);
}

void formatErrorLine(const CodePage& cp, std::string& line, std::string_view newPath)
{
    line.assign(cp.errorPrefix()).append(newPath);
}

}  // namespace veldrix
