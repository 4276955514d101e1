#pragma once

#include "app/WorkerThread.h"
#include "controls/LineBatch.h"
#include "engine/text/CodePage.h"
#include "engine/walk/ResultSink.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace veldrix {
class FileSystem;
class JobRun;
}

// Runs one rename walk at a time on its own thread, over its own copy of the job. The
// walk's lines are collected under a lock and handed to the UI thread in batches: the
// thread posts one notification and adds to the batch until the UI thread has taken
// it, so a fast walk never floods the event queue and no line is lost or reordered.
// While lines keep coming the UI thread takes them once a frame, on a timer, and the
// walk posts nothing: taking each line as it comes would cost both threads a wake-up
// per line.
class RenameWorker : public QObject, private veldrix::ResultSink {
    Q_OBJECT

public:
    explicit RenameWorker(QObject* parent = nullptr);
    // Stops a running walk and waits for it.
    ~RenameWorker() override;

    // Starts walking a run that has begun (its record, if it keeps one, is open); false,
    // with nothing changed, while a walk or an undo is running.
    bool start(std::unique_ptr<veldrix::JobRun> run);
    // Starts undoing a recorded run (0: the newest not yet undone); false while a walk
    // or an undo is running.
    bool startUndo(const veldrix::CodePage& codePage, std::uint64_t run = 0);
    // What the last walk or undo has to say besides its lines, for a message box; empty
    // when nothing. Read it once finished() has come.
    const QString& notice() const { return m_notice; }
    bool isRunning() const { return m_thread.isRunning(); }
    // Asks the walk to stop after the entry it is on, waits for it and drops the lines
    // not yet delivered. Emits nothing: whoever stops the walk is going away. A walk
    // stuck in a call that does not return (a network mount gone away) is waited for
    // a short while, then the program ends without it.
    void stop();
    void setStopGrace(int milliseconds) { m_stopGraceMs = milliseconds; }
    // Asks the walk to stop after the entry it is on, without waiting: the lines it has
    // produced still arrive, then finished().
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // Tests walk and undo with a file system of their own (not owned); nullptr is the
    // real one. The dialog's runs are given it.
    void setFileSystem(veldrix::FileSystem* fileSystem) { m_fileSystem = fileSystem; }
    veldrix::FileSystem* fileSystem() const { return m_fileSystem; }

signals:
    void started();
    // On the UI thread, in the order the walk produced them.
    void linesArrived(const veldrix::LineBatch& lines);
    // The walk has ended and every line has been delivered.
    void finished();

private:
    void addLine(veldrix::LineKind kind, std::string_view line) override;
    void renameFailed(std::string_view newPath, int error) override;
    void addToBatch(std::string_view line, const std::string* failure);
    void flushHeldFailure();
    void deliverLines();
    void onThreadDone();
    bool launch(std::function<void()> task);
    static void RenameThreadProc(RenameWorker* worker, veldrix::JobRun& run);
    static void UndoThreadProc(RenameWorker* worker, const veldrix::CodePage& codePage, std::uint64_t run);

    WorkerThread m_thread;
    std::atomic<bool> m_stop = false;
    veldrix::FileSystem* m_fileSystem = nullptr;
    int m_stopGraceMs = 3000;
    QString m_notice;  // written by the thread, read after it has ended

    // An error line waits on the walk's thread for the reason that follows it, so that
    // both reach the list together.
    std::string m_heldFailure;
    bool m_holdingFailure = false;

    std::mutex m_mutex;
    veldrix::LineBatch m_pending;
    bool m_deliveryPosted = false;  // a notification is posted or the timer runs
    QTimer m_deliveryTimer;
};
