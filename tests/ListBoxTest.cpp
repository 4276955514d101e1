/*
 * Qt Test checks of ListBox: batches appended to a list of a million lines without moving what is
 * in sight, selection by mouse and keys, tab stops, escaped display of hostile names with exact
 * copy, a muted colour, and red failure rows with a tooltip giving the reason. Most checks grab
 * the viewport and compare it pixel for pixel with a second list, prepared the same way, that
 * holds only the rows expected in sight. Events are processed after each change and before any
 * grab or geometry read, so layout and painting have caught up.
 */
#include "controls/ListBox.h"
#include "controls/ReadableColor.h"
#include "framework/DialogBuilder.h"
#include "res/DialogTemplates.h"
#include "testing/DialogTestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

#include <string>
#include <vector>

namespace {

// Size of every list, including the reference lists, so their grabs have equal size.
constexpr int kWidth = 300, kHeight = 200;

// Lines "line_<first>" up to "line_<last>", packed as the worker hands them over.
void addLines(ListBox& list, int first, int last)
{
    // The lines are gathered into one LineBatch and handed over in a single AddStrings call.
    veldrix::LineBatch lines;
    for (int i = first; i <= last; ++i)
        lines.append("line_" + std::to_string(i));
    list.AddStrings(lines);
}

void prepare(ListBox& list)
{
    list.SetHorizontalExtent(1800);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // the same room with any count of lines
    list.resize(kWidth, kHeight);
    list.show();
    // Lets show and resize take effect before any test measures rows or grabs.
    QCoreApplication::processEvents();
}

// What a list showing only the given lines from its top draws.
QImage reference(int first, int last)
{
    // A fresh list with the same preparation, so its size and scroll bar match the one under test.
    ListBox list;
    prepare(list);
    addLines(list, first, last);
    QCoreApplication::processEvents();
    return list.viewport()->grab().toImage();
}

}  // namespace

class ListBoxTest : public QObject {
    Q_OBJECT

private slots:
    void linesAppendedToAMillionRowsLandWhereTheirNumbersPutThem();
    void clicksAndKeysSelectOneRowAndKeepItInSight();
    void tabsStopEvery32DialogUnits();
    void hostileRowsShowEscapedAndCopyExact_data();
    void hostileRowsShowEscapedAndCopyExact();
    void mutedRowsAreDrawnInAnotherColour();
    void failureRowsAreRedOnAnyBaseAndTellWhy_data();
    void failureRowsAreRedOnAnyBaseAndTellWhy();
};

