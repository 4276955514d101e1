#pragma once

#include <QApplication>
#include <QTest>

// A QtTest main that runs offscreen unless told otherwise: test discovery starts the
// binary without the environment CTest gives the test.
#define VELDRIX_DIALOG_TEST_MAIN(TestClass)                        \
    int main(int argc, char** argv)                                \
    {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))        \
            qputenv("QT_QPA_PLATFORM", "offscreen");               \
        QApplication app(argc, argv);                              \
        TestClass test;                                            \
        return QTest::qExec(&test, argc, argv);                    \
    }
