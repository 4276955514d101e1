#pragma once

namespace veldrix {

// Runs veldrix-cli: returns the exit status (0 no error line, 1 some, 2 usage or I/O).
int runCommandLine(int argc, char** argv);

}  // namespace veldrix
