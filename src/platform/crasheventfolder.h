#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The database folder of the crash reporter: one JSON file per event waiting to be sent,
// named so that a listing by name is the order of capture, and the crash records that
// crashed runs left behind. Used from the GUI thread (events captured) and from the
// sender's thread (events sent and removed); every write replaces a file whole, so either
// side sees a file complete or not at all. Events hold the user and whole server answers:
// the folder and every file in it are the user's alone.
class CrashEventFolder
{
public:
    static constexpr int maxStoredEvents = 100;

    // A crash event is worth more than a routine one (a server error, the test event): when
    // the folder is full, routine events go first.
    enum class Kind { Routine, Crash };

    explicit CrashEventFolder(const QString &t_path = QString());

    QString path() const { return m_path; }
    // Creates the folder (and its missing parents) and makes it and the files in it the
    // user's alone, a folder of an earlier run included. False when it cannot be used.
    bool prepare() const;
    // Stores the event under the time given (milliseconds since the epoch), then removes
    // the events beyond maxStoredEvents: the oldest routine ones first, crash events only
    // when no routine one is left. False when it could not be written or was removed at
    // once.
    bool store(const QJsonObject &t_event, qint64 t_timeMs, Kind t_kind = Kind::Routine) const;
    // File names of the waiting events, oldest first.
    QStringList events() const;
    static bool isCrashEvent(const QString &t_name);
    // File names of the crash records.
    QStringList crashRecords() const;
    // Where this process writes its crash record, should it crash.
    QString recordPathFor(qint64 t_pid, qint64 t_startMs) const;
    QString filePath(const QString &t_name) const;
    bool remove(const QString &t_name) const;

    // When the sender may try the endpoint again (milliseconds since the epoch), kept across
    // starts; 0 when it may at once. With t_serverAsked, the endpoint itself named the time.
    // A file that names no time is removed.
    qint64 nextTry(bool *t_serverAsked = nullptr) const;
    void setNextTry(qint64 t_timeMs, bool t_serverAsked) const;
    void clearNextTry() const;

private:
    // Replaces the file whole, readable and writable by the user only.
    bool writeFile(const QString &t_name, const QByteArray &t_bytes) const;
    // False when t_kept was among those removed.
    bool removeOldestEvents(const QString &t_kept) const;

    QString m_path;
};
