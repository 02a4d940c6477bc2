#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// Crash and error reporting. The session starts it for the chosen environment; the
// request worker and the device filter capture events through it. Events carry the
// scope's user, extras and tags as they stand when the event is captured.
struct CrashReporterOptions
{
    QString dsn;
    QString environment;
    QString release;
    bool debug = false;
    QString databasePath;
};

class CrashReporter
{
public:
    static CrashReporter *instance();

    // Starts reporting with the options, closing a running instance first.
    // Returns false when reporting could not be started.
    bool init(const CrashReporterOptions &options);
    // Flushes pending events and stops.
    void close();
    bool isRunning() const;

    void setUser(const QJsonObject &user);
    void setExtra(const QString &key, const QJsonValue &value);
    void removeExtra(const QString &key);
    void setTag(const QString &key, const QString &value);

    // Captures one event (members such as "level", "logger", "message", "exception");
    // the scope's user, extras and tags are added. Nothing happens while not running.
    void captureEvent(const QJsonObject &event);

    // Sees every event handed to captureEvent, with the scope's extras as they stand then
    // under "extra", whether reporting runs or not; for tests. An empty function removes it.
    void setEventObserver(std::function<void(const QJsonObject &event)> t_observer);

private:
    CrashReporter() = default;
};
