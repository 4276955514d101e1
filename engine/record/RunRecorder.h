#pragma once

#include "engine/walk/RenameBatch.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldrix {

// Where each recorded step of an undo's batch comes from in the run's record, in order:
// the undo's record names the run's entries instead of copying them.
struct UndoOrigins {
    struct Origin {
        std::uint32_t runBatch = 0;  // the run's batch number
        std::uint32_t entry = 0;     // among its renames
        bool runsNewName = true;     // the step moves the run's new name; else a name it keeps itself
    };
    std::uint32_t sequence = 0;  // the undo's batch these are for
    std::vector<Origin> steps;
};

// Writes a run's record as the walk goes (format in RecordFormat.h): each batch is
// written before its first rename and synced to disk by a thread of its own while the
// walk does the batch before it; outcomes are collected and written with the next
// batch, so the renames themselves cost no system call. Made by RecordStore.
class RunRecorder final : public RenameObserver {
public:
    // Takes a record file open for writing, its header of `written` bytes written, and
    // its folder, which is synced with the first batch so that the file's name survives
    // a power cut. writeAhead: the renames go to the record's own file system (see
    // reserve()).
    RunRecorder(int fd, int folderFd, std::uint64_t id, std::size_t written, bool writeAhead);
    // Without finish() the record stays as a kill would leave it: interrupted.
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    std::uint64_t id() const { return m_id; }

    // Removes these files on a thread of its own, beside the run: removing a large file
    // can take a disk long. Done by the time the recorder goes.
    void removeMeanwhile(std::vector<std::string> files);
    // The record is an undo's: each batch is written as references to the run's entries,
    // taken from `origins`, which the planner fills for the batch before it is handed on.
    void recordUndoFrom(const UndoOrigins* origins) { m_origins = origins; }

    bool planned(const RenameBatch& batch) override;
    bool durable(const RenameBatch& batch) override;
    bool onDisk(const RenameBatch& batch) const override;
    bool parking(const RenameBatch& batch, const RenameBatch::Step& step, std::string_view temporary) override;
    void done(const RenameBatch& batch, const RenameBatch::Step& step, int error) override;

    // The end frame. It is not synced: every rename was on disk before it was done, and
    // a record whose end was lost reads as interrupted. 0, or the negative errno that
    // stopped the record.
    int finish(bool stopped, std::uint32_t errorLines);
    // 0 while all is well, else the negative errno that stopped the record.
    int error() const;

private:
    void flushOutcomes();       // into m_pending
    void writeRunBatch(const RenameBatch& batch);
    bool writeUndoBatch(const RenameBatch& batch);
    bool writePending();        // m_pending to the file
    bool reserve(std::size_t end);
    void syncLoop();
    void stopSyncing();

    const int m_fd;
    int m_folderFd;
    const std::uint64_t m_id;
    const bool m_writeAhead;
    std::size_t m_end;        // of the frames written
    std::size_t m_zeros = 0;  // the file is written with zeros up to here
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_pending;
    std::int64_t m_written = -1;  // the last batch written, and the last one on disk
    std::int64_t m_synced = -1;
    int m_error = 0;
    bool m_quit = false;
    std::uint32_t m_renamed = 0;
    std::uint32_t m_outcomeBatch = 0, m_outcomeFirst = 0;
    std::vector<std::int32_t> m_outcomes;
    const UndoOrigins* m_origins = nullptr;
    std::thread m_syncer;
    std::thread m_remover;
};

}  // namespace veldrix
