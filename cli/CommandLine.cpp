/*
 * Entry point of the command-line tool. It sets the locale and refuses to go on unless a code page
 * can be made from it. It then parses the arguments and hands the parsed command, with that code
 * page, to the function for its action, whose result becomes the exit status.
 */
#include "cli/CommandLine.h"

#include "cli/DetectCommand.h"
#include "cli/History.h"
#include "cli/Options.h"
#include "cli/RenameCommand.h"
#include "cli/UndoCommand.h"
#include "engine/text/CodePage.h"

#include <clocale>
#include <cstdio>

namespace veldrix {

int runCommandLine(int argc, char** argv)
{
    // The empty name takes the locale from the environment; CodePage::fromLocale reads it next, so
    // this must come first.
    std::setlocale(LC_ALL, "");
    // Nothing is renamed under a character set whose characters the engine cannot tell apart.
    const Result<CodePage> codePage = CodePage::fromLocale();
    if (!codePage) {
        std::fprintf(stderr, "%s: %s; nothing was renamed: run it under a UTF-8 or GBK locale\n", program,
                     codePage.error().c_str());
        return 2;
    }

    const CommandLine cl = parseCommandLine(argc, argv);
    switch (cl.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", program, VELDRIX_VERSION);
        return 0;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, cl.error.c_str(), program);
        return 2;
    case CommandLine::Action::Undo:
        // Undo needs no folder or job: only the run number, the thread count and the output form.
        return undoCommand(cl.undoRun, cl.jobs, cl.output, *codePage);
    case CommandLine::Action::History:
        return showHistory(*codePage);
    case CommandLine::Action::Rename:
        return renameCommand(cl, *codePage);
    case CommandLine::Action::Detect:
        return detectCommand(cl.job.root, cl.job.subDirs, *codePage);
    }
    // Reached only if action holds a value outside the enumeration.
    return 2;
}

}  // namespace veldrix
