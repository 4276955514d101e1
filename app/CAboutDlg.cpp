#include "CAboutDlg.h"

#include "DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : TemplateDialog(veldrix::aboutBoxTemplate(), parent)
{
}
