#include "shellstandin.h"

#include <QDesktopServices>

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
}
