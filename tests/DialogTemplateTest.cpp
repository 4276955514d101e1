// The main dialog and the About box as their templates lay them out: sizes in pixels
// from dialog units (the dialog font's base units are 6 x 12 pixels), names, ids, tab
// order and the controls' initial contents.
#include "app/CAboutDlg.h"
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "controls/MessageBeep.h"
#include "framework/DialogBuilder.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/ShownDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

using veldrix::test::ShownDialog;

class DialogTemplateTest : public QObject {
    Q_OBJECT

private slots:
    void dialogFontIsTheSongFontWithBaseUnitsOfSixByTwelve();
    void dialogsHaveTheirTemplateSizeAndNoMinimiseOrMaximise();
    void controlsHaveTheirTemplateRectangles_data();
    void controlsHaveTheirTemplateRectangles();
    void comboBoxesAreAsTallAsTheyWantWhenClosed();
    void getDlgItemFindsEveryNamedControlByItsId();
    void tabGoesThroughTheTabStopsInTemplateOrder();
    void fileTypeBoxListsItsItemsSortedAndShowsAllFiles();
    void resultListRowsLeaveRoomForUnderscoresAndScrollAcross1800Pixels();
    void resultListShowsLinesDecodedFromTheCodePage();
    void textBoxesThatDoNotScrollTakeOnlyWhatFits();
    void refusedInputBeeps();
    void aboutBoxShowsIconTextAndDefaultOkButton();
};

void DialogTemplateTest::dialogFontIsTheSongFontWithBaseUnitsOfSixByTwelve()
{
    // QFontInfo reports the family that was actually matched, not just the one asked for, so the
    // check fails if the font is not installed.
    const QFont font = DialogBuilder::dialogFont(veldrix::mainDialogTemplate());
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("AR PL UMing CN"));
    QCOMPARE(font.pixelSize(), 12);
    QCOMPARE(DialogBuilder(veldrix::mainDialogTemplate()).baseUnits(), QSize(6, 12));
}

void DialogTemplateTest::dialogsHaveTheirTemplateSizeAndNoMinimiseOrMaximise()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    CAboutDlg about;
    about.Create();
    // Minimum and maximum sizes equal the size, so the dialogs cannot be resized.
    const std::pair<TemplateDialog*, QSize> cases[] = {{&dlg, QSize(482, 440)}, {&about, QSize(353, 83)}};
    for (const auto& [dialog, size] : cases) {
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->minimumSize(), size);
        QCOMPARE(dialog->maximumSize(), size);
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("Veldrix 批量改名 V 2.0"));
        QCOMPARE(QFontInfo(dialog->font()).family(), QStringLiteral("AR PL UMing CN"));
    }
}

void DialogTemplateTest::controlsHaveTheirTemplateRectangles_data()
{
    QTest::addColumn<QString>("control");  // object name, or the text of a static
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QString>("kind");

    // Row names give the template's dialog units. Pixels are x and width times 6/4 and y and
    // height times 12/8, rounded half up. For example, 159 51 157 26 gives 238.5 → 239, 76.5 → 77,
    // 235.5 → 236 and 39.
    QTest::newRow("Start, 159 51 157 26") << "IDC_BTN_START" << QRect(239, 77, 236, 39) << "QPushButton";
    QTest::newRow("Browse, 279 10 38 16") << "IDC_BTN_BROWSE" << QRect(419, 15, 57, 24) << "QPushButton";
    QTest::newRow("sub-folders, 5 37 56 10") << "IDC_CHK_SUBDIR" << QRect(8, 56, 84, 15) << "QCheckBox";
    QTest::newRow("match case, 5 52 56 10") << "IDC_CHK_MATCHCASE" << QRect(8, 78, 84, 15) << "QCheckBox";
    QTest::newRow("result list, 5 81 311 166") << "IDC_LIST_RESULT" << QRect(8, 122, 467, 249) << "ListBox";
    QTest::newRow("folder label, 4 14 37 8") << QString::fromUtf8("文件目录:") << QRect(6, 21, 56, 12) << "QLabel";
    QTest::newRow("note, 5 249 300 10")
        << QString::fromUtf8("说明:查找或替换指定目录下的文件名中的字符,可以修改扩展名.") << QRect(8, 374, 450, 15)
        << "QLabel";
    QTest::newRow("version, 8 265 64 8") << "Veldrix V2.0" << QRect(12, 398, 96, 12) << "QLabel";
    QTest::newRow("first credit, 77 265 75 8") << "IDC_LINK_TITLE" << QRect(116, 398, 113, 12) << "QLabel";
    QTest::newRow("last credit, 212 279 103 8") << "IDC_LINK_SITE" << QRect(318, 419, 155, 12) << "QLabel";
    QTest::newRow("rule, 0 5 320 1") << "rule" << QRect(0, 8, 480, 2) << "QFrame";
}

