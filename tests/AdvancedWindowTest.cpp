// The advanced window: its table follows what is typed, marks clashes and holds Start
// back, a run does what the table showed and its undo takes it back, a stop ends a run
// between two files; reachable from the main dialog, from the keyboard and by a screen
// reader.
#include "app/AdvancedWindow.h"
#include "app/CVELDRIXApp.h"
#include "app/CVELDRIXDlg.h"
#include "app/PreviewModel.h"
#include "controls/ReadableColor.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/GateFileSystem.h"
#include "testing/ShownDialog.h"
#include "testing/TempTree.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using veldrix::test::GateFileSystem;
using veldrix::test::ShownDialog;
using veldrix::test::TempTree;
using State = PreviewRows::State;

namespace {

// A window shown and active, so that keys typed into it reach it.
struct ShownWindow {
    // Builds the window with the locale's code page and fills only the folder field. It then shows
    // the window and waits for it to become active. `active` records whether that wait succeeded,
    // so a test can check it before sending keys.
    explicit ShownWindow(const std::string& folder = {})
        : window(*veldrix::CodePage::fromLocale())
    {
        window.setFields({.folder = folder});
        window.show();
        active = QTest::qWaitForWindowActive(&window);
    }
    template <class T = QWidget>
    T* child(const char* name)
    {
        // findChild searches all descendants by object name and type, and returns null when none
        // matches. A misspelt name therefore reaches the caller as a null pointer.
        return window.findChild<T*>(QString::fromUtf8(name));
    }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QString status() { return child<QLabel>("status")->text(); }
    // Clears the box and then sends each character as a key click, so the window sees the same
    // edits a user's typing would cause. An empty text leaves the box cleared.
    void type(const char* box, const QString& text)
    {
        QLineEdit* edit = child<QLineEdit>(box);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void setMode(veldrix::RenameMode mode)
    {
        auto* box = child<QComboBox>("mode");
        // Selects the entry whose item data equals the mode's integer value. findData gives -1
        // when no entry carries it, and that index clears the selection.
        box->setCurrentIndex(box->findData(static_cast<int>(mode)));
    }
    // The table once it shows the fields as they are.
    bool settled() { return QTest::qWaitFor([this] { return window.previewCurrent(); }, 10000); }
    // Waits up to ten seconds for the worker to stop running, and returns false if it is still
    // running then.
    bool ran() { return QTest::qWaitFor([this] { return !window.worker().isRunning(); }, 10000); }
    // Each row as "old → new: status".
    QStringList rows()
    {
        const PreviewModel& model = window.model();
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, PreviewModel::OldName).data().toString() + QStringLiteral(" → ")
                       + model.index(row, PreviewModel::NewName).data().toString() + QStringLiteral(": ")
                       + model.index(row, PreviewModel::Status).data().toString();
        return out;
    }
    // Linear search of the OldName column. The first matching row wins, and -1 means no row has
    // that old name.
    int rowOf(const QString& oldName)
    {
        const PreviewModel& model = window.model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, PreviewModel::OldName).data().toString() == oldName)
                return row;
        return -1;
    }

    // Declared before `active`, so it is fully constructed before the constructor body shows it
    // and waits on it.
    AdvancedWindow window;
    bool active = false;
};

// Answers the box that asks before an undo; its text, or nothing when none came.
QString answerUndo(QWidget& window, bool confirm)
{
    QMessageBox* box = nullptr;
    if (!QTest::qWaitFor([&] {
            box = window.findChild<QMessageBox*>("confirmUndo");
            return box && box->isVisible();
        }))
        return {};
    // The text is read before the click, because clicking a button closes the box.
    const QString text = box->text();
    box->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    return text;
}

