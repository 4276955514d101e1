/*
 * Lets the user pick a folder, through the function SetFolderPicker put in place or, when that is
 * empty, through a modal FolderBrowser over the real file system opened at the given path; only a
 * non-empty choice is written back.
 */
#include "framework/BrowseForFolder.h"

#include "engine/fs/FileSystem.h"
#include "framework/FolderBrowser.h"

namespace {

FolderPicker& folderPicker()
{
    static FolderPicker picker;
    return picker;
}

std::optional<std::string> showFolderBrowser(const QString& title, QWidget* owner, const std::string& start,
                                             const veldrix::CodePage& codePage)
{
    veldrix::PosixFileSystem fileSystem;
    FolderBrowser browser(codePage, fileSystem, owner);
    browser.setWindowTitle(title);
    browser.openAt(start);
    if (browser.exec() != QDialog::Accepted)
        return std::nullopt;
    return browser.chosenFolder();
}

}  // namespace

int BrowseForFolder(std::string& path, const QString& title, const veldrix::CodePage& codePage, QWidget* owner)
{
    const std::optional<std::string> folder =
        folderPicker() ? folderPicker()(title, owner, path) : showFolderBrowser(title, owner, path, codePage);
    // A cancel and an empty answer alike return 0 and leave path as it was.
    if (!folder || folder->empty())
        return 0;
    path = *folder;
    return 1;
}

void SetFolderPicker(FolderPicker picker) { folderPicker() = std::move(picker); }
