#include "cli/History.h"

#include "cli/Options.h"
#include "engine/record/RecordStore.h"
#include "engine/text/DisplayText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace veldrix {

std::string describeJob(const CodePage& codePage, const RenameJob& job)
{
    switch (job.mode) {
    case RenameMode::ConvertFrom:
        return "convert from " + displayText(codePage, job.convertFrom);
    case RenameMode::Normalize:
        return job.normalForm == NormalForm::Nfd ? "normalize to NFD" : "normalize to NFC";
    case RenameMode::Pattern:
    case RenameMode::Literal:
        break;
    }
    return std::string(job.mode == RenameMode::Pattern ? "pattern " : "") + "\"" + displayText(codePage, job.find)
         + "\" " + std::string(codePage.arrow()) + " \"" + displayText(codePage, job.replace) + "\"";
}

namespace {

// What describeJob says, and how the run went about it.
std::string whatItDid(const CodePage& codePage, const RenameJob& job)
{
    std::string what = describeJob(codePage, job);
    if (job.folders && job.mode != RenameMode::ConvertFrom && job.mode != RenameMode::Normalize)
        what += "  folders too";
    if (job.mode == RenameMode::Pattern && job.numberPerFolder)
        what += "  numbered per folder";
    return what;
}

}  // namespace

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
        std::printf("%-5llu %s  %-13s %7s renamed  %s  %s%s%s%s\n", static_cast<unsigned long long>(log.id), when,
                    stateName(info.state), renamed.c_str(),
                    displayText(codePage, log.job.root.empty() ? "/" : log.job.root).c_str(),
                    whatItDid(codePage, log.job).c_str(), log.damaged() ? "  (" : "",
                    log.damaged() ? log.damage().c_str() : "", log.damaged() ? ")" : "");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the history: %s\n", program, std::strerror(errno));
        return 2;
    }
    return 0;
}

}  // namespace veldrix
