// The dialog's undo: the window-menu item and Ctrl+Z ask first, naming the run, then undo
// it on the worker thread and show its lines; refused while a walk runs; a run whose
// record cannot be written does not start.
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/GateFileSystem.h"
#include "testing/ShownDialog.h"
#include "testing/TempTree.h"
#include "testing/WalkFixture.h"

#include "engine/run/JobRun.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>

using veldrix::test::GateFileSystem;
using veldrix::test::ShownDialog;
using veldrix::test::TempTree;

namespace {

QAction* undoItem(CVELDRIXDlg& dlg)
{
    for (QAction* action : dlg.GetSystemMenu()->actions())
        if (action->data().toUInt() == IDM_UNDO)
            return action;
    return nullptr;
}

// Answers the box that asks before an undo: 确定 or 取消. Its text, or nothing when no
// box came.
QString answerUndo(CVELDRIXDlg& dlg, bool confirm)
{
    QMessageBox* box = nullptr;
    const bool asked = QTest::qWaitFor([&] {
        box = dlg.findChild<QMessageBox*>("confirmUndo");
        return box && box->isVisible();
    });
    if (!asked)
        return {};
    const QString text = box->text();
    box->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    return text;
}

}  // namespace

class UndoDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Every test keeps its records apart.
    void init()
    {
        m_state = std::make_unique<TempTree>();
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(m_state->root()));
    }

    void undoItemSitsAboveTheSeparatorBeforeAbout();
    void menuItemAndCtrlZUndoTheLastRunAndShowItsLines();
    void undoAsksFirstNamingTheRunWhereverItWasMade();
    void undoDuringAWalkIsRefused();
    void aRunWhoseRecordCannotBeWrittenDoesNotStart();

private:
    std::unique_ptr<TempTree> m_state;
};

void UndoDialogTest::undoItemSitsAboveTheSeparatorBeforeAbout()
{
    ShownDialog shown;
    const QList<QAction*> actions = shown.dlg.GetSystemMenu()->actions();
    QVERIFY(actions.size() >= 4);
    QCOMPARE(actions[actions.size() - 3], undoItem(shown.dlg));
    QCOMPARE(undoItem(shown.dlg)->text(), QString::fromUtf8("撤销上次替换\tCtrl+Z"));
    QVERIFY(actions[actions.size() - 2]->isSeparator());
    QCOMPARE(actions.last()->data().toUInt(), IDM_ABOUTBOX);
}

void UndoDialogTest::menuItemAndCtrlZUndoTheLastRunAndShowItsLines()
{
    TempTree tree({"a_foo.txt", "sub/", "b_foo.txt"});
    const auto before = tree.listing();
    const QString root = QString::fromStdString(tree.root());
    ShownDialog shown;
    QVERIFY(shown.run({.folder = root, .find = "foo", .replace = "bar"}));
    QVERIFY(shown.run({.folder = root, .find = "bar", .replace = "baz"}));
    QCOMPARE(tree.listing(), (std::vector<std::string>{"a_baz.txt", "b_baz.txt", "sub/"}));

    const QString top = QString::fromStdString(expand(tree, "{top}"));
    undoItem(shown.dlg)->trigger();
    QVERIFY(!answerUndo(shown.dlg, true).isEmpty());
    QVERIFY(shown.waitForWalk());
    QCOMPARE(tree.listing(), (std::vector<std::string>{"a_bar.txt", "b_bar.txt", "sub/"}));
    QCOMPARE(shown.lines(), (QStringList{
                                QString::fromUtf8("成功:%1/b_baz.txt→%1/b_bar.txt").arg(top),
                                QString::fromUtf8("成功:%1/a_baz.txt→%1/a_bar.txt").arg(top),
                            }));

    // Ctrl+Z, the focus on Start: the run before.
    shown.dlg.GetDlgItem(IDC_BTN_START)->setFocus();
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!answerUndo(shown.dlg, true).isEmpty());
    QVERIFY(shown.waitForWalk());
    QCOMPARE(tree.listing(), before);
    QCOMPARE(shown.lines().size(), 2);

    // Nothing left to undo: a message instead of the question, nothing changed.
    undoItem(shown.dlg)->trigger();
    QVERIFY(shown.waitForWalk());
    QVERIFY(!shown.dlg.findChild<QMessageBox*>("confirmUndo"));
    QTRY_VERIFY(shown.dlg.findChild<QMessageBox*>("notice"));
    QCOMPARE(shown.dlg.findChild<QMessageBox*>("notice")->text(), QString::fromUtf8("没有可以撤销的替换。"));
    QCOMPARE(tree.listing(), before);
}

