#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The database folder of the crash reporter: one JSON file per event waiting to be sent,
// named so that a listing by name is the order of capture, and the crash records that
// crashed runs left behind. Used from the GUI thread (events captured) and from the
// sender's thread (events sent and removed); every write replaces a file whole, so either
// side sees a file complete or not at all.
class CrashEventFolder
{
public:
    static constexpr int maxStoredEvents = 100;

    explicit CrashEventFolder(const QString &t_path = QString());

    QString path() const { return m_path; }
    // Stores the event under the time given (milliseconds since the epoch), then removes
    // the oldest events beyond maxStoredEvents. False when it could not be written.
    bool store(const QJsonObject &t_event, qint64 t_timeMs) const;
    // File names of the waiting events, oldest first.
    QStringList events() const;
    // File names of the crash records.
    QStringList crashRecords() const;
    // Where this process writes its crash record, should it crash.
    QString recordPathFor(qint64 t_pid, qint64 t_startMs) const;
    QString filePath(const QString &t_name) const;
    bool remove(const QString &t_name) const;

private:
    void removeOldestEvents() const;

    QString m_path;
};
