#include "DialogBuilder.h"
#include "DialogTemplates.h"
#include "DialogTestMain.h"
#include "ListBox.h"

#include <QImage>
#include <QScrollBar>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 300, kHeight = 200;

// Lines "line_<first>" up to "line_<last>", packed as the worker hands them over.
void addLines(ListBox& list, int first, int last)
{
    std::string bytes;
    std::vector<std::size_t> ends;
    for (int i = first; i <= last; ++i) {
        bytes += "line_" + std::to_string(i);
        ends.push_back(bytes.size());
    }
    list.AddStrings(bytes, ends);
}

void prepare(ListBox& list)
{
    list.SetHorizontalExtent(1800);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // the same room with any count of lines
    list.resize(kWidth, kHeight);
    list.show();
    QCoreApplication::processEvents();
}

// What a list showing only the given lines from its top draws.
QImage reference(int first, int last)
{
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
};

void ListBoxTest::linesAppendedToAMillionRowsLandWhereTheirNumbersPutThem()
{
    ListBox list;
    prepare(list);
    for (int first = 0; first < 1'000'000; first += 1000)
        addLines(list, first, first + 999);
    QCoreApplication::processEvents();
    const int rows = list.viewport()->height() / list.rowHeight();
    QVERIFY(rows > 3);

    // Scrolled into the middle, a batch arrives: nothing in sight moves.
    list.verticalScrollBar()->setValue(600'000);
    addLines(list, 1'000'000, 1'000'999);
    QCoreApplication::processEvents();
    QCOMPARE(list.GetCount(), 1'001'000);
    // Several blocks of bytes by now: every line reads back whole, the ones at their seams too.
    for (int row = 0; row < list.GetCount(); ++row) {
        if (list.GetText(row) != QStringLiteral("line_%1").arg(row))
            QFAIL(qPrintable(QStringLiteral("row %1 reads %2").arg(row).arg(list.GetText(row))));
    }
    QCOMPARE(list.topRow(), 600'000);
    QCOMPARE(list.verticalScrollBar()->maximum(), 1'001'000 - rows);
    QCOMPARE(list.indexAt(QPoint(5, 2 * list.rowHeight() + 1)).row(), 600'002);
    QCOMPARE(list.visualRect(list.model()->index(600'002, 0)).top(), 2 * list.rowHeight());
    QCOMPARE(list.viewport()->grab().toImage(), reference(600'000, 600'000 + rows));

    // At the end, the next batch goes below sight, and scrolling on shows it.
    list.scrollToBottom();
    QCOMPARE(list.topRow(), 1'001'000 - rows);
    addLines(list, 1'001'000, 1'001'999);
    QCoreApplication::processEvents();
    QCOMPARE(list.topRow(), 1'001'000 - rows);
    QCOMPARE(list.viewport()->grab().toImage(), reference(1'001'000 - rows, 1'001'000));
    list.scrollToBottom();
    QCOMPARE(list.indexAt(QPoint(5, (rows - 1) * list.rowHeight())).row(), 1'001'999);
    QCOMPARE(list.viewport()->grab().toImage(), reference(1'002'000 - rows, 1'001'999));

    // Scrolled across, the rows move with the extent.
    list.horizontalScrollBar()->setValue(100);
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
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 2 * list.rowHeight() + 3));
    QCOMPARE(selectedRows(), QList<int>{502});
    QCOMPARE(list.GetText(list.currentIndex().row()), QStringLiteral("line_502"));

    struct Step {
        Qt::Key key;
        int row;
        int top;
    };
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
    list.setFont(DialogBuilder::dialogFont(veldrix::mainDialogTemplate()));  // base units 6 x 12
    prepare(list);
    for (const char* line : {"X", "\tX", "\t\tX", "ab\tX"})
        list.AddString(line);
    QCoreApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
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
    QCOMPARE(lastGlyphAt(3) - start, 48);
}

VELDRIX_DIALOG_TEST_MAIN(ListBoxTest)

#include "ListBoxTest.moc"
