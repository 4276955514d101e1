// Saves a picture of the advanced window for docs/screenshots/: its table over a small
// demonstration folder in which one folder has a clash, grabbed from the screen it is
// shown on (run under Xvfb by scripts/screenshot-advanced.sh).
// Usage: veldrix-advanced-screenshot [--dark] OUTPUT.png
#include "app/AdvancedWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void createFiles(const QString& root)
{
    const char* names[] = {
        "旅行/IMG_0001.JPG", "旅行/IMG_0002.JPG", "旅行/IMG_0003.JPG", "旅行/说明.txt",
        "会议/IMG_0007.JPG", "会议/IMG_0008.JPG", "会议/照片_001.JPG", "readme.txt",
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
        palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
        palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        // A desktop's dark palette greys what cannot be used, as the light one does.
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
        QApplication::setPalette(palette);
    }

    QTemporaryDir demo(QDir::tempPath() + QStringLiteral("/演示-XXXXXX"));
    createFiles(demo.path());

    AdvancedWindow window(*veldrix::CodePage::fromLocale());
    window.setFields({.folder = (demo.path() + QLatin1Char('/')).toStdString(), .subDirs = true});
    auto* mode = window.findChild<QComboBox*>(QStringLiteral("mode"));
    mode->setCurrentIndex(mode->findData(static_cast<int>(veldrix::RenameMode::Pattern)));
    window.findChild<QCheckBox*>(QStringLiteral("numberPerFolder"))->setChecked(true);
    // In 会议 the first photo would take 照片_001.JPG, which is there: that folder clashes.
    window.findChild<QLineEdit*>(QStringLiteral("find"))->setText(QStringLiteral("IMG_\\d+"));
    window.findChild<QLineEdit*>(QStringLiteral("replace"))->setText(QString::fromUtf8("照片_${padding=3}"));
    window.move(0, 0);
    window.show();

    int status = 1;
    QObject::connect(&window, &AdvancedWindow::tableSettled, &application, [&] {
        if (!window.previewCurrent())
            return;
        // One more turn of the loop, so that the last rows are painted.
        QTimer::singleShot(200, &application, [&] {
            const QPixmap picture = window.screen()->grabWindow(window.winId());
            status = picture.save(output) ? 0 : 1;
            if (status)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            application.quit();
        });
    });
    application.exec();
    return status;
}
