/*
 * Reads, for tests, what the crash reporter left on disk: event JSON files from a given folder or
 * from the running reporter's database folder, and crash record texts from a given folder. It can
 * also delete stored events, pull the stack frames out of an event, and build the environment for
 * a child process meant to crash. Files are listed sorted by name, so results follow file-name
 * order.
 */
#include "crasheventreader.h"

#include "crashreporter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
QDir eventFolder(const QString &folder)
{
    // With no folder given, this asks the reporter instance for its configured databasePath, so a
    // reporter must already be set up.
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
    // Unreadable files are skipped. A file that is not a JSON object still adds an entry, as an
    // empty object.
    for (const QString &name : eventFiles(dir)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            events << QJsonDocument::fromJson(file.readAll()).object();
    }
    return events;
}

QStringList storedCrashRecords(const QString &folder)
{
    const QDir dir(folder);
    QStringList records;
    for (const QString &name : dir.entryList({QStringLiteral("crash-*.record")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            records << QString::fromLocal8Bit(file.readAll());
    }
    return records;
}

QProcessEnvironment crashingChildEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString off = QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0");
    for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        const QString current = environment.value(name);
        // Existing sanitizer settings are kept, and the handler switches are appended after a ':'.
        environment.insert(name, current.isEmpty() ? off : current + QLatin1Char(':') + off);
    }
    return environment;
}

void removeStoredCrashEvents(const QString &folder)
{
    QDir dir = eventFolder(folder);
    for (const QString &name : eventFiles(dir))
        dir.remove(name);
}

QList<QJsonObject> crashEventFrames(const QJsonObject &t_event)
{
    QList<QJsonObject> frames;
    // Frames come only from the first entry of exception.values; any other exceptions in the event
    // are ignored.
    const QJsonObject exception = t_event.value("exception").toObject().value("values").toArray().first().toObject();
    for (const QJsonValue &frame : exception.value("stacktrace").toObject().value("frames").toArray())
        frames << frame.toObject();
    return frames;
}