void DialogTemplateTest::controlsHaveTheirTemplateRectangles()
{
    QFETCH(QString, control);
    QFETCH(QRect, pixels);
    QFETCH(QString, kind);

    CVELDRIXDlg dlg;
    dlg.Create();
    // Named controls are found by object name. Statics carry no name and are found by their text,
    // and "rule" is the horizontal line frame, with the last such frame winning.
    QWidget* widget = dlg.findChild<QWidget*>(control, Qt::FindDirectChildrenOnly);
    for (QLabel* label : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!widget && label->text() == control)
            widget = label;
    }
    if (control == "rule") {
        for (QFrame* frame : dlg.findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
            if (frame->frameShape() == QFrame::HLine)
                widget = frame;
        }
    }
    QVERIFY(widget);
    // inherits compares class names, so a subclass of the kind also passes.
    QVERIFY(widget->inherits(kind.toLatin1()));
    QCOMPARE(widget->geometry(), pixels);
}

void DialogTemplateTest::comboBoxesAreAsTallAsTheyWantWhenClosed()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    // Positions and widths come from the template, but each height is the combo box's own sizeHint
    // height, whatever the template gives.
    const std::pair<int, QPoint> boxes[] = {
        {IDC_CB_DIR, {65, 18}}, {IDC_CB_FIND, {141, 51}}, {IDC_CB_REPLACE, {330, 50}}, {IDC_CB_FILETYPE, {81, 96}}};
    const int widths[] = {350, 141, 147, 129};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        auto* combo = qobject_cast<ComboBox*>(dlg.GetDlgItem(boxes[i].first));
        QVERIFY(combo);
        QCOMPARE(combo->geometry(), QRect(boxes[i].second, QSize(widths[i], combo->sizeHint().height())));
        QVERIFY(combo->isEditable());
    }
}

void DialogTemplateTest::getDlgItemFindsEveryNamedControlByItsId()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    // IDC_STATIC is shared by every static, so it names no single control and must give null, as
    // the unused id 4242 does.
    for (const veldrix::ControlTemplate& control : veldrix::mainDialogTemplate().controls) {
        if (control.id == IDC_STATIC)
            continue;
        QWidget* widget = dlg.GetDlgItem(control.id);
        QVERIFY2(widget, control.name);
        QCOMPARE(widget->objectName(), QString::fromUtf8(control.name));
    }
    QVERIFY(!dlg.GetDlgItem(IDC_STATIC));
    QVERIFY(!dlg.GetDlgItem(4242));
}

void DialogTemplateTest::tabGoesThroughTheTabStopsInTemplateOrder()
{
    ShownDialog shown;
    QVERIFY(shown.active);

    // The order starts and ends on Start to show that Tab wraps around. isAncestorOf lets the
    // focus sit inside a combo box, in its line edit.
    const int order[] = {IDC_BTN_START, IDC_BTN_BROWSE, IDC_CHK_SUBDIR,    IDC_CB_DIR,      IDC_LIST_RESULT,
                         IDC_CB_FIND,   IDC_CB_REPLACE, IDC_CHK_MATCHCASE, IDC_CB_FILETYPE, IDC_BTN_START};
    for (const int id : order) {
        QWidget* expected = shown.dlg.GetDlgItem(id);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus == expected || expected->isAncestorOf(focus),
                 qPrintable(QStringLiteral("focus on %1, not %2").arg(focus ? focus->objectName() : "nothing",
                                                                        expected->objectName())));
        shown.key(Qt::Key_Tab);
    }
}

void DialogTemplateTest::fileTypeBoxListsItsItemsSortedAndShowsAllFiles()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    auto* types = qobject_cast<ComboBox*>(dlg.GetDlgItem(IDC_CB_FILETYPE));
    QStringList items;
    for (int i = 0; i < types->GetCount(); ++i)
        items << types->GetLBText(i);
    // The items come back sorted, with "*.*" first and selected. The other combo boxes start
    // empty, and both check boxes start unchecked.
    QCOMPARE(items, QStringList({"*.*", "*.doc", "*.docx", "*.txt"}));
    QCOMPARE(types->currentText(), QStringLiteral("*.*"));
    for (const int id : {IDC_CB_DIR, IDC_CB_FIND, IDC_CB_REPLACE}) {
        auto* combo = qobject_cast<ComboBox*>(dlg.GetDlgItem(id));
        QCOMPARE(combo->GetCount(), 0);
        QCOMPARE(combo->currentText(), QString());
    }
    for (const int id : {IDC_CHK_SUBDIR, IDC_CHK_MATCHCASE})
        QVERIFY(!qobject_cast<QCheckBox*>(dlg.GetDlgItem(id))->isChecked());
}

void DialogTemplateTest::resultListRowsLeaveRoomForUnderscoresAndScrollAcross1800Pixels()
{
    CVELDRIXDlg dlg;
    dlg.Create();
    dlg.show();
    ListBox* list = dlg.m_lbResult;
    QVERIFY(list);
    QCOMPARE(list->GetHorizontalExtent(), 1800);
    list->AddString("a_b");
    list->AddString("c_d");
    // The second row starts at font height plus 2, so rows leave room for underscores below the
    // baseline. QTRY waits for the layout after show().
    QTRY_COMPARE(list->visualRect(list->model()->index(1, 0)).top(), QFontMetrics(dlg.font()).height() + 2);
    // With rows of font height plus 2, a row height of 14 fits a font 12 pixels high.
    QCOMPARE(list->rowHeight(), 14);
    // A scrollable width of 1800 pixels means the bar's maximum is 1800 minus the visible width.
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 1800 - list->viewport()->width());
}

