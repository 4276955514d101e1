#pragma once

#include <cstdint>

namespace veldrix {

class CodePage;

// --undo[=ID]: puts back what a recorded run renamed (run 0: the newest not yet
// undone), one line a file. The exit status.
int undoCommand(std::uint64_t run, bool nullTerminated, const CodePage& codePage);

}  // namespace veldrix
