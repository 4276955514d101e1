#pragma once

#include "app/RenameWorker.h"
#include "engine/walk/RenameJob.h"
#include "framework/TemplateDialog.h"

class ComboBox;
class ListBox;

// The rename form of the main dialog: folder, options, texts, file type, Start and the
// result list. Its job fields make the RenameJob the walk reads; each Start hands a copy
// of them to the worker, and a Start pressed while a walk runs is refused, so a double
// press can never rename a file twice.
class RenameForm : public TemplateDialog {
    Q_OBJECT

public:
    explicit RenameForm(QWidget* parent = nullptr);

    ComboBox* m_cbDir = nullptr;
    ListBox* m_lbResult = nullptr;

    // The job fields, as the last Start or data exchange left them.
    std::string m_strRootDir;
    std::string m_strFileType = "*.*";
    std::string m_strFind;
    std::string m_strReplace;
    bool m_bSubDir = false;
    bool m_bMatchCase = false;

    // The job the fields make.
    veldrix::RenameJob job() const;

    // The folder the box shows when the dialog opens (veldrix FOLDER, or a folder opened
    // from a file manager), as bytes; set before Create. It gets a final "/", as a
    // folder from the picker does.
    void setStartFolder(std::string folder) { m_startFolder = std::move(folder); }

    // Fills the list with the lines Start would give now, as a dry run on the worker
    // thread under Start's rules, marked as a preview: a first line "预览:" and muted
    // rows. The folder box's list is left as it is.
    void OnPreviewReplace();
    // Stops a running walk between two entries, as closing does, but keeps the dialog
    // and the list: the lines of what was renamed still arrive.
    void OnStopReplace();
    // Undoes the newest run not yet undone, on the worker thread, once the user has
    // confirmed it in a box that names the run: it may have been made by the companion,
    // in another folder. Refused while a walk runs.
    void undoLastRun();

    const RenameWorker& worker() const { return m_worker; }
    // Tests walk with a file system of their own.
    void setWalkFileSystem(veldrix::FileSystem* fileSystem) { m_worker.setFileSystem(fileSystem); }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    void OnBtnBrowse();
    void OnBtnStart();
    // Start and preview alike: reads the form into the job and starts the walk; false
    // when a walk runs, the folder box is blank or the run's record cannot be begun,
    // with nothing changed. A preview walks the real tree but only pretends to rename
    // (a dry run), so its lines are the ones a walk would give now.
    bool startWalk(bool preview);
    void startUndo(std::uint64_t run);
    void onLinesArrived(const veldrix::LineBatch& lines);
    void onWalkFinished();
    // A message box that does not block the walk's lines.
    void showNotice(const QString& text);
    // Closing the dialog stops a running walk between two entries and waits for it.
    void done(int result) override;

    RenameWorker m_worker;
    std::string m_startFolder;

    static const MessageMapEntry<RenameForm> messageMap[];
};
