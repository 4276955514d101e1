/*
 * Builds a question box describing one recorded run: its folder, what it changed, how many files
 * it renamed, when it started and whether it is unfinished or partly undone. The box is non-modal
 * and deletes itself, and it calls the given callback only when OK is clicked.
 */
#include "app/UndoQuestion.h"

#include "engine/text/DisplayText.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

using namespace veldrix;

void askToUndo(QWidget* parent, const CodePage& codePage, const RecordStore::RunInfo& info,
               std::function<void()> confirmed)
{
    const RunLog& run = info.log;
    // Recorded texts are bytes; they are passed through displayText and converted to UTF-16 with
    // the same code page before they are shown.
    const auto shown = [&](std::string_view bytes) {
        const std::u16string text = codePage.toUtf16(displayText(codePage, bytes));
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    };
    // What the run did: its find text and replacement, or the names it mended.
    QString what;
    // Pattern and Literal runs share one description because both are a find text and a
    // replacement.
    switch (run.job.mode) {
    case RenameMode::ConvertFrom:
        what = QString::fromUtf8("修复编码:从 %1").arg(shown(run.job.convertFrom));
        break;
    case RenameMode::Normalize:
        what = QString::fromUtf8("统一 Unicode 形式:%1")
                   .arg(run.job.normalForm == NormalForm::Nfd ? QStringLiteral("NFD") : QStringLiteral("NFC"));
        break;
    case RenameMode::Pattern:
    case RenameMode::Literal:
        what = QString::fromUtf8("替换:\"%1\" → \"%2\"").arg(shown(run.job.find), shown(run.job.replace));
        break;
    }
    // An empty root is shown as "/", and the start time is read as seconds since the epoch.
    QString text = QString::fromUtf8("撤销这次替换吗?\n\n目录:%1\n%2\n文件:%3 个\n时间:%4")
                       .arg(shown(run.job.root.empty() ? "/" : run.job.root), what, QString::number(run.renamed),
                            QDateTime::fromSecsSinceEpoch(run.started).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (info.state == RecordStore::State::Interrupted)
        text += QString::fromUtf8("\n(这次替换没有做完)");
    else if (info.state == RecordStore::State::PartlyUndone)
        text += QString::fromUtf8("\n(这次替换已撤销了一部分)");

    auto* box = new QMessageBox(QMessageBox::Question, parent->windowTitle(), text,
                                QMessageBox::Ok | QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("confirmUndo"));
    box->button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
    box->button(QMessageBox::Cancel)->setText(QString::fromUtf8("取消"));
    // Cancel is the default button, so pressing Enter does not undo anything.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Escape or closing the window does not leave OK as the clicked button, so confirmed is not
    // called in those cases.
    QObject::connect(box, &QMessageBox::finished, parent, [box, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == box->button(QMessageBox::Ok))
            confirmed();
    });
    box->open();
}
