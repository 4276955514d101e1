#include "CommandLine.h"

#include "CodePage.h"
#include "DryRunFileSystem.h"
#include "LinePrinter.h"
#include "RenameWalk.h"

#include <getopt.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace veldrix {

namespace {

enum Option { SubDirs = 's', MatchCase = 'c', Type = 't', Find = 'f', Replace = 'r', DryRun = 'n',
              Help = 'h', Version = 'V' };

const option longOptions[] = {
    {"subdirs", no_argument, nullptr, SubDirs},
    {"match-case", no_argument, nullptr, MatchCase},
    {"type", required_argument, nullptr, Type},
    {"find", required_argument, nullptr, Find},
    {"replace", required_argument, nullptr, Replace},
    {"dry-run", no_argument, nullptr, DryRun},
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {nullptr, 0, nullptr, 0},
};

CommandLine usageError(std::string message)
{
    CommandLine cl;
    cl.action = CommandLine::Action::UsageError;
    cl.error = std::move(message);
    return cl;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, const CodePage& codePage)
{
    CommandLine cl;
    bool findGiven = false;
    optind = 0;  // restart getopt, so the parser can run more than once in a process
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "+sct:f:r:nhV", longOptions, nullptr)) != -1;) {
        switch (c) {
        case SubDirs: cl.job.m_bSubDir = 1; break;
        case MatchCase: cl.job.m_bMatchCase = 1; break;
        case Type: cl.job.m_strFileType = optarg; break;
        case Find: cl.job.m_strFind = optarg; findGiven = true; break;
        case Replace: cl.job.m_strReplace = optarg; break;
        case DryRun: cl.dryRun = true; break;
        case Help: cl.action = CommandLine::Action::Help; return cl;
        case Version: cl.action = CommandLine::Action::Version; return cl;
        default:
            return usageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    if (optind >= argc)
        return usageError("no FOLDER given");
    if (optind + 1 < argc)
        return usageError(std::string("more than one FOLDER given: ") + argv[optind + 1]);
    if (!findGiven)
        return usageError("--find is required (give --find '' to rename to the same, lower-cased names)");

    cl.job.m_strRootDir = argv[optind];
    if (!cl.job.m_bMatchCase)
        cl.job.m_strFind = codePage.toLower(cl.job.m_strFind);  // the replacement is never folded
    cl.action = CommandLine::Action::Rename;
    return cl;
}

std::string usageText(const char* program)
{
    return std::string("Usage: ") + program
        + " [--subdirs] [--match-case] [--type PATTERN] --find TEXT [--replace TEXT] [--dry-run] FOLDER\n"
          "\n"
          "Renames every file of the type in FOLDER whose name contains TEXT, replacing each\n"
          "occurrence, and prints one line per rename. An existing file is never replaced:\n"
          "the first failure in a folder prints an error line and ends that folder's walk.\n"
          "\n"
          "  -s, --subdirs        also walk the sub-folders\n"
          "  -c, --match-case     match case; otherwise names are lower-cased before matching\n"
          "                       and the new names come out in lower case\n"
          "  -t, --type PATTERN   file type, e.g. \"*.txt\"; only its last extension counts\n"
          "                       (default \"*.*\": every file)\n"
          "  -f, --find TEXT      text to find (required; may be empty)\n"
          "  -r, --replace TEXT   text to put in its place (default empty)\n"
          "  -n, --dry-run        print what would happen, change nothing\n"
          "  -h, --help           show this help\n"
          "  -V, --version        show the version\n"
          "\n"
          "Exit status: 0 when no error line was printed, 1 when one was, 2 for a usage error,\n"
          "a FOLDER that is not a folder, or an output error.\n";
}

int runCommandLine(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const CodePage codePage = CodePage::fromLocale();
    const char* program = "veldrix-cli";

    const CommandLine cl = parseCommandLine(argc, argv, codePage);
    switch (cl.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", program, VELDRIX_VERSION);
        return 0;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, cl.error.c_str(),
                     program);
        return 2;
    case CommandLine::Action::Rename:
        break;
    }

    struct stat st;
    if (stat(cl.job.m_strRootDir.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, cl.job.m_strRootDir.c_str(), std::strerror(errno));
        return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: not a folder\n", program, cl.job.m_strRootDir.c_str());
        return 2;
    }

    LinePrinter printer(stdout, codePage);
    PosixFileSystem real;
    DryRunFileSystem dry(real);
    FileSystem& fs = cl.dryRun ? static_cast<FileSystem&>(dry) : real;
    RenameWalk(cl.job, codePage, fs, printer).run();

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the result lines: %s\n", program, std::strerror(errno));
        return 2;
    }
    return printer.sawError() ? 1 : 0;
}

}  // namespace veldrix
