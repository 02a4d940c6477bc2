#include "crashreporter.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

namespace {

const QString eventPrefix = QStringLiteral("event-");
const QString eventSuffix = QStringLiteral(".json");

// Object b's members laid over a's.
QJsonObject merged(QJsonObject t_base, const QJsonObject &t_over)
{
    for (auto it = t_over.begin(); it != t_over.end(); ++it)
        t_base.insert(it.key(), it.value());
    return t_base;
}

} // namespace

CrashReporter *CrashReporter::instance()
{
    static CrashReporter reporter;
    return &reporter;
}

bool CrashReporter::init(const CrashReporterOptions &options)
{
    if (m_running)
        close();
    m_options = options;
    if (options.databasePath.isEmpty() || !QDir().mkpath(options.databasePath)
        || !QFileInfo(options.databasePath).isWritable()) {
        debugLog(QStringLiteral("database folder cannot be used"));
        return false;
    }
    m_running = true;
    debugLog(QStringLiteral("started"));
    return true;
}

void CrashReporter::close()
{
    // Events are written as they are captured, so nothing is left to flush.
    if (m_running)
        debugLog(QStringLiteral("closed"));
    m_running = false;
    m_user = QJsonObject();
    m_extras = QJsonObject();
    m_tags = QJsonObject();
}

bool CrashReporter::isRunning() const
{
    return m_running;
}

void CrashReporter::setUser(const QJsonObject &user)
{
    m_user = user;
}

void CrashReporter::setExtra(const QString &key, const QJsonValue &value)
{
    m_extras.insert(key, value);
}

void CrashReporter::removeExtra(const QString &key)
{
    m_extras.remove(key);
}

void CrashReporter::setTag(const QString &key, const QString &value)
{
    m_tags.insert(key, value);
}

QJsonObject CrashReporter::eventWithScope(const QJsonObject &event) const
{
    QJsonObject result = event;
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    result.insert(QStringLiteral("event_id"), id);
    if (!result.contains(QStringLiteral("timestamp")))
        result.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!result.contains(QStringLiteral("level")))
        result.insert(QStringLiteral("level"), QStringLiteral("error"));
    result.insert(QStringLiteral("platform"), QStringLiteral("native"));
    result.insert(QStringLiteral("release"), m_options.release);
    result.insert(QStringLiteral("environment"), m_options.environment);
    if (!result.contains(QStringLiteral("user")) && !m_user.isEmpty())
        result.insert(QStringLiteral("user"), m_user);
    result.insert(QStringLiteral("extra"), merged(m_extras, event.value(QStringLiteral("extra")).toObject()));
    result.insert(QStringLiteral("tags"), merged(m_tags, event.value(QStringLiteral("tags")).toObject()));
    return result;
}

void CrashReporter::setEventObserver(std::function<void(const QJsonObject &event)> t_observer)
{
    m_observer = std::move(t_observer);
}

void CrashReporter::captureEvent(const QJsonObject &event)
{
    const QJsonObject complete = eventWithScope(event);
    if (m_observer)
        m_observer(complete);
    if (!m_running)
        return;
    // Names sort by capture time, so the oldest events come first in a listing.
    const QString name = eventPrefix
                         + QStringLiteral("%1-%2-")
                               .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                               .arg(m_sequence++, 8, 10, QLatin1Char('0'))
                         + complete.value(QStringLiteral("event_id")).toString() + eventSuffix;
    QSaveFile file(QDir(m_options.databasePath).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        debugLog(QStringLiteral("event could not be stored"));
        return;
    }
    file.write(QJsonDocument(complete).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        debugLog(QStringLiteral("event could not be stored"));
        return;
    }
    debugLog(QStringLiteral("event stored"));
    removeOldestEvents();
}

void CrashReporter::removeOldestEvents() const
{
    QDir folder(m_options.databasePath);
    const QStringList events =
        folder.entryList({eventPrefix + QLatin1Char('*') + eventSuffix}, QDir::Files, QDir::Name);
    for (int i = 0; i < events.size() - maxStoredEvents; ++i)
        folder.remove(events.at(i));
}

void CrashReporter::debugLog(const QString &message) const
{
    if (m_options.debug)
        qDebug().noquote() << "[sentry]" << message;
}
