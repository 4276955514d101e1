#include "cli/CommandLine.h"

#include "cli/LinePrinter.h"
#include "cli/OutputStream.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"
#include "cli/WatchedFileSystem.h"
#include "engine/fs/DryRunFileSystem.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/text/CodePage.h"
#include "engine/text/DisplayText.h"
#include "engine/walk/RenameJob.h"
#include "engine/walk/RenameWalk.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace veldrix {

namespace {

// What the command line asks for. Arguments are kept as bytes in the locale's encoding.
struct CommandLine {
    enum class Action { Rename, Undo, History, Help, Version, UsageError };

    Action action = Action::UsageError;
    RenameJob job;  // the texts as given
    bool dryRun = false;
    bool nullTerminated = false;  // exact bytes, each line ended by NUL
    bool fullPaths = false;       // lines without the display shortening
    bool record = true;           // keep a record of the run, so that it can be undone
    unsigned jobs = defaultWalkThreads;  // folders renamed at once
    std::uint64_t undoRun = 0;    // 0: the newest run not yet undone
    std::string error;  // for UsageError
};

enum Option { SubDirs = 's', MatchCase = 'c', Type = 't', Find = 'f', Replace = 'r', DryRun = 'n',
              Null = '0', Jobs = 'j', Help = 'h', Version = 'V', FullPaths = 1000, NoRecord, Undo, History };

constexpr unsigned mostJobs = 256;

const option longOptions[] = {
    {"subdirs", no_argument, nullptr, SubDirs},
    {"match-case", no_argument, nullptr, MatchCase},
    {"type", required_argument, nullptr, Type},
    {"find", required_argument, nullptr, Find},
    {"replace", required_argument, nullptr, Replace},
    {"dry-run", no_argument, nullptr, DryRun},
    {"null", no_argument, nullptr, Null},
    {"jobs", required_argument, nullptr, Jobs},
    {"full-paths", no_argument, nullptr, FullPaths},
    {"no-record", no_argument, nullptr, NoRecord},
    {"undo", optional_argument, nullptr, Undo},
    {"history", no_argument, nullptr, History},
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {nullptr, 0, nullptr, 0},
};

// A whole number from 1 up, digits only.
template <typename Number>
bool parseCount(std::string_view text, Number& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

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

const char* const program = "veldrix-cli";

// Where lines go: display lines, or exact ones ended by NUL, stopped by Ctrl+C.
struct Output {
    explicit Output(const CommandLine& cl, const CodePage& codePage)
        : printer(out, codePage, cl.nullTerminated ? LinePrinter::Form::ExactNullTerminated : LinePrinter::Form::Display,
                  progress, signals.stopFlag())
    {
    }
    StopSignals signals;
    OutputStream out{STDOUT_FILENO};
    ProgressLine progress{STDERR_FILENO};
    LinePrinter printer;

    // 0, or the status for a stop by a signal or output that could not be written.
    int finish(bool readerLeft = false)
    {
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
        return 0;
    }
};

int undo(const CommandLine& cl, const CodePage& codePage)
{
    Output output(cl, codePage);
    RecordStore store(RecordStore::defaultFolder());
    PosixFileSystem fs;
    const UndoResult result = undoRun(store, cl.undoRun, codePage, fs, output.printer, &output.signals.stopFlag());
    const int status = output.finish();
    if (!result.message.empty())
        std::fprintf(stderr, "%s: %s\n", program, result.message.c_str());
    if (status != 0)
        return status;
    switch (result.status) {
    case UndoResult::Status::Done:
    case UndoResult::Status::AlreadyUndone:
        return 0;
    case UndoResult::Status::SomeFailed:
        return 1;
    case UndoResult::Status::NoSuchRun:
    case UndoResult::Status::RecordFailed:
        return 2;
    }
    return 2;
}

// One run a line, newest first: id, start, state, files renamed, folder, find -> replacement.
int history(const CodePage& codePage)
{
    const RecordStore store(RecordStore::defaultFolder());
    for (const RecordStore::RunInfo& info : store.history()) {
        const RunLog& log = info.log;
        char when[32] = "";
        const std::time_t started = log.started;
        std::tm local;
        if (localtime_r(&started, &local))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        std::printf("%-5llu %s  %-13s %7u renamed  %s  \"%s\" %s \"%s\"\n", static_cast<unsigned long long>(log.id),
                    when, stateName(info.state), log.renamed,
                    displayText(codePage, log.job.root.empty() ? "/" : log.job.root).c_str(),
                    displayText(codePage, log.job.find).c_str(), std::string(codePage.arrow()).c_str(),
                    displayText(codePage, log.job.replace).c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the history: %s\n", program, std::strerror(errno));
        return 2;
    }
    return 0;
}

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine cl;
    bool findGiven = false;
    optind = 0;  // restart getopt, so the parser can run more than once in a process
    opterr = 0;
    // Options may follow FOLDER, as GNU tools allow; "--" ends them.
    for (int c; (c = getopt_long(argc, argv, ":sct:f:r:n0j:hV", longOptions, nullptr)) != -1;) {
        switch (c) {
        case SubDirs: cl.job.subDirs = true; break;
        case MatchCase: cl.job.matchCase = true; break;
        case Type: cl.job.fileType = optarg; break;
        case Find: cl.job.find = optarg; findGiven = true; break;
        case Replace: cl.job.replace = optarg; break;
        case DryRun: cl.dryRun = true; break;
        case Null: cl.nullTerminated = true; break;
        case FullPaths: cl.fullPaths = true; break;
        case NoRecord: cl.record = false; break;
        case Jobs:
            if (!parseCount(optarg, cl.jobs) || cl.jobs > mostJobs)
                return usageError("not a number of jobs from 1 to " + std::to_string(mostJobs) + ": " + optarg);
            break;
        case Undo:
            if (optarg && !parseCount(optarg, cl.undoRun))
                return usageError(std::string("not a run number: ") + optarg);
            cl.action = CommandLine::Action::Undo;
            break;
        case History: cl.action = CommandLine::Action::History; break;
        case Help: cl.action = CommandLine::Action::Help; return cl;
        case Version: cl.action = CommandLine::Action::Version; return cl;
        default:
            return usageError(optionError(c, argv[optind - 1]));
        }
    }
    if (cl.action == CommandLine::Action::Undo || cl.action == CommandLine::Action::History) {
        if (optind < argc)
            return usageError(std::string("unexpected argument: ") + argv[optind]
                              + (cl.action == CommandLine::Action::Undo ? " (give a run as --undo=ID)" : ""));
        return cl;
    }
    if (optind >= argc)
        return usageError("no FOLDER given");
    if (optind + 1 < argc)
        return usageError(std::string("more than one FOLDER given: ") + argv[optind + 1]);
    if (!findGiven)
        return usageError("--find is required (give --find '' to rename to the same, lower-cased names)");

    cl.job.root = argv[optind];
    cl.action = CommandLine::Action::Rename;
    return cl;
}

std::string usageText(const char* program)
{
    return std::string("Usage: ") + program
        + " [OPTION]... --find TEXT FOLDER\n"
        + "       " + program + " --undo[=ID]\n"
        + "       " + program + " --history\n"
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
          "  -j, --jobs=N         rename in up to N folders at once (default "
        + std::to_string(defaultWalkThreads) + "; 1: one folder\n"
          "                       after another); the lines come in the same order\n"
          "  -0, --null           end each line with NUL instead of newline and print names\n"
          "                       exactly as they are (otherwise control characters and\n"
          "                       bytes that are no text are shown escaped, e.g. \\n, \\x1b)\n"
          "      --no-record      keep no record of the run: it cannot be undone\n"
          "      --undo[=ID]      undo the newest run not yet undone, or run ID: every file that\n"
          "                       is still the renamed one goes back to its old name\n"
          "      --history        list the recorded runs, newest first\n"
          "  -h, --help           show this help\n"
          "  -V, --version        show the version\n"
          "\n"
          "Every run keeps a record in $XDG_STATE_HOME/veldrix (~/.local/state/veldrix), written\n"
          "before its renames, so that it can be undone even after a crash; a run whose record\n"
          "cannot be written does not start.\n"
          "\n"
          "Ctrl+C or SIGTERM stops between two files, after printing every line so far.\n"
          "\n"
          "Exit status: 0 when all went well, 1 when an error line was printed or a folder\n"
          "was skipped (undo: when a file could not go back), 2 for a usage error, a FOLDER\n"
          "that is not a folder, no such run to undo, or an output or record error, 130 after\n"
          "Ctrl+C and 143 after SIGTERM.\n";
}

// Nothing is renamed under a character set whose characters the engine cannot tell apart.
std::optional<CodePage> codePageOfLocale(const char* program)
{
    try {
        return CodePage::fromLocale();
    } catch (const UnsupportedCodeset& e) {
        std::fprintf(stderr, "%s: %s; nothing was renamed: run it under a UTF-8 or GBK locale\n", program, e.what());
        return std::nullopt;
    }
}

}  // namespace

int runCommandLine(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const char* program = "veldrix-cli";
    const std::optional<CodePage> localeCodePage = codePageOfLocale(program);
    if (!localeCodePage)
        return 2;
    const CodePage& codePage = *localeCodePage;

    const CommandLine cl = parseCommandLine(argc, argv);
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
    case CommandLine::Action::Undo:
        return undo(cl, codePage);
    case CommandLine::Action::History:
        return history(codePage);
    case CommandLine::Action::Rename:
        break;
    }