void DialogTemplateTest::resultListShowsLinesDecodedFromTheCodePage()
{
    ListBox list;
    // Each line is decoded through the list's code page. The trailing lone byte, which no
    // character can complete, becomes U+FFFD.
    list.setCodePage(veldrix::CodePage(veldrix::Encoding::Gbk));
    // "成功:" in GBK (B3C9 B9A6), then a lone lead byte that no character can finish.
    list.AddString("\xB3\xC9\xB9\xA6:a_b\x81");
    QCOMPARE(list.GetText(0), QString::fromUtf8("成功:a_b\uFFFD"));
    // The model shows the same decoded text that GetText returns.
    QCOMPARE(list.model()->index(0, 0).data().toString(), list.GetText(0));
}

void DialogTemplateTest::textBoxesThatDoNotScrollTakeOnlyWhatFits()
{
    ShownDialog shown;
    QVERIFY(shown.active);
    // 80 characters are more than a non-scrolling box can show.
    const QString longText(80, QLatin1Char('x'));
    for (const int id : {IDC_CB_FIND, IDC_CB_REPLACE, IDC_CB_FILETYPE, IDC_CB_DIR}) {
        ComboBox* combo = shown.box(id);
        combo->setFocus();
        QTest::keyClicks(combo->lineEdit(), longText);
        const QString typed = combo->currentText();
        if (id == IDC_CB_DIR) {
            QCOMPARE(typed, longText);  // the folder box scrolls
        } else {
            // A non-scrolling box keeps only the characters that fit its visible width: more than
            // 5 but fewer than 80.
            QVERIFY2(typed.size() > 5 && typed.size() < longText.size(), qPrintable(combo->objectName()));
            QVERIFY(QFontMetrics(combo->font()).horizontalAdvance(typed) < combo->lineEdit()->width());
        }
    }
}

// A paste that did not fit used to leave the find box empty without a sign, and Start
// then lower-cased every name.
void DialogTemplateTest::refusedInputBeeps()
{
    int beeps = 0;
    // The stub counts beeps instead of sounding them.
    SetMessageBeep([&] { ++beeps; });
    ShownDialog shown;
    QVERIFY(shown.active);
    const QString longText(80, QLatin1Char('x'));
    for (const int id : {IDC_CB_FIND, IDC_CB_REPLACE, IDC_CB_FILETYPE, IDC_CB_DIR}) {
        ComboBox* combo = shown.box(id);
        const bool scrolls = id == IDC_CB_DIR;
        combo->setEditText(QString());
        combo->setFocus();
        beeps = 0;
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("abc"));
        QVERIFY2(beeps == 0, "typing that fits");

        QGuiApplication::clipboard()->setText(longText);
        // A paste too long for a non-scrolling box is refused whole, with one beep, and "abc"
        // stays. The folder box takes all of it.
        combo->lineEdit()->paste();
        QCOMPARE(beeps, scrolls ? 0 : 1);
        QCOMPARE(combo->currentText(), scrolls ? QStringLiteral("abc") + longText : QStringLiteral("abc"));

        // Typing on at the right edge: each key that does not fit beeps.
        QTest::keyClicks(combo->lineEdit(), longText);
        // Characters taken are the text length minus the 3 of "abc". For example, a box holding
        // "abc" and 20 x's gives refused = 80 − 20 = 60, expected to be 61 beeps with the paste's
        // beep.
        const int refused = longText.size() - int(combo->currentText().size() - 3);
        QCOMPARE(beeps, scrolls ? 0 : 1 + refused);
        // A non-scrolling box must refuse at least one key, or this pass would test nothing.
        QVERIFY(scrolls || refused > 0);
    }
    // The stub is cleared because it refers to the local beeps, which dies when the test ends.
    SetMessageBeep({});
}

void DialogTemplateTest::aboutBoxShowsIconTextAndDefaultOkButton()
{
    CAboutDlg about;
    about.Create();
    auto* ok = qobject_cast<QPushButton*>(about.GetDlgItem(IDOK));
    QVERIFY(ok);
    // The OK button is the default, so Enter presses it.
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->text(), QString::fromUtf8("确定"));
    QCOMPARE(ok->geometry(), QRect(267, 11, 75, 21));

    // Exactly two labels: the icon first, then the text that holds the version string.
    const QList<QLabel*> labels = about.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[0]->pixmap().size(), QSize(32, 32));
    QCOMPARE(labels[0]->pos(), QPoint(17, 26));
    QVERIFY(labels[1]->text().contains(QStringLiteral("2, 0, 0, 0")));
    QCOMPARE(labels[1]->geometry(), QRect(53, 14, 210, 50));
}

VELDRIX_DIALOG_TEST_MAIN(DialogTemplateTest)

#include "DialogTemplateTest.moc"
