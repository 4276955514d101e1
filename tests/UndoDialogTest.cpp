// The dialog's undo: the window-menu item and Ctrl+Z undo the last run on the worker
// thread and show its lines; refused while a walk runs; a run whose record cannot be
// written does not start.
#include "CVELDRIXDlg.h"
#include "ComboBox.h"
#include "DialogTestMain.h"
#include "ListBox.h"
#include "Resource.h"
#include "TempTree.h"
#include "WalkFixture.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

using veldrix::test::TempTree;

namespace {

struct ShownDialog {
    ShownDialog()
    {
        dlg.Create();
        dlg.show();
    }
    void setText(int id, const QString& text) { qobject_cast<ComboBox*>(dlg.GetDlgItem(id))->setEditText(text); }
    void start(const TempTree& tree, const char* find, const char* replace)
    {
        setText(IDC_CB_DIR, QString::fromStdString(tree.root()));
        setText(IDC_CB_FIND, QString::fromUtf8(find));
        setText(IDC_CB_REPLACE, QString::fromUtf8(replace));
        qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_BTN_START))->click();
    }
    QStringList lines() const
    {
        QStringList result;
        for (int i = 0; i < dlg.m_lbResult->GetCount(); ++i)
            result << dlg.m_lbResult->GetText(i);
        return result;
    }
    QAction* undoItem()
    {
        for (QAction* action : dlg.GetSystemMenu()->actions())
            if (action->data().toUInt() == IDM_UNDO)
                return action;
        return nullptr;
    }
    bool waitForWalk() { return QTest::qWaitFor([this] { return !dlg.worker().isRunning(); }, 10000); }

    CVELDRIXDlg dlg;
};

// Holds the walk in its first rename until let go.
class GateFileSystem : public veldrix::test::ForwardingFileSystem {
public:
    explicit GateFileSystem(std::atomic<bool>& release) : ForwardingFileSystem(m_real), m_release(release) {}
    int renameNoReplace(int dirFd, const char* from, const char* to) override
    {
        m_held = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_release && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ForwardingFileSystem::renameNoReplace(dirFd, from, to);
    }
    std::atomic<bool> m_held = false;

private:
    veldrix::PosixFileSystem m_real;
    std::atomic<bool>& m_release;
};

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
    QCOMPARE(actions[actions.size() - 3], shown.undoItem());
    QCOMPARE(shown.undoItem()->text(), QString::fromUtf8("撤销上次替换\tCtrl+Z"));
    QVERIFY(actions[actions.size() - 2]->isSeparator());
    QCOMPARE(actions.last()->data().toUInt(), IDM_ABOUTBOX);
}

void UndoDialogTest::menuItemAndCtrlZUndoTheLastRunAndShowItsLines()
{
    TempTree tree({"a_foo.txt", "sub/", "b_foo.txt"});
    const auto before = tree.listing();
    ShownDialog shown;
    shown.start(tree, "foo", "bar");
    QVERIFY(shown.waitForWalk());
    shown.start(tree, "bar", "baz");
    QVERIFY(shown.waitForWalk());
    QCOMPARE(tree.listing(), (std::vector<std::string>{"a_baz.txt", "b_baz.txt", "sub/"}));

    const QString top = QString::fromStdString(tree.root()).section('/', -1);
    shown.undoItem()->trigger();
    QVERIFY(shown.waitForWalk());
    QCOMPARE(tree.listing(), (std::vector<std::string>{"a_bar.txt", "b_bar.txt", "sub/"}));
    QCOMPARE(shown.lines(), (QStringList{
                                QString::fromUtf8("成功:%1/b_baz.txt→%1/b_bar.txt").arg(top),
                                QString::fromUtf8("成功:%1/a_baz.txt→%1/a_bar.txt").arg(top),
                            }));

    // Ctrl+Z, the focus on Start: the run before.
    shown.dlg.GetDlgItem(IDC_BTN_START)->setFocus();
    QTest::keyClick(shown.dlg.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(shown.waitForWalk());
    QCOMPARE(tree.listing(), before);
    QCOMPARE(shown.lines().size(), 2);

    // Nothing left to undo: a message, nothing changed.
    shown.undoItem()->trigger();
    QVERIFY(shown.waitForWalk());
    QTRY_VERIFY(shown.dlg.findChild<QMessageBox*>("notice"));
    QCOMPARE(shown.dlg.findChild<QMessageBox*>("notice")->text(), QString::fromUtf8("没有可以撤销的替换。"));
    QCOMPARE(tree.listing(), before);
}

void UndoDialogTest::undoDuringAWalkIsRefused()
{
    TempTree tree({"a1.txt", "a2.txt"});
    ShownDialog shown;
    shown.start(tree, "1", "x");  // a first run that undo could take back
    QVERIFY(shown.waitForWalk());

    std::atomic<bool> release = false;
    GateFileSystem fs(release);
    shown.dlg.setWalkFileSystem(&fs);
    shown.start(tree, "2", "y");
    QTRY_VERIFY(fs.m_held);
    QVERIFY(!shown.undoItem()->isEnabled());
    shown.undoItem()->trigger();
    QTest::keyClick(shown.dlg.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    release = true;
    QVERIFY(shown.waitForWalk());
    QTest::qWait(50);
    QVERIFY(!shown.dlg.worker().isRunning());
    QCOMPARE(shown.lines().size(), 1);  // the walk's line, the list never cleared
    QCOMPARE(tree.listing(), (std::vector<std::string>{"ax.txt", "ay.txt"}));
    QVERIFY(shown.undoItem()->isEnabled());
}

void UndoDialogTest::aRunWhoseRecordCannotBeWrittenDoesNotStart()
{
    TempTree tree({"a_foo.txt", "blocker"});
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(tree.path("blocker")));  // a file, not a folder
    ShownDialog shown;
    shown.dlg.m_lbResult->AddString("kept");
    shown.start(tree, "foo", "bar");
    QVERIFY(!shown.dlg.worker().isRunning());
    QTRY_VERIFY(shown.dlg.findChild<QMessageBox*>("notice"));
    QVERIFY(shown.dlg.findChild<QMessageBox*>("notice")->text().startsWith(QString::fromUtf8("无法写入替换记录")));
    QCOMPARE(shown.lines(), QStringList{"kept"});
    QCOMPARE(tree.listing(), (std::vector<std::string>{"a_foo.txt", "blocker"}));
}

VELDRIX_DIALOG_TEST_MAIN(UndoDialogTest)

#include "UndoDialogTest.moc"
