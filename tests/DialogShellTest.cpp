// The frame around the form: how Enter, Esc and the close box end the dialog, the
// right mouse button filter, the system menu with its About item, and the icon.
#include "app/CAboutDlg.h"
#include "app/CVELDRIXApp.h"
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "framework/BrowseForFolder.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/ShownDialog.h"
#include "testing/TempTree.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <functional>

using veldrix::test::ShownDialog;

namespace {

// Counts the events that reach an object.
class EventSpy : public QObject {
public:
    // Installs the spy as an event filter on the target. It has no parent, so it lives only as
    // long as the variable that holds it.
    explicit EventSpy(QObject* target) { target->installEventFilter(this); }
    // A button of Qt::NoButton matches any recorded button. For example,
    // count(QEvent::ContextMenu) counts every context menu event, whose entries are recorded with
    // NoButton.
    int count(QEvent::Type type, Qt::MouseButton button = Qt::NoButton) const
    {
        int n = 0;
        for (const auto& [t, b] : m_events)
            n += (t == type && (button == Qt::NoButton || b == button)) ? 1 : 0;
        return n;
    }

private:
    // Returning false lets every event go on to the target, so the spy only watches. Only press,
    // release and double-click events are cast to QMouseEvent to read their button; all other
    // types are stored with NoButton.
    bool eventFilter(QObject*, QEvent* event) override
    {
        Qt::MouseButton button = Qt::NoButton;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)
            button = static_cast<QMouseEvent*>(event)->button();
        m_events.emplace_back(event->type(), button);
        return false;
    }
    // One entry per event, in the order the events arrived.
    std::vector<std::pair<QEvent::Type, Qt::MouseButton>> m_events;
};

// Runs check on the next modal dialog that opens, then lets it end, so that a test can
// open a dialog that runs its own modal loop.
void whenModalOpens(std::function<void(QWidget*)> check)
{
    // The timer has no parent and is created on the heap, so it keeps polling after this function
    // returns. It deletes itself once a modal widget turns up.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        // Until the opened dialog has entered its modal loop there is no active modal widget, so
        // earlier ticks return and the 10 ms polling goes on.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // deleteLater only schedules the deletion, so poll stays usable for stop(). Stopping
        // before check runs keeps a later tick from acting on the same or another modal widget.
        poll->deleteLater();
        poll->stop();
        check(modal);
        // Only a QDialog is ended here; done(IDOK) makes the blocked call that opened it return.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(IDOK);
    });
    poll->start(10);
}

}  // namespace

// QtTest runs each private slot as a test, feeding every slot named with "_data" into its partner
// row by row.
class DialogShellTest : public QObject {
    Q_OBJECT

private slots:
    // cleanup runs after every test function and passes an empty function to SetFolderPicker. This
    // keeps the counting stub from enterOnAPushButtonClicksIt out of later tests.
    void cleanup() { SetFolderPicker({}); }

    void enterOutsideAPushButtonSavesTheFormAndEndsWithOk_data();
    void enterOutsideAPushButtonSavesTheFormAndEndsWithOk();
    void enterOnAPushButtonClicksIt();
    void escAndTheCloseBoxEndWithCancel();
    void rightButtonPressesNeverReachTheDialog_data();
    void rightButtonPressesNeverReachTheDialog();
    void systemMenuEndsWithTheAboutItem();
    void aboutItemAltSpaceAndF1OpenTheAboutBox();
    void windowMenuKeysOpenTheMenuAndPressNoButton_data();
    void windowMenuKeysOpenTheMenuAndPressNoButton();
    void dialogCarriesItsIcon();
    void qtsOwnButtonsSpeakChineseInAChineseLocale();
    void startsWithTheFolderItIsOpenedOn_data();
    void startsWithTheFolderItIsOpenedOn();
};

// Each row names the control that holds the focus when Enter is pressed. None of them is a push
// button.
void DialogShellTest::enterOutsideAPushButtonSavesTheFormAndEndsWithOk_data()
{
    QTest::addColumn<int>("focus");
    QTest::newRow("in the find box") << IDC_CB_FIND;
    QTest::newRow("in the folder box") << IDC_CB_DIR;
    QTest::newRow("on a check box") << IDC_CHK_MATCHCASE;
    QTest::newRow("in the result list") << IDC_LIST_RESULT;
}

