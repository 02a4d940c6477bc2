/*
 * Locates the Remote Desktop file folder under the application's local data location, prepares it
 * with owner-only permissions, and empties it. An empty location makes prepareFolder fail and
 * removeAll do nothing.
 */
#include "rdpfilestore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Read, write and enter rights for the owner; group and others get none.
constexpr QFileDevice::Permissions userOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

QString RdpFileStore::folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/rdp");
}

QString RdpFileStore::fileName(int t_nodeId)
{
    // Example: node id 42 gives "42.rdp", so each Connect to a device replaces that device's one
    // file.
    return QStringLiteral("%1.rdp").arg(t_nodeId);
}

bool RdpFileStore::prepareFolder()
{
    const QString path = folder();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link could lead the files anywhere; only a real folder of the program's own serves.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return false;
    if (!info.exists() && !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, userOnlyFolder);
}

void RdpFileStore::removeAll()
{
    const QString path = folder();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A link or a path that is not a folder is left alone, so removal never follows a link
    // elsewhere.
    if (info.isSymLink() || !info.isDir())
        return;
    QDir dir(path);
    // Also what an interrupted replacement may have left beside a file.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!dir.remove(name))
            qWarning() << "Remote Desktop file could not be removed:" << dir.filePath(name);
    }
}
