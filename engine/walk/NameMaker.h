#pragma once

#include "engine/base/Result.h"
#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <memory>
#include <string>
#include <string_view>

namespace veldrix {

// How a planned walk makes each new name: one kind for each mode of a job. The walk does
// the rest (which entries, the plan, the renames) alike for every mode.
class NameMaker {
public:
    // The job as the walk takes it (matchableJob). Fails with the reason a front end
    // shows when the job's pattern or character set cannot be used.
    static Result<std::unique_ptr<NameMaker>> forJob(const RenameJob& job, const CodePage& codePage);
    virtual ~NameMaker() = default;

    enum class Outcome {
        Unselected,  // the entry is left alone, without a line
        Renamed,     // `out` holds its new name (it may be the old one)
        Refused,     // no new name can be made: `error` says why
    };
    // The names of another folder come next.
    virtual void startFolder() {}
    // `name` is a file of the job's type, or a folder. Not for two threads at once.
    virtual Outcome make(std::string_view name, bool isFolder, std::string& out, int& error) = 0;
};

}  // namespace veldrix