// Holds every listing of a folder while told to, so that a test knows a preview is in
// flight; gives up after ten seconds, so a broken test fails instead of hanging.
class HeldListing : public veldrix::test::ForwardingFileSystem {
public:
    // Every call goes on to the real POSIX file system held in m_real; only readFolder is
    // intercepted.
    HeldListing()
        : ForwardingFileSystem(m_real)
    {
    }
    // The arrival is counted under the lock before waiting, so a test can see that a listing
    // reached the folder while it is still blocked. The real read happens after the lock is
    // dropped, so a slow read never blocks release() or arrived().
    int readFolder(int fd, veldrix::FolderListing& out) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_arrived;
            m_released.wait_for(lock, std::chrono::seconds(10), [this] { return !m_hold; });
        }
        return ForwardingFileSystem::readFolder(fd, out);
    }
    // Clears the hold for good: there is no way to set it again, so every later readFolder passes
    // straight through. notify_all wakes every blocked listing, not just one.
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_hold = false;
        m_released.notify_all();
    }
    // Read under the same mutex because readFolder increments the count on the worker's thread.
    int arrived()
    {
        const std::lock_guard lock(m_mutex);
        return m_arrived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Starts true, so the very first listing after installation already waits.
    bool m_hold = true;
    int m_arrived = 0;
    veldrix::PosixFileSystem m_real;
};

}  // namespace

// QtTest runs each private slot as a test in declaration order. It calls init before each one, and
// a slot ending in _data supplies the rows for the slot of the same name.
class AdvancedWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Every test keeps its records apart.
    void init()
    {
        // The tree from the previous test is replaced here. XDG_STATE_HOME is set before any
        // window of the new test exists, so whatever the app records lands in this test's folder.
        m_state = std::make_unique<TempTree>();
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(m_state->root()));
    }

    void tableFollowsWhatIsTypedAndRenamesNothing();
    void typingAgainStopsThePreviewInFlightAndDropsItsRows();
    void clashReadsInAnyPalette_data();
    void clashReadsInAnyPalette();
    void clashIsMarkedAndHoldsStartBackButTheRestMayGo();
    void malformedPatternOrMissingFolderSaysWhy();
    void runDoesWhatTheTableShowedRecheckedOnDiskAndUndoTakesItBack();
    void stopEndsARunBetweenTwoFiles();
    void mendingRowsRenameWhatTheirCharacterSetWrote();
    void controlsAreNamedAndTheStatusLineIsAnnounced();
    void tabGoesTopToBottomAndEscClosesTheWindowOnly();
    void mnemonicOfAGreyedButtonTypesNothing();
    void mainDialogOpensItWithItsFieldsAndGetsThemBack();
    void commandLineOpensItAlone_data();
    void commandLineOpensItAlone();

private:
    // Held as a member so the folder the environment points at lives through the whole test
    // function.
    std::unique_ptr<TempTree> m_state;
};

void AdvancedWindowTest::tableFollowsWhatIsTypedAndRenamesNothing()
{
    // c.txt has no "foo" and sub/ is not searched until the sub-folder box is ticked. Only two
    // rows are therefore expected, and with no clash the startRest button stays greyed.
    TempTree tree({"a_foo.txt", "b_foo.txt", "c.txt", "sub/", "sub/d_foo.txt"});
    const auto before = tree.listing();
    ShownWindow shown(tree.root() + "/");
    QVERIFY(shown.active);
    shown.type("find", "foo");
    shown.type("replace", "bar");
    QVERIFY(shown.settled());
    QCOMPARE(shown.rows(), QStringList({"a_foo.txt → a_bar.txt: 将改名", "b_foo.txt → b_bar.txt: 将改名"}));
    QCOMPARE(shown.status(), QString::fromUtf8("2 个文件将被改名, 0 个冲突"));
    QVERIFY(shown.button("start")->isEnabled());
    QVERIFY(!shown.button("startRest")->isEnabled());

    // Sub-folders, paths relative to the folder; a name that stays has its row too.
    shown.child<QCheckBox>("subDirs")->click();
    // Replacing "_foo" with itself matches every file but changes none. All three rows are kept,
    // marked unchanged, and Start greys because nothing would be renamed.
    shown.type("find", "_foo");
    shown.type("replace", "_foo");
    QVERIFY(shown.settled());
    QCOMPARE(shown.rows(), QStringList({"a_foo.txt → a_foo.txt: 名称不变", "b_foo.txt → b_foo.txt: 名称不变",
                                        "sub/d_foo.txt → sub/d_foo.txt: 名称不变"}));
    QVERIFY(!shown.button("start")->isEnabled());
    // An empty replacement deletes the match, so sub/d_foo.txt becomes sub/d.txt.
    shown.type("replace", "");
    QVERIFY(shown.settled());
    QCOMPARE(shown.rows().size(), 3);
    QVERIFY(shown.rows().contains("sub/d_foo.txt → sub/d.txt: 将改名"));
    // The listing taken before the window opened must be identical: previews only read the disk.
    QCOMPARE(tree.listing(), before);
}

