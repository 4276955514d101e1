// The rename form: what Start and Browse do to the form and the job, real walks started
// from the dialog, one walk at a time, and closing the dialog while a walk runs.
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "framework/BrowseForFolder.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/GateFileSystem.h"
#include "testing/ShownDialog.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include <QMenu>
#include <QSignalSpy>

#include <atomic>

using veldrix::test::GateFileSystem;
using veldrix::test::ShownDialog;
using veldrix::test::TempTree;

namespace {

// A folder of many files that exists only in memory; every rename succeeds.
class ManyFilesFileSystem : public veldrix::FileSystem {
public:
    // Holds only how many entries readFolder reports; nothing is kept between calls, so the walk's
    // renames never change what the next listing returns.
    explicit ManyFilesFileSystem(int files) : m_files(files) {}
    // Any root path opens, and no other override here looks at the fixed descriptor it returns.
    int openRoot(const std::string&) override { return 100; }
    // Opening a subfolder fails with -ENOENT; readFolder reports only files, so the walk finds no
    // folder to open.
    int openFolder(int, const char*) override { return -ENOENT; }
    void closeFolder(int) override {}
    veldrix::EntryKind kindOfLink(int, const char*) override { return veldrix::EntryKind::File; }
    // All names come from one call, zero-padded to six digits so that byte order equals numeric
    // order: with 20000 files they run from f_000000.txt to f_019999.txt, which lets the test
    // expect line i to carry number i.
    int readFolder(int, veldrix::FolderListing& out) override
    {
        for (int i = 0; i < m_files; ++i)
            out.add(QStringLiteral("f_%1.txt").arg(i, 6, 10, QLatin1Char('0')).toStdString(),
                    veldrix::EntryKind::File);
        // Zero is success; the other overrides report failure as a negative errno.
        return 0;
    }
    int renameNoReplace(int, const char*, const char*) override { return 0; }
    int link(int, const char*, const char*) override { return 0; }
    int unlink(int, const char*) override { return 0; }
    // identify reports every name as absent.
    int identify(int, const char*, veldrix::FileIdentity&) override { return -ENOENT; }
    int renameChecked(int, const char*, const char*) override { return 0; }

private:
    int m_files;
};

}  // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies the rows for slot X,
// which reads them with QFETCH.
class RenameFormTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls cleanup after each test function, so a picker stub set by one test is gone
    // before the next; the stubs capture locals by reference that die when their test returns.
    void cleanup() { SetFolderPicker({}); }

    void startTakesTheFormIntoTheJob_data();
    void startTakesTheFormIntoTheJob();
    void blankFolderMakesStartDoNothing();
    void startingTwiceListsTheFolderTwice();
    void walkStartedFromTheDialogRenamesAndListsInOrder();
    void failedRenamesAreMarkedWithWhyTheyFailed_data();
    void failedRenamesAreMarkedWithWhyTheyFailed();
    void formAloneBrowsesAndStarts();
    void textsReachTheWalkAsTyped_data();
    void textsReachTheWalkAsTyped();
    void manyLinesArriveInOrderAndNoneIsLost();
    void startDuringAWalkIsRefused();
    void closingDuringAWalkStopsItBetweenTwoFiles();
    void stopItemStopsTheWalkBetweenTwoFilesAndKeepsTheList_data();
    void stopItemStopsTheWalkBetweenTwoFilesAndKeepsTheList();
    void previewShowsExactlyWhatTheFollowingStartDoes();
    void previewDuringAWalkIsRefused();
    void browsePutsTheFolderWithOneTrailingSeparator_data();
    void browsePutsTheFolderWithOneTrailingSeparator();
    void browsedFolderReachesTheWalkByteForByte();
};

