#pragma once

#include "app/PreviewRows.h"
#include "app/WorkerThread.h"
#include "engine/fs/FileSystem.h"
#include "engine/fs/ListingCache.h"
#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"
#include "engine/walk/ResultSink.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veldrix {
class JobRun;
}

// The advanced window's thread: a preview (a dry run of the job), a run, or an undo, one
// at a time, each a table row per line. Rows are collected under a lock and handed to the
// UI thread in batches, as RenameWorker hands its lines, so a walk of a million files
// never floods the event queue. Paths in the rows are relative to the walk's folder.
class PreviewWorker : public QObject, private veldrix::ResultSink {
    Q_OBJECT

public:
    enum class Task { None, Preview, Run, Undo };
    // How a task ended, besides its rows.
    struct Outcome {
        Task task = Task::None;
        bool cutShort = false;     // a stop ended it before its end
        std::uint64_t record = 0;  // a run's record, to undo it; 0 when it kept none
        QString notice = {};       // what went wrong besides the rows; empty when nothing
    };

    explicit PreviewWorker(QObject* parent = nullptr);
    // Stops the task and waits for it.
    ~PreviewWorker() override;

    // Each starts a task unless one runs (false then, nothing changed).
    bool preview(const veldrix::RenameJob& job, const veldrix::CodePage& codePage);
    // A run that has begun (its record is open).
    bool run(std::unique_ptr<veldrix::JobRun> run, const std::string& root, const veldrix::CodePage& codePage);
    // Undoes the recorded run `id`, made in `root`.
    bool undo(std::uint64_t id, const std::string& root, const veldrix::CodePage& codePage);

    bool isRunning() const { return m_thread.isRunning(); }
    Task task() const { return m_task; }
    // Asks the task to stop after the entry it is on; its rows so far still arrive, then
    // finished().
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }
    // Asks the task to stop and waits for it; nothing more is emitted for it. A task
    // stuck in a call that does not return (a network mount gone away) is waited for a
    // short while, then the program ends without it, as the main dialog's walk does.
    void stop();

    // Tests run with a file system of their own (not owned); nullptr is the real one.
    void setFileSystem(veldrix::FileSystem* fileSystem) { m_fileSystem = fileSystem; }
    veldrix::FileSystem* fileSystem() const { return m_fileSystem; }

signals:
    // On the UI thread, in the walk's order.
    void rowsArrived(const PreviewRows& rows);
    // Every row has been delivered.
    void finished(const PreviewWorker::Outcome& outcome);

private:
    void resultPaths(veldrix::LineKind kind, std::string_view oldPath, std::string_view newPath, int error) override;
    void addLine(veldrix::LineKind, std::string_view) override {}
    void renameFailed(std::string_view newPath, int error) override;
    void renameCollides(std::string_view newPath, std::string_view otherPath) override;
    void renameHeldBack(std::string_view oldPath, std::string_view newPath) override;
    void folderSkipped(std::string_view path, int error) override;

    bool launch(Task task, const std::string& root, const veldrix::CodePage& codePage, std::function<void()> work);
    std::string_view relative(std::string_view path) const;
    void addRow(PreviewRows::State state, std::string_view oldPath, std::string_view newPath,
                std::string_view other, int error);
    void flushHeldError(std::string_view other, int error);
    void deliverRows();
    void onThreadDone();

    WorkerThread m_thread;
    std::atomic<bool> m_stop = false;
    Task m_task = Task::None;
    veldrix::FileSystem* m_fileSystem = nullptr;
    veldrix::PosixFileSystem m_posix;
    // The previews list each folder once: typing only recomputes the names.
    std::optional<veldrix::ListingCache> m_listings;
    veldrix::FileSystem* m_listingsOf = nullptr;
    Outcome m_outcome;  // written by the thread, read after it has ended

    // Read and written by the task's thread only, one call at a time.
    std::string m_root;  // ends in "/"
    std::string m_heldOld, m_heldNew;  // an error row waits for its reason
    int m_heldError = 0;
    bool m_holding = false;

    std::mutex m_mutex;
    PreviewRows m_pending;
    bool m_deliveryPosted = false;  // a delivery is posted or the timer runs
    QTimer m_deliveryTimer;
};