void AdvancedWindowTest::typingAgainStopsThePreviewInFlightAndDropsItsRows()
{
    TempTree tree({"a1.txt", "a2.txt"});
    ShownWindow shown(tree.root());
    // The preview of the initial fields finishes on the real file system first. Only previews
    // started after the next line meet the held listing.
    QVERIFY(shown.settled());
    HeldListing fs;
    shown.window.setWalkFileSystem(&fs);
    QStringList shownNewNames;
    const PreviewModel& model = shown.window.model();
    // Records the new name of every row ever inserted. This shows that rows of the stopped preview
    // never reach the model, not even for a moment.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            shownNewNames << model.index(row, PreviewModel::NewName).data().toString();
    });

    shown.type("find", "a");
    shown.type("replace", "b");
    // At least one preview is now blocked inside readFolder, so the typing below lands while it is
    // still in flight.
    QTRY_VERIFY(fs.arrived() > 0);  // that preview is in the folder
    QVERIFY(shown.window.worker().isRunning());
    shown.type("replace", "c");
    QTRY_VERIFY(shown.window.worker().stopRequested());
    // Releasing lets the stopped preview come back from its listing, and its results must then be
    // dropped. The listing for "c" runs through unheld.
    fs.release();
    QVERIFY(shown.settled());
    QCOMPARE(shown.rows(), QStringList({"a1.txt → c1.txt: 将改名", "a2.txt → c2.txt: 将改名"}));
    QCOMPARE(shownNewNames, QStringList({"c1.txt", "c2.txt"}));  // never the stopped one's
}

void AdvancedWindowTest::clashReadsInAnyPalette_data()
{
    // Three palettes: the style's standard one, a dark one with white text on a dark base, and the
    // same dark one with a red base. In the last, a red clash colour is hardest to read.
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    QTest::newRow("dark") << dark;
    QPalette darkRed = dark;
    darkRed.setColor(QPalette::Base, QColor(0x60, 0x00, 0x00));
    QTest::newRow("dark red background") << darkRed;
}

void AdvancedWindowTest::clashReadsInAnyPalette()
{
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    // Set application-wide before the window is built, so the window picks its clash colour from
    // this palette.
    QApplication::setPalette(palette);
    TempTree tree({"a1.txt", "a2.txt"});
    ShownWindow shown(tree.root());
    shown.setMode(veldrix::RenameMode::Pattern);
    // The pattern \d replaced by 9 sends a1.txt and a2.txt both to a9.txt, so row 0 is a clash and
    // carries the clash colour.
    shown.type("find", "\\d");
    shown.type("replace", "9");
    QVERIFY(shown.settled());
    const QColor red = shown.window.model().index(0, 0).data(Qt::ForegroundRole).value<QColor>();
    QApplication::setPalette(before);
    QCOMPARE(shown.window.model().state(0), State::Clash);
    // The clash colour must reach a contrast ratio of at least 4.5 against the palette's Base. On
    // failure the message names the colour.
    QVERIFY2(contrastRatio(red, palette.color(QPalette::Base)) >= 4.5, qPrintable(red.name()));
}