// Ctrl+Z in the dialog used to undo, without a word, a run the companion had made in
// another folder after the dialog's own.
void UndoDialogTest::undoAsksFirstNamingTheRunWhereverItWasMade()
{
    TempTree here({"a_foo.txt"});
    TempTree elsewhere({"x_foo.txt", "y_foo.txt", "z.txt"});
    ShownDialog shown;
    QVERIFY(shown.run({.folder = QString::fromStdString(here.root()), .find = "foo", .replace = "bar"}));
    veldrix::test::LineCollector sink;
    const veldrix::RenameJob job{.root = elsewhere.root(), .fileType = "*.*", .find = "foo", .replace = "bar"};
    QCOMPARE(veldrix::runJob(job, shown.dlg.codePage(), {}, sink).status, veldrix::RunResult::Status::Done);
    const auto renamedHere = here.listing();
    const auto renamedElsewhere = elsewhere.listing();
    const QStringList lines = shown.lines();

    // In a text box Ctrl+Z undoes typing and asks nothing.
    ComboBox* find = shown.box(IDC_CB_FIND);
    find->setFocus();
    QTest::keyClicks(find->lineEdit(), "x");
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(find->currentText(), QStringLiteral("foo"));
    QVERIFY(!shown.dlg.findChild<QMessageBox*>("confirmUndo"));
    shown.dlg.GetDlgItem(IDC_BTN_START)->setFocus();

    // 取消: nothing changes, not even the list.
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    const QString question = answerUndo(shown.dlg, false);
    QVERIFY(question.contains(QString::fromStdString(elsewhere.root())));
    QVERIFY(question.contains(QString::fromUtf8("\"foo\" → \"bar\"")));
    QVERIFY(question.contains(QString::fromUtf8("2 个")));
    QVERIFY(question.contains(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    QVERIFY(!shown.dlg.worker().isRunning());
    QCOMPARE(shown.lines(), lines);
    QCOMPARE(elsewhere.listing(), renamedElsewhere);

    // The box's own words, and 取消 is what Enter picks.
    undoItem(shown.dlg)->trigger();
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = shown.dlg.findChild<QMessageBox*>("confirmUndo")) && box->isVisible());
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
    QCOMPARE(box->button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));

    // 确定: the run it named is undone, and only that one.
    box->button(QMessageBox::Ok)->click();
    QVERIFY(shown.waitForWalk());
    QCOMPARE(elsewhere.listing(), (std::vector<std::string>{"x_foo.txt", "y_foo.txt", "z.txt"}));
    QCOMPARE(here.listing(), renamedHere);
    QCOMPARE(shown.lines().size(), 2);
}

void UndoDialogTest::undoDuringAWalkIsRefused()
{
    TempTree tree({"a1.txt", "a2.txt"});
    const QString root = QString::fromStdString(tree.root());
    ShownDialog shown;
    QVERIFY(shown.run({.folder = root, .find = "1", .replace = "x"}));  // a first run that undo could take back

    std::atomic<bool> release = false;
    GateFileSystem fs([&] { return release.load(); });
    shown.dlg.setWalkFileSystem(&fs);
    const QSignalSpy walks(&shown.dlg.worker(), &RenameWorker::started);
    shown.start({.folder = root, .find = "2", .replace = "y"});
    QTRY_VERIFY(fs.held());
    QVERIFY(!undoItem(shown.dlg)->isEnabled());
    undoItem(shown.dlg)->trigger();
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    release = true;
    QVERIFY(shown.waitForWalk());
    QCoreApplication::sendPostedEvents();  // a queued undo would start now
    QCOMPARE(walks.count(), 1);
    QVERIFY(!shown.dlg.worker().isRunning());
    QCOMPARE(shown.lines().size(), 1);  // the walk's line, the list never cleared
    QCOMPARE(tree.listing(), (std::vector<std::string>{"ax.txt", "ay.txt"}));
    QVERIFY(undoItem(shown.dlg)->isEnabled());
}

void UndoDialogTest::aRunWhoseRecordCannotBeWrittenDoesNotStart()
{
    TempTree tree({"a_foo.txt", "blocker"});
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(tree.path("blocker")));  // a file, not a folder
    ShownDialog shown;
    shown.dlg.m_lbResult->AddString("kept");
    shown.start({.folder = QString::fromStdString(tree.root()), .find = "foo", .replace = "bar"});
    QVERIFY(!shown.dlg.worker().isRunning());
    QTRY_VERIFY(shown.dlg.findChild<QMessageBox*>("notice"));
    QVERIFY(shown.dlg.findChild<QMessageBox*>("notice")->text().startsWith(QString::fromUtf8("无法写入替换记录")));
    QCOMPARE(shown.lines(), QStringList{"kept"});
    QCOMPARE(tree.listing(), (std::vector<std::string>{"a_foo.txt", "blocker"}));
}

VELDRIX_DIALOG_TEST_MAIN(UndoDialogTest)

#include "UndoDialogTest.moc"
