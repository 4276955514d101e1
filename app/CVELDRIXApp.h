#pragma once

#include <string>

class QLocale;
class QTranslator;

// The application: shows the main dialog and ends when it ends.
class CVELDRIXApp {
public:
    // Qt's own words (the buttons of a message box, a text box's edit menu) in Chinese,
    // as the dialog's are, when the locale is Chinese: Qt's translations from its
    // translations folder. The translator installed, or nullptr for another locale or
    // when they are missing.
    static QTranslator* installQtTranslations(const QLocale& locale);

    // veldrix [--advanced] [FOLDER]: the folder the dialog starts in, exactly the bytes
    // given, made absolute from the current folder; empty when none is given. With
    // --advanced the advanced window opens alone instead of the main dialog. The
    // arguments are those Qt has left.
    void ParseCommandLine(int argc, char** argv);
    const std::string& startFolder() const { return m_startFolder; }
    bool advanced() const { return m_advanced; }

    // Runs the main dialog (or the advanced window) modally. Returns false: there is no further message loop,
    // the program ends with the dialog.
    bool InitInstance();

private:
    std::string m_startFolder;
    bool m_advanced = false;
};

extern CVELDRIXApp theApp;
