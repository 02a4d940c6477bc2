/*
 * Self-tests of FakeService. Each test starts its own service on a local port, scripts routes,
 * drives it with QNetworkAccessManager or a raw socket, and checks what the client got against
 * what the service recorded. Together the tests cover request recording, routing and fallback,
 * connection reuse, chunked and pipelined input, and 100-continue. They also cover the held,
 * never, close, redirect, chunked, stalled and trickled reply kinds. The helpers send any verb,
 * wait by running the event loop, and exchange raw bytes the Qt client would never produce.
 */
#include "fakeservice.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// The fake service is what every network test stands on: these checks keep it honest.
class TestFakeService : public QObject
{
    Q_OBJECT

    static QNetworkReply *send(QNetworkAccessManager &manager, const QByteArray &verb, const QString &url,
                               const QByteArray &body = {}, const QList<FakeService::Header> &headers = {})
    {
        // Headers are set in list order, and sendCustomRequest sends the verb as given, which is
        // how a lowercase 'get' reaches the service.
        QNetworkRequest request{QUrl(url)};
        for (const auto &h : headers)
            request.setRawHeader(h.first, h.second);
        return manager.sendCustomRequest(request, verb, body);
    }

    static bool finish(QNetworkReply *reply, int timeoutMs = 5000)
    {
        // qWaitFor runs the event loop between polls so the reply can progress in this thread; it
        // returns false once the timeout passes.
        return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
    }

    // Writes raw bytes on a socket of its own and collects what comes back.
    static QByteArray rawExchange(FakeService &service, const QByteArray &bytes, int expectedReplies)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(bytes);
        QByteArray received;
        const bool complete = QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                // Counts status lines starting with 'HTTP/1.1 2'. A reply outside 2xx never
                // counts, so the wait times out and an empty array comes back.
                return received.count("HTTP/1.1 2") >= expectedReplies;
            },
            5000);
        return complete ? received : QByteArray();
    }

