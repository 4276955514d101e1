#pragma once

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace veldrix::test {

// Stands in for the browser while it lives: takes every web page the program opens and,
// when given a dialog, notes whether the dialog was still open at that moment. A QObject:
// a test that uses it lists this header among its sources, so that it is moc'd there.
class PageCatcher : public QObject {
    Q_OBJECT

public:
    explicit PageCatcher(const QWidget* dialog = nullptr)
        : m_dialog(dialog)
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~PageCatcher() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QStringList pages;
    int openedAfterTheDialogEnded = 0;

public slots:
    void open(const QUrl& url)
    {
        pages << url.toString();
        if (m_dialog && !m_dialog->isVisible())
            ++openedAfterTheDialogEnded;
    }

private:
    const QWidget* m_dialog;
};

}  // namespace veldrix::test
