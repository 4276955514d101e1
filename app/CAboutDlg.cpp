/*
 * Builds the About box from its dialog template, under the given parent.
 */
#include "app/CAboutDlg.h"

#include "res/DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : TemplateDialog(veldrix::aboutBoxTemplate(), parent)
{
}
