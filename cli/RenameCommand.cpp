/*
 * Checks the pattern and the root folder, begins the run's record, then walks with results on
 * stdout. What happened becomes an exit status: 2 for usage, record or write failures, 1 when a
 * file failed or a folder was skipped, else 0.
 */
#include "cli/RenameCommand.h"

#include "cli/Options.h"
#include "cli/Output.h"
#include "engine/run/JobRun.h"
#include "engine/text/DisplayText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veldrix {

int renameCommand(const CommandLine& cl, const CodePage& codePage)
{
    // A malformed pattern is a usage error, said before anything is looked at.
    if (const std::string problem = RenameWalk::checkJob(cl.job, codePage); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, displayText(codePage, problem).c_str());
        return 2;
    }
    struct stat st;
    // stat follows a symbolic link, so a root that links to a folder is accepted.
    if (stat(cl.job.root.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, displayText(codePage, cl.job.root).c_str(), std::strerror(errno));
        return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: not a folder\n", program, displayText(codePage, cl.job.root).c_str());
        return 2;
    }

    JobRun run(cl.job, codePage,
               {.dryRun = cl.dryRun,
                .record = cl.record,
                .threads = cl.jobs,
                .pathForm = cl.fullPaths ? PathForm::Full : PathForm::Shortened});
    // The record comes first: a run that could not be undone does not start.
    if (const RunResult begun = run.begin(); begun.status == RunResult::Status::NotStarted) {
        std::fprintf(stderr,
                     "%s: cannot keep a record of this run (%s); nothing renamed.\n"
                     "Without a record it cannot be undone; give --no-record to rename anyway.\n",
                     program, displayText(codePage, begun.error).c_str());
        return 2;
    }

    // The output is built only after the record began, so its signal handlers and progress line
    // exist only during the walk.
    Output output(codePage, cl.output, true);
    const RunResult result = run.walk(output.printer(), &output.stopFlag());
    // finish runs before the record check, so the lines are flushed and the progress line erased
    // before any message.
    const int status = output.finish(result.cutShort);
    // A record failure returns 2 even when finish has already reported a signal.
    if (result.status == RunResult::Status::RecordFailed) {
        std::fprintf(stderr, "%s: the record of this run could not be written (%s); the run stopped there\n",
                     program, result.error.c_str());
        return 2;
    }
    if (status != 0)
        return status;
    return output.printer().sawError() || output.printer().sawSkippedFolder() ? 1 : 0;
}

}  // namespace veldrix
