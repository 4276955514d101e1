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

    // veldrix [FOLDER]: the folder the dialog starts in, exactly the bytes given, made
    // absolute from the current folder; empty when none is given. The arguments are
    // those Qt has left.
    void ParseCommandLine(int argc, char** argv);
    const std::string& startFolder() const { return m_startFolder; }

    // Runs the main dialog modally. Returns false: there is no further message loop,
    // the program ends with the dialog.
    bool InitInstance();

private:
    std::string m_startFolder;
};

extern CVELDRIXApp theApp;