void AdvancedWindowTest::clashIsMarkedAndHoldsStartBackButTheRestMayGo()
{
    // Two names into one in the folder, a third that would be fine alone; a clean sub-folder.
    TempTree tree({"a1.txt", "a2.txt", "c3.txt", "b/", "b/x1.txt"});
    ShownWindow shown(tree.root());
    shown.setMode(veldrix::RenameMode::Pattern);
    shown.child<QCheckBox>("subDirs")->click();
    // \d replaced by 9: a1 and a2 both become a9, a clash. c3 would become c9 and is fine alone,
    // but shares their folder. b/x1 becomes b/x9 in a folder of its own and is clean.
    shown.type("find", "\\d");
    shown.type("replace", "9");
    QVERIFY(shown.settled());
    QStringList rows = shown.rows();
    // Sorted so the comparison does not depend on the order in which rows were produced.
    rows.sort();
    QCOMPARE(rows, QStringList({"a1.txt → a9.txt: 冲突:与 a2.txt 同名", "a2.txt → a9.txt: 冲突:与 a1.txt 同名",
                                "b/x1.txt → b/x9.txt: 将改名", "c3.txt → c9.txt: 不改名:同一目录中有冲突"}));
    // Only b/x1.txt counts as "will rename". c3.txt is held back, and the two rows of a1 and a2
    // are the clashes.
    QCOMPARE(shown.status(), QString::fromUtf8("1 个文件将被改名, 2 个冲突"));
    const PreviewModel& model = shown.window.model();
    const QColor clash = model.index(shown.rowOf("a1.txt"), 0).data(Qt::ForegroundRole).value<QColor>();
    // A clash row's foreground is reddish, with red more than twice green. A clean row returns no
    // foreground at all, so it keeps the palette's text colour.
    QVERIFY(clash.red() > 2 * clash.green());
    QVERIFY(!model.index(shown.rowOf("b/x1.txt"), 0).data(Qt::ForegroundRole).isValid());

    QPushButton* start = shown.button("start");
    QVERIFY(!start->isEnabled());
    QVERIFY(start->toolTip().contains(QString::fromUtf8("2 个冲突")));
    QVERIFY(start->toolTip().contains(QString::fromUtf8("a1.txt")));
    // A disabled QPushButton emits no clicked signal, so no run may start.
    start->click();  // greyed: nothing happens
    QVERIFY(!shown.window.worker().isRunning());

    // The explicit choice: the clean folder is renamed, the one with the clash is not.
    QVERIFY(shown.button("startRest")->isEnabled());
    // The explicit choice renames only folders without a clash; the folder holding the clash is
    // skipped whole.
    shown.button("startRest")->click();
    QVERIFY(shown.ran());
    QCOMPARE(tree.listing(), std::vector<std::string>({"a1.txt", "a2.txt", "b/", "b/x9.txt", "c3.txt"}));
    QCOMPARE(model.state(shown.rowOf("b/x1.txt")), State::Done);
    // The two clashing rows end as Failed and count as the two errors in the status. c3.txt ends
    // HeldBack and is counted in neither figure.
    QCOMPARE(model.state(shown.rowOf("a1.txt")), State::Failed);
    QCOMPARE(model.state(shown.rowOf("c3.txt")), State::HeldBack);
    QVERIFY(shown.status().startsWith(QString::fromUtf8("1 已改名, 2 个错误, 用时 ")));
}

void AdvancedWindowTest::malformedPatternOrMissingFolderSaysWhy()
{
    TempTree tree({"a1.txt"});
    ShownWindow shown(tree.root());
    shown.setMode(veldrix::RenameMode::Pattern);
    QLabel* problem = shown.child<QLabel>("problem");
    struct Case {
        const char* find;
        const char* replace;
        const char* says;
    };
    const Case cases[] = {
        {"(a", "x", "pattern"},
        {"(a)", "$2", "template"},
        {"a", "${start=x}", "template"},
    };
    for (const Case& c : cases) {
        shown.type("find", QString::fromUtf8(c.find));
        shown.type("replace", QString::fromUtf8(c.replace));
        QVERIFY2(problem->isVisible(), c.find);
        QVERIFY2(problem->text().contains(QString::fromUtf8(c.says)), qPrintable(problem->text()));
        QCOMPARE(shown.child<QLineEdit>("find")->accessibleDescription(), problem->text());
        QVERIFY(shown.settled());
        QCOMPARE(shown.window.model().rowCount(), 0);
        QCOMPARE(shown.status(), QString::fromUtf8("查找或替换有误"));
        QVERIFY(!shown.button("start")->isEnabled());
    }
    // Mended, the message goes and the table comes.
    shown.type("replace", "b");
    QVERIFY(!problem->isVisible());
    QVERIFY(shown.settled());
    QCOMPARE(shown.rows(), QStringList({"a1.txt → b1.txt: 将改名"}));

    // A folder that is not there, or none: the status line says so, and Start stays greyed.
    const std::pair<QString, QString> folders[] = {
        {QString::fromStdString(tree.path("gone")), QString::fromUtf8("无法读取目录")},
        {QStringLiteral("  "), QString::fromUtf8("请选择目录")},
    };
    for (const auto& [folder, says] : folders) {
        shown.type("folder", folder);
        QVERIFY(shown.settled());
        QVERIFY2(shown.status().startsWith(says), qPrintable(shown.status()));
        QCOMPARE(shown.window.model().rowCount(), 0);
        QVERIFY(!shown.button("start")->isEnabled());
    }
}

