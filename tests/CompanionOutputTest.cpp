// What veldrix-cli prints on a terminal and into a pipe: hostile names shown escaped,
// exact with -0, and exact through a JSON parser with --json; every line kept when it is
// stopped, a clean stop when its reader goes away, and the progress line only on a
// terminal.
#include "cli/ProgressLine.h"
#include "testing/ChildProcess.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

namespace veldrix::test {
namespace {

struct HostileName {
    const char* what;
    std::string name;   // before the "_x" the job replaces
    std::string shown;  // in a display line
    bool text = true;   // valid in the code page; JSON gives the bytes in base64 too when not
};

// Byte samples: ESC ] 0 ; ... BEL sets a terminal's title, ESC [ 2 J clears it;
// C2 9B is the one-character C1 form of ESC [; E2 80 AE is U+202E, which reverses the
// text after it; FF is no UTF-8.
const std::vector<HostileName> utf8Names = {
    {"title and clear", "q\x1b]0;PWNED\x07\x1b[2J", "q\\x1b]0;PWNED\\x07\\x1b[2J"},
    {"a forged line", "a_foo\n成功:precious.doc→deleted.doc", "a_foo\\n成功:precious.doc→deleted.doc"},
    {"carriage return", "cr\rhidden", "cr\\rhidden"},
    {"DEL and tab", "del\x7f\tx", "del\\x7f\\tx"},
    {"C1 control", "c1\xC2\x9B""31m", "c1<U+009B>31m"},
    {"bidi override", "bidi\xE2\x80\xAEtxt.exe", "bidi<U+202E>txt.exe"},
    {"invalid byte", "bad\xFF", "bad\\xff", false},
    {"plain", "plain 名字", "plain 名字"},
    {"a backslash, not an escape", "a\\x1b", "a\\\\x1b"},
    {"zero-width joiner and ideographic space", "zw\u200D\u3000", "zw<U+200D>\u3000"},
    {"an escape written out", "<U+202E>", "\\x3cU+202E>"},
    {"an arrow and a quote", "x→\"y", "x→\"y"},
};

// 81 40 and 9F FE are GBK characters with lead bytes in 0x80-0x9F, B0 85 one with such a
// trail byte: they must reach a GBK terminal as they are.
const std::vector<HostileName> gbkNames = {
    {"lead bytes 0x81 and 0x9F", "\x81\x40\x9F\xFE", "\x81\x40\x9F\xFE"},
    {"trail byte 0x85", "\xB0\x85", "\xB0\x85"},
    {"escape in GBK", "\xB3\xC9\x1b[2J", "\xB3\xC9\\x1b[2J"},
    {"backslash and ideographic space", "\\\xA1\xA1", "\\\\\xA1\xA1"},
    {"no GBK character", "\xFF", "\\xff", false},
};

struct Locale {
    std::vector<std::string> env;
    std::string successPrefix, arrow;
};

std::vector<std::string> jobArgs(const TempTree& tree, std::vector<std::string> extra)
{
    std::vector<std::string> args = {VELDRIX_CLI, "--match-case", "--find", "_x", "--replace", "_y",
                                     "--full-paths", tree.root()};
    args.insert(args.end(), extra.begin(), extra.end());  // options after FOLDER
    return args;
}

void expectOutputs(const std::vector<HostileName>& names, const Locale& locale)
{
    std::vector<HostileName> sorted = names;  // the walk's order: bytes ascending
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const bool onTerminal : {true, false}) {
        for (const bool exact : {false, true}) {
            SCOPED_TRACE(std::string(onTerminal ? "terminal" : "pipe") + (exact ? ", -0" : ""));
            TempTree tree;
            std::string expected;
            for (const HostileName& n : sorted) {
                tree.add(n.name + "_x");
                // -0 gives the new paths alone, as they are.
                expected += exact ? tree.root() + "/" + n.name + "_y" + '\0'
                                  : locale.successPrefix + tree.root() + "/" + n.shown + "_x" + locale.arrow
                                        + tree.root() + "/" + n.shown + "_y\n";
            }
            const auto args = jobArgs(tree, exact ? std::vector<std::string>{"-0"} : std::vector<std::string>{});
            const ProcessResult run = onTerminal ? runOnTerminal(args, locale.env) : runProcess(args, locale.env);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, expected);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(tree.listing().size(), names.size());
        }
    }
}