void RenameFormTest::startTakesTheFormIntoTheJob_data()
{
    QTest::addColumn<QString>("folderText");  // "{root}" is a fresh temporary folder
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("file");     // the one file in the folder
    QTest::addColumn<QString>("renamed");  // its name after the walk

    // Leading blanks and a trailing tab around the folder must be dropped before the folder is
    // walked and listed.
    QTest::newRow("blanks around the folder are trimmed") << "  {root} \t" << "a" << "b" << false << "a.txt"
                                                          << "b.txt";
    // Without case matching, "AbC" becomes "abc" and is found in the lower-cased "1abc.txt", which
    // gives "1XyZ.txt": the replacement keeps its capitals.
    QTest::newRow("find lower-cased when case is not matched, replacement kept")
        << "{root}" << "AbC" << "XyZ" << false << "1ABC.txt" << "1XyZ.txt";
    // With case matching, "AbC" does not occur in "1abc.txt", so the file keeps its name.
    QTest::newRow("find kept when case is matched") << "{root}" << "AbC" << "XyZ" << true << "1abc.txt" << "1abc.txt";
    // The same lower-casing for letters outside ASCII: "ÄbÇ" and the file name both lower-case to
    // "äbç", so "1ÄBÇ.txt" becomes "1Ö.txt".
    QTest::newRow("non-ASCII find lower-cased in the code page")
        << "{root}" << "ÄbÇ" << "Ö" << false << "1ÄBÇ.txt" << "1Ö.txt";
    QTest::newRow("a single space is a find text") << "{root}" << " " << "_" << false << "a b.txt" << "a_b.txt";
    // Trimmed texts would give the same file name here; this row is told apart by the m_strFind
    // and m_strReplace checks against the typed texts.
    QTest::newRow("texts are not trimmed") << "{root}" << " a " << " b " << true << "x a y.txt" << "x b y.txt";
}

void RenameFormTest::startTakesTheFormIntoTheJob()
{
    QFETCH(QString, folderText);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(bool, matchCase);
    QFETCH(QString, file);
    QFETCH(QString, renamed);

    TempTree tree({file.toStdString()});
    const QString root = QString::fromStdString(tree.root());
    ShownDialog form;
    // A line from an earlier walk, so the empty list checked below shows that Start cleared it.
    form.dlg.m_lbResult->AddString("a line of an earlier walk");
    // {root} is expanded to the temporary folder and the blanks around it are kept; the file type
    // keeps its leading space.
    form.start({.folder = QString::fromStdString(expand(tree, folderText.toStdString())),
                .find = find,
                .replace = replace,
                .type = " *.txt",
                .subfolders = true,
                .matchCase = matchCase});

    // The job gets the folder trimmed, with no separator added.
    QCOMPARE(form.dlg.m_strRootDir, root.toStdString());
    // Start also puts the trimmed folder into the folder box's list.
    QCOMPARE(form.folderList(), QStringList{root});
    QCOMPARE(form.dlg.m_strFind, find.toStdString());  // the walk lower-cases its own copy
    QCOMPARE(form.dlg.m_strReplace, replace.toStdString());
    // The file type is taken without trimming.
    QCOMPARE(form.dlg.m_strFileType, std::string(" *.txt"));
    QCOMPARE(form.dlg.m_bSubDir, true);
    QCOMPARE(form.dlg.m_bMatchCase, matchCase);
    QVERIFY(form.lines().isEmpty());  // the list is cleared for the new walk
    // The tree is compared only after the walk has finished.
    QVERIFY(form.waitForWalk());
    QCOMPARE(tree.listing(), std::vector<std::string>({renamed.toStdString()}));
}

void RenameFormTest::blankFolderMakesStartDoNothing()
{
    // An empty text and one made of blanks and a tab must act the same.
    for (const QString& folder : {QString(), QStringLiteral("  \t ")}) {
        ShownDialog form;
        form.dlg.m_lbResult->AddString("kept");
        // A find text is given, so the still-empty m_strFind below shows the form never reached
        // the job.
        form.start({.folder = folder, .find = "x"});
        QCOMPARE(form.lines(), QStringList{"kept"});
        // Nothing was added to the folder list, no job field was set, no walk began and the cursor
        // never changed.
        QCOMPARE(form.dlg.m_cbDir->GetCount(), 0);
        QCOMPARE(form.dlg.m_strFind, std::string());
        QVERIFY(!form.dlg.worker().isRunning());
        QCOMPARE(form.dlg.cursor().shape(), Qt::ArrowCursor);
    }
}

