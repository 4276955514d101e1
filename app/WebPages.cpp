/*
 * Opens a web page through the desktop's URL handler, ignoring the result.
 */
#include "app/WebPages.h"

#include <QDesktopServices>
#include <QUrl>

void OpenWebPage(const char* address)
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(address)));
}