void AdvancedWindowTest::runDoesWhatTheTableShowedRecheckedOnDiskAndUndoTakesItBack()
{
    std::vector<std::string> names;
    // Names f00_foo.txt to f79_foo.txt, padded to two digits with '0', plus z_foo.txt. That gives
    // 81 rows, enough to make the table scroll.
    for (int i = 0; i < 80; ++i)
        names.push_back(QStringLiteral("f%1_foo.txt").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    names.push_back("z_foo.txt");
    TempTree tree(names);
    ShownWindow shown(tree.root());
    shown.type("find", "foo");
    shown.type("replace", "bar");
    QVERIFY(shown.settled());
    QCOMPARE(shown.window.model().rowCount(), 81);

    auto* table = shown.child<QTableView>("table");
    QScrollBar* scroll = table->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0);
    // Scrolled to the middle so the check after the run can show that updating rows leaves the
    // scroll position where it was.
    scroll->setValue(scroll->maximum() / 2);
    const int at = scroll->value();
    // Created after the preview, so the run must recheck the disk. z_foo.txt then fails instead of
    // overwriting z_bar.txt, while the other 80 are renamed.
    tree.add("z_bar.txt");  // taken since the preview
    // Taken after z_bar.txt exists, so this is exactly the state the undo must restore.
    const auto before = tree.listing();

    shown.button("start")->click();
    QVERIFY(shown.ran());
    const PreviewModel& model = shown.window.model();
    QCOMPARE(model.rowCount(), 81);
    QCOMPARE(model.count(State::Done), 80u);
    QCOMPARE(model.state(shown.rowOf("z_foo.txt")), State::Failed);
    QCOMPARE(model.index(shown.rowOf("z_foo.txt"), PreviewModel::Status).data().toString(),
             QString::fromUtf8("错误:已有同名的文件,没有替换它"));
    QCOMPARE(scroll->value(), at);
    QVERIFY(shown.status().startsWith(QString::fromUtf8("80 已改名, 1 个错误, 用时 ")));
    QVERIFY(tree.listing() != before);
    QVERIFY(!shown.button("start")->isEnabled());  // the table is no preview any more

    // Undo names the run and asks; Cancel changes nothing, OK puts every file back.
    QVERIFY(shown.button("undo")->isEnabled());
    const auto renamed = tree.listing();
    shown.button("undo")->click();
    // The question names the find and replace text. Cancel must leave the disk as the run left it.
    QVERIFY(answerUndo(shown.window, false).contains(QString::fromUtf8("\"foo\" → \"bar\"")));
    QCOMPARE(tree.listing(), renamed);
    shown.button("undo")->click();
    const QString asked = answerUndo(shown.window, true);
    // The question counts the 80 files the run renamed; the failed z_foo.txt is not among them.
    QVERIFY(asked.contains(QString::fromUtf8("文件:80 个")));
    QVERIFY(shown.ran());
    // Every file is back, and z_bar.txt, which the run never touched, is still there.
    QCOMPARE(tree.listing(), before);
    QVERIFY(shown.status().startsWith(QString::fromUtf8("80 已撤销, 0 个错误, 用时 ")));
    // Undo greys after it has run, so the same run cannot be taken back twice.
    QVERIFY(!shown.button("undo")->isEnabled());
}

