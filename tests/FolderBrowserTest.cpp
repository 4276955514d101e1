// The folder picker: folders read as bytes and shown in the code page, the exact bytes of
// the chosen folder, where it opens, and how it is used from the keyboard.
#include "controls/MessageBeep.h"
#include "framework/BrowseForFolder.h"
#include "framework/DialogBuilder.h"
#include "framework/FolderBrowser.h"
#include "testing/DialogTestMain.h"
#include "testing/TempTree.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

using veldrix::CodePage;
using veldrix::Encoding;
using veldrix::test::TempTree;

namespace {

// "中文" in GBK, and the same word in UTF-8: each is garbage or undecodable in the other.
const std::string gbkName = "\xD6\xD0\xCE\xC4";
const std::string utf8Name = "\xE4\xB8\xAD\xE6\x96\x87";

// A FolderBrowser that reads the real file system through the chosen code page.
struct Browser {
    explicit Browser(Encoding encoding = Encoding::Utf8)
        : browser(CodePage(encoding), fileSystem)
    {
    }
    // The display texts of the rows in list order, with the ".." row included.
    QStringList shown() const
    {
        QStringList names;
        for (int i = 0; i < browser.folderList()->count(); ++i)
            names << browser.folderList()->item(i)->text();
        return names;
    }
    QListWidgetItem* item(const QString& text) const
    {
        // Exact text match; gives nullptr when no row has that text.
        const QList<QListWidgetItem*> found = browser.folderList()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // This is declared before browser so that it is constructed first: the browser's constructor
    // is given a reference to it.
    veldrix::PosixFileSystem fileSystem;
    FolderBrowser browser;
};

// What the picker should display for a raw name: the code page's UTF-16 decoding, wrapped in a
// QString.
QString decoded(Encoding encoding, const std::string& bytes)
{
    const std::u16string text = CodePage(encoding).toUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The first and last line of an image region with anything on it but the background.
std::pair<int, int> inkLines(const QImage& image, const QRect& region, QRgb background)
{
    // Both stay -1 when the region is all background.
    int first = -1, last = -1;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (image.pixel(x, y) != background) {
                // Each row stops at its first pixel that differs from the background. first is set
                // once and last moves down, so ink on rows 5 through 9 gives {5, 9}.
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// How many lines of ink a text has when nothing cuts it off.
int inkHeight(const QString& text, const QFont& font)
{
    // The 400x100 canvas is big enough that a single line of dialog text drawn in its centre is
    // not cut off, so it serves as the reference height.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    const auto [first, last] = inkLines(image, image.rect(), QColor(Qt::white).rgb());
    // Ink on rows 40 through 52 gives 13. Blank text gives -1 - (-1) + 1 = 1.
    return last - first + 1;
}

}  // namespace

class FolderBrowserTest : public QObject {
    Q_OBJECT

private slots:
    // Clears the beep hook after each test, because a test's counting lambda captures a local that
    // no longer exists once the test ends.
    void cleanup() { SetMessageBeep({}); }
    void listsEveryFolderAndReturnsItsExactBytes_data();
    void listsEveryFolderAndReturnsItsExactBytes();
    void opensAtTheGivenFolderOrTheNearestAboveIt();
    void typedPathAndEnterChoose();
    void enterOnAListedFolderGoesIntoItAndEscCancels();
    void okChoosesTheSelectedFolderAndCancelCancels();
    void rowsShowWholeNamesApart();
};

void FolderBrowserTest::listsEveryFolderAndReturnsItsExactBytes_data()
{
    QTest::addColumn<Encoding>("encoding");
    // Each case runs once with each code page; the expected rows and returned bytes are worked out
    // from that page.
    QTest::newRow("GBK code page") << Encoding::Gbk;
    QTest::newRow("UTF-8 code page") << Encoding::Utf8;
}

// Qt decodes every file name as UTF-8: its pickers left the GBK folder out, and a picked
// UTF-8 name came back re-encoded.
void FolderBrowserTest::listsEveryFolderAndReturnsItsExactBytes()
{
    QFETCH(Encoding, encoding);
    // The hidden folder and the plain file must not be listed, while the symlink to a folder must
    // be.
    TempTree tree({gbkName + "/", utf8Name + "/", "plain/", ".hidden/", "file.txt", "link -> plain"});
    Browser b(encoding);
    b.browser.openAt(tree.root());
    QCOMPARE(b.browser.currentFolder(), tree.root());
    QCOMPARE(b.browser.pathField()->text(), QString::fromStdString(tree.root()));
    // In byte order: the link to a folder counts as a folder to pick.
    QCOMPARE(b.shown(), QStringList({"..", "link", "plain", decoded(encoding, gbkName), decoded(encoding, utf8Name)}));

    // Selecting each row and accepting must give back the exact bytes of its path; for the link
    // this is the link's own path, not plain.
    for (const std::string& name : {gbkName, utf8Name, std::string("link")}) {
        QListWidget* list = b.browser.folderList();
        list->setCurrentItem(b.item(decoded(encoding, name)));
        b.browser.accept();
        QCOMPARE(b.browser.result(), int(QDialog::Accepted));
        QCOMPARE(b.browser.chosenFolder(), tree.path(name));
        // Clears the result so that the next accept is checked on its own.
        b.browser.setResult(0);
    }
}

void FolderBrowserTest::opensAtTheGivenFolderOrTheNearestAboveIt()
{
    TempTree tree({"a/", "a/b/", "file.txt"});
    Browser b;
    b.browser.openAt(tree.path("a/b/"));
    QCOMPARE(b.browser.currentFolder(), tree.path("a/b/"));
    // A missing path climbs to the nearest folder that exists, here a.
    b.browser.openAt(tree.path("a/missing/deeper"));
    QCOMPARE(b.browser.currentFolder(), tree.path("a"));
    // For a file, the picker opens at the folder that holds it.
    b.browser.openAt(tree.path("file.txt"));
    QCOMPARE(b.browser.currentFolder(), tree.root());

    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(tree.path("a")));
    // An empty path and a relative path both fall back to HOME, which points at a for this part.
    b.browser.openAt("");
    QCOMPARE(b.browser.currentFolder(), tree.path("a"));
    b.browser.openAt("relative/folder");
    QCOMPARE(b.browser.currentFolder(), tree.path("a"));
    qputenv("HOME", home);

    // ".." goes up.
    b.browser.openAt(tree.path("a/b"));
    // Row 0 is "..", and activating it lists the parent folder.
    b.browser.folderList()->item(0)->setSelected(true);
    emit b.browser.folderList()->itemActivated(b.browser.folderList()->item(0));
    QCOMPARE(b.browser.currentFolder(), tree.path("a"));
}

void FolderBrowserTest::typedPathAndEnterChoose()
{
    TempTree tree({"a/", "a/b/", "其他/", "file.txt"});
    int beeps = 0;
    SetMessageBeep([&] { ++beeps; });
    Browser b;
    b.browser.openAt(tree.root());
    b.browser.open();
    QVERIFY(QTest::qWaitForWindowExposed(&b.browser));
    // Focus starts in the path field, so Return acts on the typed path.
    QCOMPARE(QApplication::focusWidget(), b.browser.pathField());

    // Not a folder: a beep, and the picker stays.
    b.browser.pathField()->setText(QString::fromStdString(tree.path("file.txt")));
    // A path to a file beeps once and keeps the dialog open instead of accepting.
    QTest::keyClick(b.browser.windowHandle(), Qt::Key_Return);
    QCOMPARE(beeps, 1);
    QVERIFY(b.browser.isVisible());

    b.browser.pathField()->clear();
    QTest::keyClicks(b.browser.pathField(), QString::fromStdString(tree.root()) + "/");
    b.browser.pathField()->insert(QString::fromUtf8("其他"));  // as an input method gives it
    QTest::keyClick(b.browser.windowHandle(), Qt::Key_Return);
    // A path to an existing folder accepts and closes the dialog.
    QVERIFY(!b.browser.isVisible());
    QCOMPARE(b.browser.result(), int(QDialog::Accepted));
    QCOMPARE(b.browser.chosenFolder(), tree.path("其他"));

    // Relative to the folder listed.
    b.browser.open();
    QVERIFY(QTest::qWaitForWindowExposed(&b.browser));
    b.browser.pathField()->setText(QStringLiteral("a/b"));
    QTest::keyClick(b.browser.windowHandle(), Qt::Key_Return);
    QCOMPARE(b.browser.chosenFolder(), tree.path("a/b"));
    // Still one beep, so valid paths never beep.
    QCOMPARE(beeps, 1);
}

void FolderBrowserTest::enterOnAListedFolderGoesIntoItAndEscCancels()
{
    TempTree tree({"a/", "a/b/"});
    Browser b;
    b.browser.openAt(tree.root());
    b.browser.open();
    QVERIFY(QTest::qWaitForWindowExposed(&b.browser));
    QListWidget* list = b.browser.folderList();
    list->setFocus();
    list->setCurrentItem(b.item("a"));
    // Making a row current puts its full path in the field.
    QCOMPARE(b.browser.pathField()->text(), QString::fromStdString(tree.path("a")));
    // With focus in the list, Return goes into the folder instead of accepting: the dialog stays
    // open and lists ".." and b.
    QTest::keyClick(b.browser.windowHandle(), Qt::Key_Return);
    QVERIFY(b.browser.isVisible());
    QCOMPARE(b.browser.currentFolder(), tree.path("a"));
    QCOMPARE(b.shown(), QStringList({"..", "b"}));

    QTest::keyClick(b.browser.windowHandle(), Qt::Key_Escape);
    QVERIFY(!b.browser.isVisible());
    QCOMPARE(b.browser.result(), int(QDialog::Rejected));
}

void FolderBrowserTest::okChoosesTheSelectedFolderAndCancelCancels()
{
    TempTree tree({"a/", "b/"});
    Browser b;
    // Finds a dialog button by its caption and gives nullptr when no button has that caption.
    const auto button = [&](const char* text) {
        for (QPushButton* button : b.browser.findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(text))
                return button;
        return static_cast<QPushButton*>(nullptr);
    };
    b.browser.openAt(tree.root());
    b.browser.open();
    QVERIFY(QTest::qWaitForWindowExposed(&b.browser));
    b.browser.folderList()->setCurrentItem(b.item("b"));
    QTest::mouseClick(button("确定"), Qt::LeftButton);
    QCOMPARE(b.browser.result(), int(QDialog::Accepted));
    QCOMPARE(b.browser.chosenFolder(), tree.path("b"));

    b.browser.open();
    QVERIFY(QTest::qWaitForWindowExposed(&b.browser));
    QTest::mouseClick(button("取消"), Qt::LeftButton);
    QVERIFY(!b.browser.isVisible());
    QCOMPARE(b.browser.result(), int(QDialog::Rejected));
}

// In the dialog's Song font rows were as tall as its 12-pixel cell: descenders, accents
// and underscores were cut off, and ".." sat on the first name like an accent.
void FolderBrowserTest::rowsShowWholeNamesApart()
{
    // The names have descenders, an underscore and accents, which are the glyph parts a row too
    // short would cut.
    TempTree tree({"gjpq_y/", "Ölmühle/"});
    static constexpr veldrix::DialogTemplate songFont{0, "owner", 0, "", "宋体", 9, 0, 0, {}, {}};
    QWidget owner;
    owner.setFont(DialogBuilder::dialogFont(songFont));
    veldrix::PosixFileSystem fileSystem;
    // The owner is the parent, and the list has to take on its dialog font.
    FolderBrowser browser(CodePage(Encoding::Utf8), fileSystem, &owner);
    browser.openAt(tree.root());
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QListWidget* list = browser.folderList();
    QCOMPARE(list->font(), owner.font());
    // The three rows are ".." and the two folders.
    QCOMPARE(list->count(), 3);

    const QImage shown = list->viewport()->grab().toImage();
    // The bottom-right pixel of the viewport lies below the three rows, so it is taken as the
    // background.
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        const auto [first, last] = inkLines(shown, rect, background);
        const QString text = list->item(row)->text();
        // The ink must leave at least one background line at the top and at the bottom of its row.
        QVERIFY2(first > rect.top() && last < rect.bottom(), qPrintable(text + " reaches the next row"));
        // The row's ink height has to match the unclipped reference, which proves nothing was cut
        // off.
        QCOMPARE(last - first + 1, inkHeight(text, list->font()));
    }
}

VELDRIX_DIALOG_TEST_MAIN(FolderBrowserTest)

#include "FolderBrowserTest.moc"

