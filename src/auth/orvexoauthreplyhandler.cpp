#include "orvexoauthreplyhandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QVariantMap>

namespace {
// A browser's redirect fits easily; anything longer is not one.
constexpr int maxHeaderBytes = 16 * 1024;
// A body up to this size is read to its end before the answer, so that closing the
// connection with unread bytes does not reset it before the client has read the answer.
constexpr qint64 maxDrainedBodyBytes = 64 * 1024;
// Bytes of the path that a log line keeps.
constexpr int maxLoggedPathBytes = 100;

bool isToken(const QByteArray &t_text)
{
    if (t_text.isEmpty())
        return false;
    for (const char c : t_text) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

bool isHttpVersion(const QByteArray &t_text)
{
    return t_text == "HTTP/1.1" || t_text == "HTTP/1.0";
}

// The path of a request target: the query, which may carry a code and a state, is never
// logged.
QByteArray pathOf(const QByteArray &t_target)
{
    int end = t_target.indexOf('?');
    const int fragment = t_target.indexOf('#');
    if (end < 0 || (fragment >= 0 && fragment < end))
        end = fragment;
    return end < 0 ? t_target : t_target.left(end);
}
} // namespace

OrvexOAuthReplyHandler::OrvexOAuthReplyHandler(quint16 port, QObject *parent)
    : QOAuthOobReplyHandler(parent),
      m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &OrvexOAuthReplyHandler::onNewConnection);
    listen(port);
}

OrvexOAuthReplyHandler::~OrvexOAuthReplyHandler()
{
    // The sockets go with the server; none of their last signals may reach this object.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        it.key()->disconnect(this);
    m_connections.clear();
    delete m_server;
    m_server = nullptr;
}

QString OrvexOAuthReplyHandler::callback() const
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port());
    qDebug() << "Callback" << url;
    return url;
}

bool OrvexOAuthReplyHandler::listen(quint16 t_port)
{
    if (m_server->isListening())
        return true;
    // Only the loopback address: nothing on the network may reach the redirect.
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), t_port);
}

void OrvexOAuthReplyHandler::close()
{
    m_server->close();
}

bool OrvexOAuthReplyHandler::isListening() const
{
    return m_server->isListening();
}

quint16 OrvexOAuthReplyHandler::port() const
{
    return m_server->serverPort();
}

void OrvexOAuthReplyHandler::setCallbackText(const QString &t_callbackText)
{
    m_callbackText = t_callbackText;
}

void OrvexOAuthReplyHandler::setExpectedState(const QString &t_state)
{
    m_expectedState = t_state;
}

void OrvexOAuthReplyHandler::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void OrvexOAuthReplyHandler::onReadyRead(QTcpSocket *t_socket)
{
    auto found = m_connections.find(t_socket);
    if (found == m_connections.end())
        return;
    Connection &connection = *found;
    const QByteArray data = t_socket->readAll();
    if (connection.answered)
        return;
    if (connection.bodyLeft >= 0) {
        connection.bodyLeft -= data.size();
        if (connection.bodyLeft <= 0)
            refuse(t_socket, "request with a body");
        return;
    }
    connection.buffer += data;

    if (connection.method.isEmpty()) {
        // Empty lines before a request line are allowed and ignored.
        while (connection.buffer.startsWith("\r\n"))
            connection.buffer.remove(0, 2);
        const int lineEnd = connection.buffer.indexOf("\r\n");
        if (lineEnd < 0) {
            if (connection.buffer.size() > maxHeaderBytes)
                refuse(t_socket, "request too large");
            return;
        }
        const QList<QByteArray> parts = connection.buffer.left(lineEnd).split(' ');
        if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/') || !isHttpVersion(parts.at(2))) {
            refuse(t_socket, "malformed request");
            return;
        }
        connection.method = parts.at(0);
        connection.target = parts.at(1);
    }

    const int headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0 ? connection.buffer.size() > maxHeaderBytes : headerEnd > maxHeaderBytes) {
        refuse(t_socket, "request too large");
        return;
    }
    if (headerEnd < 0)
        return;
    qint64 contentLength = 0;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            refuse(t_socket, "malformed request");
            return;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A client that waits for "100 Continue" before its body gets its answer now.
        if (name == "transfer-encoding" || name == "expect") {
            refuse(t_socket, "request with a body");
            return;
        }
        if (name == "content-length") {
            bool isNumber = false;
            contentLength = value.toLongLong(&isNumber);
            if (!isNumber || contentLength < 0) {
                refuse(t_socket, "malformed request");
                return;
            }
        }
    }
    const qint64 received = connection.buffer.size() - (headerEnd + 4);
    connection.buffer.clear();
    if (contentLength > 0) {
        if (contentLength > maxDrainedBodyBytes || received >= contentLength) {
            refuse(t_socket, "request with a body");
            return;
        }
        connection.bodyLeft = contentLength - received;
        return;
    }
    answerRequest(t_socket);
}