// The machine may have no GBK locale: one is built for the test that needs it.
std::optional<Locale> gbkLocale(const TempTree& locales)
{
    const std::string command = "localedef -i zh_CN -f GBK '" + locales.path("zh_CN.GBK") + "' >/dev/null 2>&1";
    [[maybe_unused]] const int built = std::system(command.c_str());  // warnings give a non-zero status
    struct stat st;
    if (stat(locales.path("zh_CN.GBK/LC_CTYPE").c_str(), &st) != 0)
        return std::nullopt;
    return Locale{{"LOCPATH=" + locales.root(), "LC_ALL=zh_CN.GBK"}, "\xB3\xC9\xB9\xA6:", "\xA1\xFA"};
}

constexpr const char* noGbkLocale = "cannot build a zh_CN.GBK locale here (localedef and the locales package are needed)";

TEST(CompanionOutput, HostileNamesAreEscapedOnATerminalAndInAPipeAndExactWithNull)
{
    expectOutputs(utf8Names, {{"LC_ALL=C.UTF-8"}, "成功:", "→"});
}

TEST(CompanionOutput, GbkCharactersWithBytesInTheC1RangeStayAsTheyAre)
{
    TempTree locales;
    const std::optional<Locale> gbk = gbkLocale(locales);
    if (!gbk)
        GTEST_SKIP() << noGbkLocale;
    expectOutputs(gbkNames, *gbk);
}

// A blank at the end of a line is shown, in UTF-8 and in GBK (where U+3000 is A1 A1);
// the same blank before the arrow is not at the end and stays.
TEST(CompanionOutput, AnIdeographicSpaceAtTheEndOfALineIsShown)
{
    TempTree locales;
    const std::optional<Locale> gbk = gbkLocale(locales);
    const std::pair<Locale, std::string> cases[] = {
        {{{"LC_ALL=C.UTF-8"}, "成功:", "→"}, "\u3000"},
        {gbk.value_or(Locale{}), "\xA1\xA1"},
    };
    for (const auto& [locale, space] : cases) {
        if (locale.env.empty())
            continue;  // no GBK locale here
        TempTree tree({"a_x" + space});
        const ProcessResult run = runProcess(jobArgs(tree, {"--dry-run"}), locale.env);
        EXPECT_EQ(run.out, locale.successPrefix + tree.path("a_x") + space + locale.arrow + tree.path("a_y<U+3000>\n"));
    }
}

// The exact bytes of each object's old and new path, as a program reading --json gets
// them with python3's own JSON parser: from "old_base64" and "new_base64" where given,
// else the readable text encoded in the locale's code page. Each object gives its kind
// ("+" when it holds base64), old and new, each ended by NUL.
std::optional<std::string> readWithAJsonParser(const std::string& json, const std::string& encoding)
{
    static const char* const script = R"(
import base64, json, sys
out = sys.stdout.buffer
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    exact = [base64.b64decode(o[k + "_base64"]) if k + "_base64" in o else o[k].encode(sys.argv[2])
             for k in ("old", "new")]
    out.write(b"\0".join([(o["kind"] + ("+" if "new_base64" in o else "")).encode()] + exact) + b"\0")
)";
    TempTree folder;
    std::ofstream(folder.path("out.json"), std::ios::binary) << json;
    const ProcessResult parsed = runProcess({"python3", "-c", script, folder.path("out.json"), encoding});
    if (parsed.status == 127)
        return std::nullopt;
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    return parsed.out;
}

void expectJsonRoundTrips(const std::vector<HostileName>& names, const Locale& locale, const std::string& encoding)
{
    std::vector<HostileName> sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    TempTree tree;
    std::string expected;
    for (const HostileName& n : sorted) {
        tree.add(n.name + "_x");
        expected += std::string("renamed") + (n.text ? "" : "+") + '\0' + tree.path(n.name + "_x") + '\0'
            + tree.path(n.name + "_y") + '\0';
    }
    const ProcessResult run = runProcess(jobArgs(tree, {"--json"}), locale.env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<std::ptrdiff_t>(names.size())) << run.out;
    const std::optional<std::string> parsed = readWithAJsonParser(run.out, encoding);
    if (!parsed)
        GTEST_SKIP() << "no python3 here to read the JSON with";
    EXPECT_EQ(*parsed, expected) << run.out;
}

TEST(CompanionOutput, JsonGivesEveryNameExactlyToAJsonParser)
{
    expectJsonRoundTrips(utf8Names, {{"LC_ALL=C.UTF-8"}, "成功:", "→"}, "utf-8");
}

TEST(CompanionOutput, JsonUnderGbkIsUtf8AndGivesEveryNameExactly)
{
    TempTree locales;
    const std::optional<Locale> gbk = gbkLocale(locales);
    if (!gbk)
        GTEST_SKIP() << noGbkLocale;
    expectJsonRoundTrips(gbkNames, *gbk, "gb18030");
}

