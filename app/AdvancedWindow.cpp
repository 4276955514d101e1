/*
 * Runs the advanced rename dialog: each field edit bumps a version counter, checks the job at once
 * and restarts a short timer whose timeout asks the PreviewWorker for a fresh preview, whose rows
 * stream into the PreviewModel behind the table. The same worker carries out a run or an undo, and
 * its current task decides how arriving rows are taken and how its end is reported. updateState
 * recomputes inputs, buttons, tooltips and the status line from the worker's task, whether the
 * preview is current and the model's counts, so it is called after every change of state. Text
 * boxes keep the bytes they were given, so a name the code page cannot rebuild from text goes back
 * out unchanged.
 */
#include "app/AdvancedWindow.h"

#include "app/ModeChoices.h"
#include "app/FieldText.h"
#include "app/UndoQuestion.h"
#include "app/PreviewModel.h"
#include "controls/ComboBox.h"
#include "controls/ReadableColor.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/run/JobRun.h"
#include "engine/text/DisplayText.h"
#include "engine/walk/RenameWalk.h"
#include "framework/BrowseForFolder.h"
#include "res/Resource.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

using namespace veldrix;
using State = PreviewRows::State;

namespace {

// The bytes a box was given, kept while its text is what they decode to: a name from
// another encoding would not survive the way back from the text.
constexpr const char* keptBytes = "veldrixBytes";

// Two decimals, e.g. 1234 ms gives "1.23".
QString seconds(qint64 milliseconds)
{
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 2);
}

}  // namespace

AdvancedWindow::AdvancedWindow(const CodePage& codePage, QWidget* parent)
    : QDialog(parent)
    , m_codePage(codePage)
    , m_model(new PreviewModel(codePage, this))
{
    setObjectName(QStringLiteral("AdvancedWindow"));
    setWindowTitle(QString::fromUtf8("高级替换"));
    setSizeGripEnabled(true);
    setWindowIcon(QIcon(QString::fromUtf8(IDR_MAINFRAME_PATH)));  // also when it opens alone
    buildControls();
    m_pause.setSingleShot(true);
    m_pause.setInterval(40);  // a key typed within it restarts the wait; a preview in flight is stopped
    // Connected after the timer is made single-shot, so each pause yields one preview request.
    connect(&m_pause, &QTimer::timeout, this, &AdvancedWindow::startPreview);
    connect(&m_worker, &PreviewWorker::rowsArrived, this, &AdvancedWindow::onRowsArrived);
    connect(&m_worker, &PreviewWorker::finished, this, &AdvancedWindow::onFinished);
    // Sets the tooltips for the first mode and, through fieldsChanged, starts the pause timer, so
    // a first preview follows shortly after the window opens.
    onModeChanged();
}

AdvancedWindow::~AdvancedWindow() { m_worker.stop(); }