void RenameFormTest::startingTwiceListsTheFolderTwice()
{
    TempTree tree;
    const QString root = QString::fromStdString(tree.root());
    ShownDialog form;
    QVERIFY(form.run({.folder = root}));
    // The second Start reads the form as run left it.
    form.click(IDC_BTN_START);
    QVERIFY(form.waitForWalk());
    // Each Start adds the folder, even when it is already in the list.
    QCOMPARE(form.folderList(), QStringList({root, root}));
    QCOMPARE(form.box(IDC_CB_DIR)->currentText(), root);  // the edit text is left alone
}

void RenameFormTest::walkStartedFromTheDialogRenamesAndListsInOrder()
{
    TempTree tree({"b_1.txt", "a_1.txt", "a_1.doc", "sub/", "sub/c_1.txt", "x.txt"});
    ShownDialog form;
    form.start({.folder = QString::fromStdString(tree.root()),
                .find = "_1",
                .replace = "_2",
                .type = "*.txt",
                .subfolders = true});
    // Checked before waiting: the busy cursor is already set when Start returns.
    QCOMPARE(form.dlg.cursor().shape(), Qt::BusyCursor);
    QVERIFY(form.waitForWalk());

    // {top} is the form the lines use for files directly in the root.
    const QString t = QString::fromStdString(expand(tree, "{top}"));
    // a_1.txt comes before b_1.txt although it was created after it, and sub comes after b_1.txt:
    // byte order. Files in sub are shown relative to the root. a_1.doc fails the type and x.txt
    // holds no "_1", so neither gets a line.
    QCOMPARE(form.lines(), QStringList({
                               QString::fromUtf8("成功:%1/a_1.txt→%1/a_2.txt").arg(t),
                               QString::fromUtf8("成功:%1/b_1.txt→%1/b_2.txt").arg(t),
                               QString::fromUtf8("成功:sub/c_1.txt→sub/c_2.txt"),
                           }));
    QCOMPARE(tree.listing(),
             std::vector<std::string>({"a_1.doc", "a_2.txt", "b_2.txt", "sub/", "sub/c_2.txt", "x.txt"}));
    // The cursor is back to the arrow once the walk is done.
    QCOMPARE(form.dlg.cursor().shape(), Qt::ArrowCursor);
}

void RenameFormTest::failedRenamesAreMarkedWithWhyTheyFailed_data()
{
    QTest::addColumn<bool>("preview");
    QTest::newRow("a run") << false;
    QTest::newRow("a preview") << true;
}

// The reason comes after its line (ResultSink::renameFailed); it reached no one.
void RenameFormTest::failedRenamesAreMarkedWithWhyTheyFailed()
{
    QFETCH(bool, preview);
    // a_foo.txt becomes a_bar.txt; b_bar.txt holds no "foo"; b_foo.txt, after it in byte order,
    // would become b_bar.txt, which exists, so its line is an error naming that target with the
    // full root path.
    TempTree tree({"a_foo.txt", "b_bar.txt", "b_foo.txt"});
    ShownDialog form;
    form.fill({.folder = QString::fromStdString(tree.root()), .find = "foo", .replace = "bar"});
    if (preview)
        form.dlg.OnPreviewReplace();
    else
        form.click(IDC_BTN_START);
    QVERIFY(form.waitForWalk());

    const QString t = QString::fromStdString(expand(tree, "{top}"));
    const QStringList lines = {QString::fromUtf8("成功:%1/a_foo.txt→%1/a_bar.txt").arg(t),
                               QString::fromUtf8("错误:%1/b_bar.txt").arg(QString::fromStdString(tree.root()))};
    // A preview puts its header line above the same lines a run gives.
    QCOMPARE(form.lines(), preview ? QStringList{QString::fromUtf8("预览:")} + lines : lines);
    ListBox* list = form.dlg.m_lbResult;
    // The error is the last line, after the header if there is one.
    const int error = list->GetCount() - 1;
    // Only the error row is marked as a failure.
    for (int row = 0; row < list->GetCount(); ++row)
        QCOMPARE(list->isFailure(row), row == error);
    // The list keeps the reason with the row, apart from the row's text.
    QCOMPARE(list->failureReason(error), QString::fromUtf8("已有同名的文件,没有替换它"));
}