    struct stat st;
    if (stat(cl.job.root.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, displayText(codePage, cl.job.root).c_str(),
                     std::strerror(errno));
        return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: not a folder\n", program, displayText(codePage, cl.job.root).c_str());
        return 2;
    }

    // The record comes first: a run that could not be undone does not start.
    std::unique_ptr<RunRecorder> recorder;
    if (cl.record && !cl.dryRun) {
        RecordStore store(RecordStore::defaultFolder());
        std::string error;
        recorder = store.beginRun(cl.job, codePage.encoding(), error);
        if (!recorder) {
            std::fprintf(stderr,
                         "%s: cannot keep a record of this run (%s); nothing renamed.\n"
                         "Without a record it cannot be undone; give --no-record to rename anyway.\n",
                         program, displayText(codePage, error).c_str());
            return 2;
        }
    }

    Output output(cl, codePage);
    std::atomic<bool>& stop = output.signals.stopFlag();
    ProgressLine& progress = output.progress;
    OutputStream& out = output.out;

    // Between two steps of the walk, at most every 100 ms and on one of its threads: the
    // progress line, and whether anybody still reads the output.
    using Clock = ProgressLine::Clock;
    std::atomic<Clock::rep> nextLook = Clock::now().time_since_epoch().count();
    std::atomic<bool> readerLeft = false;
    const auto look = [&](const FolderListing* listed) {
        if (listed) {
            std::size_t folders = 0;
            for (const FolderListing::Entry& entry : listed->entries())
                folders += entry.kind == EntryKind::Folder;
            progress.folderListed(folders, listed->entries().size() - folders);
        }
        // The coarse clock reads no time-stamp counter: a tick behind at most, and this
        // runs before every system call of the walk.
        timespec coarse{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
        const Clock::time_point now(std::chrono::seconds(coarse.tv_sec) + std::chrono::nanoseconds(coarse.tv_nsec));
        Clock::rep due = nextLook.load(std::memory_order_relaxed);
        if (now.time_since_epoch().count() < due
            || !nextLook.compare_exchange_strong(due, (now + std::chrono::milliseconds(100)).time_since_epoch().count()))
            return;
        progress.tick(now);
        if (out.readerGone())
            readerLeft = stop = true;
    };
    PosixFileSystem real;
    DryRunFileSystem dry(real, codePage);
    WatchedFileSystem fs(cl.dryRun ? static_cast<FileSystem&>(dry) : real, look);
    RenameWalk walk(cl.job, codePage, fs, output.printer, &stop);
    walk.setPathForm(cl.fullPaths ? PathForm::Full : PathForm::Shortened);
    walk.setObserver(recorder.get());
    walk.setThreads(cl.jobs);
    walk.run();

    const int status = output.finish(readerLeft.load());
    if (recorder && (!recorder->finish(stop.load(), 0) || walk.observerFailed())) {
        std::fprintf(stderr, "%s: the record of this run could not be written (%s); the run stopped there\n",
                     program, std::strerror(recorder->error()));
        return 2;
    }
    if (status != 0)
        return status;
    return output.printer.sawError() || output.printer.sawSkippedFolder() ? 1 : 0;
}

}  // namespace veldrix