private Q_SLOTS:
    void recordsRequestAndAnswersScriptedReply()
    {
        FakeService service;
        QVERIFY(service.start());
        QVERIFY(service.port() != 0);
        QCOMPARE(service.baseUrl(), QString("http://127.0.0.1:%1").arg(service.port()));
        // The route is written percent-encoded and without the query. The service matches the raw
        // path, and the request's query does not stop the match.
        service.route("PATCH", "/v2/a%20b", FakeService::Reply(201, "made", {{"X-One", "1"}, {"X-Two", "2"}}));

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            send(manager, "PATCH", service.url("/v2/a%20b?x=1&y=%2F"), "{\"k\":1}", {{"Zeta", "z"}, {"Alpha", "a"}}));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->readAll(), QByteArray("made"));
        QCOMPARE(reply->rawHeader("X-Two"), QByteArray("2"));

        QCOMPARE(service.requestCount(), 1);
        const FakeService::Request request = service.request(0);
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.path, QByteArray("/v2/a%20b"));
        // The query is kept raw, with %2F still encoded, and separate from the path.
        QCOMPARE(request.rawQuery, QByteArray("x=1&y=%2F"));
        QVERIFY(request.hasQuery);
        QCOMPARE(request.body, QByteArray("{\"k\":1}"));
        // Header lookup ignores case: 'zeta' finds 'Zeta'.
        QCOMPARE(request.header("zeta"), QByteArray("z"));
        const QList<QByteArray> names = request.headerNames();
        QVERIFY(names.indexOf("Zeta") >= 0);
        QVERIFY(names.indexOf("Zeta") < names.indexOf("Alpha"));
    }

    void unroutedRequestGetsFallback()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("GET", "/known", FakeService::Reply::json("{}"));
        QNetworkAccessManager manager;
        // Methods match case-sensitively. 'get' misses the GET route and gets the default 404,
        // while the record keeps the lowercase method.
        std::unique_ptr<QNetworkReply> lower(send(manager, "get", service.url("/known")));
        QVERIFY(finish(lower.get()));
        QCOMPARE(lower->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(service.request(0).method, QByteArray("get"));

        // A fallback set later replaces the 404 for any request that no route matches.
        service.setFallback(FakeService::Reply::text("gone", 410));
        std::unique_ptr<QNetworkReply> other(send(manager, "GET", service.url("/other")));
        QVERIFY(finish(other.get()));
        QCOMPARE(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 410);
        QCOMPARE(other->readAll(), QByteArray("gone"));
    }

    void handlerSeesRequestAndLatestRouteWins()
    {
        FakeService service;
        QVERIFY(service.start());
        // The catch-all is registered first. The /echo route added after it wins for GET /echo,
        // and the catch-all still answers the rest, here DELETE /x with 500.
        service.route("*", "*", FakeService::Reply(500));
        service.route("GET", "/echo", [](const FakeService::Request &r) {
            // The handler builds the body from the parsed query, so v=hi comes back as 'hi'.
            return FakeService::Reply(200, r.query().queryItemValue("v").toUtf8());
        });
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(send(manager, "GET", service.url("/echo?v=hi")));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->readAll(), QByteArray("hi"));
        std::unique_ptr<QNetworkReply> any(send(manager, "DELETE", service.url("/x")));
        QVERIFY(finish(any.get()));
        QCOMPARE(any->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    }

    void keepsConnectionAlive()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("POST", "/p", FakeService::Reply::json("[1]"));
        QNetworkAccessManager manager;
        // Three POSTs are sent in turn over one manager. The counts below need the service to keep
        // the connection open after each reply.
        for (int i = 0; i < 3; ++i) {
            QNetworkRequest request{QUrl(service.url("/p"))};
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray::number(i)));
            QVERIFY(finish(reply.get()));
            QCOMPARE(reply->readAll(), QByteArray("[1]"));
        }
        QCOMPARE(service.requestCount(), 3);
        QCOMPARE(service.connectionCount(), 1);
        QCOMPARE(service.request(2).body, QByteArray("2"));
        // The only connection is numbered 0.
        QCOMPARE(service.request(2).connection, 0);
    }

    void decodesChunkedBodiesAndPipelinedRequests()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("POST", "/c", FakeService::Reply(200, "ok"));
        // Two requests go in one write: a chunked body with a chunk extension and a trailer, then
        // a Content-Length body. Chunk sizes are hex: 4 gives 'Wiki', 5 gives 'pedia', and 0 ends
        // the body.
        const QByteArray received = rawExchange(service,
                                                "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                "4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nTrailer: t\r\n\r\n"
                                                "POST /c HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
                                                2);
        QCOMPARE(received.count("HTTP/1.1 200 OK"), 2);
        QCOMPARE(service.requestCount(), 2);
        QCOMPARE(service.request(0).body, QByteArray("Wikipedia"));
        QCOMPARE(service.request(1).body, QByteArray("abc"));
        // Both requests arrived on one socket, so they share a connection number.
        QCOMPARE(service.request(1).connection, service.request(0).connection);
    }

    void answersExpectContinue()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("PUT", "/u", FakeService::Reply(204));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(socket.waitForConnected(5000));
        // Only the headers are sent here. The body goes out after the 100 Continue, so the service
        // must send that interim reply before it has the body.
        socket.write("PUT /u HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.contains("100 Continue");
            },
            5000));
        socket.write("hi");
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.contains("204 No Content");
            },
            5000));
        // The recorded body is what followed the interim reply.
        QCOMPARE(service.request(0).body, QByteArray("hi"));
    }

    void releasesHeldRepliesInReverseOrder()
    {
        FakeService service;
        QVERIFY(service.start());
        // Held replies wait until they are released by the request's index in the record.
        service.route("GET", "/slow", FakeService::Reply::held(FakeService::Reply(200, "first")));
        service.route("GET", "/slower", FakeService::Reply::held(FakeService::Reply(200, "second")));
        // Separate managers keep the two requests on separate connections.
        QNetworkAccessManager managerA, managerB;
        std::unique_ptr<QNetworkReply> a(send(managerA, "GET", service.url("/slow")));
        // Waiting for the first request before sending the second fixes their indices at 0 and 1.
        QVERIFY(service.waitForRequests(1));
        std::unique_ptr<QNetworkReply> b(send(managerB, "GET", service.url("/slower")));
        QVERIFY(service.waitForRequests(2));
        QCOMPARE(service.heldRequests(), (QList<int>{0, 1}));

        QList<QByteArray> order;
        connect(a.get(), &QNetworkReply::finished, this, [&] { order << a->readAll(); });
        connect(b.get(), &QNetworkReply::finished, this, [&] { order << b->readAll(); });
        // Releasing 1 first answers b while a stays held, so finish order follows release order.
        QVERIFY(service.release(1));
        QVERIFY(finish(b.get()));
        QVERIFY(!a->isFinished());
        // Release may swap in another reply; 'first' never goes out.
        QVERIFY(service.release(0, FakeService::Reply(200, "replaced")));
        QVERIFY(finish(a.get()));
        QCOMPARE(order, (QList<QByteArray>{"second", "replaced"}));
        QVERIFY(service.heldRequests().isEmpty());
        // An index already released cannot be released again.
        QVERIFY(!service.release(0));
    }

    void neverAnswersAndCloses()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("GET", "/never", FakeService::Reply::never());
        service.route("GET", "/close", FakeService::Reply::close());
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(service.url("/never"))};
        // The 200 ms transfer timeout is all that ends the unanswered request; after 100 ms it
        // must still be open.
        request.setTransferTimeout(200);
        std::unique_ptr<QNetworkReply> never(manager.get(request));
        QVERIFY(service.waitForRequests(1));
        QTest::qWait(100);
        QVERIFY(!never->isFinished());
        QVERIFY(finish(never.get()));
        // QNetworkReply reports a transfer timeout as a cancelled operation.
        QCOMPARE(never->error(), QNetworkReply::OperationCanceledError);

        QNetworkAccessManager other;
        std::unique_ptr<QNetworkReply> closed(send(other, "GET", service.url("/close")));
        QVERIFY(finish(closed.get()));
        // A close reply drops the connection without answering.
        QCOMPARE(closed->error(), QNetworkReply::RemoteHostClosedError);
    }

    void redirects()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("GET", "/from", FakeService::Reply::redirect(service.url("/to?z=1")));
        service.route("GET", "/to", FakeService::Reply(200, "arrived"));
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(service.url("/from"))};
        // The same-origin policy lets the client follow the redirect, which points back at the
        // service. The second record then holds the full target, path and query.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->readAll(), QByteArray("arrived"));
        QCOMPARE(service.requestCount(), 2);
        QCOMPARE(service.request(1).target, QByteArray("/to?z=1"));
    }

    void chunkedRepliesCarryNoLength()
    {
        FakeService service;
        QVERIFY(service.start());
        // Chunked sends the wrapped reply with Transfer-Encoding: chunked instead of
        // Content-Length; the client decodes it back into the whole body.
        service.route("GET", "/file", FakeService::Reply::chunked(FakeService::Reply(200, "streamed body")));
        service.route("GET", "/after", FakeService::Reply(200, "next"));
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(send(manager, "GET", service.url("/file")));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(!reply->hasRawHeader("Content-Length"));
        QCOMPARE(reply->rawHeader("Transfer-Encoding"), QByteArray("chunked"));
        QCOMPARE(reply->readAll(), QByteArray("streamed body"));

        // The connection stays usable after the last chunk.
        std::unique_ptr<QNetworkReply> next(send(manager, "GET", service.url("/after")));
        QVERIFY(finish(next.get()));
        QCOMPARE(next->readAll(), QByteArray("next"));
        // One connection for both requests shows the final zero chunk ended the reply cleanly.
        QCOMPARE(service.connectionCount(), 1);
    }

    void stalledRepliesSendPartOfTheBody_data()
    {
        // Runs the stall check once with an announced length and once chunked.
        QTest::addColumn<bool>("chunked");
        QTest::newRow("with length") << false;
        QTest::newRow("chunked") << true;
    }

    void stalledRepliesSendPartOfTheBody()
    {
        QFETCH(bool, chunked);
        FakeService service;
        QVERIFY(service.start());
        FakeService::Reply reply(200, "0123456789");
        if (chunked)
            reply = FakeService::Reply::chunked(reply);
        // Stalled sends the headers and the first 4 body bytes, then nothing more.
        service.route("GET", "/stall", FakeService::Reply::stalled(reply, 4));
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(service.url("/stall"))};
        request.setTransferTimeout(300);
        std::unique_ptr<QNetworkReply> stalled(manager.get(request));
        QByteArray received;
        connect(stalled.get(), &QNetworkReply::readyRead, this, [&] { received += stalled->readAll(); });
        // QTRY_COMPARE polls with the event loop until exactly '0123' has arrived.
        QTRY_COMPARE(received, QByteArray("0123"));
        QVERIFY(!stalled->isFinished());
        // Only the plain form announces a length, and it is the full 10 bytes, not the 4 sent.
        if (!chunked)
            QCOMPARE(stalled->header(QNetworkRequest::ContentLengthHeader).toInt(), 10);
        // Only the client's own timeout ends it.
        QVERIFY(finish(stalled.get()));
        // The 300 ms transfer timeout ends the reply, reported as a cancelled operation.
        QCOMPARE(stalled->error(), QNetworkReply::OperationCanceledError);
    }

    // A trickled body comes in one byte at a time with its whole length announced; the
    // next reply on the connection follows it.
    void trickledRepliesSendOneByteAtATime()
    {
        FakeService service;
        QVERIFY(service.start());
        service.route("GET", "/trickle", FakeService::Reply::trickled(FakeService::Reply(200, "abcd"), 30));
        service.route("GET", "/after", FakeService::Reply(200, "next"));
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> trickled(send(manager, "GET", service.url("/trickle")));
        QList<QByteArray> pieces;
        connect(trickled.get(), &QNetworkReply::readyRead, this, [&] { pieces << trickled->readAll(); });
        // Waits for the first piece only; the reply must still be unfinished then, since later
        // bytes are yet to come.
        QTRY_VERIFY(!pieces.isEmpty());
        QCOMPARE(trickled->header(QNetworkRequest::ContentLengthHeader).toInt(), 4);
        QVERIFY(!trickled->isFinished());
        QVERIFY(finish(trickled.get()));
        QCOMPARE(trickled->error(), QNetworkReply::NoError);
        // The joined pieces must give the whole body, with nothing lost or doubled.
        QCOMPARE(pieces.join(), QByteArray("abcd"));
        QVERIFY(pieces.size() >= 2); // under load two bytes may come in one read
        std::unique_ptr<QNetworkReply> next(send(manager, "GET", service.url("/after")));
        QVERIFY(finish(next.get()));
        QCOMPARE(next->readAll(), QByteArray("next"));
        // Both replies arriving on one connection shows that the trickled reply ended at exactly
        // its announced length.
        QCOMPARE(service.connectionCount(), 1);
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, which is enough for sockets and network replies.
QTEST_GUILESS_MAIN(TestFakeService)
#include "tst_fakeservice.moc"
