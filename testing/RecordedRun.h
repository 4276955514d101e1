#pragma once

#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/walk/RenameWalk.h"
#include "testing/KillSweep.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace veldrix::test {

// A recorded run of a job over a tree in UTF-8, as the companion and the dialog do it,
// with the file system and the sink a test chooses.
inline void recordedRun(RecordStore& store, const TempTree& tree, RenameJob job, FileSystem& fs, ResultSink& sink)
{
    job.root = tree.root();
    auto begun = store.beginRun(job, Encoding::Utf8);
    ASSERT_TRUE(begun) << begun.error();
    const std::unique_ptr<RunRecorder> recorder = std::move(*begun);
    RenameWalk walk(job, CodePage(Encoding::Utf8), fs, sink);
    walk.setObserver(recorder.get());
    walk.run();
    ASSERT_FALSE(walk.observerFailed());
    ASSERT_EQ(recorder->finish(false, 0), 0);
}

// The same with the lines dropped.
inline void recordedRun(RecordStore& store, const TempTree& tree, RenameJob job, FileSystem& fs)
{
    LineCollector lines;
    recordedRun(store, tree, std::move(job), fs, lines);
}

// A recorded run of the job over a fresh tree of these entries, killed before one
// file-system call after another, each time followed by an undo, which must give back
// the tree the run began with, every name and content. Returns how many runs were killed.
inline std::size_t killedRunsAreUndone(const std::vector<std::string>& entries, const RenameJob& job)
{
    struct Round {
        explicit Round(const std::vector<std::string>& entries) : tree(entries) {}
        TempTree tree;
        const std::vector<std::string> before = tree.listing(), contents = tree.contents();
        TempTree state;
        RecordStore store{state.root()};
    };
    return killBeforeEveryCall(
        [&] { return std::make_unique<Round>(entries); },
        [&](std::unique_ptr<Round>& round, std::size_t killAt) {
            PosixFileSystem real;
            KillingFileSystem fs(real, killAt);
            recordedRun(round->store, round->tree, job, fs);
        },
        [](std::unique_ptr<Round>& round, std::size_t killAt) {
            PosixFileSystem fs;
            LineCollector back;
            const UndoResult result = undoRun(round->store, 0, CodePage(Encoding::Utf8), fs, back);
            EXPECT_TRUE(result.status == UndoResult::Status::Done || result.status == UndoResult::Status::NoSuchRun)
                << "killed before call " << killAt << ": " << result.message << testing::PrintToString(back.lines);
            EXPECT_EQ(round->tree.listing(), round->before) << "killed before call " << killAt;
            EXPECT_EQ(round->tree.contents(), round->contents) << "killed before call " << killAt;
        });
}

// A record's bytes, for tests that damage them.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace veldrix::test
