#include "CommandLine.h"

#include "CodePage.h"
#include "DryRunFileSystem.h"
#include "DisplayText.h"
#include "LinePrinter.h"
#include "OutputStream.h"
#include "ProgressLine.h"
#include "RenameWalk.h"
#include "StopSignals.h"
#include "WatchedFileSystem.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace veldrix {

namespace {

enum Option { SubDirs = 's', MatchCase = 'c', Type = 't', Find = 'f', Replace = 'r', DryRun = 'n',
              Null = '0', Help = 'h', Version = 'V', FullPaths = 1000 };

const option longOptions[] = {
    {"subdirs", no_argument, nullptr, SubDirs},
    {"match-case", no_argument, nullptr, MatchCase},
    {"type", required_argument, nullptr, Type},
    {"find", required_argument, nullptr, Find},
    {"replace", required_argument, nullptr, Replace},
    {"dry-run", no_argument, nullptr, DryRun},
    {"null", no_argument, nullptr, Null},
    {"full-paths", no_argument, nullptr, FullPaths},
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

// The option at fault, named as the user wrote it. getopt has stepped past the argument
// that held it.
std::string optionError(int c, const char* argument)
{
    const std::string_view arg(argument);
    if (arg.starts_with("--")) {
        const std::string name(arg.substr(0, arg.find('=')));
        if (c == ':')
            return "option '" + name + "' requires an argument";
        if (optopt != 0)
            return "option '" + name + "' does not take an argument";
        return "unrecognized or ambiguous option '" + name + "'";
    }
    const std::string letter(1, static_cast<char>(optopt));
    if (c == ':')
        return "option requires an argument -- '" + letter + "'";
    return "invalid option -- '" + letter + "'";
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, const CodePage& codePage)
{
    CommandLine cl;
    bool findGiven = false;
    optind = 0;  // restart getopt, so the parser can run more than once in a process
    opterr = 0;
    // Options may follow FOLDER, as GNU tools allow; "--" ends them.
    for (int c; (c = getopt_long(argc, argv, ":sct:f:r:n0hV", longOptions, nullptr)) != -1;) {
        switch (c) {
        case SubDirs: cl.job.m_bSubDir = 1; break;
        case MatchCase: cl.job.m_bMatchCase = 1; break;
        case Type: cl.job.m_strFileType = optarg; break;
        case Find: cl.job.m_strFind = optarg; findGiven = true; break;
        case Replace: cl.job.m_strReplace = optarg; break;
        case DryRun: cl.dryRun = true; break;
        case Null: cl.nullTerminated = true; break;
        case FullPaths: cl.fullPaths = true; break;
        case Help: cl.action = CommandLine::Action::Help; return cl;
        case Version: cl.action = CommandLine::Action::Version; return cl;
        default:
            return usageError(optionError(c, argv[optind - 1]));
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
        + " [OPTION]... --find TEXT FOLDER\n"
          "\n"
          "Renames every file of the type in FOLDER whose name contains TEXT, replacing each\n"
          "occurrence, and prints one line per rename. An existing file is never replaced:\n"
          "the first failure in a folder prints an error line and ends that folder's walk\n"
          "(its later entries and sub-folders are not walked); the parent folder goes on.\n"
          "Options may come before or after FOLDER.\n"
          "\n"
          "  -s, --subdirs        also walk the sub-folders\n"
          "  -c, --match-case     match case; otherwise names are lower-cased before matching\n"
          "                       and the new names come out in lower case\n"
          "  -t, --type=PATTERN   file type, e.g. \"*.txt\"; only its last extension counts\n"
          "                       (default \"*.*\": every file)\n"
          "  -f, --find=TEXT      text to find (required; may be empty)\n"
          "  -r, --replace=TEXT   text to put in its place (default empty)\n"
          "  -n, --dry-run        print what would happen, change nothing\n"
          "      --full-paths     show full paths in success lines, not just folder and name\n"
          "  -0, --null           end each line with NUL instead of newline and print names\n"
          "                       exactly as they are (otherwise control characters and\n"
          "                       bytes that are no text are shown escaped, e.g. \\n, \\x1b)\n"
          "  -h, --help           show this help\n"
          "  -V, --version        show the version\n"
          "\n"
          "Ctrl+C or SIGTERM stops between two files, after printing every line so far.\n"
          "\n"
          "Exit status: 0 when all went well, 1 when an error line was printed or a folder\n"
          "was skipped, 2 for a usage error, a FOLDER that is not a folder, or an output\n"
          "error, 130 after Ctrl+C and 143 after SIGTERM.\n";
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
        std::fprintf(stderr, "%s: %s: %s\n", program, displayText(codePage, cl.job.m_strRootDir).c_str(),
                     std::strerror(errno));
        return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: not a folder\n", program, displayText(codePage, cl.job.m_strRootDir).c_str());
        return 2;
    }

    StopSignals signals;
    std::atomic<bool>& stop = signals.stopFlag();
    OutputStream out(STDOUT_FILENO);
    ProgressLine progress(STDERR_FILENO);
    LinePrinter printer(out, codePage,
                        cl.nullTerminated ? LinePrinter::Form::ExactNullTerminated : LinePrinter::Form::Display,
                        progress, stop);

    // Between two steps of the walk, at most every 100 ms: the progress line, and
    // whether anybody still reads the output.
    auto nextLook = ProgressLine::Clock::now();
    bool readerLeft = false;
    const auto look = [&](const FolderListing* listed) {
        if (listed) {
            std::size_t folders = 0;
            for (const FolderListing::Entry& entry : listed->entries())
                folders += entry.kind == EntryKind::Folder;
            progress.folderListed(folders, listed->entries().size() - folders);
        }
        const auto now = ProgressLine::Clock::now();
        if (now < nextLook)
            return;
        nextLook = now + std::chrono::milliseconds(100);
        progress.tick(now);
        if (out.readerGone())
            readerLeft = stop = true;
    };
    PosixFileSystem real;
    DryRunFileSystem dry(real);
    WatchedFileSystem fs(cl.dryRun ? static_cast<FileSystem&>(dry) : real, look);
    RenameWalk walk(cl.job, codePage, fs, printer, &stop);
    walk.setPathForm(cl.fullPaths ? PathForm::Full : PathForm::Shortened);
    walk.run();
    progress.erase();

    const bool written = out.flush() && !readerLeft;
    if (const int signal = signals.signal()) {
        std::fprintf(stderr, "%s: stopped by %s; every rename done so far is listed\n", program,
                     signal == SIGINT ? "Ctrl+C (SIGINT)" : "SIGTERM");
        return 128 + signal;
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the result lines (%s); stopped renaming\n", program,
                     std::strerror(out.error() ? out.error() : EPIPE));
        return 2;
    }
    return printer.sawError() || printer.sawSkippedFolder() ? 1 : 0;
}

}  // namespace veldrix
