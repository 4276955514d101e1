/*
 * Parses the command line into a CommandLine. One table of options feeds getopt_long's long and
 * short lists and the help text, so the two cannot drift apart. The parser records each option as
 * it comes and rejects conflicting rename modes and output forms on the spot. It then checks the
 * folder argument and which options go with the chosen action. Any problem comes back as a
 * UsageError result carrying the message to print.
 */
#include "cli/Options.h"

#include "engine/walk/RenameWalk.h"

#include <getopt.h>

#include <charconv>
#include <string_view>
#include <vector>

namespace veldrix {

namespace {

// Short options use their letter as id; long-only ones count up from 1000, above any char value,
// so hasShortForm can tell them apart by value alone.
enum Option { SubDirs = 's', MatchCase = 'c', Type = 't', Find = 'f', Replace = 'r', DryRun = 'n',
              Null = '0', Jobs = 'j', Help = 'h', Version = 'V', Regex = 'E', FullPaths = 1000, Json, NoRecord, Undo,
              History, Folders, NumberPerFolder, ConvertFrom, Normalize, Detect };

// Upper bound for --jobs; 256 is accepted, 257 is not.
constexpr unsigned mostJobs = 256;

// Every option, once: getopt's tables and the help are made from it. The manual page
// and the bash completion are checked against the help (packaging/check-options.sh).
struct OptionEntry {
    const char* name;
    int id;                 // a letter for those that have a short form
    int argument;           // no_argument, required_argument or optional_argument
    const char* valueName;  // shown in the help: --type=PATTERN
    std::string help;       // lines after the first are indented under it
};

const std::vector<OptionEntry>& optionTable()
{
    // Built once on first call; help is a std::string because the --jobs text is computed from
    // defaultWalkThreads.
    static const std::vector<OptionEntry> table = {
        {"subdirs", SubDirs, no_argument, nullptr, "also walk the sub-folders"},
        {"match-case", MatchCase, no_argument, nullptr,
         "match case; otherwise names are lower-cased before matching\n"
         "and the new names come out in lower case"},
        {"type", Type, required_argument, "PATTERN",
         "file type, e.g. \"*.txt\"; only its last extension counts\n"
         "(default \"*.*\": every file)"},
        {"find", Find, required_argument, "TEXT", "text to find (required; may be empty)"},
        {"replace", Replace, required_argument, "TEXT", "text to put in its place (default empty)"},
        {"regex", Regex, no_argument, nullptr,
         "TEXT is a regular expression (ICU syntax) and the replacement a\n"
         "template: $1, ${name}, $$; \\U \\L \\E \\u \\l change case; ${} or\n"
         "${start=N,increment=N,padding=N} numbers the files. Every match\n"
         "is replaced; without --match-case matching ignores case and the\n"
         "name keeps its own case (unlike the literal mode). Each folder is\n"
         "planned first: a conflict renames nothing in it"},
        {"folders", Folders, no_argument, nullptr,
         "rename matching folders too, each after everything in it;\n"
         "--type is for files only"},
        {"convert-from", ConvertFrom, required_argument, "CHARSET",
         "rename every file and folder whose name is no text in this\n"
         "locale's character set but is in CHARSET (any ICU converter name:\n"
         "GBK, BIG5, SHIFT_JIS, EUC-KR, CP437, windows-1252, UTF-8, ...) to\n"
         "the same characters in this locale's set; names that are text\n"
         "already stay. Takes no --find; each folder is planned first"},
        {"normalize", Normalize, required_argument, "FORM",
         "rename every file and folder into the Unicode normalization\n"
         "FORM, NFC (composed accents) or NFD (decomposed). Takes no\n"
         "--find; each folder is planned first"},
        {"detect", Detect, no_argument, nullptr,
         "change nothing: list each folder holding names that are no text\n"
         "in this locale's character set, with how many, the likeliest\n"
         "character set and a few names as they would read in it"},
        {"number-per-folder", NumberPerFolder, no_argument, nullptr, "start the numbers of --regex again in each folder"},
        {"dry-run", DryRun, no_argument, nullptr, "print what would happen, change nothing"},
        {"full-paths", FullPaths, no_argument, nullptr, "show full paths in success lines, not just folder and name"},
        {"jobs", Jobs, required_argument, "N",
         "rename (or undo) in up to N folders at once (default "
             + std::to_string(defaultWalkThreads)
             + ";\n"
               "1: one folder after another); the lines come in the same order"},
        {"null", Null, no_argument, nullptr,
         "print only the new full path of each renamed file, exactly,\n"
         "each ended by NUL, as find -print0 does (for xargs -0); error\n"
         "lines and reasons go to stderr"},
        {"json", Json, no_argument, nullptr,
         "print one JSON object a line per result: renamed, error or\n"
         "skipped, with full paths (see man veldrix-cli)"},
        {"no-record", NoRecord, no_argument, nullptr, "keep no record of the run: it cannot be undone"},
        {"undo", Undo, optional_argument, "ID",
         "undo the newest run not yet undone, or run ID: every file that\n"
         "is still the renamed one goes back to its old name"},
        {"history", History, no_argument, nullptr, "list the recorded runs, newest first"},
        {"help", Help, no_argument, nullptr, "show this help"},
        {"version", Version, no_argument, nullptr, "show the version"},
    };
    return table;
}

// Ids below 256 are a short option's letter; the long-only ids from 1000 on never pass.
bool hasShortForm(const OptionEntry& option) { return option.id < 256; }

// A whole number from 1 up, digits only.
template <typename Number>
bool parseCount(std::string_view text, Number& out)
{
    // from_chars takes no sign, space or '+' and fails on overflow. The whole text must be used
    // and the value must be above zero. So "8" gives 8, while "8x", "0", "" and "-1" all fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

CommandLine usageError(std::string message)
{
    CommandLine cl;
    // Every other field keeps its default; the caller only prints error.
    cl.action = CommandLine::Action::UsageError;
    cl.error = std::move(message);
    return cl;
}

// The option at fault, named as the user wrote it. getopt has stepped past the argument
// that held it.
std::string optionError(int c, const char* argument)
{
    // argument is the word getopt just stepped past; for "--foo=bar" only "--foo" is named.
    const std::string_view arg(argument);
    if (arg.starts_with("--")) {
        const std::string name(arg.substr(0, arg.find('=')));
        // ':' comes back for a missing argument only because the short-option string begins with
        // ':'.
        if (c == ':')
            return "option '" + name + "' requires an argument";
        // getopt_long sets optopt to the option's id when a known long option was given a value it
        // does not take; for an unknown one it leaves 0.
        if (optopt != 0)
            return "option '" + name + "' does not take an argument";
        return "unrecognized or ambiguous option '" + name + "'";
    }
    // For a short option optopt holds the letter at fault; with bundled letters such as "-sq" the
    // word holds more than that letter, so only optopt names it.
    const std::string letter(1, static_cast<char>(optopt));
    if (c == ':')
        return "option requires an argument -- '" + letter + "'";
    return "invalid option -- '" + letter + "'";
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    std::vector<option> longOptions;
    std::string shortOptions = ":";  // a missing argument is told from an unknown option
    for (const OptionEntry& option : optionTable()) {
        // With a null flag pointer getopt_long returns the id itself, which is what the switch
        // below matches on.
        longOptions.push_back({option.name, option.argument, nullptr, option.id});
        if (hasShortForm(option))
            shortOptions.append(1, static_cast<char>(option.id)).append(option.argument == required_argument ? ":" : "");
    }
    // getopt_long needs an all-null entry to find the end of the long options.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    CommandLine cl;
    // Kept unless --jobs replaces it.
    cl.jobs = defaultWalkThreads;
    bool findGiven = false, replaceGiven = false;
    // The option that chose how names are made, for the errors about two of them.
    std::string modeOption;
    // The same mode twice, as in --regex --regex, is accepted; a different one returns false, and
    // the caller names both options.
    const auto chooseMode = [&](RenameMode mode, const char* option) {
        if (!modeOption.empty() && modeOption != option)
            return false;
        cl.job.mode = mode;
        modeOption = option;
        return true;
    };
    optind = 0;  // restart getopt, so the parser can run more than once in a process
    // Keeps getopt silent; optionError words the messages instead.
    opterr = 0;
    // Options may follow FOLDER, as GNU tools allow; "--" ends them.
    for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
        switch (c) {
        case SubDirs: cl.job.subDirs = true; break;
        case MatchCase: cl.job.matchCase = true; break;
        case Type: cl.job.fileType = optarg; break;
        // --find '' still counts as given: findGiven, not the text, is what the check below reads.
        case Find: cl.job.find = optarg; findGiven = true; break;
        case Replace: cl.job.replace = optarg; replaceGiven = true; break;
        case DryRun: cl.dryRun = true; break;
        case Regex:
            if (!chooseMode(RenameMode::Pattern, "--regex"))
                return usageError(modeOption + " and --regex cannot be given together");
            break;
        case ConvertFrom:
            if (!chooseMode(RenameMode::ConvertFrom, "--convert-from"))
                return usageError(modeOption + " and --convert-from cannot be given together");
            cl.job.convertFrom = optarg;
            // "--convert-from=" gets here with an empty value.
            if (cl.job.convertFrom.empty())
                return usageError("--convert-from needs the name of a character set");
            break;
        case Normalize: {
            if (!chooseMode(RenameMode::Normalize, "--normalize"))
                return usageError(modeOption + " and --normalize cannot be given together");
            const std::string_view form(optarg);
            // Only all upper or all lower case: "Nfc" is rejected.
            if (form == "NFC" || form == "nfc")
                cl.job.normalForm = NormalForm::Nfc;
            else if (form == "NFD" || form == "nfd")
                cl.job.normalForm = NormalForm::Nfd;
            else
                return usageError(std::string("not a normalization form (NFC or NFD): ") + optarg);
            break;
        }
        case Detect:
            // --detect is an action, not a rename mode: it shares modeOption for the conflict
            // messages but leaves cl.job.mode alone.
            if (!modeOption.empty() && modeOption != "--detect")
                return usageError(modeOption + " and --detect cannot be given together");
            modeOption = "--detect";
            cl.action = CommandLine::Action::Detect;
            break;
        case Folders: cl.job.folders = true; break;
        case NumberPerFolder: cl.job.numberPerFolder = true; break;
        case Null:
        case Json:
            // The same form twice passes; the other form after one fails, whichever came first.
            if (cl.output != OutputForm::Lines && cl.output != (c == Null ? OutputForm::NullPaths : OutputForm::Json))
                return usageError("-0 (--null) and --json cannot be given together");
            cl.output = c == Null ? OutputForm::NullPaths : OutputForm::Json;
            break;
        case FullPaths: cl.fullPaths = true; break;
        case NoRecord: cl.record = false; break;
        case Jobs:
            // -j 0 and -j 300 both fail; cl.jobs may hold the parsed value, but the error return
            // discards the whole result.
            if (!parseCount(optarg, cl.jobs) || cl.jobs > mostJobs)
                return usageError("not a number of jobs from 1 to " + std::to_string(mostJobs) + ": " + optarg);
            break;
        case Undo:
            // With optional_argument, optarg is set only by --undo=ID or -style attached values;
            // "--undo 5" leaves it null, and 5 is caught below as an unexpected argument.
            if (optarg && !parseCount(optarg, cl.undoRun))
                return usageError(std::string("not a run number: ") + optarg);
            cl.action = CommandLine::Action::Undo;
            break;
        case History: cl.action = CommandLine::Action::History; break;
        // Help and version return at once: options after them, even invalid ones, are never looked
        // at.
        case Help: cl.action = CommandLine::Action::Help; return cl;
        case Version: cl.action = CommandLine::Action::Version; return cl;
        // Both '?' and ':' land here, along with any id the switch does not list.
        default:
            return usageError(optionError(c, argv[optind - 1]));
        }
    }
    // History and detect print lines of their own, so neither output form applies to them.
    if (cl.action == CommandLine::Action::History && cl.output != OutputForm::Lines)
        return usageError("-0 (--null) and --json are for a run or an undo, not for --history");
    if (cl.action == CommandLine::Action::Detect && cl.output != OutputForm::Lines)
        return usageError("-0 (--null) and --json are for a run or an undo, not for --detect");
    // Undo and history take no FOLDER: any word left over is an error, with a hint for an undo ID
    // given as a separate word.
    if (cl.action == CommandLine::Action::Undo || cl.action == CommandLine::Action::History) {
        if (optind < argc)
            return usageError(std::string("unexpected argument: ") + argv[optind]
                              + (cl.action == CommandLine::Action::Undo ? " (give a run as --undo=ID)" : ""));
        return cl;
    }
    // GNU getopt_long moves non-options to the end, so optind now points at the first of them, the
    // FOLDER.
    if (optind >= argc)
        return usageError("no FOLDER given");
    if (optind + 1 < argc)
        return usageError(std::string("more than one FOLDER given: ") + argv[optind + 1]);
    // Converting, normalizing and detecting look at whole names: a find text would mean nothing.
    const bool findsText = cl.job.mode == RenameMode::Literal || cl.job.mode == RenameMode::Pattern;
    // Detect, --convert-from and --normalize reject --find, --replace and --number-per-folder,
    // naming the first one given: "--convert-from=GBK --find a" gives "--find cannot be given with
    // --convert-from".
    if (cl.action == CommandLine::Action::Detect || !findsText) {
        if (findGiven || replaceGiven || cl.job.numberPerFolder)
            return usageError(std::string(findGiven ? "--find" : replaceGiven ? "--replace" : "--number-per-folder")
                              + " cannot be given with " + modeOption);
    } else if (!findGiven) {
        // Literal and pattern modes need --find even when it is empty.
        return usageError("--find is required (give --find '' to rename to the same, lower-cased names)");
    }

    cl.job.root = argv[optind];
    // Detect keeps its action and never reaches Rename.
    if (cl.action == CommandLine::Action::Detect)
        return cl;
    // Folders are renamed too in these modes: the record says so.
    if (!findsText)
        cl.job.folders = true;
    // Every path that gets here is a rename.
    cl.action = CommandLine::Action::Rename;
    return cl;
}

std::string usageText()
{
    const std::string name = program;
    // The synopsis lines come first, one per form of the command, followed by what a run does.
    std::string text = "Usage: " + name + " [OPTION]... --find TEXT FOLDER\n"
                     + "       " + name + " [OPTION]... --convert-from=CHARSET FOLDER\n"
                     + "       " + name + " [OPTION]... --normalize=FORM FOLDER\n"
                     + "       " + name + " --detect [--subdirs] FOLDER\n"
                     + "       " + name + " --undo[=ID]\n"
                     + "       " + name + " --history\n"
                     + "\n"
                       "Renames every file of the type in FOLDER whose name contains TEXT, replacing each\n"
                       "occurrence, and prints one line per rename. An existing file is never replaced:\n"
                       "the first failure in a folder prints an error line and ends that folder's walk\n"
                       "(its later entries and sub-folders are not walked); the parent folder goes on.\n"
                       "With --regex, --folders, --convert-from or --normalize each folder is renamed as\n"
                       "a whole once everything below it is done: two names becoming one or a new name\n"
                       "already taken renames nothing in that folder; chains and swaps of names are done\n"
                       "in an order that works.\n"
                       "Options may come before or after FOLDER.\n"
                       "\n";
    // "  -t, --type=PATTERN   help", the help in a column of its own.
    constexpr std::size_t helpColumn = 23;
    for (const OptionEntry& option : optionTable()) {
        // Long-only options get six spaces, the width of "  -x, ", so every "--" lines up.
        std::string left = hasShortForm(option) ? std::string("  -") + static_cast<char>(option.id) + ", " : "      ";
        left.append("--").append(option.name);
        if (option.argument == required_argument)
            left.append("=").append(option.valueName);
        else if (option.argument == optional_argument)
            left.append("[=").append(option.valueName).append("]");
        // Pads to the help column, or to one space past a longer left part: "  -t, --type=PATTERN"
        // is 20 characters and gets 3 spaces, while the 25 of "      --number-per-folder" become
        // 26.
        left.resize(std::max(helpColumn, left.size() + 1), ' ');
        std::string_view help = option.help;
        // One output line per help line: the first beside the option, the rest under the help
        // column. When no newline is left, end is npos and the whole remainder is used.
        for (std::size_t end; !help.empty(); help.remove_prefix(end == help.npos ? help.size() : end + 1)) {
            end = help.find('\n');
            text.append(left).append(help.substr(0, end)).append("\n");
            left.assign(helpColumn, ' ');
        }
    }
    // The closing paragraphs are the same in every help text and follow the option list.
    text += "\n"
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
    return text;
}

}  // namespace veldrix
