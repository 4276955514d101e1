// Watches the command-line companion with strace: whatever the walk meets, the only
// renames that reach the kernel are renames that cannot replace an existing file.
#include "testing/ChildProcess.h"
#include "testing/TempTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veldrix::test {
namespace {

struct Trace {
    std::vector<std::string> calls;  // one traced call per line
    ProcessResult run;
};

bool straceWorks()
{
    return runProcess({"strace", "-o", "/dev/null", "true"}).status == 0;
}

Trace traceCli(const std::vector<std::string>& args)
{
    const std::string traceFile = "/tmp/veldrix-strace-" + std::to_string(getpid());
    // One file per thread (-ff), so that no call is split by another thread's.
    std::vector<std::string> argv = {"strace", "-ff", "-qq", "-o", traceFile, "-e",
                                     "trace=rename,renameat,renameat2,link,linkat,unlink,unlinkat", VELDRIX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    Trace trace;
    // A fresh record folder: pruning old records would unlink them.
    const TempTree state;
    // LeakSanitizer cannot work under ptrace; the sanitizer build's other checks still do.
    const char* asan = std::getenv("ASAN_OPTIONS");
    trace.run = runProcess(argv, {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + state.root(), std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
    const std::filesystem::path folder = std::filesystem::path(traceFile).parent_path();
    const std::string prefix = std::filesystem::path(traceFile).filename().string() + ".";
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.path().filename().string().starts_with(prefix))
            continue;
        std::ifstream in(file.path());
        for (std::string line; std::getline(in, line);)
            trace.calls.push_back(line);
        std::filesystem::remove(file.path());
    }
    return trace;
}

// The name of the call on a line of strace's output: "1234  renameat2(3, ...) = 0".
std::string callName(const std::string& line)
{
    const std::size_t start = line.find_first_not_of("0123456789 ");
    return start == std::string::npos ? "" : line.substr(start, line.find('(', start) - start);
}

std::size_t count(const std::string& text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

TEST(SystemCalls, OnlyNoReplaceRenamesReachTheKernel)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace is missing or may not trace here";

    TempTree tree({"a_foo.txt", "B_FOO.TXT", "sub/", "sub/c_foo.txt", "sub/deep/", "sub/deep/d_foo",
                   "clash/", "clash/x_bar", "clash/x_foo", "clash/y_foo", "link_foo -> a_foo.txt", "dir_foo/", "cases/", "cases/ONE.TXT",
                   "cases/Two.txt"});

    const std::vector<std::vector<std::string>> jobs = {
        {"--subdirs", "--find", "foo", "--replace", "bar", tree.root()},  // renames, a clash, a link
        {"--find", "", tree.path("cases")},                               // case-only renames
        {"--dry-run", "--subdirs", "--find", "a", "--replace", "b", tree.root()},
    };
    for (const auto& job : jobs) {
        const Trace trace = traceCli(job);
        ASSERT_LE(trace.run.status, 1) << trace.run.err;
        std::size_t renames = 0;
        for (const std::string& call : trace.calls) {
            const std::string name = callName(call);
            if (name.starts_with("rename")) {
                ++renames;
                EXPECT_EQ(name, "renameat2") << call;
                EXPECT_NE(call.find(", RENAME_NOREPLACE) = "), std::string::npos) << call;
            }
            EXPECT_FALSE(name.starts_with("unlink")) << call;
        }
        // One rename per line (no line here is a same-name or refused rename), none dry.
        const bool dry = job.front() == "--dry-run";
        EXPECT_EQ(renames, dry ? 0 : count(trace.run.out, '\n')) << testing::PrintToString(trace.calls);
        EXPECT_GT(count(trace.run.out, '\n'), 0u);
    }
}

}  // namespace
}  // namespace veldrix::test