void DialogShellTest::enterOutsideAPushButtonSavesTheFormAndEndsWithOk()
{
    QFETCH(int, focus);
    ShownDialog shown;
    QVERIFY(shown.active);
    shown.fill({.type = "*.jpg", .subfolders = true});
    // The form was filled before the focus moves, so the saved members show whether Enter copied
    // the form into them on the way out.
    shown.dlg.GetDlgItem(focus)->setFocus();
    shown.key(Qt::Key_Return);
    QVERIFY(!shown.dlg.isVisible());
    QCOMPARE(shown.dlg.result(), IDOK);
    QCOMPARE(shown.dlg.m_bSubDir, true);
    QCOMPARE(shown.dlg.m_strFileType, std::string("*.jpg"));
    QCOMPARE(shown.dlg.m_cbDir->GetCount(), 0);  // nothing was started
}

void DialogShellTest::enterOnAPushButtonClicksIt()
{
    veldrix::test::TempTree tree;
    ShownDialog shown;
    QVERIFY(shown.active);
    // Right after start the focus is on Start.
    QCOMPARE(QApplication::focusWidget(), shown.dlg.GetDlgItem(IDC_BTN_START));
    // Start holds the focus, so Return clicks it. The walk then adds the folder to the folder
    // box's list, giving a count of 1, while the dialog stays open.
    shown.fill({.folder = QString::fromStdString(tree.root())});
    shown.key(Qt::Key_Return);
    QVERIFY(shown.dlg.isVisible());
    QCOMPARE(shown.dlg.m_cbDir->GetCount(), 1);  // a walk was started

    int browsed = 0;
    // The stub counts its calls and returns nullopt, as a picker that was cancelled would.
    SetFolderPicker([&](const QString&, QWidget*, const std::string&) -> std::optional<std::string> {
        ++browsed;
        return std::nullopt;
    });
    shown.dlg.GetDlgItem(IDC_BTN_BROWSE)->setFocus();
    // Enter on the keypad arrives as Key_Enter with KeypadModifier, a key other than Return. It
    // must still click the focused Browse button.
    shown.key(Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(browsed, 1);
    QVERIFY(shown.dlg.isVisible());
    // The test ends only once the walk started by the first Return has finished.
    QVERIFY(shown.waitForWalk());
}

void DialogShellTest::escAndTheCloseBoxEndWithCancel()
{
    // Each way of cancelling gets a fresh dialog, so a value saved by the first pass cannot hide a
    // failure in the second.
    for (const bool closeBox : {false, true}) {
        ShownDialog shown;
        QVERIFY(shown.active);
        shown.dlg.GetDlgItem(IDC_CB_FIND)->setFocus();
        // The box is ticked on screen only. Cancelling must leave m_bSubDir at its starting false.
        shown.tick(IDC_CHK_SUBDIR, true);
        if (closeBox)
            shown.dlg.close();
        else
            shown.key(Qt::Key_Escape);
        QVERIFY(!shown.dlg.isVisible());
        QCOMPARE(shown.dlg.result(), IDCANCEL);
        QCOMPARE(shown.dlg.m_bSubDir, false);  // cancelling saves nothing
    }
}

void DialogShellTest::rightButtonPressesNeverReachTheDialog_data()
{
    QTest::addColumn<int>("control");  // 0: the dialog itself
    QTest::newRow("the dialog") << 0;
    QTest::newRow("the folder box") << IDC_CB_DIR;
    QTest::newRow("the find box") << IDC_CB_FIND;
    QTest::newRow("the result list") << IDC_LIST_RESULT;
    QTest::newRow("the Start button") << IDC_BTN_START;
}

void DialogShellTest::rightButtonPressesNeverReachTheDialog()
{
    QFETCH(int, control);
    ShownDialog shown;
    // An editable combo box receives the mouse in its line edit, and a list receives it in its
    // viewport. The spy therefore watches the widget that actually gets the events.
    QWidget* target = &shown.dlg;
    if (control) {
        target = shown.dlg.GetDlgItem(control);
        if (auto* combo = qobject_cast<QComboBox*>(target))
            target = combo->lineEdit();
        if (auto* list = qobject_cast<QAbstractScrollArea*>(target))
            target = list->viewport();
    }
    EventSpy spy(target);
    // Should a context menu open after all, close it so the test ends and fails.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    guard.start(20);

    // Through the window, as the window system delivers them.
    const QPoint inside(5, 5);
    // The point (5, 5) inside the target is mapped to dialog coordinates, because the events are
    // sent to the dialog's window and Qt routes them to whatever widget lies under that point.
    const QPoint at = target->mapTo(&shown.dlg, inside);
    QTest::mouseClick(shown.dlg.windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseDClick(shown.dlg.windowHandle(), Qt::RightButton, {}, at);
    // Presses and double clicks must be swallowed before the target. The click and the double
    // click each end with a release, which must pass, so at least two releases arrive.
    QCOMPARE(spy.count(QEvent::MouseButtonPress, Qt::RightButton), 0);
    QCOMPARE(spy.count(QEvent::MouseButtonDblClick, Qt::RightButton), 0);
    QVERIFY(spy.count(QEvent::MouseButtonRelease, Qt::RightButton) >= 2);  // releases pass
    QCOMPARE(spy.count(QEvent::ContextMenu), 0);
    QVERIFY(!QApplication::activePopupWidget());

    // The keyboard's Menu key and the left button are left alone.
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &fromKeyboard);
    QCOMPARE(spy.count(QEvent::ContextMenu), 1);
    // Any menu the control opened is closed, so it cannot grab the left press that follows.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // The release that follows the check keeps the left button from being left held down for the
    // dialog.
    QTest::mousePress(shown.dlg.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(QEvent::MouseButtonPress, Qt::LeftButton), 1);
    QTest::mouseRelease(shown.dlg.windowHandle(), Qt::LeftButton, {}, at);
}

void DialogShellTest::systemMenuEndsWithTheAboutItem()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    // Create builds the dialog without showing it, which is enough to read the system menu.
    const QList<QAction*> actions = dlg.GetSystemMenu()->actions();
    QVERIFY(actions.size() >= 3);
    // The About item is the last action, with a separator just before it. The size check of 3 also
    // needs at least one item ahead of the separator.
    QVERIFY(actions[actions.size() - 2]->isSeparator());
    QCOMPARE(actions.last()->text(), QString::fromUtf8("关于 Veldrix V2.0(&A)..."));
    // The action's data holds IDM_ABOUTBOX, the command id the dialog dispatches on.
    QCOMPARE(actions.last()->data().toUInt(), IDM_ABOUTBOX);
}

