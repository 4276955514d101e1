// What a screen reader is told about the main dialog: the boxes named after their labels,
// the result list with its name and rows, the credit links as links to their pages, and
// the focus marked from the start.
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
#include <QPushButton>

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
    void startupFocusIsMarked();
};

// The file type box used to be named after what it held, the others had no name at all.
// What takes the focus, the box's edit, is named after the label; so is the box itself,
// which is also labelled by it.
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

        // The box itself too: readers announce it by its name, which on Linux Qt made
        // its text.
        box->setEditText("*.kept");
        QAccessibleInterface* iface = accessible(box);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(name));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("*.kept"));
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(iface->child(1)->object(), box->lineEdit());
        QCOMPARE(iface->indexOfChild(iface->child(1)), 1);
        QCOMPARE(iface->child(1)->parent()->object(), box);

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
    QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8("替换结果"));  // it had none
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
    // A failed rename says why, as its tooltip does.
    veldrix::LineBatch failed;
    failed.appendFailure("错误:/d/z", "已有同名的文件");
    list->AddStrings(failed);
    QCOMPARE(iface->child(1)->text(QAccessible::Description), QString::fromUtf8("已有同名的文件"));
    QCOMPARE(iface->child(0)->text(QAccessible::Description), QString());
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
        // Linux readers see no hyperlink interface: the address is in the description.
        QCOMPARE(iface->text(QAccessible::Description), QString::fromUtf8("打开 ") + page);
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

// Enter presses the button that has the focus, and at start nothing showed which one.
void AccessibilityTest::startupFocusIsMarked()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    auto* start = qobject_cast<QPushButton*>(shown.dlg.GetDlgItem(IDC_BTN_START));
    QCOMPARE(QApplication::focusWidget(), start);
    const QImage marked = start->grab().toImage();
    shown.dlg.GetDlgItem(IDC_CHK_SUBDIR)->setFocus(Qt::OtherFocusReason);
    QVERIFY(!start->hasFocus());
    QVERIFY(start->grab().toImage() != marked);
}

VELDRIX_DIALOG_TEST_MAIN(AccessibilityTest)

#include "AccessibilityTest.moc"
