// Hover link label: the hover state machine over the underline modes, the look it gives,
// the parent's font and the click notification.

#include "controls/CLabelEx.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

// A dialog with the dialog font, and the static text its template built, with a font of
// its own so that taking over the parent's font can be seen.
struct Dialog {
    QWidget window;
    CLabelEx label;

    explicit Dialog(bool withFont = true)
    {
        if (withFont)
            window.setFont(QFont(QStringLiteral("宋体"), 9));
        window.resize(300, 80);
        auto* control = new QLabel(QStringLiteral("■■■ 链接 link"), &window);
        control->setObjectName(QStringLiteral("IDC_LINK_TEST"));
        control->setGeometry(40, 30, 150, 16);
        control->setFont(QFont(QStringLiteral("DejaVu Serif"), 20, QFont::Bold));
        label.SubclassWindow(control);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

void sendMove(CLabelEx& label, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, label.mapToGlobal(pos), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&label, &event);
}

void sendLeave(CLabelEx& label)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &event);
}

void sendButton(CLabelEx& label, QEvent::Type type)
{
    const QPoint pos(5, 5);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, label.mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&label, &event);
}

enum class Face { Dialog, Own };

struct Look {
    QColor text;
    Face face;
    bool underline;
};

// Compares what the label shows now with what is expected; a failing step is named.
bool looksLike(const Dialog& d, const Look& want, const char* step)
{
    const QFont font = d.label.font();
    bool faceOk = false;
    if (want.face == Face::Dialog) {
        faceOk = !d.label.ownFont() && font.family() == d.window.font().family()
            && font.pointSize() == d.window.font().pointSize() && font.weight() == d.window.font().weight();
    } else {
        faceOk = d.label.ownFont() && font == *d.label.ownFont() && font.family() == QStringLiteral("宋体")
            && font.pixelSize() == 12 && font.weight() == QFont::Thin && !font.italic();
    }
    // Never a pointer grab: on X it would freeze every click of the display for as long
    // as a modal box keeps the pointer from leaving the label.
    const bool grabbed = QWidget::mouseGrabber() != nullptr;
    const bool ok = d.label.textColor() == want.text && faceOk && font.underline() == want.underline && !grabbed
        && d.label.isHovered() == (want.text == Red);
    if (!ok)
        qWarning("%s: text %s, own font %d, face ok %d, underline %d, grabbed %d, hover %d", step,
                 qPrintable(d.label.textColor().name()), bool(d.label.ownFont()), faceOk, font.underline(),
                 grabbed, d.label.isHovered());
    return ok;
}

// Counts pixels of exactly one colour in a picture of the label as the dialog draws it.
int countPixels(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

}

class CLabelExTest : public QObject {
    Q_OBJECT

private slots:
    void hoverStatesOverUnderlineModes_data();
    void hoverStatesOverUnderlineModes();
    void whatTakesThePointerAwayEndsTheHover_data();
    void whatTakesThePointerAwayEndsTheHover();
    void drawsTransparentBlueThenRed();
    void pointerMovedOverTheWindow();
    void parentWithoutFontGivesTheApplicationFont();
    void clickNotifiesWithoutChangingTheLook();
    void attachesOnlyOnce();
};

void CLabelExTest::hoverStatesOverUnderlineModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hoverUnderline");
    QTest::addColumn<bool>("leftUnderline");
    QTest::addColumn<bool>("rebuilds");

    QTest::newRow("a negative mode keeps the dialog font") << -1 << false << false << false;
    QTest::newRow("mode 0 keeps the dialog font") << 0 << false << false << false;
    QTest::newRow("mode 1 underlines while hovered") << 1 << true << false << true;
    QTest::newRow("mode 2, the default, underlines after leaving") << 2 << false << true << true;
    QTest::newRow("mode 3 rebuilds the font, underline left as it was") << 3 << true << true << true;
    QTest::newRow("a mode above 3 acts as 3") << 7 << true << true << true;
}

void CLabelExTest::hoverStatesOverUnderlineModes()
{
    QFETCH(int, mode);
    QFETCH(bool, hoverUnderline);
    QFETCH(bool, leftUnderline);
    QFETCH(bool, rebuilds);

    Dialog d;
    d.label.setUnderlineMode(mode);
    QVERIFY(d.show());
    const Face after = rebuilds ? Face::Own : Face::Dialog;
    const Look hovered{Red, after, hoverUnderline};
    const QPoint inside(5, 5);
    const QPoint outside(d.label.width() + 10, 5);

    QVERIFY(looksLike(d, {Blue, Face::Dialog, false}, "before any hover"));

    sendMove(d.label, inside);
    QVERIFY(looksLike(d, hovered, "hover entry"));
    sendMove(d.label, QPoint(d.label.width() - 1, d.label.height() - 1));
    QVERIFY(looksLike(d, hovered, "move inside"));

    // A button held down on the label keeps its moves coming after the pointer is off it.
    sendMove(d.label, outside);
    const Look left{Blue, after, leftUnderline};
    QVERIFY(looksLike(d, left, "leave by movement"));
    sendLeave(d.label);
    QVERIFY(looksLike(d, left, "leave notification while not hovered"));

    sendMove(d.label, inside);
    QVERIFY(looksLike(d, hovered, "second hover entry"));
    sendLeave(d.label);
    QVERIFY(looksLike(d, left, "leave notification"));

    // Entry does not look at the position.
    sendMove(d.label, outside);
    QVERIFY(looksLike(d, hovered, "move outside while not hovered enters"));
    sendMove(d.label, outside);
    QVERIFY(looksLike(d, left, "then the next one leaves"));
}

