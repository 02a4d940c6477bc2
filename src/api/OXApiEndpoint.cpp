/*
 * Implements the non-template parts of the endpoint base: building request URLs, creating workers
 * and copying the default headers, turning a finished worker into a Reply, and parsing bodies as
 * JSON. Lifetime follows m_inFlight. takeReply removes a worker from the set, and once a delivery
 * has finished, deleteIfIdle deletes the endpoint if deleteWhenIdle was requested and nothing is
 * left in flight.
 */
#include "OXApiEndpoint.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

namespace Orvex {

namespace {

void appendSeparator(QString &url)
{
    // A "?" in the very first place is not taken for the start of a query.
    url += url.indexOf(QLatin1Char('?'), 1) > 0 ? QLatin1Char('&') : QLatin1Char('?');
}

} // namespace

OXApiEndpoint::OXApiEndpoint(const QString &t_host, const QString &t_basePath)
    : host(t_host),
      basePath(t_basePath)
{}

void OXApiEndpoint::deleteWhenIdle()
{
    // The flag stays set, so if requests are still in flight, the delivery that empties m_inFlight
    // triggers the deletion.
    m_deleteWhenIdle = true;
    deleteIfIdle();
}

void OXApiEndpoint::deleteIfIdle()
{
    if (m_deleteWhenIdle && m_inFlight.isEmpty())
        deleteLater();
}

QString OXApiEndpoint::url(const QString &path) const
{
    // No separator is inserted, so any doubled or missing slash between the parts stays as given.
    return host + basePath + path;
}

void OXApiEndpoint::setPathParameter(QString &url, const QString &name, const QString &value)
{
    // Every occurrence is replaced: "/devices/{id}" with id "5" gives "/devices/5". A "/" in the
    // value becomes a path separator.
    url.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
}

void OXApiEndpoint::addQueryParameter(QString &url, const QString &name, const QString &value)
{
    appendSeparator(url);
    // Both parts are encoded, so "&" or "=" inside a value cannot split the pair: "a b" becomes
    // "a%20b".
    url += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
           + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void OXApiEndpoint::addRawQuery(QString &url, const QString &text)
{
    appendSeparator(url);
    url += text;
}

OXHttpRequestWorker *OXApiEndpoint::newWorker()
{
    return new OXHttpRequestWorker(this);
}

void OXApiEndpoint::copyDefaultHeaders(OXHttpRequestInput &input) const
{
    for (auto it = defaultHeaders.cbegin(); it != defaultHeaders.cend(); ++it)
        input.headers.insert(it.key(), it.value());
}

OXApiEndpoint::Reply OXApiEndpoint::takeReply(OXHttpRequestWorker *worker)
{
    // The worker leaves the set before the signals run, so the deleteIfIdle that follows the
    // delivery no longer counts it.
    m_inFlight.remove(worker);
    Reply reply;
    reply.error_type = worker->error_type;
    reply.error_str = worker->error_str;
    reply.body = Reply::bodyOf(worker->response);
    return reply;
}

QByteArray OXApiEndpoint::Reply::bodyOf(const QByteArray &t_response)
{
    const int nul = t_response.indexOf('\0');
    // "ab\0cd" gives "ab". A response with no NUL byte is kept whole.
    return nul >= 0 ? t_response.left(nul) : t_response;
}

void OXApiEndpoint::failUnlessReadable(Reply &reply, bool t_readable, const OXHttpRequestWorker *worker,
                                       const char *t_operation)
{
    // Only an answer that succeeded but has the wrong shape becomes a failure. A reply that
    // already failed keeps its own error and text.
    if (t_readable || reply.error_type != QNetworkReply::NoError)
        return;
    qWarning() << "The answer to" << t_operation << "could not be read: HTTP status" << worker->httpStatus
               << "content type" << worker->contentType;
    reply.error_type = unreadableReplyError;
    reply.error_str = QCoreApplication::translate("Orvex::OXApiEndpoint", "The service's answer could not be read.");
}

QJsonDocument OXApiEndpoint::Reply::document() const
{
    // Valid UTF-8 reads back unchanged from its text, so the bytes parse as the text
    // would, without the text's copies of a large reply. Bytes that are not UTF-8 are
    // replaced in the text and may parse only that way.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return document;
    // This is the fallback for bytes that are not valid UTF-8. If this parse fails too, the result
    // is an empty document.
    return QJsonDocument::fromJson(text().toUtf8());
}

QList<QString *> *OXApiEndpoint::stringList(const Reply &reply)
{
    auto *list = releaseLater(new QList<QString *>);
    const QJsonArray array = reply.document().array();
    // Elements that are not strings become empty strings. A body that is not an array gives an
    // empty list.
    for (const QJsonValue &element : array)
        list->append(new QString(element.toString()));
    return list;
}

} // namespace Orvex
