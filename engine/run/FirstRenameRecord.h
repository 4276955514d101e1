#pragma once

#include "engine/record/RecordStore.h"
#include "engine/record/RunRecorder.h"
#include "engine/text/CodePage.h"
#include "engine/walk/RenameBatch.h"
#include "engine/walk/RenameJob.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veldrix {

// A run's record, begun with the first batch that renames something: a run that renames
// nothing keeps no record, and costs no file, no sync and no thread. The batches before
// it (names that stay as they are, refused names) are done without one: nothing of them
// needs undoing.
class FirstRenameRecord final : public RenameObserver {
public:
    FirstRenameRecord(RecordStore store, RenameJob job, Encoding encoding);

    bool planned(const RenameBatch& batch) override;
    bool durable(const RenameBatch& batch) override;
    bool onDisk(const RenameBatch& batch) const override;
    bool parking(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view temporary) override;
    void done(const RenameBatch& batch, const RenameBatch::Step& step, int error) override;

    // Ends the record, when there is one: 0 or the negative errno that stopped it.
    int finish(bool cutShort);
    // Why the record could not be begun (the walk then ended before its first rename);
    // empty when it was, or was never needed.
    const std::string& beginError() const { return m_beginError; }
    // The record's run id; 0 while there is no record.
    std::uint64_t id() const { return m_recorder ? m_recorder->id() : 0; }

private:
    RecordStore m_store;
    const RenameJob m_job;
    const Encoding m_encoding;
    std::unique_ptr<RunRecorder> m_recorder;
    std::uint32_t m_first = 0;  // the first batch it keeps
    std::string m_beginError;
};

}  // namespace veldrix