void DialogShellTest::aboutItemAltSpaceAndF1OpenTheAboutBox()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    // The folder text is set so the test can check that opening the About box leaves the form as
    // it was.
    shown.dlg.m_cbDir->setEditText("/kept");

    // There are three routes: triggering the last menu action directly, opening the menu with
    // Alt+Space and pressing Return on its last item, and F1.
    const std::function<void()> ways[] = {
        [&] { shown.dlg.GetSystemMenu()->actions().last()->trigger(); },
        [&] {
            shown.key(Qt::Key_Space, Qt::AltModifier);
            QMenu* menu = shown.dlg.GetSystemMenu();
            QTRY_COMPARE(QApplication::activePopupWidget(), menu);
            // The menu opens at the dialog's top-left corner, in global coordinates.
            QCOMPARE(menu->pos(), shown.dlg.mapToGlobal(QPoint(0, 0)));
            menu->setActiveAction(menu->actions().last());
            QTest::keyClick(menu, Qt::Key_Return);
        },
        [&] { shown.key(Qt::Key_F1); },
    };
    for (const auto& openAbout : ways) {
        // The main dialog is active again once the About box has gone.
        shown.dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.dlg));
        bool opened = false;
        // The watcher must be armed before openAbout, because that call blocks in the About box's
        // modal loop until check has run and done(IDOK) has ended it.
        whenModalOpens([&](QWidget* modal) {
            // The About box must be a child of the main dialog and carry the same title.
            opened = qobject_cast<CAboutDlg*>(modal) && modal->parentWidget() == &shown.dlg
                     && modal->windowTitle() == shown.dlg.windowTitle();
        });
        openAbout();
        QTRY_VERIFY(opened);
        QVERIFY(shown.dlg.isVisible());
        QCOMPARE(shown.dlg.m_cbDir->currentText(), QStringLiteral("/kept"));
    }
}

void DialogShellTest::windowMenuKeysOpenTheMenuAndPressNoButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("active");
    // Not active: with no window manager the dialog is not once a box it opened has
    // closed, and Alt+Space then reached the focused Start and renamed files.
    for (const bool active : {true, false}) {
        // Three keys times two states give six rows; inactive rows get a suffix on their name.
        const char* state = active ? "" : ", the dialog not active";
        QTest::addRow("Alt+Space%s", state) << int(Qt::Key_Space) << int(Qt::AltModifier) << active;
        QTest::addRow("Shift+F10%s", state) << int(Qt::Key_F10) << int(Qt::ShiftModifier) << active;
        QTest::addRow("the Menu key%s", state) << int(Qt::Key_Menu) << int(Qt::NoModifier) << active;
    }
}

