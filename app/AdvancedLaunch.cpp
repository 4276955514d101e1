/*
 * Builds the advanced window from the rename form's current controls and copies the window's
 * fields back into those controls when it finishes, so the form shows whatever was edited there.
 */
#include "app/AdvancedLaunch.h"

#include "app/AdvancedWindow.h"
#include "app/RenameForm.h"
#include "res/Resource.h"

#include <QCheckBox>

namespace {

QCheckBox* checkBox(RenameForm& form, int id) { return qobject_cast<QCheckBox*>(form.GetDlgItem(id)); }

}  // namespace

AdvancedWindow* openAdvancedWindow(RenameForm& form)
{
    if (form.worker().isRunning())
        return nullptr;
    auto* window = new AdvancedWindow(form.codePage(), &form);
    // The window deletes itself once closed, so the returned pointer is valid only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWalkFileSystem(form.worker().fileSystem());
    window->setFields({.folder = form.GetDlgItemText(IDC_CB_DIR),
                       .fileType = form.GetDlgItemText(IDC_CB_FILETYPE),
                       .find = form.GetDlgItemText(IDC_CB_FIND),
                       .replace = form.GetDlgItemText(IDC_CB_REPLACE),
                       .subDirs = checkBox(form, IDC_CHK_SUBDIR)->isChecked(),
                       .matchCase = checkBox(form, IDC_CHK_MATCHCASE)->isChecked()});
    // finished is emitted on accept and reject alike, so the fields come back whichever way the
    // window closes; the form as context ends the connection if the form goes first.
    QObject::connect(window, &QDialog::finished, &form, [&form, window] {
        const AdvancedWindow::Fields fields = window->fields();
        form.SetDlgItemText(IDC_CB_DIR, fields.folder);
        form.SetDlgItemText(IDC_CB_FILETYPE, fields.fileType);
        form.SetDlgItemText(IDC_CB_FIND, fields.find);
        form.SetDlgItemText(IDC_CB_REPLACE, fields.replace);
        checkBox(form, IDC_CHK_SUBDIR)->setChecked(fields.subDirs);
        checkBox(form, IDC_CHK_MATCHCASE)->setChecked(fields.matchCase);
    });
    // open() returns at once; the window stays modal to the form until it finishes.
    window->open();
    return window;
}
