#include "app/CVELDRIXApp.h"

#include "app/CVELDRIXDlg.h"

#include "engine/text/CodePage.h"

#include <QMessageBox>

#include <cstdio>

CVELDRIXApp theApp;

bool CVELDRIXApp::InitInstance()
{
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
