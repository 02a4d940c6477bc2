#include "fakeservice.h"
#include "logcapture.h"
#include "orvexoauthreplyhandler.h"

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
        QTcpSocket socket;
        socket.connectToHost(address, port);
        return socket.waitForConnected(2000);
    }

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }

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
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
            port = probe.serverPort();
        }
        OrvexOAuthReplyHandler handler(port, nullptr);
        QVERIFY(handler.isListening());
        LogCapture::clear();
        const QUrl callback(handler.callback());
        QCOMPARE(LogCapture::messages(), QStringList{"Callback \"" + callback.toString() + "\""});
        QCOMPARE(callback.scheme(), QString("http"));
        QCOMPARE(callback.host(), QString("127.0.0.1"));
        QCOMPARE(callback.path(), QString("/"));
        if (!portZero)
            QCOMPARE(callback.port(), int(port));
        const quint16 used = quint16(callback.port());
        QVERIFY(used > 2);
        QVERIFY(canConnect(QHostAddress(QStringLiteral("127.0.0.1")), used));
        // Bound to 127.0.0.1, not to every interface: other loopback addresses find nothing.
        QVERIFY(!canConnect(QHostAddress(QStringLiteral("127.0.0.2")), used));
        QVERIFY(!canConnect(QHostAddress(QStringLiteral("::1")), used));
    }

    void answersTheBrowser()
    {
        OrvexOAuthReplyHandler handler(0, nullptr);
        handler.setCallbackText("Please return to the app.");
        QSignalSpy callbacks(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(handler.callback() + "?code=a%2Bb&state=s")));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().contains("<body>Please return to the app.</body>"));
        QCOMPARE(callbacks.count(), 1);
        QCOMPARE(callbacks.first().first().toMap().value("state").toString(), QString("s"));
        delete reply;
    }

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
        QTest::newRow("HTTP 400") << 400 << QByteArray(R"({"error":"invalid_grant"})") << QByteArray("application/json")
                                  << true << "networkReplyFinished error: ProtocolInvalidOperationError" << 0;
        QTest::newRow("HTTP 401") << 401 << QByteArray() << QByteArray("application/json") << true
                                  << "networkReplyFinished error: AuthenticationRequiredError" << 0;
        QTest::newRow("HTTP 500") << 500 << QByteArray() << QByteArray("text/plain") << true
                                  << "networkReplyFinished error: InternalServerError" << 0;
        QTest::newRow("no access token") << 200 << QByteArray(R"({"token_type":"Bearer"})")
                                         << QByteArray("application/json") << true
                                         << "networkReplyFinished: no access token in the reply" << 1;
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
        service.route("POST", "/token", FakeService::Reply(status, body, {{"Content-Type", contentType}}));
        OrvexOAuthReplyHandler handler(0, nullptr);
        QSignalSpy errors(&handler, &OrvexOAuthReplyHandler::onRequestError);
        QSignalSpy tokens(&handler, &QAbstractOAuthReplyHandler::tokensReceived);
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.post(QNetworkRequest(QUrl(service.url("/token"))), QByteArray("x=1"));
        connect(reply, &QNetworkReply::finished, &handler, [&handler, reply] {
            QMetaObject::invokeMethod(&handler, "networkReplyFinished", Q_ARG(QNetworkReply *, reply));
        });
        LogCapture::clear();
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(errors.count(), error ? 1 : 0);
        // A parsed reply is passed on even without a token (the session ignores it).
        QTEST(tokens.count(), "parsed");
        if (error) {
            QCOMPARE(errors.first().first().toString(),
                     QString("Error occurred during authorization. Please try to sign in again."));
            QVERIFY2(LogCapture::messages().contains(logLine), qPrintable(LogCapture::messages().join('\n')));
        }
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestOrvexOAuthReplyHandler)
#include "tst_orvexoauthreplyhandler.moc"
