#include "CAboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : TemplateDialog(veldrix::aboutBoxTemplate(), parent)
{
}
