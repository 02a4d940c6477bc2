#include "crasheventreader.h"

#include "crashreporter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {
QDir eventFolder(const QString &folder)
{
    return QDir(folder.isEmpty() ? CrashReporter::instance()->options().databasePath : folder);
}

QStringList eventFiles(const QDir &folder)
{
    return folder.entryList({QStringLiteral("event-*.json")}, QDir::Files, QDir::Name);
}
} // namespace

QList<QJsonObject> storedCrashEvents(const QString &folder)
{
    const QDir dir = eventFolder(folder);
    QList<QJsonObject> events;
    for (const QString &name : eventFiles(dir)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            events << QJsonDocument::fromJson(file.readAll()).object();
    }
    return events;
}

void removeStoredCrashEvents(const QString &folder)
{
    QDir dir = eventFolder(folder);
    for (const QString &name : eventFiles(dir))
        dir.remove(name);
}
