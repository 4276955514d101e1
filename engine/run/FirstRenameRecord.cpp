/*
 * Defers the run's record until a batch first has recorded steps, then begins it through the store
 * and passes every observer call to that recorder. Until it exists, batches count as durable and
 * on disk, and parking refuses. Batches numbered before m_first were done without a record, so
 * they still count as durable.
 */
#include "engine/run/FirstRenameRecord.h"

#include <utility>

namespace veldrix {

FirstRenameRecord::FirstRenameRecord(RecordStore store, RenameJob job, Encoding encoding)
    : m_store(std::move(store))
    , m_job(std::move(job))
    , m_encoding(encoding)
{
}

bool FirstRenameRecord::planned(const RenameBatch& batch)
{
    // A batch with no recorded steps goes ahead without a record. The first batch that has some
    // begins the run. If beginning fails, the error is kept for beginError() and the batch is
    // refused.
    if (!m_recorder) {
        if (batch.recordedSteps() == 0)
            return true;
        RecordStore::Begun begun = m_store.beginRun(m_job, m_encoding);
        if (!begun) {
            m_beginError = begun.error();
            return false;
        }
        m_recorder = std::move(*begun);
        m_first = batch.sequence;
    }
    return m_recorder->planned(batch);
}

bool FirstRenameRecord::durable(const RenameBatch& batch)
{
    return !m_recorder || batch.sequence < m_first || m_recorder->durable(batch);
}

bool FirstRenameRecord::onDisk(const RenameBatch& batch) const
{
    return !m_recorder || batch.sequence < m_first || m_recorder->onDisk(batch);
}

bool FirstRenameRecord::parking(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view temporary)
{
    return m_recorder && m_recorder->parking(batch, step, temporary);
}

void FirstRenameRecord::done(const RenameBatch& batch, const RenameBatch::Step& step, int error)
{
    if (m_recorder)
        m_recorder->done(batch, step, error);
}

int FirstRenameRecord::finish(bool cutShort)
{
    return m_recorder ? m_recorder->finish(cutShort, 0) : 0;
}

}  // namespace veldrix
