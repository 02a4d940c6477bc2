#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;

// An in-process HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that stands in
// for the remote service in every network test. The code under test talks to it through
// real sockets with its real QNetworkAccessManager.
//
//   FakeService service;
//   QVERIFY(service.start());
//   service.route("GET", "/v2/me", FakeService::Reply::json(R"({"id":7})"));
//   ... send a request to service.url("/v2/me") ...
//   QVERIFY(service.waitForRequests(1));
//   QCOMPARE(service.request(0).header("Authorization"), QByteArray("Bearer x"));
//
// Routing: by exact method (case-sensitive, "*" matches any) and exact path (the part of
// the request target before "?", still percent-encoded, "*" matches any). The latest route
// given for a method and path wins; a request that matches no route gets the fallback
// reply (404, empty body, unless setFallback changes it).
//
// Every request is recorded in arrival order (index 0 first), before it is answered.
//
// Delivery of a reply:
//   Immediately  answered at once;
//   Held         kept until release(index) (or release(index, other reply)); releasing
//                held requests in any order answers them in that order, as long as they
//                came in on different connections (on one connection HTTP/1.1 answers
//                strictly in request order, so a later reply waits for an earlier held one);
//   Never        never answered; the connection stays open until the client gives up;
//   Close        the connection is closed without an answer.
//
// Shape of the body: by default the reply carries Content-Length. Reply::chunked sends it
// with "Transfer-Encoding: chunked" and no length (a server streaming a file of unknown
// size); Reply::stalled announces the whole length but sends only the first bytes, then
// nothing more while the connection stays open (a transfer that hangs mid-body);
// Reply::trickled announces the whole length and sends the body one byte at a time, a
// byte every interval (a reply that never stalls yet takes as long as the interval times
// its length); the connection's later replies follow it.
//
// Connections are kept alive (several requests per connection, pipelined or not) unless
// the request says "Connection: close". Request bodies may come with Content-Length or
// chunked; "Expect: 100-continue" is answered.
class FakeService : public QObject
{
    Q_OBJECT

public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request
    {
        int index = -1;
        int connection = -1;   // 0 for the first connection accepted, 1 for the next, ...
        QByteArray method;     // as sent ("GET", "get", "PATCH", ...)
        QByteArray target;     // request target as sent: path and query, encoded
        QByteArray path;       // target before "?", still encoded
        QByteArray rawQuery;   // target after the first "?", encoded; empty when none
        bool hasQuery = false; // the target held a "?"
        QList<Header> headers; // in the order sent, names as sent
        QByteArray body;       // decoded from chunked transfer when it was chunked

        // First value of the header named so (case-insensitive); empty when missing.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // Header names in the order sent.
        QList<QByteArray> headerNames() const;
        QUrlQuery query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }
    };

    enum class Delivery { Immediately, Held, Never, Close };

    struct Reply
    {
        int status = 200;
        QList<Header> headers; // Content-Length is set by the service, unless chunked
        QByteArray body;
        Delivery delivery = Delivery::Immediately;
        bool chunkedTransfer = false;
        int stallAfterBytes = -1;   // >= 0: only that many body bytes are ever sent
        int trickleIntervalMs = -1; // >= 0: one body byte each interval, with Content-Length

        Reply() = default;
        Reply(int t_status, QByteArray t_body = {}, QList<Header> t_headers = {})
            : status(t_status),
              headers(std::move(t_headers)),
              body(std::move(t_body))
        {}

        static Reply json(const QByteArray &body, int status = 200);
        static Reply text(const QByteArray &body, int status = 200);
        static Reply redirect(const QString &location, int status = 302);
        static Reply held(Reply reply);
        static Reply never();
        static Reply close();
        static Reply chunked(Reply reply);
        static Reply stalled(Reply reply, int sentBytes);
        static Reply trickled(Reply reply, int intervalMs);
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    // Listens on 127.0.0.1 with a port chosen by the system.
    bool start();
    // Serves on a socket already listening on 127.0.0.1, made before the application
    // object existed (when a test must know the address before that); takes it over.
    bool start(qintptr t_listeningSocket);
    quint16 port() const;
    // "http://127.0.0.1:PORT"
    QString baseUrl() const;
    // baseUrl() + pathAndQuery
    QString url(const QString &pathAndQuery) const;

    void route(const QByteArray &method, const QByteArray &path, const Reply &reply);
    void route(const QByteArray &method, const QByteArray &path, Handler handler);
    void setFallback(const Reply &reply);
    void clearRoutes();

    QList<Request> requests() const { return m_requests; }
    Request request(int index) const { return m_requests.value(index); }
    int requestCount() const { return m_requests.size(); }
    // Requests to exactly this path, from index t_from on, in arrival order.
    QList<Request> requestsTo(const QByteArray &t_path, int t_from = 0) const;
    // Runs the event loop until at least count requests have been recorded.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Indexes of requests whose Held reply has not been released yet, in arrival order.
    QList<int> heldRequests() const;
    // Answers a held request with its own reply, or with the one given.
    bool release(int index);
    bool release(int index, const Reply &reply);

    int connectionCount() const { return m_connectionCount; }
    // Number of connections currently open.
    int openConnectionCount() const { return m_connections.size(); }

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Pending
    {
        int index = -1;
        Reply reply;
        bool ready = false;
        bool closeAfter = false;
        bool headOnly = false;
    };
    struct Connection
    {
        int id = -1;
        QByteArray buffer;
        QList<Pending> pending; // in request order
        bool continueSent = false;
        bool closing = false;
        bool trickling = false; // a trickled reply is still being sent
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool parseOne(QTcpSocket *socket, Connection &connection);
    void flush(QTcpSocket *socket, Connection &connection);
    void trickle(QTcpSocket *socket, QByteArray body, int intervalMs, bool closeAfter);
    Reply replyFor(const Request &request) const;
    bool releaseWith(int index, const Reply *reply);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<QPair<QPair<QByteArray, QByteArray>, Handler>> m_routes;
    Reply m_fallback{404};
    QList<Request> m_requests;
    int m_connectionCount = 0;
};