// Qt does not send a leave for everything that takes the pointer off a usable link; with
// no pointer grab to hold it, the label has to notice these itself.
void CLabelExTest::whatTakesThePointerAwayEndsTheHover_data()
{
    QTest::addColumn<std::function<void(Dialog&)>>("takeAway");
    QTest::newRow("the pointer leaves") << std::function([](Dialog& d) { sendLeave(d.label); });
    QTest::newRow("the label is hidden") << std::function([](Dialog& d) { d.label.hide(); });
    QTest::newRow("the window is hidden") << std::function([](Dialog& d) { d.window.hide(); });
    QTest::newRow("a modal box opens over the window") << std::function([](Dialog& d) {
        auto* box = new QDialog(&d.window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    QTest::newRow("another window takes over") << std::function([](Dialog&) {
        auto* other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        other->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(other));
        other->close();
    });
}

void CLabelExTest::whatTakesThePointerAwayEndsTheHover()
{
    QFETCH(std::function<void(Dialog&)>, takeAway);
    Dialog d;
    QVERIFY(d.show());
    d.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d.window));
    sendMove(d.label, QPoint(5, 5));
    QVERIFY(looksLike(d, {Red, Face::Own, false}, "hovered"));

    takeAway(d);
    QVERIFY(looksLike(d, {Blue, Face::Own, true}, "taken away"));
}

void CLabelExTest::drawsTransparentBlueThenRed()
{
    // Light: on a dark window the label would draw lighter shades of its colours.
    const QColor green(144, 238, 144);
    Dialog d;
    QPalette palette = d.window.palette();
    palette.setColor(QPalette::Window, green);
    d.window.setPalette(palette);
    d.window.setAutoFillBackground(true);
    QVERIFY(d.show());
    const auto picture = [&] { return d.window.grab(d.label.geometry()).toImage(); };

    QImage normal = picture();
    QVERIFY(countPixels(normal, Blue) > 0);
    QCOMPARE(countPixels(normal, Red), 0);
    QCOMPARE(countPixels(normal, Qt::white), 0);
    QVERIFY(countPixels(normal, green) > 0);

    sendMove(d.label, QPoint(5, 5));
    QImage hovered = picture();
    QVERIFY(countPixels(hovered, Red) > 0);
    QCOMPARE(countPixels(hovered, Blue), 0);
    QVERIFY(countPixels(hovered, green) > 0);

    // Without the transparent flag the text sits on its background colour, but the
    // rest of the label still shows the dialog through.
    d.label.setTransparent(false);
    QImage opaque = picture();
    QVERIFY(countPixels(opaque, Qt::white) > 0);
    QVERIFY(countPixels(opaque, green) > 0);
}

void CLabelExTest::pointerMovedOverTheWindow()
{
    Dialog d;
    QVERIFY(d.show());
    QCOMPARE(d.label.cursor().shape(), Qt::ArrowCursor);

    QTest::mouseMove(&d.window, d.label.geometry().center());
    QTRY_VERIFY(d.label.isHovered());
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(d.label.cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseMove(&d.window, QPoint(5, 5));
    QTRY_VERIFY(!d.label.isHovered());
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(d.label.textColor(), Blue);
}

void CLabelExTest::parentWithoutFontGivesTheApplicationFont()
{
    Dialog d(false);
    QCOMPARE(d.label.font(), QApplication::font());
    QVERIFY(!d.label.font().bold());
}

void CLabelExTest::clickNotifiesWithoutChangingTheLook()
{
    Dialog d;
    QVERIFY(d.show());
    QSignalSpy clicks(&d.label, &CLabelEx::clicked);

    // A double click is one click: its second press does not notify again.
    sendButton(d.label, QEvent::MouseButtonPress);
    sendButton(d.label, QEvent::MouseButtonRelease);
    sendButton(d.label, QEvent::MouseButtonDblClick);
    sendButton(d.label, QEvent::MouseButtonRelease);
    QCOMPARE(clicks.size(), 1);
    QVERIFY(looksLike(d, {Blue, Face::Dialog, false}, "click before any hover"));

    sendMove(d.label, QPoint(5, 5));
    sendButton(d.label, QEvent::MouseButtonPress);
    sendButton(d.label, QEvent::MouseButtonRelease);
    QCOMPARE(clicks.size(), 2);
    QVERIFY(looksLike(d, {Red, Face::Own, false}, "click while hovered"));

    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), d.label.mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&d.label, &right);
    QCOMPARE(clicks.size(), 2);
}

void CLabelExTest::attachesOnlyOnce()
{
    QWidget window;
    auto* first = new QLabel(QStringLiteral("first"), &window);
    auto* second = new QLabel(QStringLiteral("second"), &window);
    first->setObjectName(QStringLiteral("IDC_LINK_FIRST"));
    first->setProperty("controlId", 1012);
    first->setGeometry(10, 20, 30, 40);
    auto* below = new QLabel(&window);
    below->stackUnder(first);

    CLabelEx label;
    QVERIFY(label.SubclassWindow(first));
    QCOMPARE(label.parentWidget(), &window);
    QCOMPARE(label.objectName(), QStringLiteral("IDC_LINK_FIRST"));
    QCOMPARE(label.property("controlId").toInt(), 1012);
    QCOMPARE(label.geometry(), QRect(10, 20, 30, 40));
    QCOMPARE(label.text(), QStringLiteral("first"));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("IDC_LINK_FIRST")) == &label);
    // Same place in the stacking order as the control it replaced.
    const QObjectList& children = window.children();
    QCOMPARE(children.indexOf(&label), children.indexOf(below) + 1);

    QVERIFY(!label.SubclassWindow(&label));
    QVERIFY(!label.SubclassWindow(second));
    QCOMPARE(label.text(), QStringLiteral("first"));
    QCOMPARE(second->parentWidget(), &window);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing CN")});
    CLabelExTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CLabelExTest.moc"
