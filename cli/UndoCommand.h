#pragma once

#include "cli/Options.h"

#include <cstdint>

namespace veldrix {

class CodePage;

// --undo[=ID]: puts back what a recorded run renamed (run 0: the newest not yet
// undone) in up to `jobs` folders at once, one result a file in the form asked for,
// in the order of the run backwards. The exit status.
int undoCommand(std::uint64_t run, unsigned jobs, OutputForm form, const CodePage& codePage);

}  // namespace veldrix