void OrvexOAuthReplyHandler::answerRequest(QTcpSocket *t_socket)
{
    const Connection connection = m_connections.value(t_socket);
    const QByteArray method = connection.method;
    const QByteArray target = connection.target;
    if (method != "GET") {
        refuse(t_socket, "method not allowed");
        return;
    }
    if (pathOf(target) != "/") {
        refuse(t_socket, "unknown path");
        return;
    }
    const int questionMark = target.indexOf('?');
    QByteArray rawQuery = questionMark < 0 ? QByteArray() : target.mid(questionMark + 1);
    const int fragment = rawQuery.indexOf('#');
    if (fragment >= 0)
        rawQuery.truncate(fragment);
    const QUrlQuery query(QString::fromLatin1(rawQuery));
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    // A redirect carries one state; a repeated one could hide a forged value behind the
    // expected one.
    if (m_expectedState.isEmpty() || states.size() != 1 || states.first() != m_expectedState) {
        refuse(t_socket, "missing or unexpected state");
        return;
    }
    const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
    if (codes.size() > 1) {
        refuse(t_socket, "repeated code");
        return;
    }

    QVariantMap parameters;
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items)
        parameters.insert(item.first, item.second);
    // The service's own answer for this sign-in, with a code or with its refusal: the
    // session has decided what follows before the browser gets its page.
    Q_EMIT callbackReceived(parameters);
    if (codes.isEmpty() || codes.first().isEmpty()) {
        refuse(t_socket, "redirect without a code");
        return;
    }
    const QByteArray page = QByteArrayLiteral("<html><head><title>")
                            + QCoreApplication::applicationName().toHtmlEscaped().toUtf8()
                            + QByteArrayLiteral("</title></head><body>") + m_callbackText.toHtmlEscaped().toUtf8()
                            + QByteArrayLiteral("</body></html>");
    answer(t_socket, "200 OK", "text/html; charset=utf-8", page);
}

void OrvexOAuthReplyHandler::refuse(QTcpSocket *t_socket, const char *t_reason)
{
    const Connection connection = m_connections.value(t_socket);
    qWarning() << "Loopback request refused:" << t_reason << "method" << QString::fromLatin1(connection.method.left(16))
               << "path" << QString::fromLatin1(pathOf(connection.target).left(maxLoggedPathBytes));
    answer(t_socket, "400 Bad Request", "text/plain; charset=utf-8",
           QByteArrayLiteral("Bad request: this address only takes the sign-in redirect of ")
               + QCoreApplication::applicationName().toUtf8() + QByteArrayLiteral(".\n"));
}

void OrvexOAuthReplyHandler::answer(QTcpSocket *t_socket, const QByteArray &t_status, const QByteArray &t_contentType,
                                    const QByteArray &t_body)
{
    auto found = m_connections.find(t_socket);
    if (found == m_connections.end() || found->answered)
        return;
    found->answered = true;
    found->buffer.clear();
    // One request per connection: a browser waiting on a kept-alive connection would
    // otherwise hold it open.
    t_socket->write(QByteArrayLiteral("HTTP/1.1 ") + t_status + QByteArrayLiteral("\r\nContent-Type: ") + t_contentType
                    + QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(t_body.size())
                    + QByteArrayLiteral("\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n") + t_body);
    t_socket->disconnectFromHost();
}

void OrvexOAuthReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    const QString error = tr("Error occurred during authorization. Please try to sign in again.");
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "networkReplyFinished error:"
                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        Q_EMIT onRequestError(error);
        QOAuthOobReplyHandler::networkReplyFinished(reply);
        return;
    }
    // A reply that the library cannot parse, or one without an access token, ends the
    // request as surely as a failed one; the caller must hear of it.
    bool delivered = false;
    const QMetaObject::Connection watch =
        connect(this, &QAbstractOAuthReplyHandler::tokensReceived, this, [&delivered](const QVariantMap &tokens) {
            delivered = !tokens.value(QStringLiteral("access_token")).toString().isEmpty();
        });
    QOAuthOobReplyHandler::networkReplyFinished(reply);
    disconnect(watch);
    if (!delivered) {
        qDebug() << "networkReplyFinished: no access token in the reply";
        Q_EMIT onRequestError(error);
    }
}
