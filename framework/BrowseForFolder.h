#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Shows the folder picker with the given title. Returns 1 with the chosen folder's full
// path in path, or 0 (path untouched) when the user cancelled.
int BrowseForFolder(QString& path, const QString& title, QWidget* owner = nullptr);

// What BrowseForFolder shows. Tests put a function here that answers at once; an empty
// function brings the real picker back.
using FolderPicker = std::function<std::optional<QString>(const QString& title, QWidget* owner)>;
void SetFolderPicker(FolderPicker picker);
