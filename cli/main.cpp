/*
 * Command-line entry point that hands its arguments to veldrix::runCommandLine.
 */
#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    // The exit status is whatever runCommandLine returns.
    return veldrix::runCommandLine(argc, argv);
}
