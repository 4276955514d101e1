// Not a test of the program: a race of our own, made on purpose in the shape of the
// dialog's worker (a thread adds lines to the batch that the UI thread takes through a
// queued call) but without the lock. scripts/test-threads.sh runs it under
// ThreadSanitizer with tests/tsan.supp and fails unless the race is reported: the
// suppressions may name Qt's own hand-offs only.
#include "controls/LineBatch.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <utility>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    veldrix::LineBatch pending, taken;
    std::atomic<bool> tookIt = false;  // relaxed: no order between the threads but the race's
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QMetaObject::invokeMethod(&app, [&] {
            std::swap(pending, taken);
            tookIt.store(true, std::memory_order_relaxed);
        }, Qt::QueuedConnection);
        // Lines keep coming while the UI thread takes the batch, and after.
        for (int after = 0; after < 100; after += tookIt.load(std::memory_order_relaxed))
            pending.append("a_foo -> a_bar");  // the lock left out
    }));
    QObject::connect(thread.get(), &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    thread->start();
    app.exec();
    thread->wait();
    return 0;
}
