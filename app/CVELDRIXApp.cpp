#include "app/CVELDRIXApp.h"

#include "app/CVELDRIXDlg.h"

#include "engine/text/CodePage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

CVELDRIXApp theApp;

QTranslator* CVELDRIXApp::installQtTranslations(const QLocale& locale)
{
    if (locale.language() != QLocale::Chinese)
        return nullptr;
    auto* translator = new QTranslator(qApp);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

bool CVELDRIXApp::InitInstance()
{
    installQtTranslations(QLocale::system());
    // Refused before any window: under a character set whose characters the engine cannot
    // tell apart, a rename could change a character instead of a letter.
    if (const auto codePage = veldrix::CodePage::fromLocale(); !codePage) {
        std::fprintf(stderr, "veldrix: %s; start it under a UTF-8 or GBK locale\n", codePage.error().c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Veldrix"),
                              QString::fromStdString(codePage.error())
                                  + QStringLiteral(".\nStart Veldrix under a UTF-8 or GBK locale."));
        return false;
    }
    CVELDRIXDlg dlg;
    dlg.DoModal();
    return false;
}
