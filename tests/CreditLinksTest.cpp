// The credit links at the bottom of the main dialog: the page each one opens, the page
// that cancelling the dialog opens, and how the links look before the pointer finds them.
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/PageCatcher.h"
#include "testing/ShownDialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

using veldrix::test::PageCatcher;
using veldrix::test::ShownDialog;

namespace {

const QColor Blue(0, 0, 255);

// Everything the user can see or has set in the rename form.
QStringList formState(ShownDialog<>& shown)
{
    QStringList state;
    for (const int id : {IDC_CB_DIR, IDC_CB_FIND, IDC_CB_REPLACE, IDC_CB_FILETYPE})
        state << shown.box(id)->currentText() << QString::number(shown.box(id)->count());
    for (const int id : {IDC_CHK_SUBDIR, IDC_CHK_MATCHCASE})
        state << QString::number(shown.check(id)->isChecked());
    const CVELDRIXDlg& dlg = shown.dlg;
    state << QString::number(dlg.m_lbResult->GetCount()) << QString::fromStdString(dlg.m_strFileType)
          << QString::number(dlg.m_bSubDir) << QString::number(dlg.m_bMatchCase)
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    return state;
}

constexpr int kLinks[] = {IDC_LINK_TITLE, IDC_LINK_EDITION, IDC_LINK_SOURCE,
                          IDC_LINK_DATE,  IDC_LINK_AUTHOR,  IDC_LINK_SITE};

// Counts the pixels of a picture where one channel stands out above the other two. Text
// is drawn smoothed onto the dialog's grey, so few of its pixels are pure blue or red.
enum class Tint { Blue, Red };

int countTinted(const QImage& image, Tint tint)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int r = c.red(), g = c.green(), b = c.blue();
            const int lead = tint == Tint::Blue ? b - std::max(r, g) : r - std::max(g, b);
            n += lead >= 64;
        }
    }
    return n;
}

// The longest unbroken run of blue-tinted pixels along the bottom row of a picture.
int longestBlueRunOnTheLastRow(const QImage& image)
{
    int longest = 0;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        run = countTinted(image.copy(x, image.height() - 1, 1, 1), Tint::Blue) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

class CreditLinksTest : public QObject {
    Q_OBJECT

private slots:
    void eachLinkOpensItsOwnPageOnce_data();
    void eachLinkOpensItsOwnPageOnce();
    void cancellingOpensTheHomePageOnceThenEnds_data();
    void cancellingOpensTheHomePageOnceThenEnds();
    void enterEndsWithoutOpeningAPage();
    void linksLookLikeDialogTextUntilHovered();
    void underlineShowsAfterTheFirstHover();
    void aboutBoxOpenedOverAHoveredLinkTakesClicks();
};

void CreditLinksTest::eachLinkOpensItsOwnPageOnce_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("page");
    QTest::newRow("the title opens the news site") << IDC_LINK_TITLE << "https://news.veldrix.example/";
    QTest::newRow("the edition opens the shop") << IDC_LINK_EDITION << "https://veldrix.example/shop/";
    QTest::newRow("the source opens the workshop's site") << IDC_LINK_SOURCE << "https://workshop.veldrix.example/";
    QTest::newRow("the date opens the home page") << IDC_LINK_DATE << "https://veldrix.example/";
    QTest::newRow("the author opens the author's site") << IDC_LINK_AUTHOR << "https://xiaowei.veldrix.example/";
    QTest::newRow("the site opens the software page") << IDC_LINK_SITE << "https://veldrix.example/software/";
}

void CreditLinksTest::eachLinkOpensItsOwnPageOnce()
{
    QFETCH(int, id);
    QFETCH(QString, page);
    ShownDialog shown;
    QVERIFY(shown.active);
    // Later exchanges leave the attached links in place.
    shown.dlg.UpdateData(true);
    shown.dlg.UpdateData(false);
    auto* link = qobject_cast<CLabelEx*>(shown.dlg.GetDlgItem(id));
    QVERIFY(link);

    shown.fill({.folder = "/home/me/photos/", .find = "IMG_", .replace = "photo-", .subfolders = true});
    shown.box(IDC_CB_FIND)->setFocus();
    const QStringList form = formState(shown);

    PageCatcher catcher(&shown.dlg);
    // As a user does it: onto the link, then a click, through the window.
    const QPoint centre = link->geometry().center();
    QTest::mouseMove(shown.dlg.windowHandle(), centre);
    QTRY_VERIFY(link->isHovered());
    QTest::mouseClick(shown.dlg.windowHandle(), Qt::LeftButton, {}, centre);
    QCOMPARE(catcher.pages, QStringList{page});
    QCOMPARE(formState(shown), form);
    QVERIFY(shown.dlg.isVisible());
}

void CreditLinksTest::cancellingOpensTheHomePageOnceThenEnds_data()
{
    QTest::addColumn<std::function<void(ShownDialog<>&)>>("cancel");
    QTest::newRow("Esc") << std::function([](ShownDialog<>& shown) { shown.key(Qt::Key_Escape); });
    QTest::newRow("the close box") << std::function([](ShownDialog<>& shown) { shown.dlg.close(); });
    QTest::newRow("the window menu's Close")
        << std::function([](ShownDialog<>& shown) { shown.dlg.GetSystemMenu()->actions().first()->trigger(); });
}

void CreditLinksTest::cancellingOpensTheHomePageOnceThenEnds()
{
    QFETCH(std::function<void(ShownDialog<>&)>, cancel);
    ShownDialog shown;
    QVERIFY(shown.active);
    shown.box(IDC_CB_FIND)->setFocus();
    PageCatcher catcher(&shown.dlg);
    cancel(shown);
    QVERIFY(!shown.dlg.isVisible());
    QCOMPARE(shown.dlg.result(), IDCANCEL);
    QCOMPARE(catcher.pages, QStringList{"https://veldrix.example/"});
    QCOMPARE(catcher.openedAfterTheDialogEnded, 0);
}

