#pragma once

#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <string>

namespace veldrix {

// The companion's name, in usage, errors and --version.
inline constexpr const char* program = "veldrix-cli";

// What the command line asks for. Arguments are kept as bytes in the locale's encoding.
struct CommandLine {
    enum class Action { Rename, Undo, History, Help, Version, UsageError };

    Action action = Action::UsageError;
    RenameJob job;  // the texts as given
    bool dryRun = false;
    bool nullTerminated = false;  // exact bytes, each line ended by NUL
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
