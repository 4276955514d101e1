#pragma once

#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <string>

namespace veldrix {

// The companion's name, in usage, errors and --version.
inline constexpr const char* program = "veldrix-cli";

// What a run or an undo prints on standard output: display lines; the new full path of
// each renamed file, ended by NUL (-0); or one JSON object a line per result (--json).
enum class OutputForm { Lines, NullPaths, Json };

// What the command line asks for. Arguments are kept as bytes in the locale's encoding.
struct CommandLine {
    enum class Action { Rename, Undo, History, Detect, Help, Version, UsageError };

    Action action = Action::UsageError;
    RenameJob job;  // the texts as given
    bool dryRun = false;
    OutputForm output = OutputForm::Lines;
    bool fullPaths = false;       // lines without the display shortening
    bool record = true;           // keep a record of the run, so that it can be undone
    unsigned jobs = 0;            // folders renamed at once
    std::uint64_t undoRun = 0;    // 0: the newest run not yet undone
    std::string error;            // for UsageError
};

CommandLine parseCommandLine(int argc, char** argv);

// --help: usage, then every option of the option table with its help.
std::string usageText();

}  // namespace veldrix
