// Saves a picture of the main dialog for the README: the dialog after a small walk over
// a demonstration folder, grabbed from the screen it is shown on (run under Xvfb by
// scripts/screenshot.sh). Usage: veldrix-screenshot OUTPUT.png
#include "app/CVELDRIXDlg.h"
#include "controls/ComboBox.h"
#include "res/Resource.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void createFiles(const QString& root)
{
    const char* names[] = {
        "旅行/照片_001.JPG", "旅行/照片_002.JPG", "旅行/照片_003.JPG", "旅行/说明.txt",
        "会议纪要_2008.doc", "会议纪要_2009.doc", "readme.txt",
    };
    for (const char* name : names) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QTemporaryDir demo(QDir::tempPath() + QStringLiteral("/演示-XXXXXX"));
    createFiles(demo.path());

    CVELDRIXDlg dlg;
    dlg.Create();
    dlg.move(0, 0);
    dlg.show();
    dlg.m_cbDir->setEditText(demo.path() + QLatin1Char('/'));
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_CHK_SUBDIR))->setChecked(true);
    qobject_cast<ComboBox*>(dlg.GetDlgItem(IDC_CB_FIND))->setEditText(QString::fromUtf8("_"));
    qobject_cast<ComboBox*>(dlg.GetDlgItem(IDC_CB_REPLACE))->setEditText(QString::fromUtf8("-"));
    qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_BTN_START))->click();

    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dlg.worker().isRunning())
            return;
        poll.stop();
        const QPixmap picture = dlg.screen()->grabWindow(dlg.winId());
        status = picture.save(output) ? 0 : 1;
        if (status)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        dlg.EndDialog(IDOK);
        application.quit();
    });
    poll.start(500);
    application.exec();
    return status;
}