// A mending row takes no text: its table shows the names it mends, folders too, and a
// run mends them.
void AdvancedWindowTest::mendingRowsRenameWhatTheirCharacterSetWrote()
{
    // Names on disk are compared and shown as UTF-8, so the test only means something in a UTF-8
    // locale.
    if (veldrix::CodePage::fromLocale()->encoding() != veldrix::Encoding::Utf8)
        QSKIP("the tests run in a UTF-8 locale");
    TempTree tree({"\xB8\xBD\xBC\xFE/", "\xB8\xBD\xBC\xFE/\xD6\xD0\xCE\xC4.txt", "ok.txt"});  // 附件/中文.txt in GBK
    ShownWindow shown(tree.root());
    shown.type("find", "ok");
    auto* box = shown.child<QComboBox>("mode");
    // The mode is chosen by its visible text. Choosing it disables the find box, and the "ok"
    // typed before no longer selects files.
    box->setCurrentIndex(box->findText(QString::fromUtf8("修复编码:从 GBK")));
    QVERIFY(box->currentIndex() > 0);
    QVERIFY(!shown.child<QLineEdit>("find")->isEnabled());
    shown.child<QCheckBox>("subDirs")->click();
    QVERIFY(shown.settled());
    const PreviewModel& model = shown.window.model();
    // Two rows: the file inside the folder and the folder itself. ok.txt gets none.
    QCOMPARE(model.rowCount(), 2);
    // The file's row comes first, its path still carrying the folder's bytes as they are on disk.
    // Its rename therefore happens before the folder's name changes.
    QCOMPARE(model.index(0, PreviewModel::NewName).data().toString(), QString::fromUtf8("\\xb8\\xbd\\xbc\\xfe/中文.txt"));  // a folder's bytes shown escaped
    QCOMPARE(model.index(1, PreviewModel::NewName).data().toString(), QString::fromUtf8("附件"));
    shown.button("start")->click();
    QVERIFY(shown.ran());
    QCOMPARE(model.count(State::Done), 2u);
    QCOMPARE(tree.listing(), (std::vector<std::string>{"ok.txt", "附件/", "附件/中文.txt"}));

    // Its undo names what the run did, and gives back the bytes.
    shown.button("undo")->click();
    QVERIFY(answerUndo(shown.window, true).contains(QString::fromUtf8("修复编码:从 GBK")));
    QVERIFY(shown.ran());
    // The undo writes back the exact original bytes for both the folder and the file.
    QCOMPARE(tree.listing(), (std::vector<std::string>{"ok.txt", "\xB8\xBD\xBC\xFE/", "\xB8\xBD\xBC\xFE/\xD6\xD0\xCE\xC4.txt"}));
}

void AdvancedWindowTest::stopEndsARunBetweenTwoFiles()
{
    TempTree tree({"a1.txt", "a2.txt", "a3.txt"});
    ShownWindow shown(tree.root());
    const AdvancedWindow* window = &shown.window;
    // The gate's condition reads the worker's stop flag through the window pointer, so the run can
    // be held on a file until Stop is pressed.
    GateFileSystem fs([window] { return window->worker().stopRequested(); });
    shown.window.setWalkFileSystem(&fs);
    shown.type("find", "a");
    shown.type("replace", "b");
    QVERIFY(shown.settled());
    QPushButton* stop = shown.button("stop");
    QVERIFY(!stop->isEnabled());

    shown.button("start")->click();
    // The run is now held inside the file system, and Stop has become usable.
    QTRY_VERIFY(fs.held());
    QVERIFY(stop->isEnabled());
    QVERIFY(!shown.child<QLineEdit>("find")->isEnabled());  // the job of a run stays as it began
    stop->click();
    QVERIFY(!stop->isEnabled());
    QVERIFY(shown.ran());
    // Only a1.txt was renamed: the stop took effect between the first file and the second. a2.txt
    // and a3.txt are untouched.
    QCOMPARE(tree.listing(), std::vector<std::string>({"a2.txt", "a3.txt", "b1.txt"}));
    QVERIFY(shown.status().startsWith(QString::fromUtf8("已停止:1 已改名, 0 个错误")));
    QCOMPARE(shown.window.model().state(shown.rowOf("a1.txt")), State::Done);
    // a2.txt's row keeps its pending state, since no attempt on it was ever made.
    QCOMPARE(shown.window.model().state(shown.rowOf("a2.txt")), State::Renames);
    // The fields unlock once the run has ended.
    QVERIFY(shown.child<QLineEdit>("find")->isEnabled());
}

