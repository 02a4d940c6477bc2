#include "crasheventfolder.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

#include <atomic>

namespace {

const QString eventPrefix = QStringLiteral("event-");
const QString eventSuffix = QStringLiteral(".json");
const QString recordPrefix = QStringLiteral("crash-");
const QString recordSuffix = QStringLiteral(".record");

// Tells apart events stored in the same millisecond, from either thread.
std::atomic<quint64> sequence{0};

} // namespace

CrashEventFolder::CrashEventFolder(const QString &t_path)
    : m_path(t_path)
{}

bool CrashEventFolder::store(const QJsonObject &t_event, qint64 t_timeMs) const
{
    const QString name =
        eventPrefix
        + QStringLiteral("%1-%2-").arg(t_timeMs, 13, 10, QLatin1Char('0')).arg(sequence++, 8, 10, QLatin1Char('0'))
        + t_event.value(QStringLiteral("event_id")).toString() + eventSuffix;
    QSaveFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(t_event).toJson(QJsonDocument::Compact));
    if (!file.commit())
        return false;
    removeOldestEvents();
    return true;
}

QStringList CrashEventFolder::events() const
{
    return QDir(m_path).entryList({eventPrefix + QLatin1Char('*') + eventSuffix}, QDir::Files, QDir::Name);
}

QStringList CrashEventFolder::crashRecords() const
{
    return QDir(m_path).entryList({recordPrefix + QLatin1Char('*') + recordSuffix}, QDir::Files, QDir::Name);
}

QString CrashEventFolder::recordPathFor(qint64 t_pid, qint64 t_startMs) const
{
    return filePath(recordPrefix + QStringLiteral("%1-%2").arg(t_startMs, 13, 10, QLatin1Char('0')).arg(t_pid)
                    + recordSuffix);
}

QString CrashEventFolder::filePath(const QString &t_name) const
{
    return QDir(m_path).filePath(t_name);
}

bool CrashEventFolder::remove(const QString &t_name) const
{
    return QFile::remove(filePath(t_name));
}

void CrashEventFolder::removeOldestEvents() const
{
    const QStringList names = events();
    for (int i = 0; i < names.size() - maxStoredEvents; ++i)
        remove(names.at(i));
}
