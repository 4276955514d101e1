// Closing the dialog while a walk runs, a hundred times over the same folder of 2,000
// files: by its close box, by Esc, or by destroying it outright, through the kernel's
// no-replace rename and through the link fallback. Each walk is parked inside a rename
// at a random file until the stop is asked for, so every close lands mid-walk at a
// different place. Nothing may crash, no file may be left half renamed (two names, or
// none), the walk stops right after the rename it was in, and no line may reach the
// list once the dialog is closing.
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/GateFileSystem.h"
#include "testing/PageCatcher.h"
#include "testing/ShownDialog.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

using veldrix::test::ShownDialog;
using veldrix::test::TempTree;

namespace {

constexpr int fileCount = 2000;
constexpr int rounds = 100;

std::string fileName(int index, char suffix)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%06d_%c.txt", index, suffix);
    return name;
}

// Every file once, under one of its two names, its content its number.
QString checkTree(const std::string& root)
{
    std::vector<int> seen(fileCount, 0);
    int entries = 0;
    DIR* dir = opendir(root.c_str());
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        ++entries;
        int index = -1;
        char suffix = 0;
        if (std::sscanf(name.c_str(), "f%6d_%c.txt", &index, &suffix) != 2 || index < 0 || index >= fileCount
            || name != fileName(index, suffix) || (suffix != 'a' && suffix != 'b'))
            return QStringLiteral("stray entry %1").arg(QString::fromStdString(name));
        char content[16] = {};
        const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY);
        const ssize_t n = read(fd, content, sizeof content - 1);
        close(fd);
        if (n <= 0 || std::atoi(content) != index)
            return QStringLiteral("%1 holds \"%2\"").arg(QString::fromStdString(name), content);
        ++seen[static_cast<std::size_t>(index)];
    }
    closedir(dir);
    for (int i = 0; i < fileCount; ++i)
        if (seen[static_cast<std::size_t>(i)] != 1)
            return QStringLiteral("file %1 is there %2 times").arg(i).arg(seen[static_cast<std::size_t>(i)]);
    return entries == fileCount ? QString() : QStringLiteral("%1 entries").arg(entries);
}

int countEndingIn(const std::string& root, std::string_view suffix)
{
    int count = 0;
    DIR* dir = opendir(root.c_str());
    while (const dirent* d = readdir(dir))
        count += std::string_view(d->d_name).ends_with(suffix);
    closedir(dir);
    return count;
}

}  // namespace

class DialogCloseTest : public QObject {
    Q_OBJECT

private slots:
    void closingDuringLongWalksLosesNothingAndDeliversNoLateLine();
};

void DialogCloseTest::closingDuringLongWalksLosesNothingAndDeliversNoLateLine()
{
    veldrix::test::PageCatcher exitPages;  // the dialog opens one when cancelled
    TempTree tree;
    for (int i = 0; i < fileCount; ++i) {
        const int fd = open(tree.path(fileName(i, 'a')).c_str(), O_CREAT | O_WRONLY, 0644);
        const std::string content = std::to_string(i);
        QVERIFY(fd >= 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
        close(fd);
    }

    enum class Close { CloseBox, Escape, Destroy };
    int closedMidWalk = 0, lateLines = 0;  // walks still running when closed; lines shown after
    long delivered = 0;
    QRandomGenerator random(20260101);
    for (int round = 0; round < rounds; ++round) {
        veldrix::PosixFileSystem real;
        veldrix::test::NoReplaceUnsupported fallback(real);
        // Renaming the larger half, parked at a random one of its files.
        const int aNames = countEndingIn(tree.root(), "_a.txt");
        const bool forward = aNames >= fileCount / 2;
        const int holdAt = static_cast<int>(random.bounded(1, (forward ? aNames : fileCount - aNames) + 1));
        const Close how = static_cast<Close>(round % 3);

        // The gate outlives the dialog, whose walk may still be inside it while closing.
        const CVELDRIXDlg* live = nullptr;
        veldrix::test::GateFileSystem gate(round % 2 ? static_cast<veldrix::FileSystem&>(fallback) : real,
                                           [&live] { return live->worker().stopRequested(); }, holdAt);
        auto form = std::make_unique<ShownDialog<>>();
        CVELDRIXDlg* dlg = &form->dlg;
        live = dlg;
        dlg->setWalkFileSystem(&gate);
        bool closing = false;
        connect(&dlg->worker(), &RenameWorker::linesArrived, this, [&](const veldrix::LineBatch& lines) {
            delivered += static_cast<long>(lines.size());
            lateLines += closing ? static_cast<int>(lines.size()) : 0;
        });
        form->start({.folder = QString::fromStdString(tree.root()),
                     .find = forward ? "_a" : "_b",
                     .replace = forward ? "_b" : "_a"});
        QVERIFY(QTest::qWaitFor([&] { return gate.held(); }, 10000));

        closedMidWalk += dlg->worker().isRunning();
        const int shown = dlg->m_lbResult->GetCount();
        closing = true;
        switch (how) {
        case Close::CloseBox:
            dlg->close();
            break;
        case Close::Escape:
            form->key(Qt::Key_Escape);
            break;
        case Close::Destroy:
            break;
        }
        if (how != Close::Destroy) {
            QVERIFY(!dlg->isVisible());
            QVERIFY(!dlg->worker().isRunning());
            QCoreApplication::processEvents();
            QCOMPARE(dlg->m_lbResult->GetCount(), shown);
        }
        form.reset();
        QCoreApplication::processEvents();  // whatever was queued for the dialog is dropped
        QCOMPARE(gate.renames(), holdAt);
    }

    qInfo("%d rounds, %d closed during the walk, %ld lines shown, %d after closing", rounds, closedMidWalk,
          delivered, lateLines);
    QCOMPARE(lateLines, 0);
    QCOMPARE(closedMidWalk, rounds);
    const QString fault = checkTree(tree.root());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

VELDRIX_DIALOG_TEST_MAIN(DialogCloseTest)
#include "DialogCloseTest.moc"
