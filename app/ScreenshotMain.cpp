// Saves a picture of the main dialog for the README and docs/screenshots/: the dialog
// after a small walk over a demonstration folder, grabbed from the screen it is shown on
// (run under Xvfb by scripts/screenshot.sh). Usage: veldrix-screenshot [--dark] OUTPUT.png
// --dark: in a dark palette, as a desktop with dark colours gives one. OUTPUT "-" grabs
// nothing: the dialog stays shown, once "shown" is printed, for a compositor's own
// screenshot tool (Wayland lets no program grab the screen).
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
#include <cstring>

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
    const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s [--dark] OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[argc - 1]);
    if (dark) {
        QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d));
        palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
        palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        QApplication::setPalette(palette);
    }

    QTemporaryDir demo(QDir::tempPath() + QStringLiteral("/演示-XXXXXX"));
    createFiles(demo.path());

    CVELDRIXDlg dlg;
    dlg.Create();
    dlg.move(0, 0);
    dlg.show();
    dlg.m_cbDir->setEditText(demo.path() + QLatin1Char('/'));
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_CHK_SUBDIR))->setChecked(true);
    // 照片_003.JPG meets 照片-003.JPG, there first: the last row is an error row.
    QFile clash(demo.path() + QString::fromUtf8("/旅行/照片-003.jpg"));
    (void)clash.open(QIODevice::WriteOnly);
    qobject_cast<ComboBox*>(dlg.GetDlgItem(IDC_CB_FIND))->setEditText(QString::fromUtf8("_"));
    qobject_cast<ComboBox*>(dlg.GetDlgItem(IDC_CB_REPLACE))->setEditText(QString::fromUtf8("-"));
    qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_BTN_START))->click();

    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dlg.worker().isRunning())
            return;
        poll.stop();
        if (output == QLatin1String("-")) {
            std::puts("shown");
            std::fflush(stdout);
            return;
        }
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
