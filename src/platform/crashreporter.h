#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

class CrashReportSender;
class QThread;

// Crash and error reporting. The session starts it for the chosen environment; the
// request worker and the device filter capture events through it. Events carry the
// scope's user, extras and tags as they stand when the event is captured.
//
// Each captured event is kept as one JSON file in the database folder, at most
// maxStoredEvents of them (the oldest routine ones go first, crash events last), until the
// endpoint that the DSN names has accepted it; a sender on a thread of its own delivers
// them (crashreportsender.h). Once started, a crash of the process leaves a crash record
// in the folder (crashhandler.h), which the next start turns into an event, with a DSN or
// without, and sends with the others. The folder and its files are the user's alone.
struct CrashReporterOptions
{
    QString dsn;
    QString environment;
    QString release;
    bool debug = false;
    QString databasePath;
    // Delivery: the time one request may take, the delay after the first failure in a row
    // (doubling with each further one, up to the limit), and how long close may spend on
    // sending what waits.
    int transferTimeoutMs = 10000;
    int retryDelayMs = 30000;
    int maxRetryDelayMs = 30 * 60 * 1000;
    int closeTimeoutMs = 2000;
};

class CrashReporter
{
public:
    // Version of the reporting layer, as the start-up logs it.
    static constexpr const char *version = "0.6.6";
    static constexpr int maxStoredEvents = 100;

    static CrashReporter *instance();

    // Starts reporting with the options, stopping a running instance first (what it had not
    // sent stays for the new one); the scope starts empty. Returns false when reporting
    // could not be started (the database folder cannot be created or written).
    bool init(const CrashReporterOptions &options);
    // Sends what waits, within closeTimeoutMs, and stops; the scope is dropped. What was
    // not sent stays in the folder for the next start.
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

    // 32 lower-case hexadecimal digits.
    static QString newEventId();

private:
    CrashReporter() = default;

    QJsonObject eventWithScope(const QJsonObject &event) const;
    void scopeChanged() const;
    void startSender();
    // Ends the sender's thread; with t_flush, after one last round within closeTimeoutMs.
    void stopSender(bool t_flush);
    static void stopSenderAtExit();
    void debugLog(const QString &message) const;

    CrashReporterOptions m_options;
    bool m_running = false;
    QJsonObject m_user;
    QJsonObject m_extras;
    QJsonObject m_tags;
    std::function<void(const QJsonObject &event)> m_observer;
    QThread *m_senderThread = nullptr;
    CrashReportSender *m_sender = nullptr;
};