// Enough files that the first block of lines reaches the pipe long before the walk ends.
std::vector<std::string> bigTree()
{
    std::vector<std::string> paths;
    for (int folder = 0; folder < 40; ++folder) {
        const std::string dir = "d" + std::to_string(folder) + "/";
        paths.push_back(dir);
        for (int file = 0; file < 1000; ++file)
            paths.push_back(dir + "foo_" + std::to_string(file) + ".txt");
    }
    return paths;
}

std::vector<std::string> bigJob(const TempTree& tree)
{
    return {VELDRIX_CLI, "--subdirs", "--full-paths", "--find", "foo", "--replace", "bar", tree.root()};
}

TEST(CompanionOutput, StoppedByCtrlCIntoAPipeEveryRenamedFileHasItsLine)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        const std::vector<std::string> paths = bigTree();
        TempTree tree(paths);
        RunningProcess cli(bigJob(tree), {"LC_ALL=C.UTF-8"});
        cli.readOutput(1);  // the first block of lines has come: the walk is under way
        cli.signal(sig);
        const ProcessResult run = cli.finish();
        EXPECT_EQ(run.status, 128 + sig) << run.err;
        EXPECT_NE(run.err.find("stopped by"), std::string::npos) << run.err;

        // The lines name exactly the files that now have their new names.
        std::set<std::string> printed;
        for (std::size_t begin = 0, end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
            const std::string line = run.out.substr(begin, end - begin);
            const std::size_t arrow = line.find("→");
            ASSERT_TRUE(line.starts_with("成功:") && arrow != std::string::npos) << line;
            printed.insert(line.substr(arrow + std::string("→").size()));
        }
        std::set<std::string> renamed;
        std::size_t files = 0;
        for (const std::string& entry : tree.listing()) {
            files += !entry.ends_with("/");
            if (entry.find("bar_") != std::string::npos)
                renamed.insert(tree.path(entry));
        }
        EXPECT_EQ(printed, renamed);
        EXPECT_EQ(files, paths.size() - 40);
        EXPECT_LT(renamed.size(), files) << "the walk ended before the signal came";
    }
}

TEST(CompanionOutput, AReaderThatGoesAwayStopsTheWalkWithAMessage)
{
    const std::vector<std::string> paths = bigTree();
    TempTree tree(paths);
    RunningProcess cli(bigJob(tree), {"LC_ALL=C.UTF-8"});
    cli.readOutput(1);
    cli.closeOutput();
    const ProcessResult run = cli.finish();
    EXPECT_EQ(run.status, 2) << "not killed by SIGPIPE (141), but stopped: " << run.err;
    EXPECT_NE(run.err.find("cannot write the result lines (Broken pipe); stopped renaming"), std::string::npos)
        << run.err;
    std::size_t files = 0, renamed = 0;
    for (const std::string& entry : tree.listing()) {
        files += !entry.ends_with("/");
        renamed += entry.find("bar_") != std::string::npos;
    }
    EXPECT_EQ(files, paths.size() - 40);
    EXPECT_LT(renamed, files);
}

std::string readAvailable(int fd)
{
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

TEST(CompanionOutput, ProgressLineShowsOnlyOnATerminalAfterASecondAndIsErased)
{
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    {
        ProgressLine onTerminal(terminal), onPipe(pipeFds[1]);
        const auto start = ProgressLine::Clock::now();
        for (ProgressLine* p : {&onTerminal, &onPipe}) {
            p->folderListed(2, 30);
            p->lineWritten(false);
            p->lineWritten(true);
            p->tick(start + std::chrono::milliseconds(500));
        }
        EXPECT_EQ(readAvailable(master), "") << "not within the first second";
        for (ProgressLine* p : {&onTerminal, &onPipe})
            p->tick(start + std::chrono::milliseconds(1500));
        const std::string drawn = readAvailable(master);
        EXPECT_TRUE(drawn.starts_with("\r2 folders, 30 files seen, 1 renamed, 1 errors, ")) << drawn;
        EXPECT_TRUE(drawn.ends_with(" files/s\x1b[K")) << drawn;
        onTerminal.tick(start + std::chrono::milliseconds(1600));
        EXPECT_EQ(readAvailable(master), "") << "a few times a second, not at every step";
    }
    EXPECT_EQ(readAvailable(master), "\r\x1b[K");
    EXPECT_EQ(readAvailable(pipeFds[0]), "");
    close(master);
    close(terminal);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
}  // namespace veldrix::test
