#pragma once

#include "engine/text/CodePage.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

// Shows the folder picker with the given title, open at the folder path names (bytes in
// the code page; when it cannot be read, the nearest folder above it that can). Returns 1
// with the chosen folder's full path in path, exactly as its bytes are on disk, or 0
// (path untouched) when the user cancelled.
int BrowseForFolder(std::string& path, const QString& title, const veldrix::CodePage& codePage,
                    QWidget* owner = nullptr);

// What BrowseForFolder shows. Tests put a function here that answers at once; an empty
// function brings the real picker back. It gets the folder the picker would open at.
using FolderPicker =
    std::function<std::optional<std::string>(const QString& title, QWidget* owner, const std::string& start)>;
void SetFolderPicker(FolderPicker picker);