void AdvancedWindowTest::controlsAreNamedAndTheStatusLineIsAnnounced()
{
    TempTree tree({"a_foo.txt"});
    ShownWindow shown(tree.root());
    const std::pair<const char*, const char*> named[] = {
        {"folder", "目录"}, {"fileType", "文件类型"}, {"find", "查找"}, {"replace", "替换成"},
        {"mode", "方式"},   {"table", "预览"},       {"subDirs", "包含子目录(I)"}, {"start", "开始替换(S)"},
    };
    for (const auto& [object, name] : named) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown.child(object));
        QVERIFY2(iface, object);
        // Mnemonic ampersands are removed from the accessible name before comparing, because the
        // button and checkbox texts carry them.
        QCOMPARE(iface->text(QAccessible::Name).remove(QLatin1Char('&')), QString::fromUtf8(name));
    }
    // The editable combo's inner line edit carries the same name, so focus landing in the edit is
    // announced with it.
    QCOMPARE(QAccessible::queryAccessibleInterface(shown.child<QComboBox>("fileType")->lineEdit())
                 ->text(QAccessible::Name),
             QString::fromUtf8("文件类型"));
    // Every control but the labels has a tooltip that says what it takes.
    for (QWidget* control : shown.window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control)
            || qobject_cast<QComboBox*>(control))
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
    // In pattern mode the replace box's tooltip shows the template syntax. The mode goes back to
    // literal for the rest of the test.
    shown.setMode(veldrix::RenameMode::Pattern);
    QVERIFY(shown.child("replace")->toolTip().contains(QStringLiteral("${start=1,padding=3}")));
    QVERIFY(shown.child("replace")->toolTip().contains(QStringLiteral("\\U")));
    QVERIFY(shown.child("replace")->toolTip().contains(QStringLiteral("$1")));
    shown.setMode(veldrix::RenameMode::Literal);

    // Its name is what it says, so the change a reader hears of is the new text. (Offscreen
    // no reader is active, so Qt sends no event to look at.)
    shown.type("find", "foo");
    shown.type("replace", "bar");
    QVERIFY(shown.settled());
    QLabel* status = shown.child<QLabel>("status");
    // The status label's accessible name equals its shown text, so the change a reader announces
    // is the new count.
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
             QString::fromUtf8("1 个文件将被改名, 0 个冲突"));

    // The table's rows and cells are read as they are shown.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(shown.child("table"));
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    // One row, since only a_foo.txt matches "foo".
    QCOMPARE(cells->rowCount(), 1);
    QCOMPARE(cells->columnDescription(1), QString::fromUtf8("新名称"));
    QCOMPARE(cells->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("a_foo.txt"));
    QCOMPARE(cells->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("a_bar.txt"));
    QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QString::fromUtf8("将改名"));
}

void AdvancedWindowTest::tabGoesTopToBottomAndEscClosesTheWindowOnly()
{
    TempTree tree({"a_foo.txt"});
    // The main dialog is shown first, so the check after Esc can show it was left open.
    ShownDialog main;
    ShownWindow shown(tree.root());
    shown.setMode(veldrix::RenameMode::Pattern);  // numbering per folder is offered
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    QVERIFY(shown.settled());
    shown.child("folder")->setFocus();
    QStringList order;
    // Twelve presses for twelve expected names. The focus widget is recorded before each Tab, so
    // the list starts with the folder box.
    for (int i = 0; i < 12; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = focus->parentWidget();  // an editable box's edit
        order << focus->objectName();
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Tab);
    }
    // The buttons that cannot act now are skipped.
    QCOMPARE(order, QStringList({"folder", "browse", "subDirs", "matchCase", "fileType", "find", "replace", "mode",
                                 "folders", "numberPerFolder", "table", "close"}));

    // Esc closes the advanced window only; the main dialog must stay visible.
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!shown.window.isVisible());
    QVERIFY(main.dlg.isVisible());
}

// Alt+S on the greyed Start reached the focused box, which took it as an "s": the job
// changed under the user's hands.
void AdvancedWindowTest::mnemonicOfAGreyedButtonTypesNothing()
{
    TempTree tree({"a1.txt", "a2.txt"});
    ShownWindow shown(tree.root());
    QVERIFY(shown.active);
    shown.setMode(veldrix::RenameMode::Pattern);
    shown.type("find", "\\d");
    // With both files going to a9.txt there is a clash, so Start and startRest are both disabled.
    shown.type("replace", "9");  // both into a9.txt: Start is greyed
    QVERIFY(shown.settled());
    QVERIFY(!shown.button("start")->isEnabled());
    // Each box in turn gets focus. Alt+S and Alt+E, aimed at the greyed buttons, must not reach
    // the box as letters.
    for (const char* box : {"replace", "folder", "find"}) {
        QLineEdit* edit = shown.child<QLineEdit>(box);
        edit->setFocus();
        const QString before = edit->text();
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_E, Qt::AltModifier);  // greyed too: no file would go
        QCOMPARE(edit->text(), before);
    }
    // No key press renamed anything.
    QCOMPARE(tree.listing(), std::vector<std::string>({"a1.txt", "a2.txt"}));
}