void DialogShellTest::windowMenuKeysOpenTheMenuAndPressNoButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, active);
    // The tree holds one file, so an unchanged listing at the end shows that no rename ran.
    veldrix::test::TempTree tree({"ABC.TXT"});
    ShownDialog shown;
    QVERIFY(shown.active);
    shown.fill({.folder = QString::fromStdString(tree.root())});
    // Start holds the focus, so a menu key that leaked through to the focused button would start a
    // walk and rename ABC.TXT.
    shown.dlg.GetDlgItem(IDC_BTN_START)->setFocus();
    // For inactive rows, a second top-level window is shown and activated to take the activation
    // away from the dialog.
    QWidget other;
    if (!active) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }

    shown.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu* menu = shown.dlg.GetSystemMenu();
    // QTRY waits because the menu may pop up only after the event loop has run.
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    QCOMPARE(menu->pos(), shown.dlg.mapToGlobal(QPoint(0, 0)));
    menu->close();
    // An empty folder box list, a stopped worker and the unchanged listing each show on their own
    // that nothing was started.
    QCOMPARE(shown.dlg.m_cbDir->GetCount(), 0);  // Start was not pressed
    QVERIFY(!shown.dlg.worker().isRunning());
    QCOMPARE(tree.listing(), std::vector<std::string>{"ABC.TXT"});
}

void DialogShellTest::dialogCarriesItsIcon()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    QVERIFY(!dlg.m_hIcon.isNull());
    // Only the 32 x 32 image is loaded. An equal cacheKey shows that the window icon is the very
    // QIcon held in m_hIcon.
    QCOMPARE(dlg.m_hIcon.availableSizes(), QList<QSize>{QSize(32, 32)});
    QCOMPARE(dlg.windowIcon().cacheKey(), dlg.m_hIcon.cacheKey());
}

// Message boxes read "OK" beside the dialog's Chinese.
void DialogShellTest::qtsOwnButtonsSpeakChineseInAChineseLocale()
{
    // For an English locale installQtTranslations returns null. For Chinese it returns a
    // translator, which the unique_ptr owns and deletes at the end of the test.
    QVERIFY(!CVELDRIXApp::installQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    const std::unique_ptr<QTranslator> translator(
        CVELDRIXApp::installQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    QVERIFY(translator);
    // Title and text are empty because only the standard buttons' captions are checked.
    QMessageBox box(QMessageBox::Warning, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
}

void DialogShellTest::startsWithTheFolderItIsOpenedOn_data()
{
    // A null argument makes argc 1, so argv[1] is never read.
    QTest::addColumn<QByteArray>("argument");  // none when null
    QTest::addColumn<QByteArray>("shown");     // "{cwd}" is the current folder
    QTest::newRow("no folder") << QByteArray() << QByteArray();
    // A folder given without a trailing slash gets one appended, and one that already has it keeps
    // a single slash. A relative path is made absolute against the current folder, and "." becomes
    // the current folder itself.
    QTest::newRow("from a file manager") << QByteArray("/home/u/照片 2008") << QByteArray("/home/u/照片 2008/");
    QTest::newRow("with its slash") << QByteArray("/home/u/") << QByteArray("/home/u/");
    QTest::newRow("relative") << QByteArray("sub/dir") << QByteArray("{cwd}/sub/dir/");
    QTest::newRow("the current folder") << QByteArray(".") << QByteArray("{cwd}/");
    // "中文" in GBK, not UTF-8: kept byte for byte.
    QTest::newRow("a name in another encoding") << QByteArray("/d/\xD6\xD0\xCE\xC4") << QByteArray("/d/\xD6\xD0\xCE\xC4/");
}

void DialogShellTest::startsWithTheFolderItIsOpenedOn()
{
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, shown);
    // argv points into QByteArray buffers that live until the end of the test, as the parser may
    // keep reading them.
    QByteArray program("veldrix");
    char* argv[] = {program.data(), argument.data(), nullptr};
    CVELDRIXApp app;
    app.ParseCommandLine(argument.isNull() ? 1 : 2, argv);
    CVELDRIXDlg dlg;
    dlg.setStartFolder(app.startFolder());
    dlg.Create();
    // A trailing slash is dropped so the root folder does not double it. For example, a cwd of "/"
    // becomes "", and "{cwd}/" then expands to "/".
    QString cwd = QDir::currentPath();
    if (cwd.endsWith('/'))
        cwd.chop(1);
    // The expected text is turned into local 8-bit bytes because GetDlgItemText returns bytes and
    // the comparison is made byte for byte.
    shown.replace("{cwd}", cwd.toLocal8Bit());
    QCOMPARE(QByteArray::fromStdString(dlg.GetDlgItemText(IDC_CB_DIR)), shown);
}

VELDRIX_DIALOG_TEST_MAIN(DialogShellTest)

#include "DialogShellTest.moc"
