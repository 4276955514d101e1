#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/text/CodePage.h"

#include <QDialog>

#include <string>
#include <string_view>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The folder picker. Folders are read as bytes through the engine's file system and
// their names decoded in the active code page only for showing, so a name that is not
// valid in the locale's encoding is listed all the same and comes back exactly as it
// is on disk. The path field takes a typed folder; Enter there chooses it, Enter on a
// listed folder goes into it, Esc cancels.
class FolderBrowser : public QDialog {
    Q_OBJECT

public:
    FolderBrowser(const veldrix::CodePage& codePage, veldrix::FileSystem& fileSystem, QWidget* parent = nullptr);

    // Lists start, or the nearest folder above it that can be read, or the home folder,
    // or the root.
    void openAt(std::string_view start);
    // The folder listed now.
    const std::string& currentFolder() const { return m_current; }
    // The chosen folder, once the picker was accepted.
    const std::string& chosenFolder() const { return m_chosen; }

    QLineEdit* pathField() const { return m_path; }
    QListWidget* folderList() const { return m_list; }

    void accept() override;

private:
    bool list(const std::string& folder);
    void showPath(const std::string& path);
    std::string typedFolder() const;
    bool isFolder(const std::string& path) const;
    void onCurrentItemChanged(QListWidgetItem* item);
    void onItemActivated(QListWidgetItem* item);
    QString decode(std::string_view bytes) const;

    const veldrix::CodePage m_codePage;
    veldrix::FileSystem& m_fileSystem;
    QLineEdit* m_path;
    QListWidget* m_list;
    std::string m_current;
    std::string m_shown;  // the bytes behind the path field while its text is unchanged
    std::string m_chosen;
};
