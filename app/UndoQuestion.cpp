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
    const auto shown = [&](std::string_view bytes) {
        const std::u16string text = codePage.toUtf16(displayText(codePage, bytes));
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    };
    QString text = QString::fromUtf8("撤销这次替换吗?\n\n目录:%1\n替换:\"%2\" → \"%3\"\n文件:%4 个\n时间:%5")
                       .arg(shown(run.job.root.empty() ? "/" : run.job.root), shown(run.job.find),
                            shown(run.job.replace), QString::number(run.renamed),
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
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, parent, [box, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == box->button(QMessageBox::Ok))
            confirmed();
    });
    box->open();
}
