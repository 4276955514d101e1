#pragma once

#include "app/PreviewWorker.h"
#include "engine/text/CodePage.h"
#include "engine/walk/RenameJob.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <string>

class PreviewModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace veldrix {
class FileSystem;
}

// The advanced window (高级替换): the main dialog's fields and more ways of making names,
// with a table that shows, as the user types, what a run would do to each file, and the
// run and its undo. It takes the main dialog's fields when it opens and gives them back
// when it closes.
class AdvancedWindow : public QDialog {
    Q_OBJECT

public:
    // What it shares with the main dialog, as bytes in the code page.
    struct Fields {
        std::string folder = {};
        std::string fileType = "*.*";
        std::string find = {};
        std::string replace = {};
        bool subDirs = false;
        bool matchCase = false;
    };

    explicit AdvancedWindow(const veldrix::CodePage& codePage, QWidget* parent = nullptr);
    // Stops what runs and waits for it.
    ~AdvancedWindow() override;

    void setFields(const Fields& fields);
    Fields fields() const;
    // The job the controls make now.
    veldrix::RenameJob job() const;
    // The row of the mode box that is chosen.
    const struct ModeChoice& mode() const;

    const PreviewModel& model() const { return *m_model; }
    const PreviewWorker& worker() const { return m_worker; }
    // The record id of the run made here that undo would take back; 0 when none.
    std::uint64_t lastRun() const { return m_lastRun; }
    // Tests run with a file system of their own (not owned).
    void setWalkFileSystem(veldrix::FileSystem* fileSystem) { m_worker.setFileSystem(fileSystem); }
    // How long typing must pause before the table is computed again.
    void setPreviewPause(int milliseconds) { m_pause.setInterval(milliseconds); }
    // Whether the table shows the preview of the fields as they are now.
    bool previewCurrent() const;

signals:
    // The table is up to date with the fields (a preview has ended), or a run or an
    // undo has ended.
    void tableSettled();

private:
    void buildControls();
    void fieldsChanged();
    void startPreview();
    void onRowsArrived(const PreviewRows& rows);
    void onFinished(const PreviewWorker::Outcome& outcome);
    void onBrowse();
    void onModeChanged();
    void onStart(bool restOnly);
    void onStop();
    void onUndo();
    void startUndo(std::uint64_t id, const std::string& root);
    void updateState();
    void setStatus(const QString& text);
    void showNotice(const QString& text);
    QString decode(std::string_view bytes) const;
    std::string encode(const QString& text) const;
    void setBytes(QLineEdit* edit, std::string_view bytes) const;
    std::string bytes(const QLineEdit* edit) const;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    const veldrix::CodePage m_codePage;
    PreviewWorker m_worker;
    PreviewModel* m_model = nullptr;
    QTimer m_pause;  // the pause in typing after which the table is computed
    QElapsedTimer m_runTime;

    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_subDirs = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QComboBox* m_fileType = nullptr;
    QLineEdit* m_find = nullptr;
    QLabel* m_problem = nullptr;  // why the find text or replacement cannot be used
    QLineEdit* m_replace = nullptr;
    QComboBox* m_mode = nullptr;
    QCheckBox* m_folders = nullptr;
    QCheckBox* m_numberPerFolder = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_startRest = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_close = nullptr;

    unsigned m_fieldsVersion = 0;   // counts changes of the fields
    unsigned m_previewVersion = 0;  // the fields the preview in flight is of
    bool m_previewWanted = false;  // a preview is to start once the one in flight has stopped
    bool m_freshPreview = false;   // the preview in flight has delivered nothing yet
    bool m_previewDone = false;    // the table holds a finished preview of the fields
    QString m_previewNotice;       // what the last preview could not do
    QString m_firstClash;          // of the last preview, for Start's tooltip
    bool m_afterRun = false;       // the table shows a run or an undo, until a field changes
    QString m_afterRunText;        // the status line then
    std::string m_runRoot;         // the folder of the run going on
    std::uint64_t m_lastRun = 0;
    std::string m_lastRoot;        // the folder of that run
};
