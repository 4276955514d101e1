// The advanced window offscreen: shows the table of the find text's first character, then
// types the rest key by key, faster than the pause the table waits for, and measures the
// time from the last key to the table showing the preview of the whole text, and how
// late the event loop ran meanwhile (the table scrolled to its end and the window
// repainted every 50 ms, as a user watching would have it), and the memory the rows take.
//
//   veldrix-advanced-bench [--find F] [--replace R] [--key-ms N] FOLDER
//
// Prints one line of key=value pairs. Renames nothing: the table is a dry run.
#include "app/AdvancedWindow.h"
#include "app/PreviewModel.h"
#include "bench/LatenessProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString find = QStringLiteral("foo"), replace = QStringLiteral("bar"), folder;
    int keyMs = 30;  // a quick typist; shorter than the pause, so only the last key counts
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--find" && i + 1 < args.size())
            find = args[++i];
        else if (args[i] == "--replace" && i + 1 < args.size())
            replace = args[++i];
        else if (args[i] == "--key-ms" && i + 1 < args.size())
            keyMs = args[++i].toInt();
        else
            folder = args[i];
    }
    if (folder.isEmpty() || find.size() < 2) {
        std::fprintf(stderr, "usage: veldrix-advanced-bench [--find F] [--replace R] [--key-ms N] FOLDER\n"
                             "(F of two characters at least)\n");
        return 2;
    }

    AdvancedWindow window(*veldrix::CodePage::fromLocale());
    // The table of the find text's first character first: the folder has been listed once
    // and the keys start from a settled window.
    window.setFields({.folder = folder.toStdString(), .find = find.left(1).toStdString(),
                      .replace = replace.toStdString(), .subDirs = true});
    window.show();
    auto* findBox = window.findChild<QLineEdit*>(QStringLiteral("find"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("table"));
    QEventLoop settle;
    QObject::connect(&window, &AdvancedWindow::tableSettled, &settle, &QEventLoop::quit);
    settle.exec();
    window.grab();
    const double residentBefore = residentMiB();

    LatenessProbe probe(10, [&] {
        static int tick = 0;
        if (++tick % 5 == 0) {  // every 50 ms: follow the end of the table and repaint
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
            window.grab();
        }
    });
    QElapsedTimer clock;
    qint64 lastKeyNs = -1;
    double updateSeconds = 0;
    int previews = 0;
    QObject::connect(&window, &AdvancedWindow::tableSettled, &app, [&] {
        ++previews;
        if (lastKeyNs < 0 || !window.previewCurrent())
            return;
        table->scrollToBottom();
        table->viewport()->repaint();
        updateSeconds = (clock.nsecsElapsed() - lastKeyNs) / 1e9;
        probe.stop();
        app.quit();
    });
    QTimer keys;
    int typed = 1;
    keys.setInterval(keyMs);
    QObject::connect(&keys, &QTimer::timeout, &app, [&] {
        findBox->setText(find.left(++typed));
        if (typed == find.size()) {
            lastKeyNs = clock.nsecsElapsed();
            keys.stop();
        }
    });
    probe.start();
    clock.start();
    keys.start();
    app.exec();

    const PreviewModel& model = window.model();
    std::printf("update_seconds=%.4f max_late_ms=%.1f ticks=%ld rows=%d renames=%zu previews=%d table_mib=%.1f "
                "peak_mib=%.1f\n",
                updateSeconds, probe.maxLateMs(), probe.ticks(), model.rowCount(),
                model.count(PreviewRows::State::Renames), previews, residentMiB() - residentBefore, peakMiB());
    return 0;
}
