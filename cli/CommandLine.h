#pragma once

#include "RenameJob.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

// What the command line asks for. Arguments are kept as bytes in the locale's encoding.
struct CommandLine {
    enum class Action { Rename, Undo, History, Help, Version, UsageError };

    Action action = Action::UsageError;
    RenameJob job;  // the texts as given
    bool dryRun = false;
    bool nullTerminated = false;  // exact bytes, each line ended by NUL
    bool fullPaths = false;       // lines without the display shortening
    bool record = true;           // keep a record of the run, so that it can be undone
    std::uint64_t undoRun = 0;    // 0: the newest run not yet undone
    std::string error;  // for UsageError
};

CommandLine parseCommandLine(int argc, char** argv);

std::string usageText(const char* program);

// Runs veldrix-cli: returns the exit status (0 no error line, 1 some, 2 usage or I/O).
int runCommandLine(int argc, char** argv);

}  // namespace veldrix
