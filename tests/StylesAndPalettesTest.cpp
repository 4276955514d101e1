// The main dialog under whatever style and colours the desktop sets: laid out in dialog
// units for one style, it keeps that style and its layout, takes the desktop's palette,
// and keeps its links readable on it.
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "controls/ReadableColor.h"
#include "res/Resource.h"
#include "testing/DialogTestMain.h"
#include "testing/ShownDialog.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QStyleFactory>

#include <map>

using veldrix::test::ShownDialog;

namespace {

const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

QPalette darkPalette()
{
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    return dark;
}

// Every control's place, by its IDC_ name.
std::map<QString, QRect> layout(const QDialog& dlg)
{
    std::map<QString, QRect> places{{dlg.objectName(), QRect(QPoint(), dlg.size())}};
    for (const QWidget* control : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control->objectName().startsWith("IDC_"))
            places[control->objectName()] = control->geometry();
    return places;
}

// How far the most contrasting pixel of a picture stands out against a colour: for the
// thin strokes of a Song font drawn smoothed, a little less than the text's colour.
double strongestContrast(const QImage& image, const QColor& against)
{
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), against));
    return strongest;
}

}  // namespace

class StylesAndPalettesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        QApplication::setPalette(QPalette());
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
    void anotherStyleKeepsTheLayout_data();
    void anotherStyleKeepsTheLayout();
    void linksStayReadableOnTheWindow_data();
    void linksStayReadableOnTheWindow();
};

void StylesAndPalettesTest::anotherStyleKeepsTheLayout_data()
{
    QTest::addColumn<QString>("style");
    for (const QString& key : QStyleFactory::keys())
        if (key.compare("Fusion", Qt::CaseInsensitive) != 0)
            QTest::newRow(qPrintable(key)) << key;
}

// Under another style (QT_STYLE_OVERRIDE) the combo boxes grew over 开始替换 and the first
// result row, their text cut off.
void StylesAndPalettesTest::anotherStyleKeepsTheLayout()
{
    QFETCH(QString, style);
    CVELDRIXDlg reference;
    reference.Create();

    QApplication::setStyle(QStyleFactory::create(style));
    QApplication::setPalette(darkPalette());  // as a desktop with dark colours sets them
    CVELDRIXDlg dlg;
    dlg.Create();
    QCOMPARE(dlg.style()->name(), QStringLiteral("fusion"));
    QCOMPARE(layout(dlg), layout(reference));
    const QRect start = dlg.GetDlgItem(IDC_BTN_START)->geometry();
    const QRect list = dlg.GetDlgItem(IDC_LIST_RESULT)->geometry();
    for (const int id : {IDC_CB_DIR, IDC_CB_FIND, IDC_CB_REPLACE, IDC_CB_FILETYPE}) {
        QWidget* box = dlg.GetDlgItem(id);
        QVERIFY(!box->geometry().intersects(start));
        QVERIFY(!box->geometry().intersects(list));
        QVERIFY(box->height() >= box->sizeHint().height());
    }
    // The desktop's colours stay.
    QCOMPARE(dlg.palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    QCOMPARE(dlg.m_lbResult->palette().color(QPalette::Base), darkPalette().color(QPalette::Base));
}

void StylesAndPalettesTest::linksStayReadableOnTheWindow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light: their own blue and red") << false;
    QTest::newRow("dark: lighter shades") << true;
}

// On a dark palette the links kept their blue at less than 2:1 against the window.
void StylesAndPalettesTest::linksStayReadableOnTheWindow()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    ShownDialog shown;
    QVERIFY(shown.active);
    const QColor window = shown.dlg.palette().color(QPalette::Window);
    for (CLabelEx* link : {&shown.dlg.m_lnkTitle, &shown.dlg.m_lnkSite}) {
        for (const bool hovered : {false, true}) {
            if (hovered) {
                QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(link, &move);
                QVERIFY(link->isHovered());
            }
            const QColor own = hovered ? Red : Blue;
            QCOMPARE(link->textColor(), own);
            const QColor shown = link->shownTextColor();
            if (dark) {
                QVERIFY2(contrastRatio(shown, window) >= 4.5, qPrintable(shown.name()));
                QVERIFY(contrastRatio(shown, window) < 5);  // the nearest shade, not white
                // Still a blue, or a red.
                const int lead = hovered ? shown.red() - std::max(shown.green(), shown.blue())
                                         : shown.blue() - std::max(shown.red(), shown.green());
                QVERIFY2(lead > 40, qPrintable(shown.name()));
            } else {
                QCOMPARE(shown, own);
            }
            const QImage drawn = link->parentWidget()->grab(link->geometry()).toImage();
            QVERIFY(strongestContrast(drawn, window) >= 0.8 * contrastRatio(shown, window));
        }
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
    }
}

VELDRIX_DIALOG_TEST_MAIN(StylesAndPalettesTest)

#include "StylesAndPalettesTest.moc"
