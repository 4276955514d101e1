#pragma once

namespace veldrix {

class CodePage;
struct CommandLine;

// A rename run as the command line asks for it, its lines on stdout. The exit status.
int renameCommand(const CommandLine& cl, const CodePage& codePage);

}  // namespace veldrix
