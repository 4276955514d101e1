#pragma once

#include "engine/record/RecordStore.h"
#include "engine/walk/RenameWalk.h"
#include "testing/TempTree.h"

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
