#pragma once

#include "crasheventfolder.h"
#include "crashreportendpoint.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Delivers the waiting events of the database folder to the reporting endpoint, one at a
// time, oldest first, on a thread of its own (the reporter moves it there). An event is
// removed only when the endpoint answers 2xx. A failure of the connection, a timeout or an
// answer 408, 429 or 5xx ends the round, and the next one follows after a delay that
// doubles with every failure in a row (up to a limit). An event the endpoint refuses
// (another answer) is kept and tried again after the delay, without holding back the ones
// after it or those captured meanwhile.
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

public Q_SLOTS:
    // Turns crash records into events, then sends what waits.
    void start();
    // A new event waits; sent at once unless a failure's delay is running.
    void sendPending();
    // One last round that ignores the delay, then the thread ends; after t_boundMs the
    // request on its way is given up (its event stays) and the thread ends.
    void finish(int t_boundMs);
    // Ends the thread at once; the request on its way is given up, its event stays.
    void stop();

private:
    void convertCrashRecords();
    // A round goes through the waiting events oldest first; those the endpoint refused
    // are left out until the next round after the delay.
    void beginRound(bool t_withRefused);
    void sendNext();
    void onFinished(QNetworkReply *t_reply);
    void roundDone();
    void retryLater(const QString &t_reason);
    void endThread();
    void debugLog(const QString &t_message) const;

    Settings m_settings;
    CrashEventFolder m_folder;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QString m_sending;
    QStringList m_round;
    QTimer m_retryTimer;
    QTimer m_deadline;
    int m_failures = 0;
    QSet<QString> m_refused;
    bool m_endpointDown = false;
    bool m_again = false;
    bool m_finishing = false;
    bool m_ended = false;
};
