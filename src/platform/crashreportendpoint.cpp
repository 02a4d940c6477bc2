/*
 * Parses a DSN into the envelope URL and public key, returning an endpoint without a URL, and so
 * invalid, when any check fails.
 */
#include "crashreportendpoint.h"

#include <QHostAddress>
#include <QRegularExpression>

CrashReportEndpoint CrashReportEndpoint::fromDsn(const QString &t_dsn)
{
    CrashReportEndpoint endpoint;
    const QUrl dsn(t_dsn, QUrl::StrictMode);
    const QString scheme = dsn.scheme();
    if (!dsn.isValid() || dsn.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return endpoint;
    static const QRegularExpression keyPattern(QStringLiteral("^[0-9A-Za-z]+$"));
    static const QRegularExpression projectPattern(QStringLiteral("^[0-9]+$"));
    const QString key = dsn.userName();
    QString path = dsn.path();
    // Example: path "/p/7" gives project "7" and the envelope path "/p/api/7/envelope/"; a path
    // without a slash gives an empty project, which fails the digits pattern.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = slash >= 0 ? path.mid(slash + 1) : QString();
    if (!keyPattern.match(key).hasMatch() || !projectPattern.match(project).hasMatch())
        return endpoint;

    endpoint.m_publicKey = key;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(dsn.host());
    url.setPort(dsn.port());
    url.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    // The URL is built first so the host checked is the one it keeps; plain http to any other host
    // returns a default endpoint, whose isValid is false.
    if (scheme == QLatin1String("http") && !endpoint.isLoopbackHost(url.host()))
        return CrashReportEndpoint();
    endpoint.m_envelopeUrl = url;
    return endpoint;
}

bool CrashReportEndpoint::isLoopbackHost(const QString &t_host)
{
    if (t_host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost makes a null address and so is not loopback.
    const QHostAddress address(t_host);
    return !address.isNull() && address.isLoopback();
}

bool CrashReportEndpoint::isLoopback() const
{
    return isValid() && isLoopbackHost(m_envelopeUrl.host());
}

QByteArray CrashReportEndpoint::authHeader(const QByteArray &t_client) const
{
    return QByteArrayLiteral("Sentry sentry_version=7, sentry_client=") + t_client + QByteArrayLiteral(", sentry_key=")
           + m_publicKey.toLatin1();
}
