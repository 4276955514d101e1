#include "CVELDRIXApp.h"

#include "CVELDRIXDlg.h"

CVELDRIXApp theApp;

bool CVELDRIXApp::InitInstance()
{
    CVELDRIXDlg dlg;
    dlg.DoModal();
    return false;
}