void ListBoxTest::linesAppendedToAMillionRowsLandWhereTheirNumbersPutThem()
{
    ListBox list;
    prepare(list);
    // A thousand batches of a thousand lines, numbered 0 to 999,999.
    for (int first = 0; first < 1'000'000; first += 1000)
        addLines(list, first, first + 999);
    QCoreApplication::processEvents();
    // Whole rows in sight. The grab below also covers the part of one more row.
    const int rows = list.viewport()->height() / list.rowHeight();
    // Guards the offsets below, which need at least a few rows in sight.
    QVERIFY(rows > 3);

    // Scrolled into the middle, a batch arrives: nothing in sight moves.
    list.verticalScrollBar()->setValue(600'000);
    // Appended at the end while row 600,000 is on top.
    addLines(list, 1'000'000, 1'000'999);
    QCoreApplication::processEvents();
    QCOMPARE(list.GetCount(), 1'001'000);
    // Several blocks of bytes by now: every line reads back whole, the ones at their seams too.
    for (int row = 0; row < list.GetCount(); ++row) {
        // Reads each of the 1,001,000 rows back, so a line cut where the storage blocks meet would
        // show here.
        if (list.GetText(row) != QStringLiteral("line_%1").arg(row))
            QFAIL(qPrintable(QStringLiteral("row %1 reads %2").arg(row).arg(list.GetText(row))));
    }
    QCOMPARE(list.topRow(), 600'000);
    // The scroll value counts rows, one step per row. With 10 rows in sight the maximum would be
    // 1,000,990.
    QCOMPARE(list.verticalScrollBar()->maximum(), 1'001'000 - rows);
    // A point just below two row heights lies in the third row in sight.
    QCOMPARE(list.indexAt(QPoint(5, 2 * list.rowHeight() + 1)).row(), 600'002);
    QCOMPARE(list.visualRect(list.model()->index(600'002, 0)).top(), 2 * list.rowHeight());
    // Runs to first + rows, one line past the whole rows, to cover the partly shown row at the
    // bottom.
    QCOMPARE(list.viewport()->grab().toImage(), reference(600'000, 600'000 + rows));

    // At the end, the next batch goes below sight, and scrolling on shows it.
    list.scrollToBottom();
    // At the bottom, the last row sits in the last whole row in sight.
    QCOMPARE(list.topRow(), 1'001'000 - rows);
    addLines(list, 1'001'000, 1'001'999);
    QCoreApplication::processEvents();
    // The new batch does not pull the view down with it.
    QCOMPARE(list.topRow(), 1'001'000 - rows);
    QCOMPARE(list.viewport()->grab().toImage(), reference(1'001'000 - rows, 1'001'000));
    list.scrollToBottom();
    QCOMPARE(list.indexAt(QPoint(5, (rows - 1) * list.rowHeight())).row(), 1'001'999);
    // Now there are 1,002,000 rows, so the top is 1,002,000 - rows and the last line in sight is
    // 1,001,999.
    QCOMPARE(list.viewport()->grab().toImage(), reference(1'002'000 - rows, 1'001'999));

    // Scrolled across, the rows move with the extent.
    list.horizontalScrollBar()->setValue(100);
    // Scrolling 100 pixels across shifts every row's left edge to -100.
    QCOMPARE(list.visualRect(list.model()->index(1'001'999, 0)).left(), -100);
    QCOMPARE(list.horizontalScrollBar()->maximum(), 1800 - list.viewport()->width());
}

void ListBoxTest::clicksAndKeysSelectOneRowAndKeepItInSight()
{
    ListBox list;
    prepare(list);
    addLines(list, 0, 999);
    QCoreApplication::processEvents();
    const int rows = list.viewport()->height() / list.rowHeight();
    const auto selectedRows = [&] {
        QList<int> selected;
        for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
            selected << index.row();
        return selected;
    };

    list.verticalScrollBar()->setValue(500);
    // With row 500 on top, a click a little over two row heights down lands on row 502.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 2 * list.rowHeight() + 3));
    QCOMPARE(selectedRows(), QList<int>{502});
    QCOMPARE(list.GetText(list.currentIndex().row()), QStringLiteral("line_502"));

    struct Step {
        Qt::Key key;
        int row;
        int top;
    };
    // End selects the last row and scrolls it to the bottom; Down there and Up at the top change
    // nothing. PageDown selects the bottom row in sight, and from there it moves on by rows - 1
    // and scrolls that far. With 10 rows in sight the first press selects row 9 with row 0 on top,
    // and the second selects row 18 with row 9 on top.
    const Step steps[] = {
        {Qt::Key_Down, 503, 500},
        {Qt::Key_Left, 502, 500},  // left and right step as up and down do
        {Qt::Key_Right, 503, 500},
        {Qt::Key_End, 999, 1000 - rows},
        {Qt::Key_Down, 999, 1000 - rows},
        {Qt::Key_Home, 0, 0},
        {Qt::Key_Up, 0, 0},
        {Qt::Key_PageDown, rows - 1, 0},
        {Qt::Key_PageDown, 2 * (rows - 1), rows - 1},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&list, step.key);
        QCOMPARE(selectedRows(), QList<int>{step.row});
        QCOMPARE(list.topRow(), step.top);
    }
}

void ListBoxTest::tabsStopEvery32DialogUnits()
{
    ListBox list;
    // 32 dialog units across at a base width of 6 pixels is 32 * 6 / 4 = 48 pixels, hence the tab
    // stops at 48 and 96.
    list.setFont(DialogBuilder::dialogFont(veldrix::mainDialogTemplate()));  // base units 6 x 12
    prepare(list);
    for (const char* line : {"X", "\tX", "\t\tX", "ab\tX"})
        list.AddString(line);
    QCoreApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    // The top-right pixel is taken as background, since none of the short lines reach it.
    const QRgb background = image.pixel(image.width() - 1, 0);
    // Where the ink of each row's last glyph begins.
    const auto lastGlyphAt = [&](int row) {
        int x = image.width() - 1;
        const auto ink = [&](int column) {
            for (int y = row * list.rowHeight(); y < (row + 1) * list.rowHeight(); ++y) {
                if (image.pixel(column, y) != background)
                    return true;
            }
            return false;
        };
        while (x > 0 && !ink(x))
            --x;
        while (x > 0 && ink(x - 1))
            --x;
        return x;
    };
    const int start = lastGlyphAt(0);
    QCOMPARE(lastGlyphAt(1) - start, 48);
    QCOMPARE(lastGlyphAt(2) - start, 96);
    // "ab" is narrower than a tab, so its X lands on the first stop, as the single tab's does.
    QCOMPARE(lastGlyphAt(3) - start, 48);
}

void ListBoxTest::hostileRowsShowEscapedAndCopyExact_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a newline would draw two lines in one row")
        << QByteArray("a_foo\n\xE6\x88\x90\xE5\x8A\x9F:x") << QString::fromUtf8("a_foo\\n成功:x");
    QTest::newRow("U+202E would reverse the rest of the row")
        << QByteArray("x\xE2\x80\xAEtxt.exe") << QStringLiteral("x<U+202E>txt.exe");
    QTest::newRow("a carriage return would look like a space") << QByteArray("a\rb") << QStringLiteral("a\\rb");
    QTest::newRow("a name of spaces would be invisible") << QByteArray("d/  ") << QStringLiteral("d/\\x20\\x20");
    QTest::newRow("invalid bytes would all look alike") << QByteArray("\xFF\xFE") << QStringLiteral("\\xff\\xfe");
    QTest::newRow("escape and tab") << QByteArray("\x1b[2J\t") << QStringLiteral("\\x1b[2J\\t");
    QTest::newRow("a backslash would read as an escape") << QByteArray("a\\x1b") << QStringLiteral("a\\\\x1b");
    QTest::newRow("an ideographic space at the end would be invisible")
        << QByteArray("d/a\xE3\x80\x80") << QStringLiteral("d/a<U+3000>");
    QTest::newRow("a zero-width joiner would be invisible") << QByteArray("a\xE2\x80\x8D" "b")
                                                            << QStringLiteral("a<U+200D>b");
}

void ListBoxTest::hostileRowsShowEscapedAndCopyExact()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // "literal" is left unescaped and holds the escaped text itself; matching grabs show the
    // hostile row draws as that plain text.
    ListBox list, literal;
    list.setShowsEscaped(true);
    prepare(list);
    prepare(literal);
    list.AddString(bytes.toStdString());
    literal.AddString(shown.toStdString());
    QCOMPARE(list.GetDisplayText(0), shown);
    QCOMPARE(list.GetText(0), QString::fromUtf8(bytes));  // exact (invalid bytes decode as U+FFFD)
    QCoreApplication::processEvents();
    // The row draws exactly what a row holding the escaped text draws.
    QCOMPARE(list.viewport()->grab().toImage(), literal.viewport()->grab().toImage());

    // Ctrl+C must copy the name's real characters, not the escaped form shown.
    list.setCurrentIndex(list.model()->index(0, 0));
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(bytes));
}

void ListBoxTest::mutedRowsAreDrawnInAnotherColour()
{
    ListBox list;
    prepare(list);
    addLines(list, 0, 3);
    QCoreApplication::processEvents();
    const QImage plain = list.viewport()->grab().toImage();
    list.setMuted(true);
    QCoreApplication::processEvents();
    const QImage muted = list.viewport()->grab().toImage();
    QVERIFY(muted != plain);
    // Muting changes only colour, not layout.
    QCOMPARE(muted.size(), plain.size());
    list.setMuted(false);
    QCoreApplication::processEvents();
    // Unmuting brings back exactly the first image.
    QCOMPARE(list.viewport()->grab().toImage(), plain);
}

void ListBoxTest::failureRowsAreRedOnAnyBaseAndTellWhy_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("muted");
    QTest::newRow("white") << QColor(Qt::white) << false;
    QTest::newRow("white, a preview") << QColor(Qt::white) << true;
    QTest::newRow("dark") << QColor(0x2b, 0x2b, 0x2b) << false;
}

// Error rows looked like success rows, and why a rename failed was nowhere.
void ListBoxTest::failureRowsAreRedOnAnyBaseAndTellWhy()
{
    QFETCH(QColor, base);
    QFETCH(bool, muted);
    ListBox list;
    // The base colour is set before the list is prepared, so the failure colour is chosen against
    // it.
    QPalette palette = list.palette();
    palette.setColor(QPalette::Base, base);
    list.setPalette(palette);
    prepare(list);
    list.setMuted(muted);
    veldrix::LineBatch lines;
    lines.append("成功:a_foo→a_bar");
    // Only appendFailure marks a row as failed and carries its reason; the text alone does not.
    lines.appendFailure("错误:/d/b_bar", "already there");
    lines.append("成功:c_foo→c_bar");
    list.AddStrings(lines);
    QCoreApplication::processEvents();

    const QColor red = list.failureColor();
    // 4.5:1 is the usual minimum contrast for body text, and red must clearly outweigh green and
    // blue.
    QVERIFY(contrastRatio(red, base) >= 4.5);
    QVERIFY(red.red() > 2 * red.green() && red.red() > 2 * red.blue());
    const QImage shown = list.viewport()->grab().toImage();
    for (int row = 0; row < 3; ++row) {
        // Clipped to the image, so a row reaching past the viewport is not read out of range.
        const QRect rect = list.visualRect(list.model()->index(row, 0)).intersected(shown.rect());
        int redPixels = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                redPixels += shown.pixelColor(x, y) == red;
        // Only the failed row has any pixel in exactly the failure colour.
        QCOMPARE(redPixels > 0, row == 1);
        QCOMPARE(list.isFailure(row), row == 1);
    }

    const QVariant none = list.model()->index(0, 0).data(Qt::ToolTipRole);
    // Rows that did not fail have no tooltip.
    QVERIFY(!none.isValid());
    const QPoint at = list.visualRect(list.model()->index(1, 0)).center();
    // A tooltip help event is sent at the centre of the failed row. QTRY_COMPARE waits because the
    // tooltip may show later.
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("already there"));
    // Hidden so the tooltip cannot carry over into later tests.
    QToolTip::hideText();

    // A new walk starts clean.
    list.ResetContent();
    // Even with an error-looking prefix, a row added after ResetContent by plain AddString is no
    // failure.
    list.AddString("错误:/d/x");
    QVERIFY(!list.isFailure(0));
}

// Supplies main() for this test class.
VELDRIX_DIALOG_TEST_MAIN(ListBoxTest)

#include "ListBoxTest.moc"
