// The dialog end to end, offscreen: fills the form, presses Start and measures the time
// to the last line shown, how late the event loop ran meanwhile (while the list is
// scrolled to its end and the window repainted every 50 ms, as a user watching would
// have it) and the memory the lines take.
//
//   veldrix-dialog-bench [--ignore-case] [--type T] [--find F] [--replace R] FOLDER
//
// Prints one line of key=value pairs.
#include "app/CVELDRIXDlg.h"
#include "bench/LatenessProbe.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "res/Resource.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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

    bool matchCase = true;
    QString type = QStringLiteral("*.txt"), find = QStringLiteral("foo"), replace = QStringLiteral("bar");
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--ignore-case")
            matchCase = false;
        else if (args[i] == "--type" && i + 1 < args.size())
            type = args[++i];
        else if (args[i] == "--find" && i + 1 < args.size())
            find = args[++i];
        else if (args[i] == "--replace" && i + 1 < args.size())
            replace = args[++i];
        else
            folder = args[i];
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: veldrix-dialog-bench [--ignore-case] [--type T] [--find F] [--replace R] FOLDER\n");
        return 2;
    }

    CVELDRIXDlg dlg;
    dlg.Create();
    dlg.show();
    const auto box = [&](int id) { return qobject_cast<ComboBox*>(dlg.GetDlgItem(id)); };
    box(IDC_CB_DIR)->setEditText(folder);
    box(IDC_CB_FIND)->setEditText(find);
    box(IDC_CB_REPLACE)->setEditText(replace);
    box(IDC_CB_FILETYPE)->setEditText(type);
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_CHK_SUBDIR))->setChecked(true);
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_CHK_MATCHCASE))->setChecked(matchCase);
    app.processEvents();
    dlg.grab();  // the first paint is not part of the walk
    const double residentBefore = residentMiB();

    ListBox* list = dlg.m_lbResult;
    int paints = 0;
    LatenessProbe probe(10, [&] {
        static int tick = 0;
        if (++tick % 5 == 0) {  // every 50 ms: follow the end of the list and repaint
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            dlg.grab();
            ++paints;
        }
    });

    QElapsedTimer clock;
    double walkSeconds = 0;
    QObject::connect(const_cast<RenameWorker*>(&dlg.worker()), &RenameWorker::finished, &app, [&] {
        // Every line is in the list now; show the last one.
        list->scrollToBottom();
        list->viewport()->repaint();
        walkSeconds = clock.nsecsElapsed() / 1e9;
        probe.stop();
        app.quit();
    });
    probe.start();
    clock.start();
    qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_BTN_START))->click();
    if (!dlg.worker().isRunning()) {
        std::fprintf(stderr, "veldrix-dialog-bench: Start did not start a walk\n");
        return 2;
    }
    app.exec();

    std::printf("walk_seconds=%.4f max_late_ms=%.1f ticks=%ld paints=%d lines=%d list_mib=%.1f peak_mib=%.1f\n",
                walkSeconds, probe.maxLateMs(), probe.ticks(), paints, list->GetCount(),
                residentMiB() - residentBefore, peakMiB());
    return 0;
}
