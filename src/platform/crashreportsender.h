#pragma once

#include "crasheventfolder.h"
#include "crashreportendpoint.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Delivers the waiting events of the database folder to the reporting endpoint, one at a
// time, oldest first, on a thread of its own (the reporter moves it there). An event is
// removed when the endpoint answers 2xx, and also when it answers that it will never take
// it (any other 4xx but 408 and 429). A failure of the connection, a timeout or any other
// answer (408, 429, 5xx, a redirect) ends the round, and the next one follows after a delay that
// doubles with every failure in a row (up to a limit), or, for 429 and 503, after the time
// the endpoint names in "Retry-After" where that is later. The time of the next try is kept
// in the folder, so that a new start waits for it as well, but never beyond the longest
// delay from that start.
class CrashReportSender : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString folder;
        CrashReportEndpoint endpoint;
        // Members of an event's scope that a crash record lacks (release, environment).
        QJsonObject fallbackScope;
        int transferTimeoutMs = 10000;
        int retryDelayMs = 30000;
        int maxRetryDelayMs = 30 * 60 * 1000;
        bool debug = false;
    };

    explicit CrashReportSender(const Settings &t_settings);

    // The value of the client in the auth header and the User-Agent.
    static QByteArray clientName();
    // Turns the crash records of the folder into events; a record goes only once its event
    // is kept. Needs no endpoint: every start does it, so that records never pile up.
    static void convertCrashRecords(const Settings &t_settings);
    // The longest wait an endpoint may ask for.
    static constexpr int maxRetryAfterMs = 24 * 60 * 60 * 1000;

public Q_SLOTS:
    // Sends what waits, unless the time of the next try lies ahead.
    void start();
    // A new event waits; sent at once unless a failure's delay is running.
    void sendPending();
    // One last round that ignores the delay, then the thread ends; after t_boundMs the
    // request on its way is given up (its event stays) and the thread ends.
    void finish(int t_boundMs);
    // Ends the thread at once; the request on its way is given up, its event stays.
    void stop();

private:
    // A round goes through the waiting events oldest first.
    void beginRound();
    void sendNext();
    void onFinished(QNetworkReply *t_reply);
    void roundDone();
    // t_retryAfterMs: the wait the endpoint asked for, or -1; it lengthens the delay, never
    // shortens it.
    void retryLater(const QString &t_reason, qint64 t_retryAfterMs = -1);
    void endThread();
    void debugLog(const QString &t_message) const;
    static void debugLog(bool t_debug, const QString &t_message);

    Settings m_settings;
    CrashEventFolder m_folder;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QString m_sending;
    QStringList m_round;
    QTimer m_retryTimer;
    QTimer m_deadline;
    int m_failures = 0;
    bool m_endpointDown = false;
    // The endpoint asked for a wait, which runs within this delay: not even closing cuts it
    // short.
    bool m_serverAsked = false;
    bool m_again = false;
    bool m_finishing = false;
    bool m_ended = false;
};
