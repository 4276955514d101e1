#include "engine/walk/NewName.h"

#include "engine/text/Canonical.h"
#include "engine/walk/RenameJob.h"

namespace veldrix {

namespace {

// The part from the last "." on; the whole text when it has none.
std::string_view fromLastDot(const CodePage& cp, std::string_view s)
{
    const std::ptrdiff_t dot = cp.reverseFind(s, '.');
    return dot < 0 ? s : s.substr(static_cast<std::size_t>(dot));
}

}  // namespace

bool isOfJobType(const CodePage& cp, std::string_view jobExt, std::string_view name)
{
    return jobExt.empty() || jobExt == ".*" || cp.equalsIgnoreCase(fromLastDot(cp, name), jobExt);
}

std::string jobExtension(const CodePage& cp, std::string_view fileType)
{
    return std::string(fromLastDot(cp, fileType));
}

RenameJob matchableJob(RenameJob job, const CodePage& cp)
{
    if (!job.matchCase && job.mode == RenameMode::Literal)
        job.find = cp.toLower(job.find);
    // Names in the wrong character set or form are as wrong in a folder's name.
    if (job.mode == RenameMode::ConvertFrom || job.mode == RenameMode::Normalize)
        job.folders = true;
    return job;
}

std::optional<std::string> newNameFor(const CodePage& cp, const RenameJob& job,
                                      std::string_view jobExt, std::string_view name)
{
    // The type is compared ignoring case either way, so it is looked at first, on the
    // name as it is: a file of another type costs no copy. The folded name goes into
    // room kept from the last one.
    if (!isOfJobType(cp, jobExt, name))
        return std::nullopt;
    thread_local std::string folded;
    if (!job.matchCase) {
        cp.toLower(name, folded);
        name = folded;
    }
    // Composed and decomposed accents are one text to a user; most names take the plain search.
    if (cp.encoding() == Encoding::Utf8 && needsCanonicalMatch(name, job.find))
        return replaceCanonically(name, job.find, job.replace);
    const std::size_t first = cp.find(name, job.find);
    if (first == std::string_view::npos)
        return std::nullopt;
    return cp.replaceAll(name, job.find, job.replace, first);
}

bool isSafeName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.size() <= 255
        && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace veldrix