// The form binds its own buttons: without the main dialog around it, Browse and Start
// still work.
void RenameFormTest::formAloneBrowsesAndStarts()
{
    TempTree tree({"a_1.txt"});
    // The stub returns the tree's root, whatever title and start folder Browse passes.
    SetFolderPicker([&](const QString&, QWidget*, const std::string&) -> std::optional<std::string> {
        return tree.root();
    });
    // ShownDialog<RenameForm> shows the form alone, without CVELDRIXDlg around it.
    ShownDialog<RenameForm> form;
    form.click(IDC_BTN_BROWSE);
    // No folder is given, so the walk uses what Browse put in the box.
    QVERIFY(form.run({.find = "_1", .replace = "_2"}));
    QCOMPARE(tree.listing(), std::vector<std::string>({"a_2.txt"}));
}

void RenameFormTest::textsReachTheWalkAsTyped_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("renamedTo");

    QTest::newRow("a single space is found") << " " << "_" << true << "a b.txt" << "a_b.txt";
    // Without case matching the whole name is lower-cased: "FOTO" finds "foto" in "foto 1.txt",
    // which gives "Bild 1.txt", with the extension lower-cased and "Bild" as typed.
    QTest::newRow("case not matched: the new name is lower-case, the replacement is not")
        << "FOTO" << "Bild" << false << "Foto 1.TXT" << "Bild 1.txt";
    QTest::newRow("Chinese texts") << "照片" << "相片" << true << "旅行照片.txt" << "旅行相片.txt";
}

void RenameFormTest::textsReachTheWalkAsTyped()
{
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(bool, matchCase);
    QFETCH(QString, file);
    QFETCH(QString, renamedTo);

    TempTree tree({file.toStdString()});
    ShownDialog form;
    QVERIFY(form.run(
        {.folder = QString::fromStdString(tree.root()), .find = find, .replace = replace, .matchCase = matchCase}));
    QCOMPARE(tree.listing(), std::vector<std::string>{renamedTo.toStdString()});
    // One file, one line, and that line ends with the new name.
    QCOMPARE(form.lines().size(), 1);
    QVERIFY(form.lines()[0].endsWith(renamedTo));
}

void RenameFormTest::manyLinesArriveInOrderAndNoneIsLost()
{
    constexpr int files = 20000;
    ManyFilesFileSystem fs(files);
    ShownDialog form;
    // The walk reads the in-memory folder instead of the disk, so "/many" need not exist.
    form.dlg.setWalkFileSystem(&fs);
    QVERIFY(form.run({.folder = "/many", .find = "f_", .replace = "g_"}));

    QCOMPARE(form.dlg.m_lbResult->GetCount(), files);
    for (int i = 0; i < files; ++i) {
        // The same six-digit padding as the fake listing.
        const QString n = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString expected = QString::fromUtf8("成功:/many/f_%1.txt→/many/g_%1.txt").arg(n);
        // Each line is checked on its own, so a failure names the first wrong index and its text
        // instead of printing 20000 lines.
        if (form.dlg.m_lbResult->GetText(i) != expected)
            QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(i).arg(form.dlg.m_lbResult->GetText(i))));
    }
}

// A second Start while a walk runs changes nothing, so "a" -> "aa" is done once only.
void RenameFormTest::startDuringAWalkIsRefused()
{
    TempTree tree({"a1.txt", "a2.txt"});
    // The gate's predicate reads release, which the test raises only after the second Start.
    std::atomic<bool> release = false;
    GateFileSystem fs([&] { return release.load(); });
    ShownDialog form;
    form.dlg.setWalkFileSystem(&fs);
    // Counts RenameWorker::started; a second walk, started at once or queued, would add to it.
    const QSignalSpy walks(&form.dlg.worker(), &RenameWorker::started);
    form.start({.folder = QString::fromStdString(tree.root()), .find = "a", .replace = "aa"});
    // Waits until the gate holds the walk, so the next Start comes while it runs.
    QTRY_VERIFY(fs.held());

    // A second Start that was accepted would clear this marker.
    form.dlg.m_lbResult->AddString("marker");
    // Every field differs from the running job's.
    form.start({.folder = "/elsewhere", .find = "zzz", .subfolders = true});
    QCOMPARE(form.folderList(), QStringList{QString::fromStdString(tree.root())});
    QCOMPARE(form.dlg.m_strRootDir, tree.root());
    QCOMPARE(form.dlg.m_strFind, std::string("a"));
    // The running job has subfolders off, while the refused one asked for them.
    QCOMPARE(form.dlg.m_bSubDir, false);
    QCOMPARE(form.lines(), QStringList{"marker"});
    QCOMPARE(form.dlg.cursor().shape(), Qt::BusyCursor);

    // Lets the held walk go on.
    release = true;
    QVERIFY(form.waitForWalk());
    QCoreApplication::sendPostedEvents();  // a queued second walk would start now
    QCOMPARE(walks.count(), 1);
    QVERIFY(!form.dlg.worker().isRunning());
    // Each file was renamed once: a1.txt became aa1.txt, not aaa1.txt.
    QCOMPARE(tree.listing(), std::vector<std::string>({"aa1.txt", "aa2.txt"}));
    QCOMPARE(fs.renames(), 2);
    // The marker plus one line for each renamed file.
    QCOMPARE(form.lines().size(), 3);
}