void AdvancedWindowTest::mainDialogOpensItWithItsFieldsAndGetsThemBack()
{
    TempTree tree({"a_foo.txt"});
    ShownDialog main;
    QVERIFY(main.active);
    // The item is found by its data value rather than its text. Its text carries a tab and the
    // Ctrl+H shortcut, and the Undo item follows it directly.
    const QList<QAction*> items = main.dlg.GetSystemMenu()->actions();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [](QAction* a) { return a->data().toUInt() == IDM_ADVANCED; });
    QVERIFY(item != items.end());
    QCOMPARE((*item)->text(), QString::fromUtf8("高级替换...\tCtrl+H"));
    QCOMPARE((*(item + 1))->data().toUInt(), IDM_UNDO);

    const QString root = QString::fromStdString(tree.root()) + QLatin1Char('/');
    // The main dialog's fields are filled, and Ctrl+H, pressed with focus in its find box, opens
    // the window as the dialog's child.
    main.fill({.folder = root, .find = "foo", .replace = "bar", .type = "*.txt", .subfolders = true});
    main.box(IDC_CB_FIND)->setFocus();
    main.key(Qt::Key_H, Qt::ControlModifier);
    AdvancedWindow* window = nullptr;
    QTRY_VERIFY((window = main.dlg.findChild<AdvancedWindow*>()) && window->isVisible());
    const AdvancedWindow::Fields fields = window->fields();
    QCOMPARE(QString::fromStdString(fields.folder), root);
    QCOMPARE(fields.find, "foo");
    QCOMPARE(fields.replace, "bar");
    QCOMPARE(fields.fileType, "*.txt");
    QVERIFY(fields.subDirs);
    // Match case was not filled in the main dialog, so it arrives unticked.
    QVERIFY(!fields.matchCase);
    QVERIFY(QTest::qWaitFor([window] { return window->previewCurrent(); }, 10000));
    QCOMPARE(window->model().rowCount(), 1);

    // The main dialog's keys stay the main dialog's: no preview there, no second window.
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    QTest::keyClick(window->windowHandle(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!main.dlg.worker().isRunning());
    QCOMPARE(main.dlg.findChildren<AdvancedWindow*>().size(), 1);
    QCOMPARE(main.lines(), QStringList());

    // Fields changed in the window flow back when it closes. Find and match case are copied to the
    // main dialog, replace stays "bar", and no file is renamed.
    window->findChild<QLineEdit*>("find")->setText("a_");
    window->findChild<QCheckBox*>("matchCase")->setChecked(true);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    // After Esc the window is no longer among the dialog's children.
    QTRY_VERIFY(!main.dlg.findChild<AdvancedWindow*>());
    QVERIFY(main.dlg.isVisible());
    QCOMPARE(main.box(IDC_CB_FIND)->currentText(), QStringLiteral("a_"));
    QCOMPARE(main.box(IDC_CB_REPLACE)->currentText(), QStringLiteral("bar"));
    QVERIFY(main.check(IDC_CHK_MATCHCASE)->isChecked());
    QCOMPARE(tree.listing(), std::vector<std::string>({"a_foo.txt"}));

    // Through the menu item as well.
    (*item)->trigger();
    QTRY_VERIFY((window = main.dlg.findChild<AdvancedWindow*>()) && window->isVisible());
    QCOMPARE(window->fields().find, "a_");
    window->reject();
}

void AdvancedWindowTest::commandLineOpensItAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("folder");
    // A bare folder opens the main dialog on it. --advanced opens the advanced window, with the
    // folder if one is given and an empty start folder otherwise.
    QTest::newRow("a folder") << QStringList({"/tmp/a"}) << false << "/tmp/a";
    QTest::newRow("advanced with a folder") << QStringList({"--advanced", "/tmp/a"}) << true << "/tmp/a";
    QTest::newRow("advanced alone") << QStringList({"--advanced"}) << true << "";
}

void AdvancedWindowTest::commandLineOpensItAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, advanced);
    QFETCH(QString, folder);
    // The program name comes first, then the arguments. bytes is filled completely before argv
    // takes pointers into it, and both live until the parse returns.
    std::vector<QByteArray> bytes{"veldrix"};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    CVELDRIXApp app;
    app.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    QCOMPARE(app.advanced(), advanced);
    QCOMPARE(QString::fromStdString(app.startFolder()), folder);
}

VELDRIX_DIALOG_TEST_MAIN(AdvancedWindowTest)
#include "AdvancedWindowTest.moc"
