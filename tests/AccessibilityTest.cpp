// What a screen reader is told about the main dialog: the boxes named after their labels,
// the result list with its rows, and the credit links as links to their pages.
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/PageCatcher.h"
#include "testing/ShownDialog.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

using veldrix::test::PageCatcher;
using veldrix::test::ShownDialog;

namespace {

QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void boxesAreNamedAfterTheirLabels();
    void resultListExposesItsRows();
    void linksAreLinksToTheirPages();
};

// The file type box used to be named after what it held, the others had no name at all.
// What takes the focus, the box's edit, is named after the label; the box itself is
// labelled by it (Qt on Linux names a combo box by its text and leaves the label to
// that relation) and carries the name too.
void AccessibilityTest::boxesAreNamedAfterTheirLabels()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    const std::pair<int, const char*> boxes[] = {
        {IDC_CB_DIR, "文件目录"}, {IDC_CB_FIND, "查找"}, {IDC_CB_REPLACE, "替换成"}, {IDC_CB_FILETYPE, "文件类型"}};
    for (const auto& [id, name] : boxes) {
        auto* box = qobject_cast<ComboBox*>(dlg.GetDlgItem(id));
        QCOMPARE(box->accessibleName(), QString::fromUtf8(name));
        QAccessibleInterface* edit = accessible(box->lineEdit());
        QVERIFY(edit);
        QCOMPARE(edit->role(), QAccessible::EditableText);
        QCOMPARE(edit->text(QAccessible::Name), QString::fromUtf8(name));

        QAccessibleInterface* iface = accessible(box);
        QVERIFY(iface);

        const auto labels = iface->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        auto* label = qobject_cast<QLabel*>(labels.first().first->object());
        QVERIFY(label);
        QCOMPARE(label->buddy(), box);
        QVERIFY(label->text().startsWith(QString::fromUtf8(name)));
    }
    // Nothing else got a label: the buttons and checks have their own texts.
    int buddies = 0;
    for (QLabel* label : dlg.findChildren<QLabel*>())
        buddies += label->buddy() != nullptr;
    QCOMPARE(buddies, int(std::size(boxes)));
}

// The list used to be a filler with no children: our own view, unknown to Qt.
void AccessibilityTest::resultListExposesItsRows()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    ListBox* list = shown.dlg.m_lbResult;
    for (int i = 0; i < 200; ++i)
        list->AddString(QStringLiteral("成功:/d/a%1.txt→/d/b%1.txt").arg(i).toStdString());

    QAccessibleInterface* iface = accessible(list);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->childCount(), 200);
    QVERIFY(!iface->child(200));
    QVERIFY(!iface->child(-1));

    const QRect listRect = iface->rect();
    for (const int row : {0, 1, 199}) {
        QAccessibleInterface* item = iface->child(row);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), list->GetText(row));
        QCOMPARE(item->parent(), iface);
        QCOMPARE(iface->indexOfChild(item), row);
        QCOMPARE(iface->child(row), item);  // the same interface each time
        QCOMPARE(item->state().invisible, row == 199);
        if (row < 2) {
            QVERIFY(listRect.contains(item->rect()));
            QCOMPARE(iface->childAt(item->rect().center().x(), item->rect().center().y()), item);
        }
    }

    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    QAccessibleInterface* second = iface->child(1);
    QVERIFY(second->state().selected);
    QVERIFY(!iface->child(0)->state().selected);

    // Cleared for the next walk: the rows go, and so does what a reader held of them.
    list->ResetContent();
    QCOMPARE(iface->childCount(), 0);
    QVERIFY(!second->isValid());
    QCOMPARE(second->text(QAccessible::Name), QString());
    list->AddString("成功:/d/x→/d/y");
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->text(QAccessible::Name), list->GetText(0));
}

void AccessibilityTest::linksAreLinksToTheirPages()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    const std::pair<CLabelEx*, const char*> links[] = {
        {&dlg.m_lnkTitle, "https://news.veldrix.example/"},      {&dlg.m_lnkEdition, "https://veldrix.example/shop/"},
        {&dlg.m_lnkSource, "https://workshop.veldrix.example/"}, {&dlg.m_lnkDate, "https://veldrix.example/"},
        {&dlg.m_lnkAuthor, "https://xiaowei.veldrix.example/"},  {&dlg.m_lnkSite, "https://veldrix.example/software/"},
    };
    for (const auto& [link, page] : links) {
        QAccessibleInterface* iface = accessible(link);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Link);
        QCOMPARE(iface->text(QAccessible::Name), link->text());
        QVERIFY(iface->state().linked);
        QAccessibleHyperlinkInterface* hyperlink = iface->hyperlinkInterface();
        QVERIFY(hyperlink);
        QCOMPARE(hyperlink->anchorTarget(), QString::fromUtf8(page));
        QCOMPARE(hyperlink->anchor(), link->text());

        // Pressing it from a reader is a click, and opens the page the reader was told of.
        PageCatcher catcher;
        QAccessibleActionInterface* actions = iface->actionInterface();
        QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(catcher.pages, QStringList{QString::fromUtf8(page)});
    }
}

VELDRIX_DIALOG_TEST_MAIN(AccessibilityTest)

#include "AccessibilityTest.moc"