void RenameFormTest::closingDuringAWalkStopsItBetweenTwoFiles()
{
    TempTree tree({"a1.txt", "a2.txt", "a3.txt"});
    // The content of every file, compared at the end to show that no data was lost.
    const std::vector<std::string> contents = tree.contents();
    {
        // On the heap, so the dialog can be destroyed partway through the test with reset.
        auto form = std::make_unique<ShownDialog<>>();
        const CVELDRIXDlg* dlg = &form->dlg;
        // The gate opens only once the worker is asked to stop, so the walk can end only if
        // closing asks it to.
        GateFileSystem fs([dlg] { return dlg->worker().stopRequested(); });
        form->dlg.setWalkFileSystem(&fs);
        form->start({.folder = QString::fromStdString(tree.root()), .find = "a", .replace = "b"});
        QTRY_VERIFY(fs.held());

        form->dlg.close();  // the close box
        QVERIFY(!form->dlg.isVisible());
        // close does not return while the walk is still running.
        QVERIFY(!form->dlg.worker().isRunning());
        // The rename that was held completes.
        QCOMPARE(fs.renames(), 1);
        // The dialog is destroyed while fs still lives; fs goes at the end of the block.
        form.reset();
        QCoreApplication::processEvents();  // nothing queued for the dialog may run now
    }
    // The rename in progress was completed; the walk stopped before the next file.
    QCOMPARE(tree.listing(), std::vector<std::string>({"a2.txt", "a3.txt", "b1.txt"}));
    QCOMPARE(tree.contents(), contents);
}

void RenameFormTest::stopItemStopsTheWalkBetweenTwoFilesAndKeepsTheList_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("the menu item") << "item";
    // Its own key, which no window manager keeps; also when the dialog is not the active
    // window, as with no window manager once a box it opened has closed.
    QTest::newRow("Shift+F5") << "key";
    QTest::newRow("Shift+F5, the dialog not active") << "key, not active";
}

