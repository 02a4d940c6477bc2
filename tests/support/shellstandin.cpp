/*
 * Routes every file URL handed to QDesktopServices to the open slot while the object lives,
 * recording each URL and its permissions.
 */
#include "shellstandin.h"

#include <QDesktopServices>
#include <QFile>

ShellStandIn::ShellStandIn()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

ShellStandIn::~ShellStandIn()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void ShellStandIn::open(const QUrl &t_url)
{
    opened << t_url;
    permissions << QFile::permissions(t_url.toLocalFile());
}
