#pragma once

// The application: shows the main dialog and ends when it ends.
class CVELDRIXApp {
public:
    // Runs the main dialog modally. Returns false: there is no further message loop,
    // the program ends with the dialog.
    bool InitInstance();
};

extern CVELDRIXApp theApp;
