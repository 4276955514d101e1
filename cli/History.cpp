#include "cli/History.h"

#include "cli/Options.h"
#include "engine/record/RecordStore.h"
#include "engine/text/DisplayText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace veldrix {

// Id, start, state, files renamed, folder, find -> replacement; then what of the record
// could not be read, if anything.
int showHistory(const CodePage& codePage)
{
    const RecordStore store(RecordStore::defaultFolder());
    for (const RecordStore::RunInfo& info : store.history()) {
        const RunLog& log = info.log;
        if (!log.headerRead) {
            std::printf("%-5llu %-19s  %-13s %15s  (%s)\n", static_cast<unsigned long long>(log.id), "?",
                        stateName(info.state), "?", log.damage().c_str());
            continue;
        }
        // Without its end a record knows the renames done for sure, and those planned
        // whose outcome it never got: the truth is in between.
        const std::string renamed = log.uncertain == 0
                                      ? std::to_string(log.renamed)
                                      : std::to_string(log.renamed) + " to " + std::to_string(log.renamed + log.uncertain);
        char when[32] = "";
        const std::time_t started = log.started;
        std::tm local;
        if (localtime_r(&started, &local))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        // A pattern run is marked as one: its find text is a pattern, its replacement a template.
        std::string how = log.job.mode == RenameMode::Pattern ? "pattern " : "";
        std::string after = log.job.folders ? "  folders too" : "";
        if (log.job.mode == RenameMode::Pattern && log.job.numberPerFolder)
            after += "  numbered per folder";
        std::printf("%-5llu %s  %-13s %7s renamed  %s  %s\"%s\" %s \"%s\"%s%s%s%s\n",
                    static_cast<unsigned long long>(log.id), when, stateName(info.state), renamed.c_str(),
                    displayText(codePage, log.job.root.empty() ? "/" : log.job.root).c_str(), how.c_str(),
                    displayText(codePage, log.job.find).c_str(), std::string(codePage.arrow()).c_str(),
                    displayText(codePage, log.job.replace).c_str(), after.c_str(), log.damaged() ? "  (" : "",
                    log.damaged() ? log.damage().c_str() : "", log.damaged() ? ")" : "");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the history: %s\n", program, std::strerror(errno));
        return 2;
    }
    return 0;
}

}  // namespace veldrix
