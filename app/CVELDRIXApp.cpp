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
    try {
        veldrix::CodePage::fromLocale();
    } catch (const veldrix::UnsupportedCodeset& e) {
        std::fprintf(stderr, "veldrix: %s; start it under a UTF-8 or GBK locale\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Veldrix"),
                              QString::fromUtf8(e.what()) + QStringLiteral(".\nStart Veldrix under a UTF-8 or GBK locale."));
        return false;
    }
    CVELDRIXDlg dlg;
    dlg.DoModal();
    return false;
}