void CreditLinksTest::enterEndsWithoutOpeningAPage()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    shown.box(IDC_CB_FIND)->setFocus();
    PageCatcher catcher(&shown.dlg);
    shown.key(Qt::Key_Return);
    QVERIFY(!shown.dlg.isVisible());
    QCOMPARE(shown.dlg.result(), IDOK);
    QCOMPARE(catcher.pages, QStringList());
}

void CreditLinksTest::linksLookLikeDialogTextUntilHovered()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    CVELDRIXDlg& dlg = shown.dlg;

    // The six credit texts and nothing else, the version text included, became links.
    const QList<CLabelEx*> members = {&dlg.m_lnkTitle, &dlg.m_lnkEdition, &dlg.m_lnkSource,
                                      &dlg.m_lnkDate,  &dlg.m_lnkAuthor,  &dlg.m_lnkSite};
    QCOMPARE(dlg.findChildren<CLabelEx*>().size(), 6);

    QFont ownFont(QStringLiteral("宋体"));
    ownFont.setPixelSize(12);
    ownFont.setWeight(QFont::Thin);
    for (std::size_t i = 0; i < std::size(kLinks); ++i) {
        auto* link = qobject_cast<CLabelEx*>(dlg.GetDlgItem(kLinks[i]));
        QVERIFY(link);
        QCOMPARE(link, members[qsizetype(i)]);
        QVERIFY(link->isVisible());
        QCOMPARE(link->font().family(), dlg.font().family());
        QCOMPARE(link->font().pixelSize(), dlg.font().pixelSize());
        QVERIFY(!link->font().underline());
        QCOMPARE(link->textColor(), Blue);
        QVERIFY(!link->isHovered());

        const QImage picture = dlg.grab(link->geometry()).toImage();
        QVERIFY(countTinted(picture, Tint::Blue) > 10);
        QCOMPARE(countTinted(picture, Tint::Red), 0);
        // Transparent: the dialog's grey shows around the text, never a white box.
        QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1), dlg.palette().color(QPalette::Window));

        // A wrapped text would lose its second line: it has to fit on one, in the dialog
        // font and in the link's own font after a hover.
        for (const QFont& font : {dlg.font(), ownFont})
            QVERIFY2(QFontMetrics(font).horizontalAdvance(link->text()) <= link->contentsRect().width(),
                     qPrintable(link->text()));
    }
}

// The stand-in Song font puts its underline one pixel below its 12-pixel cell, which is
// exactly as tall as a link: drawn where the font says, the underline never showed.
void CreditLinksTest::underlineShowsAfterTheFirstHover()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    for (const int id : kLinks) {
        auto* link = qobject_cast<CLabelEx*>(shown.dlg.GetDlgItem(id));
        QVERIFY(link);
        const auto picture = [&] { return shown.dlg.grab(link->geometry()).toImage(); };
        const int textWidth = QFontMetrics(link->font()).horizontalAdvance(link->text());
        QVERIFY(longestBlueRunOnTheLastRow(picture()) < textWidth / 2);

        const QPoint centre = link->geometry().center();
        QTest::mouseMove(shown.dlg.windowHandle(), centre);
        QTRY_VERIFY(link->isHovered());
        QTest::mouseMove(shown.dlg.windowHandle(), QPoint(centre.x(), 5));
        QTRY_VERIFY(!link->isHovered());
        QVERIFY(link->font().underline());
        QVERIFY2(longestBlueRunOnTheLastRow(picture()) >= textWidth - 2, qPrintable(link->text()));
    }
}

// A link used to take the pointer for itself on hover and keep it until the pointer moved
// off, which a modal box prevents: clicks went to the link instead of the box.
void CreditLinksTest::aboutBoxOpenedOverAHoveredLinkTakesClicks()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    PageCatcher catcher(&shown.dlg);
    const QPoint centre = shown.dlg.m_lnkDate.geometry().center();
    QTest::mouseMove(shown.dlg.windowHandle(), centre);
    QTRY_VERIFY(shown.dlg.m_lnkDate.isHovered());

    // One click on OK, where a user would click it, must close the box.
    bool clicked = false;
    bool closedByTheClick = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!about || clicked || !about->windowHandle() || !about->windowHandle()->isExposed())
            return;
        clicked = true;
        // Through the window, as the pointer goes: a widget holding the pointer gets it.
        auto* ok = about->findChild<QPushButton*>();
        QTest::mouseClick(about->windowHandle(), Qt::LeftButton, {}, ok->mapTo(about, ok->rect().center()));
        closedByTheClick = !about->isVisible();
        if (!closedByTheClick)
            about->done(IDOK);
    });
    poll.start(10);
    shown.key(Qt::Key_F1);
    QVERIFY(clicked);
    QVERIFY(closedByTheClick);
    QVERIFY(!shown.dlg.m_lnkDate.isHovered());

    // The first click back in the dialog is not swallowed either.
    shown.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shown.dlg));
    QTest::mouseMove(shown.dlg.windowHandle(), centre + QPoint(1, 0));
    QTRY_VERIFY(shown.dlg.m_lnkDate.isHovered());
    QTest::mouseClick(shown.dlg.windowHandle(), Qt::LeftButton, {}, centre + QPoint(1, 0));
    QCOMPARE(catcher.pages, QStringList{"https://veldrix.example/"});
}

VELDRIX_DIALOG_TEST_MAIN(CreditLinksTest)

#include "CreditLinksTest.moc"