void AdvancedWindow::buildControls()
{
    // A box is named after its label, without the mnemonic and the colon, as a screen
    // reader should say it.
    const auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        QString name = l->text();
        // Strips a "(&X)" mnemonic group and a trailing colon, e.g. "目录(&D):" becomes "目录".
        name.remove(QRegularExpression(QStringLiteral("\\(&.\\)|:$")));
        buddy->setAccessibleName(name);
        // An editable combo box's inner line edit holds the text, so it gets the same name.
        if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
        return l;
    };
    const auto check = [this](const char* text, const char* tip) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setToolTip(QString::fromUtf8(tip));
        // Every check box goes through fieldsChanged, so toggling one rechecks the job and
        // restarts the preview wait like typing does.
        connect(box, &QCheckBox::toggled, this, &AdvancedWindow::fieldsChanged);
        return box;
    };
    const auto edit = [this](const char* name) {
        auto* line = new QLineEdit(this);
        line->setObjectName(QString::fromUtf8(name));
        connect(line, &QLineEdit::textChanged, this, &AdvancedWindow::fieldsChanged);
        return line;
    };
    const auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);  // Enter in a box never starts a rename
        return b;
    };

    // Made in tab order, top to bottom.
    m_folder = edit("folder");
    m_folder->setToolTip(QString::fromUtf8("要改名的文件所在的目录"));
    m_browse = button("浏览(&B)...", "browse");
    m_browse->setToolTip(QString::fromUtf8("选择目录"));
    connect(m_browse, &QPushButton::clicked, this, &AdvancedWindow::onBrowse);
    m_subDirs = check("包含子目录(&I)", "也改名子目录中的文件");
    m_subDirs->setObjectName(QStringLiteral("subDirs"));
    m_matchCase = check("区分大小写(&C)", "查找时区分字母的大小写");
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    // The program's combo box: a reader names it by its label, not by what it holds.
    m_fileType = new ComboBox(this);
    m_fileType->setObjectName(QStringLiteral("fileType"));
    m_fileType->addItems({QStringLiteral("*.*"), QStringLiteral("*.txt"), QStringLiteral("*.doc"),
                          QStringLiteral("*.docx")});
    m_fileType->setToolTip(QString::fromUtf8("只改名这种扩展名的文件,如 *.txt;*.* 是所有文件"));
    // editTextChanged fires both for typed text and for an entry picked from the list, so either
    // refreshes the preview.
    connect(m_fileType, &QComboBox::editTextChanged, this, &AdvancedWindow::fieldsChanged);
    m_find = edit("find");
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warning = m_problem->palette();
    // The warning red is passed through readableColor against the label's own window colour, so
    // the shade shown depends on the palette in use.
    warning.setColor(QPalette::WindowText,
                     readableColor(QColor(0xC0, 0, 0), warning.color(QPalette::Window)));
    m_problem->setPalette(warning);
    // Shown by fieldsChanged only when checkJob returns a message.
    m_problem->hide();
    m_replace = edit("replace");
    m_mode = new ComboBox(this);
    m_mode->setEditable(false);  // a choice, not a text
    m_mode->setObjectName(QStringLiteral("mode"));
    for (const ModeChoice& choice : modes())
        m_mode->addItem(QString::fromUtf8(choice.label), static_cast<int>(choice.mode));
    m_mode->setToolTip(QString::fromUtf8("文字:查找的文字按原样换成替换的文字\n"
                                         "模式:查找的是正则表达式,替换的是模板,可用 $1、${name}、\\U、"
                                         "${start=1,padding=3}"));
    // A mode change also swaps the find and replace tooltips and rechecks the job.
    connect(m_mode, &QComboBox::currentIndexChanged, this, &AdvancedWindow::onModeChanged);
    m_folders = check("同时改名文件夹(&O)", "文件夹的名称也按查找和替换改名,每个文件夹在它里面的文件之后改名");
    m_folders->setObjectName(QStringLiteral("folders"));
    m_numberPerFolder = check("每个文件夹重新编号(&N)", "模板中的编号 ${start=1} 在每个文件夹中从头开始");
    m_numberPerFolder->setObjectName(QStringLiteral("numberPerFolder"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);  // Tab goes on to the buttons
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    // Fixed row heights: a million rows are laid out without measuring one.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 6 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Both name columns start 32 average characters wide; the last column stretches to fill the
    // rest.
    m_table->setColumnWidth(PreviewModel::OldName, fontMetrics().averageCharWidth() * 32);
    m_table->setColumnWidth(PreviewModel::NewName, fontMetrics().averageCharWidth() * 32);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_start = button("开始替换(&S)", "start");
    // The two start buttons differ only in restOnly: Start needs a clash-free table, the other
    // needs at least one clash.
    connect(m_start, &QPushButton::clicked, this, [this] { onStart(false); });
    m_startRest = button("只改名无冲突的(&E)", "startRest");
    m_startRest->setToolTip(QString::fromUtf8("有冲突的文件夹不改名,其余的照表格改名"));
    connect(m_startRest, &QPushButton::clicked, this, [this] { onStart(true); });
    m_stop = button("停止(&P)", "stop");
    m_stop->setToolTip(QString::fromUtf8("在当前文件之后停止"));
    connect(m_stop, &QPushButton::clicked, this, &AdvancedWindow::onStop);
    m_undo = button("撤销(&U)", "undo");
    m_undo->setToolTip(QString::fromUtf8("撤销在这个窗口中做的上一次替换"));
    connect(m_undo, &QPushButton::clicked, this, &AdvancedWindow::onUndo);
    m_close = button("关闭(&L)", "close");
    m_close->setToolTip(QString::fromUtf8("关闭这个窗口 (Esc)"));
    // Closing goes through reject and so through the overridden done(), which stops the worker
    // first.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    int row = 0;
    // A label and its box share a row; row is advanced only after the box in column 1 is placed.
    grid->addWidget(label("目录(&D):", m_folder), row, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    grid->addLayout(folderRow, row++, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(m_subDirs);
    options->addWidget(m_matchCase);
    options->addStretch(1);
    grid->addLayout(options, row++, 1);
    grid->addWidget(label("文件类型(&T):", m_fileType), row, 0);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_fileType);
    typeRow->addStretch(1);
    grid->addLayout(typeRow, row++, 1);
    grid->addWidget(label("查找(&F):", m_find), row, 0);
    grid->addWidget(m_find, row++, 1);
    // The problem line sits right under the find box, in the box column, and takes no space while
    // hidden.
    grid->addWidget(m_problem, row++, 1);
    grid->addWidget(label("替换成(&R):", m_replace), row, 0);
    grid->addWidget(m_replace, row++, 1);
    grid->addWidget(label("方式(&M):", m_mode), row, 0);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_mode);
    modeRow->addWidget(m_folders);
    modeRow->addWidget(m_numberPerFolder);
    modeRow->addStretch(1);
    grid->addLayout(modeRow, row++, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_start, m_startRest, m_stop, m_undo})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(label("预览(&V):", m_table));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    // A text box would take the mnemonic of a greyed button (Alt+S) as its letter.
    for (QWidget* box : std::initializer_list<QWidget*>{m_folder, m_fileType->lineEdit(), m_find, m_replace})
        box->installEventFilter(this);

    // The widgets in the order Tab visits them.
    QWidget* order[] = {m_folder, m_browse,  m_subDirs,         m_matchCase, m_fileType, m_find,
                        m_replace, m_mode,   m_folders,         m_numberPerFolder,       m_table,
                        m_start,  m_startRest, m_stop,          m_undo,      m_close};
    // Chaining each pair, starting from the second entry, links the whole list in order.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    const QFontMetrics metrics = fontMetrics();
    // Opens about 100 average characters wide and 36 lines high in the current font.
    resize(metrics.averageCharWidth() * 100, metrics.height() * 36);
}

