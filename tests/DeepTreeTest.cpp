// A folder tree 19,900 deep, its paths far longer than PATH_MAX: the walk keeps its own
// stack, so a thread's 2 MiB stack is no limit, and neither are open descriptors: with a
// descriptor for every folder on the way down, or with a thousand in all, the bottom file
// is renamed and undone.
#include "app/RenameWorker.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"
#include "testing/ChildProcess.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace veldrix::test {
namespace {

constexpr int depth = 19900;
constexpr std::size_t smallStack = 2 << 20;
const CodePage utf8(Encoding::Utf8);

// The soft limit on open descriptors, for as long as this lives; the hard limit is
// raised where needed, which root may do.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const rlimit wanted{soft, std::max(soft, m_saved.rlim_max)};
        m_set = setrlimit(RLIMIT_NOFILE, &wanted) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// Runs fn on a thread of its own with a 2 MiB stack.
void onSmallStack(const std::function<void()>& fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, smallStack);
    pthread_t thread;
    const auto body = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The stack size of the thread that opens the walk's root.
class StackProbe : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int openRoot(const std::string& path) override
    {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        return ForwardingFileSystem::openRoot(path);
    }
    std::size_t stack = 0;
};

// A chain of folders "d/d/.../d/" with the file "a_foo" at the bottom, made relative to
// open folders, as no path reaches that deep. On tmpfs where there is one: removing
// 19,900 folders from a disk costs seconds.
class DeepTree : public ::testing::Test {
protected:
    DeepTree()
        : m_tree({}, access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")
    {
        int fd = open(m_tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < depth && fd >= 0; ++i) {
            const int sub = mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            close(fd);
            fd = sub;
        }
        if (fd < 0 || close(openat(fd, "a_foo", O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) != 0)
            throw std::runtime_error("cannot build the deep tree");
        close(fd);
    }

    // The names in the bottom folder.
    std::vector<std::string> bottom() const
    {
        int fd = open(m_tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < depth && fd >= 0; ++i) {
            const int sub = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = sub;
        }
        std::vector<std::string> names;
        DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
        while (const dirent* d = dir ? readdir(dir) : nullptr)
            if (d->d_name[0] != '.')
                names.emplace_back(d->d_name);
        if (dir)
            closedir(dir);
        return names;
    }

    RenameJob job(std::string find, std::string replace) const
    {
        RenameJob job = makeJob("*.*", std::move(find), std::move(replace), 1);
        job.root = m_tree.root();
        return job;
    }

    TempTree m_tree;
    TempTree m_state;  // the run records
};

// One descriptor for each folder and the root, and room for the rest of the process.
constexpr rlim_t enough = depth + 64;

TEST_F(DeepTree, WalkOnASmallStackRenamesTheBottomFileAndUndoBringsItBack)
{
    const DescriptorLimit limit(enough);
    if (!limit.set())
        GTEST_SKIP() << "cannot raise the limit on open descriptors to " << enough;
    RecordStore store(m_state.root());
    LineCollector sink, undoSink;
    bool kept = false;
    UndoResult undone;
    onSmallStack([&] {
        auto begun = store.beginRun(job("foo", "bar"), Encoding::Utf8);
        if (!begun)
            return;
        const std::unique_ptr<RunRecorder> recorder = std::move(*begun);
        PosixFileSystem fs;
        RenameWalk walk(job("foo", "bar"), utf8, fs, sink);
        walk.setObserver(recorder.get());
        walk.run();
        kept = !walk.observerFailed() && recorder->finish(false, 0) == 0;
    });
    ASSERT_TRUE(kept);
    EXPECT_EQ(sink.skipped, std::vector<std::string>{});
    EXPECT_EQ(sink.lines, std::vector<std::string>{"成功:d/a_foo→d/a_bar"});
    EXPECT_EQ(bottom(), std::vector<std::string>{"a_bar"});

    onSmallStack([&] {
        PosixFileSystem fs;
        undone = undoRun(store, 0, utf8, fs, undoSink);
    });
    EXPECT_EQ(undone.status, UndoResult::Status::Done) << undone.message;
    EXPECT_EQ(undoSink.skipped, std::vector<std::string>{});
    EXPECT_EQ(bottom(), std::vector<std::string>{"a_foo"});
}

// The companion with a thousand descriptors, the hard limit too, as `ulimit -n 1000`
// leaves it: it lets the folders above go and opens them again on its way back up.
TEST_F(DeepTree, TheCompanionWithAThousandDescriptorsRenamesTheBottomFileAndUndoesIt)
{
    const auto cli = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -n 1000 && exec \"$0\" \"$@\"", VELDRIX_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, {"LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + m_state.root()});
    };
    const ProcessResult run = cli({"--subdirs", "--find", "foo", "--replace", "bar", m_tree.root()});
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
    EXPECT_EQ(run.out, "成功:d/a_foo→d/a_bar\n");
    EXPECT_EQ(bottom(), std::vector<std::string>{"a_bar"});
    const ProcessResult undo = cli({"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.err.substr(0, 300);
    EXPECT_EQ(bottom(), std::vector<std::string>{"a_foo"});
}

// A run raises its soft limit on descriptors to the hard one, which needs no privilege,
// so that it lets few folders go.
TEST_F(DeepTree, ARunRaisesItsDescriptorLimitToReachTheBottom)
{
    rlimit hard{};
    getrlimit(RLIMIT_NOFILE, &hard);
    if (hard.rlim_max != RLIM_INFINITY && hard.rlim_max < enough)
        GTEST_SKIP() << "the hard limit on open descriptors is below " << enough;
    const DescriptorLimit limit(1000);
    ASSERT_TRUE(limit.set());
    LineCollector sink;
    onSmallStack([&] {
        const RunResult result = runJob(job("foo", "bar"), utf8, {.record = false}, sink);
        EXPECT_EQ(result.status, RunResult::Status::Done);
    });
    EXPECT_EQ(sink.skipped, std::vector<std::string>{});
    EXPECT_EQ(sink.lines, std::vector<std::string>{"成功:d/a_foo→d/a_bar"});
    EXPECT_EQ(bottom(), std::vector<std::string>{"a_bar"});
}

// The dialog's walk runs on a thread of its own, which takes the process's default stack
// size: made 2 MiB here.
TEST_F(DeepTree, DialogWorkerOnASmallStackRenamesTheBottomFile)
{
    const DescriptorLimit limit(enough);
    if (!limit.set())
        GTEST_SKIP() << "cannot raise the limit on open descriptors to " << enough;
    pthread_attr_t saved, attr;
    pthread_getattr_default_np(&saved);
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, smallStack);
    ASSERT_EQ(pthread_setattr_default_np(&attr), 0);

    int argc = 1;
    char name[] = "DeepTreeTest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PosixFileSystem real;
    StackProbe fs(real);
    RenameWorker worker;
    worker.setFileSystem(&fs);
    std::vector<std::string> lines;
    QObject::connect(&worker, &RenameWorker::linesArrived, [&](const LineBatch& batch) {
        for (std::size_t i = 0; i < batch.size(); ++i)
            lines.emplace_back(batch.line(i));
    });
    QObject::connect(&worker, &RenameWorker::finished, &app, &QCoreApplication::quit);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    ASSERT_TRUE(worker.start(std::make_unique<JobRun>(job("foo", "bar"), utf8, RunOptions{.record = false, .fileSystem = &fs})));
    app.exec();
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&attr);
    pthread_attr_destroy(&saved);

    EXPECT_FALSE(worker.isRunning());
    EXPECT_GT(fs.stack, 0u);
    EXPECT_LE(fs.stack, smallStack);
    EXPECT_EQ(lines, std::vector<std::string>{"成功:d/a_foo→d/a_bar"});
    EXPECT_EQ(bottom(), std::vector<std::string>{"a_bar"});
}

}  // namespace
}  // namespace veldrix::test
