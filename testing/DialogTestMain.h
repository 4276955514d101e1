#pragma once

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComplex>
#include <QTest>

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer scroll bars are drawn as one plain fill: Qt paints their
// gradients and patterns on its thread pool, whose hand-offs (futexes in an
// uninstrumented Qt) the sanitizer cannot see. Nothing else in the dialog paints there,
// so the suppressions need not cover Qt's pool, and a race in our code is never hidden
// behind it.
class PlainScrollBarStyle : public QProxyStyle {
public:
    // Over the style the dialogs are laid out in, so they keep this one.
    PlainScrollBarStyle()
        : QProxyStyle(QStringLiteral("Fusion"))
    {
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar)
            painter->fillRect(option->rect, option->palette.color(QPalette::Button));
        else
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};
#define VELDRIX_TEST_STYLE() QApplication::setStyle(new PlainScrollBarStyle)
#else
#define VELDRIX_TEST_STYLE()
#endif

// A QtTest main that runs offscreen unless told otherwise: test discovery starts the
// binary without the environment CTest gives the test.
#define VELDRIX_DIALOG_TEST_MAIN(TestClass)                        \
    int main(int argc, char** argv)                                \
    {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))        \
            qputenv("QT_QPA_PLATFORM", "offscreen");               \
        QApplication app(argc, argv);                              \
        VELDRIX_TEST_STYLE();                                      \
        TestClass test;                                            \
        return QTest::qExec(&test, argc, argv);                    \
    }