QString AdvancedWindow::decode(std::string_view bytes) const
{
    // The code page turns the bytes into UTF-16, which QString takes as is.
    const std::u16string text = m_codePage.toUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string AdvancedWindow::encode(const QString& text) const
{
    // QString stores UTF-16 already, so its buffer is viewed as char16_t with its length in UTF-16
    // units and handed to the code page.
    return m_codePage.fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

void AdvancedWindow::setBytes(QLineEdit* edit, std::string_view bytes) const
{
    edit->setText(decode(bytes));
    // The exact bytes ride along as a dynamic property on the box, read back by bytes().
    edit->setProperty(keptBytes, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string AdvancedWindow::bytes(const QLineEdit* edit) const
{
    const QByteArray kept = edit->property(keptBytes).toByteArray();
    // Kept bytes count only while they still decode to the shown text; once the user edits the
    // box, or nothing was kept, the text is encoded afresh.
    if (!kept.isEmpty() && decode(std::string_view(kept.constData(), static_cast<std::size_t>(kept.size()))) == edit->text())
        return kept.toStdString();
    return encode(edit->text());
}

void AdvancedWindow::setFields(const Fields& fields)
{
    // With these six controls' signals blocked, the setters below do not each call fieldsChanged;
    // one call at the end covers them all.
    const QSignalBlocker blockFolder(m_folder), blockFind(m_find), blockReplace(m_replace), blockType(m_fileType),
        blockSub(m_subDirs), blockCase(m_matchCase);
    setBytes(m_folder, fields.folder);
    setBytes(m_find, fields.find);
    setBytes(m_replace, fields.replace);
    // The file type keeps no bytes, so fields() encodes it again from the shown text.
    m_fileType->setEditText(decode(fields.fileType));
    m_subDirs->setChecked(fields.subDirs);
    m_matchCase->setChecked(fields.matchCase);
    fieldsChanged();
}

AdvancedWindow::Fields AdvancedWindow::fields() const
{
    // For the editable type box currentText is the typed text, not only a list entry.
    return {.folder = bytes(m_folder),
            .fileType = encode(m_fileType->currentText()),
            .find = bytes(m_find),
            .replace = bytes(m_replace),
            .subDirs = m_subDirs->isChecked(),
            .matchCase = m_matchCase->isChecked()};
}

RenameJob AdvancedWindow::job() const
{
    const Fields f = fields();
    // Only the folder is passed through trimmed; the find and replace texts go into the job as
    // they are.
    return {.root = trimmed(f.folder),
            .fileType = f.fileType,
            .find = f.find,
            .replace = f.replace,
            .subDirs = f.subDirs,
            .matchCase = f.matchCase,
            .mode = mode().mode,
            .folders = m_folders->isChecked(),
            .numberPerFolder = m_numberPerFolder->isChecked(),
            .convertFrom = mode().convertFrom,
            .normalForm = mode().form};
}

const ModeChoice& AdvancedWindow::mode() const
{
    // An empty combo box reports index -1; clamping to 0 makes it read the first mode.
    return modes()[static_cast<std::size_t>(std::max(0, m_mode->currentIndex()))];
}

bool AdvancedWindow::previewCurrent() const
{
    // Not current while typing is still pausing or any task runs, even after a finished preview of
    // earlier fields.
    return m_previewDone && !m_pause.isActive() && !m_worker.isRunning();
}

void AdvancedWindow::onModeChanged()
{
    const ModeChoice& choice = mode();
    // Modes that take no text get empty tooltips on both boxes.
    m_find->setToolTip(choice.takesText() ? QString::fromUtf8(choice.findTip) : QString());
    m_replace->setToolTip(choice.takesText() ? QString::fromUtf8(choice.replaceTip) : QString());
    fieldsChanged();
}

// Any change: the find text and replacement are checked at once, the table once typing
// pauses.
void AdvancedWindow::fieldsChanged()
{
    // The new version makes any preview already in flight stale; clearing m_afterRun lets the
    // status line leave a run's summary.
    ++m_fieldsVersion;
    m_previewDone = false;
    m_afterRun = false;
    // An empty message means the job can be previewed.
    const std::string problem = RenameWalk::checkJob(job(), m_codePage);
    m_problem->setText(QString::fromStdString(problem));
    m_problem->setVisible(!problem.empty());
    // The problem also becomes the find box's accessible description, so a screen reader tells it
    // with the box.
    m_find->setAccessibleDescription(m_problem->text());
    // start() on a running timer restarts it, so each key typed within the interval delays the
    // preview again.
    m_pause.start();
    updateState();
}

void AdvancedWindow::startPreview()
{
    if (m_worker.isRunning()) {
        // The preview in flight is of fields that have changed: the next starts once it
        // has stopped. A run or an undo is never interrupted by typing.
        if (m_worker.task() == PreviewWorker::Task::Preview) {
            m_worker.requestStop();
            // onFinished sees this flag and starts the newer preview instead of reporting the
            // stopped one.
            m_previewWanted = true;
        }
        return;
    }
    m_previewWanted = false;
    const RenameJob job = this->job();
    m_previewNotice.clear();
    m_firstClash.clear();
    // With no folder or a known problem nothing is walked: the table is emptied, a notice shown,
    // and tableSettled is still emitted so anyone waiting learns the table is final.
    if (job.root.empty() || !m_problem->text().isEmpty()) {
        m_model->clear();
        m_previewNotice = job.root.empty() ? QString::fromUtf8("请选择目录") : QString::fromUtf8("查找或替换有误");
        m_previewDone = true;
        updateState();
        emit tableSettled();
        return;
    }
    // Remembered so onFinished can tell whether fields changed while this preview ran.
    m_previewVersion = m_fieldsVersion;
    // The first batch of rows, or the end, clears the old rows.
    m_freshPreview = true;
    m_worker.preview(job, m_codePage);
    updateState();
}

void AdvancedWindow::onRowsArrived(const PreviewRows& rows)
{
    switch (m_worker.task()) {
    case PreviewWorker::Task::Preview:
        if (m_worker.stopRequested())
            return;  // of fields that have changed
        if (m_freshPreview) {
            // The old rows stay until the new ones come, so typing does not flash the table.
            m_model->clear();
            m_freshPreview = false;
        }
        m_model->append(rows);
        break;
    case PreviewWorker::Task::Run:
        // A run changes the state of rows already shown by the preview, in place.
        m_model->update(rows);
        break;
    case PreviewWorker::Task::Undo:
        // An undo fills the table cleared by startUndo.
        m_model->append(rows);
        break;
    case PreviewWorker::Task::None:
        break;
    }
    updateState();
}

void AdvancedWindow::onFinished(const PreviewWorker::Outcome& outcome)
{
    switch (outcome.task) {
    case PreviewWorker::Task::Preview:
        // A preview stopped for newer fields is not reported; the next one starts with the fields
        // as they are now.
        if (m_previewWanted) {
            startPreview();
            return;
        }
        // A preview that delivered no rows still has to remove the old ones.
        if (m_freshPreview) {
            m_model->clear();
            m_freshPreview = false;
        }
        m_previewNotice = outcome.notice;
        // E.g. started at version 5 while typing brought it to 6: the table is not marked current,
        // and the pause timer started by that typing asks for another preview.
        m_previewDone = m_previewVersion == m_fieldsVersion;
        m_firstClash = m_model->firstClash();
        break;
    case PreviewWorker::Task::Run:
    case PreviewWorker::Task::Undo: {
        // Drops the busy cursor set when the run or undo began.
        unsetCursor();
        const bool undo = outcome.task == PreviewWorker::Task::Undo;
        // Done and failed counts come from the rows' final states in the model.
        const std::size_t done = m_model->count(State::Done), failed = m_model->count(State::Failed);
        QString text = (undo ? QString::fromUtf8("%1 已撤销, %2 个错误, 用时 %3 秒")
                             : QString::fromUtf8("%1 已改名, %2 个错误, 用时 %3 秒"))
                           .arg(done)
                           .arg(failed)
                           .arg(seconds(m_runTime.elapsed()));
        if (outcome.cutShort)
            text = QString::fromUtf8("已停止:") + text;
        m_afterRunText = text;
        m_afterRun = true;
        // A complete undo leaves nothing to take back, so Undo turns off; a stopped undo keeps the
        // id, so Undo stays on for the rest; a run with a record becomes the one to undo, along
        // with its folder.
        if (undo && !outcome.cutShort)
            m_lastRun = 0;  // taken back: nothing left to undo here
        else if (!undo && outcome.record != 0) {
            m_lastRun = outcome.record;
            m_lastRoot = m_runRoot;
        }
        if (!outcome.notice.isEmpty())
            showNotice(outcome.notice);
        break;
    }
    case PreviewWorker::Task::None:
        break;
    }
    updateState();
    // Emitted after every task, including a stale preview, so listeners should check
    // previewCurrent as well.
    emit tableSettled();
}

void AdvancedWindow::onBrowse()
{
    // The picker opens at the folder already in the box.
    std::string path = trimmed(bytes(m_folder));
    // BrowseForFolder reads the starting folder from path and writes the choice into it; when it
    // returns false the box is left as it was.
    if (!BrowseForFolder(path, QString::fromUtf8("请选择目录 ..."), m_codePage, this))
        return;
    // A slash is added only when the chosen path lacks one, e.g. "/a/b" becomes "/a/b/"; the test
    // goes through the code page.
    if (!m_codePage.endsWith(path, '/'))
        path += '/';
    // Signals are not blocked here, so the new folder goes through fieldsChanged and a new
    // preview.
    setBytes(m_folder, path);
}

void AdvancedWindow::onStart(bool restOnly)
{
    // Acts only on a finished, current preview, so the run does what the table shows.
    if (m_worker.isRunning() || !previewCurrent())
        return;
    const std::size_t clashes = m_model->count(State::Clash);
    // Mirrors the buttons' enabling: plain Start needs zero clashes, the rest-only start needs at
    // least one, and both need something to rename.
    if (m_model->count(State::Renames) == 0 || (clashes > 0) != restOnly)
        return;
    const RenameJob job = this->job();
    // The record comes first: a run that could not be undone does not start.
    auto run = std::make_unique<JobRun>(job, m_codePage, RunOptions{.fileSystem = m_worker.fileSystem()});
    // If the record cannot be begun, the error bytes are decoded for the notice and the JobRun is
    // dropped with nothing renamed; otherwise the worker takes ownership of it.
    if (const RunResult begun = run->begin(); begun.status == RunResult::Status::NotStarted) {
        showNotice(QString::fromUtf8("无法写入替换记录,没有重命名任何文件:\n") + decode(begun.error));
        return;
    }
    // The table turns into run results, so the preview stops counting as current and both start
    // buttons stay off until a new preview ends.
    m_previewDone = false;
    // Kept so onFinished can store it as the folder of the run to undo.
    m_runRoot = job.root;
    m_runTime.start();
    m_worker.run(std::move(run), job.root, m_codePage);
    setCursor(Qt::BusyCursor);
    updateState();
}

void AdvancedWindow::onStop()
{
    // The worker stops after the current file; updateState then greys Stop, since a stop is
    // already requested.
    m_worker.requestStop();
    updateState();
}

void AdvancedWindow::onUndo()
{
    if (m_worker.isRunning() || m_lastRun == 0)
        return;
    // The run to undo is looked up by id in the record store's default folder; a failure there is
    // shown and nothing is undone.
    const RecordStore store(RecordStore::defaultFolder());
    const Result<RecordStore::RunInfo> info = runToUndo(store, m_lastRun);
    if (!info) {
        showNotice(QString::fromUtf8("没有撤销任何文件:\n") + QString::fromStdString(info.error()));
        return;
    }
    // The undo starts only from the confirmation callback, which receives the id and root copied
    // out of the record.
    askToUndo(this, m_codePage, *info, [this, id = info->log.id, root = info->log.job.root] { startUndo(id, root); });
}

// The run the user confirmed.
void AdvancedWindow::startUndo(std::uint64_t id, const std::string& root)
{
    // Checked again, since the worker may have started something while the question was open.
    if (m_worker.isRunning())
        return;
    m_previewDone = false;
    // Undo rows are appended to an empty table rather than merged into the preview's rows.
    m_model->clear();
    m_runTime.start();
    m_worker.undo(id, root, m_codePage);
    setCursor(Qt::BusyCursor);
    updateState();
}

void AdvancedWindow::updateState()
{
    // Only a run or an undo locks the inputs; a preview never does, so typing goes on while it
    // works.
    const bool busy = m_worker.isRunning() && m_worker.task() != PreviewWorker::Task::Preview;
    for (QWidget* input : std::initializer_list<QWidget*>{m_folder, m_browse, m_subDirs, m_fileType, m_mode})
        input->setEnabled(!busy);
    // Mending names takes no text, and always takes folders too.
    for (QWidget* input : std::initializer_list<QWidget*>{m_matchCase, m_find, m_replace, m_folders})
        input->setEnabled(!busy && mode().takesText());
    // Numbers come from a pattern's template only.
    m_numberPerFolder->setEnabled(!busy && mode().mode == RenameMode::Pattern);

    const bool current = previewCurrent();
    const std::size_t renames = m_model->count(State::Renames), clashes = m_model->count(State::Clash);
    // Start needs a current preview with renames and no clashes; its tooltip explains why when
    // that fails.
    m_start->setEnabled(!busy && current && renames > 0 && clashes == 0);
    if (current && clashes > 0)
        m_start->setToolTip(QString::fromUtf8("有 %1 个冲突,不能全部改名:%2").arg(clashes).arg(m_firstClash));
    else if (current && renames == 0)
        m_start->setToolTip(QString::fromUtf8("没有要改名的文件"));
    else
        m_start->setToolTip(QString::fromUtf8("照表格中的预览改名"));
    // The rest-only start is the reverse case: current, renames present, and at least one clash.
    m_startRest->setEnabled(!busy && current && renames > 0 && clashes > 0);
    // Stop is offered only while a run or an undo works and no stop has been asked for yet.
    m_stop->setEnabled(busy && !m_worker.stopRequested());
    // Undo is offered only when idle and a run from this window is on record.
    m_undo->setEnabled(!busy && m_lastRun != 0);

    QString status;
    // The status line picks the first that applies: live counts while busy, the last run's
    // summary, previewing, the preview's notice, then the counts of renames and clashes.
    if (busy) {
        const bool undo = m_worker.task() == PreviewWorker::Task::Undo;
        status = (undo ? QString::fromUtf8("正在撤销:%1 已撤销, %2 个错误") : QString::fromUtf8("正在改名:%1 已改名, %2 个错误"))
                     .arg(m_model->count(State::Done))
                     .arg(m_model->count(State::Failed));
    } else if (m_afterRun) {
        status = m_afterRunText;
    } else if (!current) {
        status = QString::fromUtf8("正在预览...");
    } else if (!m_previewNotice.isEmpty()) {
        status = m_previewNotice;
    } else {
        status = QString::fromUtf8("%1 个文件将被改名, %2 个冲突").arg(renames).arg(clashes);
    }
    setStatus(status);
}

// A screen reader hears the status line when it changes: the label's name is its text.
void AdvancedWindow::setStatus(const QString& text)
{
    // An unchanged text sends no event, so repeated updateState calls do not make a screen reader
    // repeat the line.
    if (m_status->text() == text)
        return;
    m_status->setText(text);
    QAccessibleEvent event(m_status, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AdvancedWindow::showNotice(const QString& text)
{
    // open() returns at once while the box stays modal to this window; it deletes itself on close.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Closing stops a run between two entries and waits for it.
void AdvancedWindow::done(int result)
{
    // The timer is stopped first so no preview can start while the window closes; the cursor is
    // reset in case a run was going.
    m_pause.stop();
    m_worker.stop();
    unsetCursor();
    QDialog::done(result);
}

bool AdvancedWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        // Only Alt without Ctrl is swallowed, so Ctrl+Alt combinations still reach the box.
        if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier))
            return true;  // a mnemonic no enabled control took
    }
    return QDialog::eventFilter(watched, event);
}
