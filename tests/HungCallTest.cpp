// Closing the dialog while its walk hangs in a file-system call that never returns (a
// link into a network mount that went away): the worker waits a short while and then
// the program ends anyway, without the walk taking another step.
#include "app/RenameWorker.h"
#include "engine/record/RunRecorder.h"
#include "engine/run/JobRun.h"
#include "testing/ChildProcess.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>

namespace veldrix::test {
namespace {

class HangingFileSystem : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int renameNoReplace(int, const char*, const char*) override
    {
        inside = true;
        for (;;)
            ::pause();
    }
    std::atomic<bool> inside = false;
};

TEST(HungCall, ClosingDoesNotWaitForACallThatNeverReturns)
{
    TempTree tree({"a_foo", "b_foo"});
    const auto started = std::chrono::steady_clock::now();
    const std::optional<std::string> said = runInChild([&](int fd) {
        PosixFileSystem real;
        HangingFileSystem fs(real);
        RenameWorker worker;
        worker.setFileSystem(&fs);
        worker.setStopGrace(300);
        RenameJob job = makeJob("", "foo", "bar");
        job.root = tree.root();
        worker.start(std::make_unique<JobRun>(job, CodePage(Encoding::Utf8), RunOptions{.record = false, .fileSystem = &fs}));
        while (!fs.inside)
            ::usleep(1000);
        [[maybe_unused]] ssize_t n = ::write(fd, "stopping\n", 9);
        worker.stop();
        n = ::write(fd, "stop returned\n", 14);
    });
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "stopping\n") << "the program ended inside stop(), without the walk";
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{"a_foo", "b_foo"}));
}

}  // namespace
}  // namespace veldrix::test