void RenameFormTest::stopItemStopsTheWalkBetweenTwoFilesAndKeepsTheList()
{
    // way chooses how the stop is asked for: the menu item, or Shift+F5 with or without the dialog
    // active.
    QFETCH(QString, way);
    TempTree tree({"a1.txt", "a2.txt", "a3.txt"});
    ShownDialog form;
    const CVELDRIXDlg* dlg = &form.dlg;
    // The same gate as in the closing test: it opens only on a stop request.
    GateFileSystem fs([dlg] { return dlg->worker().stopRequested(); });
    form.dlg.setWalkFileSystem(&fs);
    // Items are found by the command id in their data, not by their text.
    const QList<QAction*> items = form.dlg.GetSystemMenu()->actions();
    const auto at = std::find_if(items.begin(), items.end(),
                                 [](QAction* item) { return item->data().toUInt() == IDM_STOPREPLACE; });
    QVERIFY(at != items.end());
    QAction* stop = *at;
    // The text carries the key after a tab.
    QCOMPARE(stop->text(), QString::fromUtf8("停止替换\tShift+F5"));
    // Below Close, above the separator that leads to About.
    QVERIFY(at - items.begin() > 0);
    // The first separator from Stop onward is second from last, so one item follows it.
    QVERIFY(std::find_if(at, items.end(), [](QAction* item) { return item->isSeparator(); }) == items.end() - 2);
    // Off while nothing runs.
    QVERIFY(!stop->isEnabled());

    form.start({.folder = QString::fromStdString(tree.root()), .find = "a", .replace = "b"});
    QTRY_VERIFY(fs.held());
    // On while the walk runs.
    QVERIFY(stop->isEnabled());

    // Declared outside the branch, so the window still exists when the key is sent.
    QWidget other;
    // other takes the activation, so the key must reach a dialog that is not active.
    if (way.endsWith("not active")) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    // The item is triggered directly; the key rows send Shift+F5 to the dialog.
    if (way == "item")
        stop->trigger();
    else
        form.key(Qt::Key_F5, Qt::ShiftModifier);
    // Off at once, before the walk has ended.
    QVERIFY(!stop->isEnabled());
    QVERIFY(form.waitForWalk());
    // The rename in progress was completed and listed; the walk stopped before the next.
    QTRY_COMPARE(form.lines().size(), 1);
    QVERIFY(form.lines()[0].endsWith(QStringLiteral("b1.txt")));
    QCOMPARE(tree.listing(), std::vector<std::string>({"a2.txt", "a3.txt", "b1.txt"}));
    QCOMPARE(fs.renames(), 1);
    // Stopping leaves the dialog open, unlike closing.
    QVERIFY(form.dlg.isVisible());
    QCOMPARE(form.dlg.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!stop->isEnabled());

    // The next Start walks again, with the item offered again while it runs.
    form.click(IDC_BTN_START);
    // Start turns the item on again right away.
    QVERIFY(stop->isEnabled());
    QVERIFY(form.waitForWalk());
    QVERIFY(!stop->isEnabled());
    // The second walk renames the two files the first one left.
    QCOMPARE(tree.listing(), std::vector<std::string>({"b1.txt", "b2.txt", "b3.txt"}));
    // The list was cleared, so only the two new lines remain.
    QCOMPARE(form.lines().size(), 2);
}

// Matches the text before the tab, so "预览替换\tF5" is found by "预览替换"; returns nullptr when no item
// matches.
QAction* menuItem(CVELDRIXDlg& dlg, const char* text)
{
    for (QAction* item : dlg.GetSystemMenu()->actions())
        if (item->text().section('\t', 0, 0) == QString::fromUtf8(text))
            return item;
    return nullptr;
}

void RenameFormTest::previewShowsExactlyWhatTheFollowingStartDoes()
{
    // A taken name ends a folder; two files heading for one name; a name with a newline.
    TempTree tree({"a/", "a/q1.txt", "a/r1.txt", "a/z_q.txt", "b/", "b/Q2.txt", "b/q2.txt", "c_q\n.txt", "d.txt"});
    const std::vector<std::string> before = tree.listing();
    ShownDialog form;
    // Found by its text, because its command id is not used here.
    QAction* preview = menuItem(form.dlg, "预览替换");
    QVERIFY(preview);
    QCOMPARE(preview->text(), QString::fromUtf8("预览替换\tF5"));
    const QList<QAction*> items = form.dlg.GetSystemMenu()->actions();
    // Preview sits just above Stop.
    QCOMPARE(items.indexOf(preview) + 1, items.indexOf(menuItem(form.dlg, "停止替换")));
    // On while nothing runs.
    QVERIFY(preview->isEnabled());

    // fill sets the form without starting: subfolders on, case not matched.
    form.fill({.folder = QString::fromStdString(tree.root()), .find = "q", .replace = "r", .subfolders = true});
    // F5 goes to the active window, so the test waits until the dialog is active.
    QVERIFY(QTest::qWaitForWindowActive(&form.dlg));
    form.key(Qt::Key_F5);
    QVERIFY(form.waitForWalk());
    QTRY_COMPARE(form.dlg.cursor().shape(), Qt::ArrowCursor);

    // The run below must give these same lines, minus the header.
    const QStringList previewed = form.lines();
    QCOMPARE(previewed.value(0), QString::fromUtf8("预览:"));
    // The list is muted after a preview, and the next Start unmutes it.
    QVERIFY(form.dlg.m_lbResult->isMuted());
    QCOMPARE(tree.listing(), before);  // nothing renamed
    // A preview adds no folder to the list.
    QVERIFY(form.folderList().isEmpty());
    const QString t = QString::fromStdString(expand(tree, "{top}"));
    // In a/, q1.txt would become r1.txt, which exists, so a/ ends and z_q.txt is never reached. In
    // b/, Q2.txt comes before q2.txt in byte order, lower-cases to q2.txt and becomes r2.txt;
    // q2.txt then heads for r2.txt, which the preview counts as taken. c_q\n.txt keeps its
    // newline, and d.txt holds no q.
    QCOMPARE(previewed.mid(1), QStringList({
                                   QString::fromUtf8("错误:%1/a/r1.txt").arg(QString::fromStdString(tree.root())),
                                   QString::fromUtf8("成功:b/Q2.txt→b/r2.txt"),
                                   QString::fromUtf8("错误:%1/b/r2.txt").arg(QString::fromStdString(tree.root())),
                                   QString::fromUtf8("成功:%1/c_q\n.txt→%1/c_r\n.txt").arg(t),
                               }));
    // Row 4 (row 0 is the header) shows the newline as a backslash and n, while lines() keeps the
    // real character.
    QCOMPARE(form.dlg.m_lbResult->GetDisplayText(4), QString::fromUtf8("成功:%1/c_q\\n.txt→%1/c_r\\n.txt").arg(t));

    form.click(IDC_BTN_START);
    QVERIFY(form.waitForWalk());
    // The run gives exactly the preview's lines, without the header.
    QCOMPARE(form.lines(), previewed.mid(1));
    QVERIFY(!form.dlg.m_lbResult->isMuted());
    QCOMPARE(form.folderList(), QStringList{QString::fromStdString(tree.root())});
    // Q2.txt is now r2.txt, q2.txt kept its name and a/ is untouched.
    QCOMPARE(tree.listing(), std::vector<std::string>({"a/", "a/q1.txt", "a/r1.txt", "a/z_q.txt", "b/", "b/q2.txt",
                                                       "b/r2.txt", "c_r\n.txt", "d.txt"}));
}

