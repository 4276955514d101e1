// The main dialog under a real Wayland compositor (scripts/test-wayland.sh runs it under
// weston): it starts at its size, a maximise request (what the title bar's maximise box
// sends) leaves it at its size instead of ending the program, and Esc closes it.
#include "app/CVELDRIXDlg.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/PageCatcher.h"
#include "testing/ShownDialog.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QWindow>

namespace {

// Every size a widget is given.
class SizeSpy : public QObject {
public:
    explicit SizeSpy(QWidget* widget) { widget->installEventFilter(this); }
    QList<QSize> sizes;

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes << static_cast<QResizeEvent*>(event)->size();
        return false;
    }
};

}  // namespace

using veldrix::test::PageCatcher;

class WaylandDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QGuiApplication::platformName().startsWith("wayland")); }
    void startsAtItsSizeSurvivesMaximiseAndClosesOnEsc();
};

// A compositor's maximised configure used to end the program: the window could not take
// the size it was given ("The Wayland connection experienced a fatal error").
void WaylandDialogTest::startsAtItsSizeSurvivesMaximiseAndClosesOnEsc()
{
    PageCatcher catcher;
    CVELDRIXDlg dlg;
    dlg.Create();
    const QSize size = dlg.size();
    QCOMPARE(size, QSize(482, 440));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWindow* window = dlg.windowHandle();
    QCOMPARE(dlg.size(), size);
    QCOMPARE(window->size(), size);

    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen, Qt::WindowMaximized}) {
        SizeSpy spy(&dlg);
        window->setWindowStates(state);
        // The compositor answers with the whole screen, which the window takes; then the
        // dialog is back in its normal state at its own size.
        QTRY_VERIFY(!spy.sizes.isEmpty() && spy.sizes.first().width() > size.width());
        QTRY_COMPARE(dlg.size(), size);
        QCOMPARE(window->windowStates(), Qt::WindowNoState);
        QCOMPARE(window->size(), size);
        QVERIFY(dlg.isVisible());
    }

    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), IDCANCEL);
}

VELDRIX_DIALOG_TEST_MAIN(WaylandDialogTest)

#include "WaylandDialogTest.moc"
