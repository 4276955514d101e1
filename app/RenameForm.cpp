/*
 * Lets the user pick a folder and options, then starts rename walks, previews and undos on its
 * RenameWorker and shows their lines in the result list. Start and preview share startWalk, which
 * reads the form, opens the run's record and only then clears the list and hands the run to the
 * worker. Lines arrive in batches through linesArrived, and finished() resets the cursor and shows
 * the worker's notice. Every entry point first checks whether the worker is running, so only one
 * walk or undo runs at a time.
 */
#include "app/RenameForm.h"

#include "app/FieldText.h"
#include "app/UndoQuestion.h"

#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"
#include "engine/text/DisplayText.h"
#include "framework/BrowseForFolder.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"

#include <QCheckBox>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

using namespace veldrix;

// Only the Browse and Start clicks are routed through the map; preview, stop and undo are reached
// through their public methods.
const MessageMapEntry<RenameForm> RenameForm::messageMap[] = {
    {IDC_BTN_BROWSE, Notification::Clicked, &RenameForm::OnBtnBrowse},
    {IDC_BTN_START, Notification::Clicked, &RenameForm::OnBtnStart},
};

RenameForm::RenameForm(QWidget* parent)
    : TemplateDialog(mainDialogTemplate(), parent)
{
    AddMessageMap<RenameForm>(this, messageMap);
    // Both signals are delivered on the UI thread, so the handlers can touch the list and the
    // cursor directly.
    connect(&m_worker, &RenameWorker::linesArrived, this, &RenameForm::onLinesArrived);
    connect(&m_worker, &RenameWorker::finished, this, &RenameForm::onWalkFinished);
}

bool RenameForm::OnInitDialog()
{
    const bool focusToFirstTabStop = TemplateDialog::OnInitDialog();
    // With no start folder, the box keeps whatever the template gives it.
    if (!m_startFolder.empty()) {
        std::string folder = m_startFolder;
        // The check goes through the code page, and a folder such as "/home/a" becomes "/home/a/",
        // the same form the picker gives.
        if (!codePage().endsWith(folder, '/'))
            folder += '/';
        SetDlgItemText(IDC_CB_DIR, folder);
    }
    return focusToFirstTabStop;
}

void RenameForm::DoDataExchange(bool save)
{
    TemplateDialog::DoDataExchange(save);
    DDX_Control(IDC_CB_DIR, m_cbDir);
    DDX_Control(IDC_LIST_RESULT, m_lbResult);
    DDX_Check(save, IDC_CHK_SUBDIR, m_bSubDir);
    DDX_Check(save, IDC_CHK_MATCHCASE, m_bMatchCase);
    DDX_CBString(save, IDC_CB_FILETYPE, m_strFileType);
}

RenameJob RenameForm::job() const
{
    return {.root = m_strRootDir,
            .fileType = m_strFileType,
            .find = m_strFind,
            .replace = m_strReplace,
            .subDirs = m_bSubDir,
            .matchCase = m_bMatchCase};
}

void RenameForm::OnBtnBrowse()
{
    // The picker opens at the folder already in the box.
    std::string path = trimmed(GetDlgItemText(IDC_CB_DIR));
    // A cancelled picker leaves the box unchanged.
    if (!BrowseForFolder(path, QString::fromUtf8("请选择目录 ..."), codePage(), this))
        return;
    if (!codePage().endsWith(path, '/'))
        path += '/';
    SetDlgItemText(IDC_CB_DIR, path);
}

void RenameForm::OnBtnStart() { startWalk(false); }

void RenameForm::OnPreviewReplace() { startWalk(true); }

bool RenameForm::startWalk(bool preview)
{
    // One walk at a time: a Start during a walk changes nothing at all.
    if (m_worker.isRunning())
        return false;

    // The reads below override what the data exchange stored, so the job always takes the boxes'
    // current texts.
    UpdateData(true);
    const std::string folder = trimmed(GetDlgItemText(IDC_CB_DIR));
    if (folder.empty())
        return false;

    m_bSubDir = qobject_cast<QCheckBox*>(GetDlgItem(IDC_CHK_SUBDIR))->isChecked();
    m_strRootDir = folder;
    // Taken exactly as typed.
    m_strFileType = GetDlgItemText(IDC_CB_FILETYPE);
    m_strFind = GetDlgItemText(IDC_CB_FIND);
    m_strReplace = GetDlgItemText(IDC_CB_REPLACE);

    // The record comes first: a run that could not be undone does not start. A preview
    // renames nothing and keeps none.
    auto run = std::make_unique<JobRun>(job(), codePage(),
                                        RunOptions{.dryRun = preview, .fileSystem = m_worker.fileSystem()});
    // If the record cannot be begun, the list, the folder history and the worker are all left as
    // they were.
    if (const RunResult begun = run->begin(); begun.status == RunResult::Status::NotStarted) {
        showNotice(QString::fromUtf8("无法写入替换记录,没有重命名任何文件:\n") + decode(begun.error));
        return false;
    }
    m_lbResult->ResetContent();
    m_lbResult->setMuted(preview);
    // Only a real run adds the folder to the box's history.
    if (preview)
        m_lbResult->AddString(encode(QString::fromUtf8("预览:")));
    else
        AddComboString(*m_cbDir, folder);
    // The worker takes ownership of the run, so later edits to the form's fields do not reach it.
    m_worker.start(std::move(run));
    setCursor(Qt::BusyCursor);
    return true;
}

void RenameForm::OnStopReplace() { m_worker.requestStop(); }

void RenameForm::undoLastRun()
{
    // Like Start: refused while a walk runs.
    if (m_worker.isRunning())
        return;
    // The run undo would take: the newest not undone yet, wherever it was made, never
    // past a newer run whose record is damaged or missing.
    const RecordStore store(RecordStore::defaultFolder());
    const Result<RecordStore::RunInfo> newest = runToUndo(store, 0);
    if (!newest) {
        // An error starting with "no run" only means there is nothing to undo; any other error is
        // shown as it stands.
        const bool none = newest.error().starts_with("no run");
        showNotice(none ? QString::fromUtf8("没有可以撤销的替换。")
                        : QString::fromUtf8("没有撤销任何文件:\n") + QString::fromStdString(newest.error()));
        return;
    }

    // The confirmed id is captured, so the run shown in the box is the one undone.
    askToUndo(this, codePage(), *newest, [this, id = newest->log.id] { startUndo(id); });
}

// The run the user confirmed, not whatever is newest by now.
void RenameForm::startUndo(std::uint64_t run)
{
    // The question box does not block, so a walk may have been started while it was open.
    if (m_worker.isRunning())
        return;
    m_lbResult->ResetContent();
    m_lbResult->setMuted(false);
    m_worker.startUndo(codePage(), run);
    setCursor(Qt::BusyCursor);
}

void RenameForm::showNotice(const QString& text)
{
    // open() returns at once, and WA_DeleteOnClose frees the box when it is closed.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void RenameForm::onLinesArrived(const veldrix::LineBatch& lines) { m_lbResult->AddStrings(lines); }

void RenameForm::onWalkFinished()
{
    unsetCursor();
    // The worker's notice is complete only once finished() has arrived.
    if (!m_worker.notice().isEmpty())
        showNotice(m_worker.notice());
}

void RenameForm::done(int result)
{
    // stop() emits nothing, so the cursor is reset here instead of in onWalkFinished.
    m_worker.stop();
    unsetCursor();
    TemplateDialog::done(result);
}