void RenameFormTest::previewDuringAWalkIsRefused()
{
    TempTree tree({"a1.txt", "a2.txt"});
    std::atomic<bool> release = false;
    GateFileSystem fs([&] { return release.load(); });
    ShownDialog form;
    form.dlg.setWalkFileSystem(&fs);
    QAction* preview = menuItem(form.dlg, "预览替换");
    form.start({.folder = QString::fromStdString(tree.root()), .find = "a", .replace = "b"});
    QTRY_VERIFY(fs.held());
    // Preview is off while the walk runs.
    QVERIFY(!preview->isEnabled());

    // The key is delivered only to the active window.
    QVERIFY(QTest::qWaitForWindowActive(&form.dlg));
    form.key(Qt::Key_F5);
    form.dlg.OnPreviewReplace();  // the menu item is off; the key and the handler refuse too
    QVERIFY(!form.dlg.m_lbResult->isMuted());
    // No header and no line: the refused preview left the list as Start cleared it.
    QCOMPARE(form.lines(), QStringList{});

    release = true;
    QVERIFY(form.waitForWalk());
    QTRY_COMPARE(form.lines().size(), 2);
    QVERIFY(!form.lines().contains(QString::fromUtf8("预览:")));
    // On again after the walk.
    QVERIFY(preview->isEnabled());
    QCOMPARE(tree.listing(), std::vector<std::string>({"b1.txt", "b2.txt"}));
}

void RenameFormTest::browsePutsTheFolderWithOneTrailingSeparator_data()
{
    QTest::addColumn<QByteArray>("chosen");  // empty: the picker was cancelled
    QTest::addColumn<QString>("expected");

    // "/" already ends with a separator and gets no second one.
    QTest::newRow("the root keeps its one separator") << QByteArray("/") << "/";
    QTest::newRow("a folder gets a separator") << QByteArray("/home/user/文档") << "/home/user/文档/";
    QTest::newRow("a folder that has one keeps it") << QByteArray("/srv/data/") << "/srv/data/";
    // When the picker is cancelled, the typed text stays, blanks included.
    QTest::newRow("cancelled: the box is unchanged") << QByteArray() << " /typed before ";
}

