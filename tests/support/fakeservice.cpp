/*
 * Implements the in-process HTTP/1.1 server behind every network test. Each accepted socket gets a
 * Connection record holding its unparsed input and a queue of pending replies. onReadyRead appends
 * bytes and calls parseOne repeatedly; parseOne cuts one complete request off the buffer, records
 * it, picks a reply through the routes, queues it and calls flush. flush writes replies only from
 * the head of the queue, so a held or Never reply blocks later replies on the same connection.
 * releaseWith marks a held reply ready and flushes again, and a trickle timer blocks flush until
 * its body is sent.
 */
#include "fakeservice.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QByteArray crlf("\r\n");

// Codes not listed get the placeholder phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool statusHasNoBody(int status)
{
    // For these codes flush writes neither a body nor Content-Length or Transfer-Encoding.
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Decodes a complete chunked body starting at from; returns the offset after the last
// chunk's trailer, or -1 while the body is still incomplete.
int decodeChunked(const QByteArray &buffer, int from, QByteArray *body)
{
    // Besides -1 for incomplete input, a size line that is not hex, or is negative, yields -2,
    // which parseOne answers with 400 and a close.
    int pos = from;
    QByteArray out;
    for (;;) {
        const int lineEnd = buffer.indexOf(crlf, pos);
        if (lineEnd < 0)
            return -1;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        // Chunk extensions after ';' are dropped; "1a;name=x" reads as 26 bytes.
        const int extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const int size = sizeText.trimmed().toInt(&ok, 16);
        if (!ok || size < 0)
            return -2;
        pos = lineEnd + 2;
        // A zero-size chunk ends the data; trailer lines are skipped up to the empty line.
        if (size == 0) {
            // Trailer section: header lines up to an empty line.
            for (;;) {
                const int end = buffer.indexOf(crlf, pos);
                if (end < 0)
                    return -1;
                const bool empty = end == pos;
                pos = end + 2;
                // The body is written out only once it is complete, so an incomplete decode leaves
                // the request's body untouched.
                if (empty) {
                    *body = out;
                    return pos;
                }
            }
        }
        // Waits for the chunk data plus the two bytes after it, which are skipped without being
        // checked.
        if (buffer.size() < pos + size + 2)
            return -1;
        out += buffer.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

QByteArray FakeService::Request::header(const QByteArray &name) const
{
    for (const Header &h : headers) {
        // Names compare case-insensitively, and the first match wins.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool FakeService::Request::hasHeader(const QByteArray &name) const
{
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> FakeService::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const Header &h : headers)
        names << h.first;
    return names;
}

FakeService::Reply FakeService::Reply::json(const QByteArray &body, int status)
{
    // Only Content-Type is set here; flush adds Content-Length.
    return Reply(status, body, {{"Content-Type", "application/json"}});
}

FakeService::Reply FakeService::Reply::text(const QByteArray &body, int status)
{
    return Reply(status, body, {{"Content-Type", "text/plain; charset=utf-8"}});
}

FakeService::Reply FakeService::Reply::redirect(const QString &location, int status)
{
    // The body is empty; Location is sent as UTF-8.
    return Reply(status, {}, {{"Location", location.toUtf8()}});
}

FakeService::Reply FakeService::Reply::held(Reply reply)
{
    reply.delivery = Delivery::Held;
    return reply;
}

FakeService::Reply FakeService::Reply::never()
{
    Reply reply;
    reply.delivery = Delivery::Never;
    return reply;
}

FakeService::Reply FakeService::Reply::close()
{
    Reply reply;
    reply.delivery = Delivery::Close;
    return reply;
}

FakeService::Reply FakeService::Reply::chunked(Reply reply)
{
    reply.chunkedTransfer = true;
    return reply;
}

FakeService::Reply FakeService::Reply::stalled(Reply reply, int sentBytes)
{
    // A negative count clamps to 0, so only the headers go out.
    reply.stallAfterBytes = qMax(0, sentBytes);
    return reply;
}

FakeService::Reply FakeService::Reply::trickled(Reply reply, int intervalMs)
{
    reply.trickleIntervalMs = qMax(0, intervalMs);
    // Chunking is turned off so the trickled body is announced with Content-Length.
    reply.chunkedTransfer = false;
    return reply;
}

FakeService::FakeService(QObject *parent)
    : QObject(parent),
      m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeService::onNewConnection);
}

FakeService::~FakeService()
{
    // Sockets are children of the server and go with it; drop our handles first so that
    // their disconnect signals find nothing to update.
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeService::start()
{
    // Calling it again while listening returns true; port 0 lets the system pick the port.
    return m_server->isListening() || m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

bool FakeService::start(qintptr t_listeningSocket)
{
    // Fails if the server already listens.
    return !m_server->isListening() && m_server->setSocketDescriptor(t_listeningSocket);
}

quint16 FakeService::port() const
{
    return m_server->serverPort();
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString FakeService::url(const QString &pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

void FakeService::route(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    // The handler returns a captured copy of the reply.
    route(method, path, Handler([reply](const Request &) { return reply; }));
}

void FakeService::route(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // replyFor scans from the front, so prepending makes the latest route win; older routes stay
    // but are shadowed.
    m_routes.prepend({{method, path}, std::move(handler)});
}

void FakeService::setFallback(const Reply &reply)
{
    m_fallback = reply;
}

void FakeService::clearRoutes()
{
    m_routes.clear();
}

bool FakeService::waitForRequests(int count, int timeoutMs)
{
    // Runs the event loop until the count is reached; returns false on timeout.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

QList<FakeService::Request> FakeService::requestsTo(const QByteArray &t_path, int t_from) const
{
    QList<Request> found;
    // A negative start index counts as 0.
    for (int i = qMax(t_from, 0); i < m_requests.size(); ++i) {
        if (m_requests.at(i).path == t_path)
            found << m_requests.at(i);
    }
    return found;
}

QList<int> FakeService::heldRequests() const
{
    QList<int> held;
    // Scans every connection; the sort restores arrival order, since hash iteration order is
    // arbitrary.
    for (const Connection &connection : m_connections) {
        for (const Pending &pending : connection.pending) {
            if (!pending.ready && pending.reply.delivery == Delivery::Held)
                held << pending.index;
        }
    }
    std::sort(held.begin(), held.end());
    return held;
}

bool FakeService::release(int index)
{
    return releaseWith(index, nullptr);
}

bool FakeService::release(int index, const Reply &reply)
{
    return releaseWith(index, &reply);
}

bool FakeService::releaseWith(int index, const Reply *reply)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        for (Pending &pending : it.value().pending) {
            // Only a held reply not yet released matches; an unknown or already released index
            // returns false.
            if (pending.index != index || pending.ready || pending.reply.delivery != Delivery::Held)
                continue;
            if (reply)
                pending.reply = *reply;
            // A replacement that is itself Held becomes Immediately; any other replacement keeps
            // its own delivery.
            pending.reply.delivery =
                pending.reply.delivery == Delivery::Held ? Delivery::Immediately : pending.reply.delivery;
            // Never stays unready, so it is released yet never sent; Close is ready so flush
            // reaches it in order and closes.
            pending.ready = pending.reply.delivery != Delivery::Never;
            // This reply is written only if every earlier reply on the connection has already gone
            // out.
            flush(it.key(), it.value());
            return true;
        }
    }
    return false;
}

void FakeService::onNewConnection()
{
    // Drains every queued connection; ids count from 0 in accept order.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        Connection connection;
        connection.id = m_connectionCount++;
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removing the record makes later lookups fail, which stops trickle timers, releases
            // and flushes for this socket.
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Bytes may already be buffered before the readyRead connection existed.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeService::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();
    // parseOne can emit requestReceived and write to the socket, after which the record may be
    // gone, so it is looked up again each round.
    while (!it->closing && parseOne(socket, *it)) {
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
    }
}

bool FakeService::parseOne(QTcpSocket *socket, Connection &connection)
{
    // The head is complete only after the blank line.
    const int headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;

    // Splits on '\n'; each header line's trailing '\r' is removed below.
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // A request line that is not exactly three space-separated parts gets 400 and a close; closing
    // stops the read loop.
    if (requestLine.size() != 3) {
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection.closing = true;
        socket->disconnectFromHost();
        return false;
    }

    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    // The first '?' splits; "/a?b=1?c" gives path "/a" and raw query "b=1?c".
    const int question = request.target.indexOf('?');
    request.hasQuery = question >= 0;
    request.path = request.hasQuery ? request.target.left(question) : request.target;
    request.rawQuery = request.hasQuery ? request.target.mid(question + 1) : QByteArray();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        // Lines with no colon or an empty name are ignored.
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const int bodyStart = headEnd + 4;
    int consumed = bodyStart;
    // Chunked transfer takes precedence over Content-Length.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        consumed = decodeChunked(connection.buffer, bodyStart, &request.body);
        if (consumed == -2) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            connection.closing = true;
            socket->disconnectFromHost();
            return false;
        }
    } else {
        // A missing or unparsable Content-Length reads as 0, so the body is empty.
        const int length = request.header("Content-Length").trimmed().toInt();
        consumed = connection.buffer.size() >= bodyStart + length ? bodyStart + length : -1;
        if (consumed >= 0)
            request.body = connection.buffer.mid(bodyStart, length);
    }
    if (consumed < 0) {
        // 100 Continue is sent at most once while a request's body is awaited; the flag resets
        // once that body is consumed.
        if (!connection.continueSent && request.header("Expect").toLower() == "100-continue") {
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            connection.continueSent = true;
        }
        return false;
    }
    // Removes the consumed request so a pipelined next request starts at the front of the buffer.
    connection.buffer.remove(0, consumed);
    connection.continueSent = false;

    request.index = m_requests.size();
    request.connection = connection.id;
    m_requests.append(request);

    Pending pending;
    pending.index = request.index;
    pending.reply = replyFor(request);
    // Held and Never wait in the queue; Close is marked ready so it closes in turn.
    pending.ready = pending.reply.delivery == Delivery::Immediately || pending.reply.delivery == Delivery::Close;
    const QByteArray connectionHeader = request.header("Connection").toLower();
    // "Connection: close" always closes; HTTP/1.0 closes unless it asks for keep-alive.
    pending.closeAfter = connectionHeader.contains("close")
                         || (requestLine.at(2) == "HTTP/1.0" && !connectionHeader.contains("keep-alive"));
    pending.headOnly = request.method == "HEAD";
    connection.pending.append(pending);

    // Announce before answering: a test that reacts to the request sees it while its
    // reply is still unsent.
    const int index = request.index;
    Q_EMIT requestReceived(index);

    // A slot on requestReceived may have removed the connection, so the reference passed in is not
    // reused.
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return false;
    flush(socket, *it);
    return true;
}

void FakeService::flush(QTcpSocket *socket, Connection &connection)
{
    // Stops at the first reply not ready, or while the connection is closing or trickling.
    while (!connection.pending.isEmpty() && connection.pending.first().ready && !connection.closing
           && !connection.trickling) {
        const Pending pending = connection.pending.takeFirst();
        // Close writes nothing, and the replies queued after it are never sent.
        if (pending.reply.delivery == Delivery::Close) {
            connection.closing = true;
            socket->disconnectFromHost();
            return;
        }
        const Reply &reply = pending.reply;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + crlf;
        for (const Header &h : reply.headers) {
            // Any Content-Length the test set is dropped; the service writes its own.
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                continue;
            out += h.first + ": " + h.second + crlf;
        }
        const bool noBody = statusHasNoBody(reply.status);
        const bool chunked = reply.chunkedTransfer && !noBody;
        if (chunked)
            out += "Transfer-Encoding: chunked" + crlf;
        else if (!noBody)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + crlf;
        if (pending.closeAfter)
            out += "Connection: close" + crlf;
        out += crlf;
        const bool stalls = reply.stallAfterBytes >= 0;
        // HEAD gets the full body's Content-Length but no body bytes.
        QByteArray body = noBody || pending.headOnly ? QByteArray() : reply.body;
        if (stalls)
            body.truncate(reply.stallAfterBytes);
        // A stall takes precedence over a trickle, and an empty body is written at once.
        if (reply.trickleIntervalMs >= 0 && !body.isEmpty() && !stalls) {
            socket->write(out);
            connection.trickling = true;
            trickle(socket, body, reply.trickleIntervalMs, pending.closeAfter);
            return;
        }
        if (chunked && !pending.headOnly) {
            // Two chunks where the body allows, so that a client sees it arrive in parts.
            const int half = body.size() / 2;
            for (const QByteArray &chunk : {body.left(half), body.mid(half)}) {
                if (!chunk.isEmpty())
                    out += QByteArray::number(chunk.size(), 16) + crlf + chunk + crlf;
            }
            // A stalled chunked reply never sends the terminating zero chunk.
            if (!stalls)
                out += "0" + crlf + crlf;
        } else {
            out += body;
        }
        socket->write(out);
        // A stalled reply leaves the socket open but marks it closing, so no later reply is
        // written and no further input is parsed.
        if (stalls) {
            // Nothing more comes on this connection: later replies would be read as body.
            connection.closing = true;
            return;
        }
        if (pending.closeAfter) {
            connection.closing = true;
            socket->disconnectFromHost();
            return;
        }
    }
}

void FakeService::trickle(QTcpSocket *socket, QByteArray body, int intervalMs, bool closeAfter)
{
    // The timer goes with the socket, so a client that gives up ends the trickle.
    auto *timer = new QTimer(socket);
    // The shared counter keeps the byte position between timer ticks.
    auto sent = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, body, sent, closeAfter] {
        // The connection is gone, so the timer ends itself.
        auto it = m_connections.find(socket);
        if (it == m_connections.end()) {
            timer->deleteLater();
            return;
        }
        // Writes exactly one byte per tick.
        socket->write(body.mid((*sent)++, 1));
        if (*sent < body.size())
            return;
        timer->stop();
        timer->deleteLater();
        // Clears trickling so flush can send the replies queued behind this one.
        it->trickling = false;
        if (closeAfter) {
            it->closing = true;
            socket->disconnectFromHost();
            return;
        }
        flush(socket, *it);
    });
    // An interval of 0 fires on each pass of the event loop.
    timer->start(intervalMs);
}

FakeService::Reply FakeService::replyFor(const Request &request) const
{
    // The handler is called anew for each request; "*" matches any method or path.
    for (const auto &route : m_routes) {
        const QByteArray &method = route.first.first;
        const QByteArray &path = route.first.second;
        if ((method == "*" || method == request.method) && (path == "*" || path == request.path))
            return route.second(request);
    }
    // The fallback is 404 with an empty body unless setFallback changed it.
    return m_fallback;
}
