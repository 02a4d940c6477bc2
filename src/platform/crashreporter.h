#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// Crash and error reporting. The session starts it for the chosen environment; the
// request worker and the device filter capture events through it. Events carry the
// scope's user, extras and tags as they stand when the event is captured.
//
// This backend sends nothing over the network: each captured event is kept as one JSON
// file in the database folder, at most maxStoredEvents of them (the oldest go first).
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
    // Version of the reporting layer, as the start-up logs it.
    static constexpr const char *version = "0.6.6";
    static constexpr int maxStoredEvents = 100;

    static CrashReporter *instance();

    // Starts reporting with the options, closing a running instance first; the scope
    // starts empty. Returns false when reporting could not be started (the database
    // folder cannot be created or written).
    bool init(const CrashReporterOptions &options);
    // Flushes pending events and stops; the scope is dropped.
    void close();
    bool isRunning() const;
    // The options of the running (or last) start.
    CrashReporterOptions options() const { return m_options; }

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

    QJsonObject eventWithScope(const QJsonObject &event) const;
    void removeOldestEvents() const;
    void debugLog(const QString &message) const;

    CrashReporterOptions m_options;
    bool m_running = false;
    QJsonObject m_user;
    QJsonObject m_extras;
    QJsonObject m_tags;
    quint64 m_sequence = 0;
    std::function<void(const QJsonObject &event)> m_observer;
};