void RenameFormTest::browsePutsTheFolderWithOneTrailingSeparator()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QString, expected);

    QString title;
    std::string start;
    // The stub records what Browse passes and returns the row's folder, or nothing for an empty
    // row.
    SetFolderPicker([&](const QString& t, QWidget*, const std::string& s) -> std::optional<std::string> {
        title = t;
        start = s;
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdString();
    });
    ShownDialog form;
    // Typed with blanks around it.
    form.setText(IDC_CB_DIR, " /typed before ");
    form.click(IDC_BTN_BROWSE);
    QCOMPARE(title, QString::fromUtf8("请选择目录 ..."));
    // The picker opens at the trimmed text.
    QCOMPARE(start, std::string("/typed before"));  // opens at the folder in the box
    QCOMPARE(form.box(IDC_CB_DIR)->currentText(), expected);
    // Browse adds nothing to the folder list; only Start does.
    QCOMPARE(form.dlg.m_cbDir->GetCount(), 0);
}

// A folder whose name the code page cannot decode (GBK bytes under UTF-8) shows with
// replacement characters, yet Start walks the folder the picker returned, byte for byte;
// once the user edits the text, the text is what counts.
void RenameFormTest::browsedFolderReachesTheWalkByteForByte()
{
    const std::string gbkName = "\xD6\xD0\xCE\xC4";  // "中文" in GBK
    TempTree tree({gbkName + "/", gbkName + "/a1.txt"});
    // The folder's path as bytes on disk.
    const std::string folder = tree.path(gbkName);
    SetFolderPicker([&](const QString&, QWidget*, const std::string&) { return std::optional(folder); });
    ShownDialog form;
    // The code page is UTF-8, which cannot decode these bytes, so the box shows U+FFFD.
    QCOMPARE(form.dlg.codePage().encoding(), veldrix::Encoding::Utf8);
    form.click(IDC_BTN_BROWSE);
    QVERIFY(form.box(IDC_CB_DIR)->currentText().contains(QChar(0xFFFD)));
    // No folder is given, so the walk takes the box as Browse left it; the job gets the picker's
    // bytes plus one separator, not the shown text.
    form.start({.find = "a", .replace = "b"});
    QCOMPARE(form.dlg.m_strRootDir, folder + "/");
    QVERIFY(form.waitForWalk());
    QCOMPARE(tree.listing(), std::vector<std::string>({gbkName + "/", gbkName + "/b1.txt"}));

    // Once the text is edited (here an x appended), the job's folder comes from the text and no
    // longer from the browsed bytes.
    form.start({.folder = form.box(IDC_CB_DIR)->currentText() + "x"});
    QVERIFY(form.dlg.m_strRootDir != folder + "/");
    QVERIFY(form.waitForWalk());

    // Browsed elsewhere, then chosen again from the box's list: the folder on disk again.
    std::string next = tree.root();
    // next is read through the reference when Browse calls the stub.
    SetFolderPicker([&](const QString&, QWidget*, const std::string&) { return std::optional(next); });
    form.click(IDC_BTN_BROWSE);
    form.click(IDC_BTN_START);
    QCOMPARE(form.dlg.m_strRootDir, tree.root() + "/");
    QVERIFY(form.waitForWalk());
    // Three entries, one for each Start: the browsed folder, the edited text and the root.
    QCOMPARE(form.dlg.m_cbDir->GetCount(), 3);
    form.box(IDC_CB_DIR)->setFocus();
    // Clearing the selection makes Down pick the first entry.
    form.box(IDC_CB_DIR)->setCurrentIndex(-1);
    QTest::keyClick(form.box(IDC_CB_DIR), Qt::Key_Down);
    // Index 0 is the first folder started, the browsed one.
    QCOMPARE(form.box(IDC_CB_DIR)->currentIndex(), 0);
    form.start({.find = "b", .replace = "c"});
    // Chosen from the list, the entry gives back the picker's bytes, not its undecodable text.
    QCOMPARE(form.dlg.m_strRootDir, folder + "/");
    QVERIFY(form.waitForWalk());
    // a1.txt became b1.txt in the first walk and is now c1.txt.
    QCOMPARE(tree.listing(), std::vector<std::string>({gbkName + "/", gbkName + "/c1.txt"}));
}

VELDRIX_DIALOG_TEST_MAIN(RenameFormTest)

#include "RenameFormTest.moc"
