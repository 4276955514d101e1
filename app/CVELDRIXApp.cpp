/*
 * Holds the program's one application object. It reads the command line for an optional --advanced
 * flag and a start folder. After the locale's character set passes the engine's check, it opens
 * either the advanced window or the main dialog. ParseCommandLine must run before InitInstance,
 * which reads the mode and folder it stored; both windows run modally, and InitInstance returns
 * false once either closes.
 */
#include "app/CVELDRIXApp.h"

#include "app/AdvancedWindow.h"
#include "app/CVELDRIXDlg.h"

#include "engine/text/CodePage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <unistd.h>

CVELDRIXApp theApp;

// Only Chinese locales get a translator. It is parented to the application object, so it lives
// until the program ends; one whose files fail to load is deleted before nullptr is returned.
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

void CVELDRIXApp::ParseCommandLine(int argc, char** argv)
{
    m_startFolder.clear();
    // The flag counts only as the first argument; dropping it shifts argv so the folder is argv[1]
    // either way, e.g. veldrix --advanced pics reads pics.
    m_advanced = argc > 1 && argv[1] && std::string_view(argv[1]) == "--advanced";
    if (m_advanced) {
        --argc;
        ++argv;
    }
    if (argc < 2 || !argv[1] || !*argv[1])
        return;
    if (argc > 2)
        std::fprintf(stderr, "veldrix: takes one folder; the rest of the command line is left out\n");
    std::string folder = argv[1];
    // E.g. pics under /home/u becomes /home/u/pics, and . becomes /home/u itself; when getcwd
    // fails, the start folder stays empty.
    if (folder.front() != '/') {
        // A file manager gives an absolute path; from a shell it may be relative.
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return;
        std::string absolute = cwd.get();
        if (folder != ".") {
            if (absolute.back() != '/')
                absolute += '/';
            absolute += folder;
        }
        folder = std::move(absolute);
    }
    m_startFolder = std::move(folder);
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
    if (m_advanced) {
        // The check above has already refused a locale without a code page, so this result holds
        // one.
        AdvancedWindow window(*veldrix::CodePage::fromLocale());
        std::string folder = m_startFolder;
        // The advanced window gets the folder with a trailing slash; an empty folder stays empty.
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        window.setFields({.folder = folder});
        window.exec();
        return false;
    }
    CVELDRIXDlg dlg;
    dlg.setStartFolder(m_startFolder);
    dlg.DoModal();
    return false;
}
