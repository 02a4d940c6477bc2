#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where crash and error reports go, read from a DSN of the form
// "https://<public key>@<host>/<project id>" (a path may stand before the project id).
// Events are posted as envelopes to "https://<host>/api/<project id>/envelope/" with the
// public key in the auth header. Plain http is accepted only for a loopback host, so that
// reports never cross the network unencrypted.
class CrashReportEndpoint
{
public:
    CrashReportEndpoint() = default;
    static CrashReportEndpoint fromDsn(const QString &t_dsn);

    bool isValid() const { return m_envelopeUrl.isValid(); }
    // Whether the DSN names this machine (127.0.0.0/8, ::1 or localhost).
    bool isLoopback() const;
    QUrl envelopeUrl() const { return m_envelopeUrl; }
    QString publicKey() const { return m_publicKey; }
    // Value of the "X-Sentry-Auth" header for a client of the name given.
    QByteArray authHeader(const QByteArray &t_client) const;

private:
    static bool isLoopbackHost(const QString &t_host);

    QUrl m_envelopeUrl;
    QString m_publicKey;
};
