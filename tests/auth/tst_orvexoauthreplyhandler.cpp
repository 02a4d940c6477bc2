/*
 * Tests a loopback HTTP listener that takes an OAuth redirect in the browser and also turns token
 * endpoint replies into tokens or errors. Each test builds an `OrvexOAuthReplyHandler`, drives it
 * over real sockets with `QNetworkAccessManager`, `RawHttpClient` raw bytes or a `FakeService`
 * token route, and then checks the results. The checks cover HTTP answers, the `callbackReceived`,
 * `tokensReceived` and `onRequestError` signals caught by `QSignalSpy`, and the log lines gathered
 * by `LogCapture`. `LogCapture` is installed once, and each test clears it just before the step
 * whose log it checks.
 */
#include "fakeservice.h"
#include "logcapture.h"
#include "orvexoauthreplyhandler.h"
#include "rawhttpclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class TestOrvexOAuthReplyHandler : public QObject
{
    Q_OBJECT

    static bool canConnect(const QHostAddress &address, quint16 port)
    {
        // Blocks for up to 2000 ms and returns false on refusal or timeout, so a port with nothing
        // listening costs at most that wait.
        QTcpSocket socket;
        socket.connectToHost(address, port);
        return socket.waitForConnected(2000);
    }

private Q_SLOTS:
    // Runs once before every test function, so all log output from here on is captured.
    void initTestCase() { LogCapture::install(); }

    // The handler is built either with a port picked beforehand or with 0, where the port is left
    // to the system.
    void listensOnLoopbackOnly_data()
    {
        QTest::addColumn<bool>("portZero");
        QTest::newRow("chosen port") << false;
        QTest::newRow("port 0") << true;
    }

    void listensOnLoopbackOnly()
    {
        QFETCH(bool, portZero);
        quint16 port = 0;
        if (!portZero) {
            // Listening on port 0 makes the system pick a free port; the probe closes at the end
            // of this block, which releases that port for the handler.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
            port = probe.serverPort();
        }
        OrvexOAuthReplyHandler handler(port, nullptr);
        QVERIFY(handler.isListening());
        // Cleared just before `callback()` so that the single expected message can only come from
        // that call.
        LogCapture::clear();
        const QUrl callback(handler.callback());
        QCOMPARE(LogCapture::messages(), QStringList{"Callback \"" + callback.toString() + "\""});
        QCOMPARE(callback.scheme(), QString("http"));
        QCOMPARE(callback.host(), QString("127.0.0.1"));
        QCOMPARE(callback.path(), QString("/"));
        if (!portZero)
            QCOMPARE(callback.port(), int(port));
        // With port 0 the real port is only known from the callback URL, so every later check uses
        // the port read back here.
        const quint16 used = quint16(callback.port());
        QVERIFY(used > 2);
        QVERIFY(canConnect(QHostAddress(QStringLiteral("127.0.0.1")), used));
        // Bound to 127.0.0.1, not to every interface: other loopback addresses find nothing.
        QVERIFY(!canConnect(QHostAddress(QStringLiteral("127.0.0.2")), used));
        // `::1` is the IPv6 loopback, so a listener on both address families would fail this
        // check.
        QVERIFY(!canConnect(QHostAddress(QStringLiteral("::1")), used));
    }

    // Sends a redirect through a real HTTP client and checks the page the browser gets together
    // with the emitted parameters.
    void answersTheBrowser()
    {
        OrvexOAuthReplyHandler handler(0, nullptr);
        handler.setCallbackText("Please return to the app.");
        // Matches the `state` in the query below; without it the redirect would be refused.
        handler.setExpectedState("s");
        QSignalSpy callbacks(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
        QNetworkAccessManager manager;
        // `%2B` is a percent-encoded plus, so the handler must decode it to a literal `+` and not
        // to a space.
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(handler.callback() + "?code=a%2Bb&state=s")));
        // `QTRY_VERIFY` keeps the event loop running, which both the handler and the manager need
        // because everything runs on this one thread.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().contains("<body>Please return to the app.</body>"));
        QCOMPARE(callbacks.count(), 1);
        // The spy's first entry is the argument list of the first emission, and its first argument
        // is the parameter map.
        const QVariantMap parameters = callbacks.first().first().toMap();
        QCOMPARE(parameters.value("state").toString(), QString("s"));
        // Fully decoded, as the service sent it.
        QCOMPARE(parameters.value("code").toString(), QString("a+b"));
        delete reply;
    }

    // Every request gets an answer of its own; only the redirect of the running sign-in
    // reaches callbackReceived, and a refused request is logged without its query.
    void answersEveryRequest_data()
    {
        // `writes` holds the byte pieces sent one after another on one connection. `callbacks` is
        // how many times `callbackReceived` must fire.
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("callbacks");
        // Completes a request line as HTTP/1.1 and adds a `Host` header and the blank line that
        // ends the headers.
        const QByteArray end = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const auto one = [](const QByteArray &request) { return QList<QByteArray>{request}; };
        QTest::newRow("redirect") << one("GET /?code=secret-code&state=st4te-value" + end) << 200 << 1;
        // The split falls inside the method, a parameter name and the CRLF pair, so the handler
        // must buffer across reads before it parses.
        QTest::newRow("redirect in several pieces") << QList<QByteArray>{"GE",
                                                                         "T /?code=secret-code&st",
                                                                         "ate=st4te-value HTTP/1.1\r",
                                                                         "\nHost: 127.0",
                                                                         ".0.1\r\n",
                                                                         "\r\n"}
                                                    << 200 << 1;
        QTest::newRow("redirect, HTTP/1.0 without headers")
            << one("GET /?code=secret-code&state=st4te-value HTTP/1.0\r\n\r\n") << 200 << 1;
        // A redirect carrying the right state but no code is still passed on through
        // `callbackReceived`, yet the browser gets 400.
        QTest::newRow("redirect without a code")
            << one("GET /?error=access_denied&state=st4te-value" + end) << 400 << 1;
        QTest::newRow("another state") << one("GET /?code=secret-code&state=another" + end) << 400 << 0;
        QTest::newRow("no state") << one("GET /?code=secret-code" + end) << 400 << 0;
        QTest::newRow("no query") << one("GET /" + end) << 400 << 0;
        // A repeated `state` or `code` is refused even when one of the values would match.
        QTest::newRow("state twice") << one("GET /?code=secret-code&state=another&state=st4te-value" + end) << 400 << 0;
        QTest::newRow("code twice") << one("GET /?code=secret-code&code=other&state=st4te-value" + end) << 400 << 0;
        QTest::newRow("another path") << one("GET /favicon.ico?code=secret-code&state=st4te-value" + end) << 400 << 0;
        QTest::newRow("absolute target") << one("GET http://127.0.0.1/?code=secret-code&state=st4te-value" + end) << 400
                                         << 0;
        QTest::newRow("HEAD") << one("HEAD /?code=secret-code&state=st4te-value" + end) << 400 << 0;
        QTest::newRow("lower-case method") << one("get /?code=secret-code&state=st4te-value" + end) << 400 << 0;
        // Parameters in a form body are not taken; only the query of a `GET` counts.
        QTest::newRow("POST with a form body")
            << one("POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: 35\r\n\r\ncode=secret-code&state=st4te-value&x=1")
            << 400 << 0;
        // A `GET` that declares a body is refused, even though the body arrives in a later write.
        QTest::newRow("GET with a body arriving later")
            << QList<QByteArray>{"GET /?code=secret-code&state=st4te-value HTTP/1.1\r\nContent-Length: 6\r\n\r\nab",
                                 "cdef"}
            << 400 << 0;
        QTest::newRow("chunked body") << one(
            "POST /?code=secret-code&state=st4te-value HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
            "5\r\nhello\r\n") << 400 << 0;
        // The handler must answer 400 at once instead of sending 100 Continue or waiting for the
        // 100000 announced bytes.
        QTest::newRow("waits for 100 Continue")
            << one("POST / HTTP/1.1\r\nContent-Length: 100000\r\nExpect: 100-continue\r\n\r\n") << 400 << 0;
        QTest::newRow("header without a colon")
            << one("GET /?code=secret-code&state=st4te-value HTTP/1.1\r\nbroken\r\n\r\n") << 400 << 0;
        // Bytes that are not HTTP at all still get an HTTP 400 answer.
        QTest::newRow("garbage line") << one(QByteArray::fromHex("1603010200") + " hello\r\n") << 400 << 0;
        // A header line of 20000 bytes must be refused, so whatever size limit the handler applies
        // lies below that.
        QTest::newRow("oversized header") << one(
            "GET /?code=secret-code&state=st4te-value HTTP/1.1\r\nX-Filler: " + QByteArray(20000, 'x') + "\r\n\r\n")
                                          << 400 << 0;
        // The request line never ends, and the handler must still answer rather than wait for a
        // CRLF.
        QTest::newRow("endless request line") << one("GET /" + QByteArray(20000, 'x')) << 400 << 0;
    }

    void answersEveryRequest()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(int, status);
        QFETCH(int, callbacks);
        OrvexOAuthReplyHandler handler(0, nullptr);
        handler.setCallbackText("Please return to the app.");
        handler.setExpectedState("st4te-value");
        QSignalSpy received(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
        LogCapture::clear();
        // Opens a plain TCP connection to the handler's port, so the exact bytes of each row reach
        // the listener unchanged.
        RawHttpClient client(handler.port());
        for (const QByteArray &bytes : writes) {
            QVERIFY(client.send(bytes));
            // Give the listener a chance to read each piece on its own.
            QCoreApplication::processEvents();
        }
        // Every answer closes the connection, so waiting for the close marks the end of the
        // response.
        QVERIFY(client.waitForClosed());
        QCOMPARE(client.status(), status);
        // The declared length must equal the body actually received, for 200 and 400 alike.
        QCOMPARE(client.header("Content-Length").toInt(), client.body().size());
        QCOMPARE(client.header("Connection"), QByteArray("close"));
        QCOMPARE(received.count(), callbacks);
        if (status == 200) {
            QVERIFY(client.body().contains("<body>Please return to the app.</body>"));
            QCOMPARE(received.first().first().toMap().value("code").toString(), QString("secret-code"));
        } else {
            QVERIFY(client.header("Content-Type").startsWith("text/plain"));
            QVERIFY(!client.body().contains("Please return to the app."));
            QVERIFY(LogCapture::contains("Loopback request refused:"));
        }
        // Checked on every row: neither the code nor the state value may appear in any log line,
        // whether the request was served or refused.
        QVERIFY(!LogCapture::contains("secret-code"));
        QVERIFY(!LogCapture::contains("st4te-value"));

        // The listener goes on: the redirect after it is answered as well.
        QVERIFY(handler.isListening());
        // A fresh connection after each row shows that neither a refused nor a served request
        // stops the listener.
        RawHttpClient next(handler.port());
        QVERIFY(next.send("GET /?code=c&state=st4te-value" + QByteArray(" HTTP/1.1\r\n\r\n")));
        QVERIFY(next.waitForClosed());
        QCOMPARE(next.status(), 200);
        QCOMPARE(received.count(), callbacks + 1);
    }

    // `setExpectedState` is never called here, so an empty `state` in the query must not count as
    // a match.
    void refusesEveryRedirectWithoutExpectedState()
    {
        OrvexOAuthReplyHandler handler(0, nullptr);
        QSignalSpy received(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
        RawHttpClient client(handler.port());
        QVERIFY(client.send("GET /?code=c&state= HTTP/1.1\r\n\r\n"));
        QVERIFY(client.waitForClosed());
        QCOMPARE(client.status(), 400);
        QCOMPARE(received.count(), 0);
    }

    // Three connections are open at once. The handler must answer the complete request while the
    // partial and the silent ones are still pending.
    void halfRequestBlocksNobody()
    {
        OrvexOAuthReplyHandler handler(0, nullptr);
        handler.setExpectedState("expected");
        QSignalSpy received(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
        RawHttpClient half(handler.port());
        QVERIFY(half.send("GET /?code=first&state=expected HTTP/1.1\r\nHost: 127"));
        RawHttpClient silent(handler.port());
        // An empty send leaves a connection that is open but has sent no bytes.
        QVERIFY(silent.send(QByteArray()));

        RawHttpClient whole(handler.port());
        QVERIFY(whole.send("GET /?code=second&state=expected HTTP/1.1\r\n\r\n"));
        QVERIFY(whole.waitForClosed());
        QCOMPARE(whole.status(), 200);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toMap().value("code").toString(), QString("second"));
        QVERIFY(half.isOpen());
        QVERIFY(silent.isOpen());
        // Nothing has been written back on the unfinished connection yet.
        QCOMPARE(half.received(), QByteArray());

        // The rest of the first request, much later, is answered on its own.
        QVERIFY(half.send(".0.0.1\r\n\r\n"));
        QVERIFY(half.waitForClosed());
        QCOMPARE(half.status(), 200);
        // The same state is accepted a second time, so the first callback does not use up the
        // expected state.
        QCOMPARE(received.count(), 2);
        QVERIFY(silent.isOpen());
    }

    // `parsed` is how many times `tokensReceived` must fire, and `logLine` is the log message
    // expected when `error` is true.
    void reportsEveryReplyWithoutToken_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("parsed");
        QTest::newRow("token") << 200 << QByteArray(R"({"access_token":"a"})") << QByteArray("application/json")
                               << false << QString() << 1;
        QTest::newRow("form-encoded token")
            << 200 << QByteArray("access_token=a&token_type=Bearer") << QByteArray("application/x-www-form-urlencoded")
            << false << QString() << 1;
        // HTTP failure statuses show up in the log under the error names of `QNetworkReply`, for
        // example 400 as `ProtocolInvalidOperationError`.
        QTest::newRow("HTTP 400") << 400 << QByteArray(R"({"error":"invalid_grant"})") << QByteArray("application/json")
                                  << true << "networkReplyFinished error: ProtocolInvalidOperationError" << 0;
        QTest::newRow("HTTP 401") << 401 << QByteArray() << QByteArray("application/json") << true
                                  << "networkReplyFinished error: AuthenticationRequiredError" << 0;
        QTest::newRow("HTTP 500") << 500 << QByteArray() << QByteArray("text/plain") << true
                                  << "networkReplyFinished error: InternalServerError" << 0;
        // The JSON parses but holds no access token: the tokens are emitted once and the error is
        // reported as well.
        QTest::newRow("no access token") << 200 << QByteArray(R"({"token_type":"Bearer"})")
                                         << QByteArray("application/json") << true
                                         << "networkReplyFinished: no access token in the reply" << 1;
        // An empty body yields nothing to parse, so no tokens are emitted and only the error is
        // reported.
        QTest::newRow("empty body") << 200 << QByteArray() << QByteArray("application/json") << true
                                    << "networkReplyFinished: no access token in the reply" << 0;
    }

    void reportsEveryReplyWithoutToken()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, error);
        QFETCH(QString, logLine);
        FakeService service;
        QVERIFY(service.start());
        // `POST /token` answers with the status, body and content type of the current row.
        service.route("POST", "/token", FakeService::Reply(status, body, {{"Content-Type", contentType}}));
        OrvexOAuthReplyHandler handler(0, nullptr);
        QSignalSpy errors(&handler, &OrvexOAuthReplyHandler::onRequestError);
        QSignalSpy tokens(&handler, &QAbstractOAuthReplyHandler::tokensReceived);
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.post(QNetworkRequest(QUrl(service.url("/token"))), QByteArray("x=1"));
        // The slot is called by name through the meta-object, and the reply that has just finished
        // is passed to it as the argument.
        connect(reply, &QNetworkReply::finished, &handler, [&handler, reply] {
            QMetaObject::invokeMethod(&handler, "networkReplyFinished", Q_ARG(QNetworkReply *, reply));
        });
        // Cleared after the post is queued but before the event loop runs, so the log holds only
        // what the finished reply produces.
        LogCapture::clear();
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(errors.count(), error ? 1 : 0);
        // A parsed reply is passed on even without a token (the session ignores it).
        QTEST(tokens.count(), "parsed");
        if (error) {
            // The message shown to the user is the same whatever the cause of the failure.
            QCOMPARE(errors.first().first().toString(),
                     QString("Error occurred during authorization. Please try to sign in again."));
            // If this check fails, the whole captured log is printed for diagnosis.
            QVERIFY2(LogCapture::messages().contains(logLine), qPrintable(LogCapture::messages().join('\n')));
        }
        delete reply;
    }
};

// Creates a `QCoreApplication` without a GUI, which the sockets and the event loop need. The
// `.moc` include is required because the `Q_OBJECT` class is declared in this `.cpp` file.
QTEST_GUILESS_MAIN(TestOrvexOAuthReplyHandler)
#include "tst_orvexoauthreplyhandler.moc"
