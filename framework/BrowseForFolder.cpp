#include "BrowseForFolder.h"

#include <QFileDialog>

namespace {

FolderPicker& folderPicker()
{
    static FolderPicker picker;
    return picker;
}

std::optional<QString> showFileDialog(const QString& title, QWidget* owner)
{
    // The dialog has a path field under its folder view, so a folder can also be typed.
    const QString folder = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

}  // namespace

int BrowseForFolder(QString& path, const QString& title, QWidget* owner)
{
    const std::optional<QString> folder =
        folderPicker() ? folderPicker()(title, owner) : showFileDialog(title, owner);
    if (!folder || folder->isEmpty())
        return 0;
    path = *folder;
    return 1;
}

void SetFolderPicker(FolderPicker picker) { folderPicker() = std::move(picker); }
