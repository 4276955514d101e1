#pragma once

namespace veldrix {

class CodePage;

// --history: one recorded run a line, newest first. The exit status.
int showHistory(const CodePage& codePage);

}  // namespace veldrix
