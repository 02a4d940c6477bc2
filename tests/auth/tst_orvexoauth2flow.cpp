/*
 * Runs sign-in and token refresh end to end through the OXUserSession singleton and its
 * authorization flow. FakeService serves the authorization and token endpoints,
 * FakeAuthorizationServer decides their replies, and FakeBrowser follows the authorization URL to
 * the session's loopback listener. Each test builds an Environment, which starts the service and
 * points the session at it, then calls requestToken or refreshToken and waits on spies over
 * tokenReceived and onAuthError. init resets the session's tokens, refresh state, URL opener and
 * clock, because the session outlives every test. LogCapture records log lines, so tests can check
 * the order of events and that no state, verifier, code or token appears in any line.
 */
#include "fakeauthorizationserver.h"
#include "fakebrowser.h"
#include "fakeservice.h"
#include "keychainreader.h"
#include "logcapture.h"
#include "orvexconfig.h"
#include "orvexoauth2flow.h"
#include "orvexoauthreplyhandler.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "rawhttpclient.h"
#include "urlopener.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// Sign-in and refresh end to end: the real session, flow and loopback listener, the fake
// service's authorization and token endpoints, and a fake browser.
class TestOrvexOAuth2Flow : public QObject
{
    Q_OBJECT

    OXUserSession *session = OXUserSession::instance();

    // Members are destroyed in reverse order, so the spies, browser and authorization object go
    // before the service they use. The spies are new for each Environment, so their counts start
    // at zero in every test.
    struct Environment
    {
        FakeService service;
        std::unique_ptr<FakeAuthorizationServer> authorization;
        FakeBrowser browser;
        QSignalSpy received{OXUserSession::instance(), &OXUserSession::tokenReceived};
        QSignalSpy errors{OXUserSession::instance(), &OXUserSession::onAuthError};

        explicit Environment(bool isProd)
        {
            // A constructor cannot use QVERIFY, so a failed start aborts the whole run.
            if (!service.start())
                qFatal("fake service did not start");
            // Built-in environments are served under /oauth and custom ones under /ws/oauth. A
            // session using the other prefix would not reach the fake endpoints.
            authorization = std::make_unique<FakeAuthorizationServer>(service, isProd ? "/oauth" : "/ws/oauth");
            OXUserSession::instance()->setEnvironment(service.baseUrl(), isProd);
        }

        // The authorization URL the browser was sent to, as a query.
        QUrlQuery authorizeQuery(int index = 0) const { return QUrlQuery(browser.openedUrls().value(index)); }
    };

    // Two rows: a custom environment and a built-in one.
    static void addKinds()
    {
        QTest::addColumn<bool>("isProd");
        QTest::newRow("custom") << false;
        QTest::newRow("built-in") << true;
    }

    // Asking for port 0 gets a free loopback port. The server closes when it returns, leaving a
    // port where nothing listens.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        return server.serverPort();
    }

    // Token-endpoint replies that end a request without a token, by name.
    static FakeService::Reply failure(const QString &name)
    {
        // Each named reply ends a token request without a usable token.
        const QMap<QString, FakeService::Reply> replies{
            {"HTTP 400", FakeService::Reply::json(R"({"error":"invalid_grant"})", 400)},
            {"connection closed", FakeService::Reply::close()},
            {"no access token", FakeService::Reply::json(R"({"token_type":"Bearer","refresh_token":"x"})")},
            {"error in a 200 reply", FakeService::Reply::json(R"({"error":"invalid_grant"})")},
            {"not JSON", FakeService::Reply(200, "<html></html>", {{"Content-Type", "application/json"}})},
            {"no content type", FakeService::Reply(200, "access_token=x")},
        };
        // An unknown name gives a default-constructed Reply.
        return replies.value(name);
    }

    // One data row per name, and the name is also the row tag.
    static void addFailures(const QStringList &names)
    {
        QTest::addColumn<QString>("failure");
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    // Waits up to 5 s for a token or an error. It succeeds only if exactly one token arrived, so
    // an error ends the wait early and returns false.
    static bool signIn(Environment &env)
    {
        OXUserSession::instance()->requestToken();
        return QTest::qWaitFor([&] { return env.received.count() >= 1 || env.errors.count() >= 1; }, 5000)
               && env.received.count() == 1;
    }

private Q_SLOTS:
    // Installed once, so every test's log lines are captured.
    void initTestCase() { LogCapture::install(); }

    void init()
    {
        session->accessToken.clear();
        session->refreshTokenValue.clear();
        session->tokenType.clear();
        session->lastRefreshMs = 0;
        session->isRefreshing = false;
        // A null opener and a null clock put back the session's own URL opener and time source.
        UrlOpener::setOpener(nullptr);
        session->setClock(nullptr);
    }

    void signInCompletes_data() { addKinds(); }

    void signInCompletes()
    {
        QFETCH(bool, isProd);
        Environment env(isProd);
        LogCapture::clear();
        QVERIFY(signIn(env));
        QCOMPARE(env.received.first().first().toBool(), false);
        QCOMPARE(env.errors.count(), 0);

        // The authorization request in the browser.
        QCOMPARE(env.browser.openedUrls().size(), 1);
        const QUrl opened = env.browser.openedUrls().first();
        // The browser was sent to the fake authorize endpoint; the query is compared separately.
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery),
                 QUrl(env.service.url(QString::fromLatin1(env.authorization->authorizePath()))));
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue("response_type"), QString("code"));
        QCOMPARE(query.queryItemValue("client_id"), session->clientId());
        // The client id depends on the environment kind: one id for built-in and another for
        // custom.
        QCOMPARE(query.queryItemValue("client_id"),
                 isProd ? OrvexConfig::oauthClientIdBuiltin() : OrvexConfig::oauthClientIdCustom());
        QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded),
                 QString("monitoring management control offline_access"));
        QCOMPARE(query.queryItemValue("code_challenge_method"), QString("plain"));
        const QString state = query.queryItemValue("state");
        const QString challenge = query.queryItemValue("code_challenge", QUrl::FullyDecoded);
        // The state is 32 characters of letters, digits and underscore.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_]{32}$").match(state).hasMatch());
        // A "plain" challenge is the verifier itself: RFC 7636's grammar, 64 characters of
        // the state's alphabet.
        QVERIFY2(FakeAuthorizationServer::isValidCodeVerifier(challenge), qPrintable(challenge));
        QVERIFY(QRegularExpression("^[A-Za-z0-9_]{64}$").match(challenge).hasMatch());
        // The verifier is not built from the state.
        QVERIFY(!challenge.contains(state));
        // The session keeps the state to match it against the redirect.
        QCOMPARE(state, session->state);
        const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QCOMPARE(redirect.scheme(), QString("http"));
        QCOMPARE(redirect.host(), QString("127.0.0.1"));
        QCOMPARE(redirect.path(), QString("/"));
        QVERIFY(redirect.port() > 0);

        // The browser ends on the listener's page.
        QVERIFY(env.browser.waitForVisits(1));
        QVERIFY(env.browser.lastPage().contains("Please return to the app."));

        // Exactly one exchange, with the verifier of the authorization request.
        const QList<FakeService::Request> exchanges = env.authorization->tokenRequests();
        QCOMPARE(exchanges.size(), 1);
        // One form-encoded exchange carries the code, the same redirect_uri and the verifier, with
        // no client_secret field.
        QCOMPARE(exchanges.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QMap<QString, QString> form = FakeAuthorizationServer::form(exchanges.first());
        QCOMPARE(form.value("grant_type"), QString("authorization_code"));
        QCOMPARE(form.value("code"), QString("test-code"));
        QCOMPARE(form.value("redirect_uri"), redirect.toString());
        QCOMPARE(form.value("client_id"), session->clientId());
        QCOMPARE(form.value("code_verifier"), challenge);
        // The fake server refused no verifier during this sign-in.
        QCOMPARE(env.authorization->refusedVerifiers(), 0);
        QVERIFY(!form.contains("client_secret"));

        // Saved before tokenReceived, in memory and in the Secret Service.
        QCOMPARE(session->accessToken, QString("access-1"));
        QCOMPARE(session->refreshTokenValue, QString("refresh-1"));
        QCOMPARE(session->authorizationValue(), QString("Bearer access-1"));
        QVERIFY(session->isTokenAlive());
        QCOMPARE(readKeychainEntry(OXUserSession::tokenKey()).value, QString("access-1"));
        QCOMPARE(readKeychainEntry(OXUserSession::refreshTokenKey()).value, QString("refresh-1"));
        const QStringList messages = LogCapture::messages();
        QVERIFY(messages.indexOf("Token saved") < messages.indexOf("authFlow.granted"));
        QVERIFY(messages.contains("authFlow.statusChanged: Granted"));

        // Nothing secret in any log line, of this program or of the libraries.
        for (const QString &secret :
             {state, challenge, QString("test-code"), QString("access-1"), QString("refresh-1")})
            QVERIFY2(!LogCapture::contains(secret), qPrintable(secret));
    }

    void libraryDebugOutputKeepsSecrets()
    {
        // Even when the logging rules ask for Qt NetworkAuth's debug output.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.networkauth*.debug=true"));
        Environment env(false);
        LogCapture::clear();
        QVERIFY(signIn(env));
        // Puts back the default logging rules for the tests that follow.
        QLoggingCategory::setFilterRules(QString());
        const QUrlQuery query = env.authorizeQuery();
        // The state and challenge are read from the URL the browser got and must appear in no
        // captured line.
        QVERIFY(!LogCapture::contains(query.queryItemValue("state")));
        QVERIFY(!LogCapture::contains(query.queryItemValue("code_challenge")));
        QVERIFY(LogCapture::messages().contains("Token saved"));
    }

    void codeReachesServiceAsIssued_data()
    {
        QTest::addColumn<QByteArray>("code");
        // Each code holds characters that form encoding or URL decoding could change: plus, slash,
        // equals, percent and a blank.
        QTest::newRow("plus") << QByteArray("a+b");
        QTest::newRow("slash") << QByteArray("a/b");
        QTest::newRow("equals") << QByteArray("a=b==");
        QTest::newRow("percent") << QByteArray("a%2Bb%");
        QTest::newRow("all of them and a blank") << QByteArray("x+/=% &y");
    }

    void codeReachesServiceAsIssued()
    {
        QFETCH(QByteArray, code);
        Environment env(false);
        // The code the fake authorization endpoint puts into its redirect.
        env.authorization->code = code;
        QVERIFY(signIn(env));
        QCOMPARE(env.authorization->tokenRequests().size(), 1);
        // The exchange must carry the code byte for byte.
        QCOMPARE(FakeAuthorizationServer::form(env.authorization->tokenRequests().first()).value("code"),
                 QString::fromUtf8(code));
    }

    // The service's own redirect for this sign-in, without a code: the user refused, or
    // the service reported an error.
    void callbackWithoutCode_data()
    {
        QTest::addColumn<QByteArray>("extraQuery");
        // The redirect carries only the state, or the state with an error parameter.
        QTest::newRow("no code") << QByteArray();
        QTest::newRow("service reports an error") << QByteArray("error=access_denied");
    }

    void callbackWithoutCode()
    {
        QFETCH(QByteArray, extraQuery);
        Environment env(false);
        env.authorization->sendCode = false;
        env.authorization->extraQuery = extraQuery;
        LogCapture::clear();
        session->requestToken();
        QVERIFY(env.browser.waitForVisits(1));
        // The listener answers a redirect without a code with status 400.
        QCOMPARE(env.browser.lastStatus(), 400);
        // The session has handled the redirect before the page was sent.
        QCOMPARE(env.errors.count(), 1);
        QCOMPARE(env.errors.first().first().toString(), QString("Error occurred during authorization"));
        // No exchange is started and no token is stored.
        QCOMPARE(LogCapture::count("Start request token with code"), 0);
        QCOMPARE(env.authorization->tokenRequests().size(), 0);
        QCOMPARE(env.received.count(), 0);
        QCOMPARE(session->accessToken, QString());
        // The listener still waits for a redirect with a code.
        QVERIFY(session->authFlow->replyHandler());
        // The listener stays open, so a later redirect with a code could still complete this
        // sign-in.
        QVERIFY(qobject_cast<OrvexOAuthReplyHandler *>(session->authFlow->replyHandler())->isListening());
    }

    // Requests that reach the loopback port before the real redirect: each gets its answer
    // (or is left waiting on its own connection), none is taken for the callback or shown
    // as an error, and the real redirect then signs in with exactly one exchange.
    void strayRequestsLeaveTheSignInWaiting_data()
    {
        // A status of 0 means the request gets no answer and its connection stays open.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray host = "Host: 127.0.0.1\r\n";
        // 512 random bytes, new on each run, matching the Content-Length header.
        QByteArray random(512, Qt::Uninitialized);
        for (char &c : random)
            c = char(QRandomGenerator::global()->bounded(256));
        // "{state}" stands for the state of the sign-in, "{STATE}" for it in other letter case.
        QTest::newRow("GET with another state")
            << "GET /?code=stray-code&state=another-state HTTP/1.1\r\n" + host + "\r\n"
            << 400;
        QTest::newRow("state in other letter case")
            << "GET /?code=stray-code&state={STATE} HTTP/1.1\r\n" + host + "\r\n"
            << 400;
        QTest::newRow("no state") << "GET /?code=stray-code HTTP/1.1\r\n" + host + "\r\n" << 400;
        QTest::newRow("POST with random bytes")
            << "POST / HTTP/1.1\r\n" + host + "Content-Length: 512\r\n\r\n" + random << 400;
        QTest::newRow("POST with the callback's query")
            << "POST /?code=stray-code&state={state} HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"
            << 400;
        QTest::newRow("the callback's query on another path")
            << "GET /favicon.ico?code=stray-code&state={state} HTTP/1.1\r\n" + host + "\r\n"
            << 400;
        QTest::newRow("raw garbage line") << QByteArray("\x16\x03\x01 garbage\r\n") << 400;
        // An unfinished request with no line end.
        QTest::newRow("half a request, left open") << QByteArray("GET /?code=stray-code&sta") << 0;
    }

    void strayRequestsLeaveTheSignInWaiting()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        Environment env(false);
        // A hook that returns true keeps the browser from following the URL, so the listener waits
        // while the stray request arrives.
        env.browser.hook = [](const QUrl &) { return true; };
        LogCapture::clear();
        session->requestToken();
        QCOMPARE(env.browser.openedUrls().size(), 1);
        const QUrlQuery query = env.authorizeQuery();
        const QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        // Swaps the case of every letter. The check below catches a state that has no letters to
        // swap.
        QString otherCase = session->state;
        for (QChar &c : otherCase)
            c = c.isUpper() ? c.toLower() : c.toUpper();
        QVERIFY(otherCase != session->state);
        // Fills in the placeholders with the live state and its case-swapped form.
        request.replace("{state}", session->state.toLatin1()).replace("{STATE}", otherCase.toLatin1());

        // Connects straight to the listener's port, outside the browser.
        RawHttpClient stray(quint16(callback.port()));
        QVERIFY(stray.send(request));
        // An answered stray request is closed with its status, and the refusal is logged.
        if (status) {
            QVERIFY(stray.waitForClosed());
            QCOMPARE(stray.status(), status);
            QVERIFY(LogCapture::contains("Loopback request refused:"));
        }
        // No stray request is taken as the callback or reported as an error.
        QCOMPARE(LogCapture::count("replyHandler.callbackReceived"), 0);
        QCOMPARE(env.errors.count(), 0);

        // The real redirect.
        env.browser.hook = nullptr;
        env.browser.visit(env.browser.openedUrls().first());
        QTRY_COMPARE(env.received.count(), 1);
        QVERIFY(env.browser.waitForVisits(1));
        QCOMPARE(env.browser.lastStatus(), 200);
        QVERIFY(env.browser.lastPage().contains("Please return to the app."));
        QCOMPARE(env.errors.count(), 0);
        QCOMPARE(LogCapture::count("Start request token with code"), 1);
        QCOMPARE(env.authorization->tokenRequests().size(), 1);
        QCOMPARE(FakeAuthorizationServer::form(env.authorization->tokenRequests().first()).value("code"),
                 QString("test-code"));
        QCOMPARE(session->accessToken, QString("access-1"));
        if (!status) {
            // Still waiting for the rest of its request, and no answer yet.
            QVERIFY(stray.isOpen());
            // The unfinished request is still open and has had no reply, even after the sign-in.
            QCOMPARE(stray.received(), QByteArray());
        }
        // Nothing of a query in the log.
        QVERIFY(!LogCapture::contains("stray-code"));
        QVERIFY(!LogCapture::contains(session->state));
    }

    void repeatedCallbackSendsNoSecondExchange()
    {
        Environment env(false);
        // The first exchange is still under way when the tab is reloaded.
        env.authorization->tokenReplies = {
            FakeService::Reply::held(FakeAuthorizationServer::tokenJson("access-1", "refresh-1"))};
        session->requestToken();
        QVERIFY(env.browser.waitForVisits(1));
        // Two requests mean both the authorize request and the token exchange reached the service.
        QVERIFY(env.service.waitForRequests(2));
        // The last page visited is the loopback callback.
        const QUrl callback = env.browser.visitedUrls().last();
        QCOMPARE(callback.host(), QString("127.0.0.1"));
        // Reloading during the exchange still gets the page back and starts no second exchange.
        env.browser.visit(callback);
        QVERIFY(env.browser.waitForVisits(2));
        QVERIFY(env.browser.lastPage().contains("Please return to the app."));
        // Releasing the held reply lets the first exchange finish.
        QVERIFY(env.service.release(env.service.heldRequests().first()));
        QTRY_COMPARE(env.received.count(), 1);
        // And once more after the sign-in.
        LogCapture::clear();
        env.browser.visit(callback);
        QVERIFY(env.browser.waitForVisits(3));
        QVERIFY(env.browser.lastPage().contains("Please return to the app."));
        // The session handles a redirect before its page is sent: a second exchange
        // would have started by now.
        QCOMPARE(LogCapture::count("Callback already handled"), 1);
        QCOMPARE(LogCapture::count("Start request token with code"), 0);
        QCOMPARE(env.authorization->tokenRequests().size(), 1);
        QCOMPARE(env.errors.count(), 0);
        QCOMPARE(env.received.count(), 1);
    }

    void onlyTheLatestSignInCompletes()
    {
        Environment env(false);
        int opened = 0;
        // Counts opened URLs without visiting them, so both sign-ins stay pending.
        env.browser.hook = [&opened](const QUrl &) {
            ++opened;
            return true;
        };
        session->requestToken();
        QPointer<OrvexOAuth2Flow> firstFlow = session->authFlow;
        // A second request gets a new state and a new listener port. The first flow is deleted
        // later, hence QTRY_VERIFY.
        session->requestToken();
        QCOMPARE(opened, 2);
        const QUrlQuery first(env.browser.openedUrls().at(0));
        const QUrlQuery second(env.browser.openedUrls().at(1));
        QVERIFY(first.queryItemValue("state") != second.queryItemValue("state"));
        QVERIFY(first.queryItemValue("redirect_uri") != second.queryItemValue("redirect_uri"));
        QTRY_VERIFY(firstFlow.isNull());

        env.browser.hook = nullptr;
        // The first tab finds its listener gone.
        env.browser.visit(env.browser.openedUrls().at(0));
        QVERIFY(env.browser.waitForVisits(1));
        // The first flow's listener has closed, so its callback is refused and no exchange is
        // sent.
        QCOMPARE(env.browser.lastError(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(env.authorization->tokenRequests().size(), 0);
        env.browser.visit(env.browser.openedUrls().at(1));
        QTRY_COMPARE(env.received.count(), 1);
        QCOMPARE(env.authorization->tokenRequests().size(), 1);
        QCOMPARE(env.errors.count(), 0);
    }

    void failedExchange_data()
    {
        addFailures({"HTTP 400", "connection closed", "no access token", "error in a 200 reply", "not JSON",
                     "no content type"});
    }

    void failedExchange()
    {
        QFETCH(QString, failure);
        Environment env(false);
        // The first and only token reply is the failure.
        env.authorization->tokenReplies = {TestOrvexOAuth2Flow::failure(failure)};
        session->requestToken();
        QTRY_COMPARE(env.errors.count(), 1);
        // A failed exchange gives this longer message, unlike the shorter one for a callback
        // without a code.
        QCOMPARE(env.errors.first().first().toString(),
                 QString("Error occurred during authorization. Please try to sign in again."));
        QCOMPARE(env.received.count(), 0);
        QCOMPARE(session->accessToken, QString());
        // Qt's transport sends a request once more when the connection closes before any
        // answer; the program itself sends one exchange.
        if (failure != "connection closed")
            QCOMPARE(env.authorization->tokenRequests().size(), 1);
    }

    void unreachableTokenEndpoint()
    {
        // Nothing listens where the token URL points: the browser takes the redirect itself.
        const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        session->setEnvironment(dead, false);
        FakeBrowser browser;
        // Stands in for the service's redirect: it sends the listener code c with the request's
        // own state.
        browser.hook = [&browser](const QUrl &url) {
            const QUrlQuery query(url);
            QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
            callback.setQuery("code=c&state=" + query.queryItemValue("state"));
            browser.visit(callback);
            return true;
        };
        QSignalSpy errors(session, &OXUserSession::onAuthError);
        LogCapture::clear();
        session->requestToken();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QString("Error occurred during authorization. Please try to sign in again."));
        // The refused token connection is logged by its error name.
        QVERIFY(LogCapture::messages().contains("networkReplyFinished error: ConnectionRefusedError"));
    }

    void browserCannotBeOpened()
    {
        Environment env(false);
        QList<QUrl> asked;
        // An opener that returns false means no browser could be opened.
        UrlOpener::setOpener([&asked](const QUrl &url) {
            asked << url;
            return false;
        });
        session->requestToken();
        // One attempt to open is made, and one error naming the browser follows. The fake browser
        // is never used.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(env.errors.count(), 1);
        QVERIFY(env.errors.first().first().toString().contains("browser"));
        QCOMPARE(env.browser.openedUrls().size(), 0);
    }

    void refresh_data()
    {
        QTest::addColumn<QByteArray>("newRefreshToken");
        QTest::addColumn<QString>("expectedRefreshToken");
        QTest::newRow("new refresh token") << QByteArray("refresh-2") << "refresh-2";
        // The old refresh token holds a plus, slash, equals, percent and blank, so any re-encoding
        // of it would show.
        QTest::newRow("no refresh token: the old one stays") << QByteArray() << "r+1/2=3%4 5";
    }

    void refresh()
    {
        QFETCH(QByteArray, newRefreshToken);
        QFETCH(QString, expectedRefreshToken);
        Environment env(false);
        // The replies are used in order: sign-in, first refresh, second refresh.
        env.authorization->tokenReplies = {FakeAuthorizationServer::tokenJson("access-1", "r+1/2=3%4 5"),
                                           FakeAuthorizationServer::tokenJson("access-2", newRefreshToken),
                                           FakeAuthorizationServer::tokenJson("access-3", "refresh-3")};
        QVERIFY(signIn(env));
        QCOMPARE(session->refreshTokenValue, QString("r+1/2=3%4 5"));

        // A fixed clock makes the refresh time exact; lastRefreshMs records the clock's value when
        // refreshToken is called.
        session->setClock([] { return qint64(1714564800000); });
        LogCapture::clear();
        session->refreshToken();
        QCOMPARE(session->lastRefreshMs, qint64(1714564800000));
        QTRY_COMPARE(env.received.count(), 2);
        // A refresh emits tokenReceived(true), while a sign-in emits false.
        QCOMPARE(env.received.last().first().toBool(), true);
        QCOMPARE(env.errors.count(), 0);

        QList<FakeService::Request> tokens = env.authorization->tokenRequests();
        QCOMPARE(tokens.size(), 2);
        const QMap<QString, QString> form = FakeAuthorizationServer::form(tokens.last());
        // The refresh form holds the refresh token and client id, an empty client_secret field and
        // a redirect_uri, but no code.
        QCOMPARE(form.value("grant_type"), QString("refresh_token"));
        QCOMPARE(form.value("refresh_token"), QString("r+1/2=3%4 5"));
        QCOMPARE(form.value("client_id"), session->clientId());
        QVERIFY(form.contains("client_secret"));
        QCOMPARE(form.value("client_secret"), QString());
        QVERIFY(form.contains("redirect_uri"));
        QVERIFY(!form.contains("code"));

        QCOMPARE(session->accessToken, QString("access-2"));
        QCOMPARE(session->refreshTokenValue, expectedRefreshToken);
        // The stored refresh token matches the one in memory.
        QCOMPARE(readKeychainEntry(OXUserSession::refreshTokenKey()).value, expectedRefreshToken);
        // After a refresh the flow is still Granted.
        QCOMPARE(session->authFlow->status(), QAbstractOAuth::Status::Granted);
        QVERIFY(!LogCapture::contains("r+1/2=3%4 5"));
        QVERIFY(!LogCapture::contains("access-2"));

        // The next refresh sends what the session holds, exactly.
        session->setClock(nullptr);
        session->refreshToken();
        QTRY_COMPARE(env.received.count(), 3);
        tokens = env.authorization->tokenRequests();
        QCOMPARE(FakeAuthorizationServer::form(tokens.last()).value("refresh_token"), expectedRefreshToken);
    }

    // The failures are sent in reply to the refresh, with a good sign-in before and a good retry
    // after.
    void failedRefreshCanBeRetried_data() { addFailures({"HTTP 400", "no access token", "not JSON"}); }

    void failedRefreshCanBeRetried()
    {
        QFETCH(QString, failure);
        Environment env(true);
        env.authorization->tokenReplies = {FakeAuthorizationServer::tokenJson("access-1", "refresh-1"),
                                           TestOrvexOAuth2Flow::failure(failure),
                                           FakeAuthorizationServer::tokenJson("access-2", "refresh-2")};
        QVERIFY(signIn(env));
        session->refreshToken();
        QTRY_COMPARE(env.errors.count(), 1);
        QCOMPARE(env.errors.first().first().toString(),
                 QString("Error occurred during authorization. Please try to sign in again."));
        // A failed refresh keeps the earlier tokens.
        QCOMPARE(env.received.count(), 1);
        QCOMPARE(session->accessToken, QString("access-1"));
        QCOMPARE(session->refreshTokenValue, QString("refresh-1"));

        session->refreshToken();
        QTRY_COMPARE(env.received.count(), 2);
        QCOMPARE(env.errors.count(), 1);
        QCOMPARE(session->accessToken, QString("access-2"));
        // Three exchanges in all: the sign-in, the failed refresh and the successful retry.
        QCOMPARE(env.authorization->tokenRequests().size(), 3);
    }

    void refreshToUnreachableService()
    {
        // The service is on the heap so reset can remove it mid-test while the session stays
        // pointed at its address.
        auto service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        FakeAuthorizationServer authorization(*service, "/ws/oauth");
        FakeBrowser browser;
        session->setEnvironment(service->baseUrl(), false);
        QSignalSpy received(session, &OXUserSession::tokenReceived);
        QSignalSpy errors(session, &OXUserSession::onAuthError);
        session->requestToken();
        QTRY_COMPARE(received.count(), 1);
        service.reset();

        LogCapture::clear();
        // Each refresh against the gone service gives one error and leaves the flow Granted, so a
        // further refresh may still be tried.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            session->refreshToken();
            QTRY_COMPARE(errors.count(), attempt);
            QCOMPARE(errors.last().first().toString(),
                     QString("Error occurred during authorization. Please try to sign in again."));
            QCOMPARE(session->authFlow->status(), QAbstractOAuth::Status::Granted);
        }
        QCOMPARE(LogCapture::messages().count("networkReplyFinished error: ConnectionRefusedError"), 2);
        QCOMPARE(received.count(), 1);
        QCOMPARE(session->accessToken, QString("access-1"));
    }

    void refreshWithoutRefreshTokenIsReported()
    {
        Environment env(false);
        // The sign-in reply carries no refresh token.
        env.authorization->tokenReplies = {FakeAuthorizationServer::tokenJson("access-1", QByteArray())};
        QVERIFY(signIn(env));
        QCOMPARE(session->refreshTokenValue, QString());
        session->refreshToken();
        // refreshToken reports the error at once, with no wait, and sends no request.
        QCOMPARE(env.errors.count(), 1);
        QCOMPARE(env.errors.first().first().toString(), QString("Error occurred during authorization"));
        QCOMPARE(env.authorization->tokenRequests().size(), 1);
    }

    void refreshStaysWithTheEnvironmentOfTheSignIn()
    {
        Environment first(false);
        QVERIFY(signIn(first));
        // A second Environment moves the session to another service of the built-in kind. The
        // refresh must still go to the first service with the custom client id.
        Environment second(true);
        session->refreshToken();
        QTRY_COMPARE(first.received.count(), 2);
        QCOMPARE(first.authorization->tokenRequests().size(), 2);
        QCOMPARE(second.service.requestCount(), 0);
        QCOMPARE(FakeAuthorizationServer::form(first.authorization->tokenRequests().last()).value("client_id"),
                 OrvexConfig::oauthClientIdCustom());
    }

    void tokenResponseWithoutTypeOrLifetime()
    {
        Environment env(false);
        env.authorization->tokenReplies = {FakeService::Reply::json(R"({"access_token":"a","refresh_token":"r"})")};
        QVERIFY(signIn(env));
        // The authorization value is the type, a space and the token, so a missing type leaves a
        // leading space.
        QCOMPARE(session->authorizationValue(), QString(" a"));
        QCOMPARE(OXUserSettings::instance()->value("Session", "token_type", QVariant()).toString(), QString(""));
        // Without a lifetime the token does not stay alive; QTRY_VERIFY allows for the time that
        // takes.
        QTRY_VERIFY(!session->isTokenAlive());
    }

    void randomString_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("state") << 32;
        // The verifier length the session uses.
        QTest::newRow("code verifier") << int(OXUserSession::codeVerifierLength);
    }

    void randomString()
    {
        QFETCH(int, length);
        QSet<QString> seen;
        QSet<QChar> characters;
        // 200 draws must all differ and use only ASCII letters, digits and underscore.
        for (int i = 0; i < 200; ++i) {
            const QString value = OXUserSession::randomString(length);
            QCOMPARE(value.size(), length);
            for (QChar c : value) {
                QVERIFY(c.isLetterOrNumber() || c == '_');
                QVERIFY(c.unicode() < 128);
                characters.insert(c);
            }
            seen.insert(value);
        }
        QCOMPARE(seen.size(), 200);
        // 6400 or more draws from 63 characters reach all of them.
        QCOMPARE(characters.size(), 63);
    }

    // The sign-in tests rely on the fake server refusing what a standard one refuses.
    void codeVerifierGrammar_data()
    {
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<bool>("valid");
        // The rows probe both length bounds: 42 and 129 are refused, 43 and 128 accepted.
        QTest::newRow("32 characters") << QString(32, 'a') << false;
        QTest::newRow("42 characters") << QString(42, 'a') << false;
        QTest::newRow("43 characters") << QString(43, 'a') << true;
        QTest::newRow("128 characters") << QString(128, 'a') << true;
        QTest::newRow("129 characters") << QString(129, 'a') << false;
        // Sixty characters that include every unreserved punctuation mark.
        QTest::newRow("every unreserved character") << QString("ABCXYZabcxyz0189-._~").repeated(3) << true;
        QTest::newRow("a plus") << QString(50, 'a') + '+' << false;
        QTest::newRow("a blank") << QString(50, 'a') + ' ' << false;
        QTest::newRow("a letter outside ASCII") << QString(50, 'a') + QChar(0xe9) << false;
        // A verifier from the session's own generator must pass.
        QTest::newRow("64 from the generator")
            << OXUserSession::randomString(OXUserSession::codeVerifierLength) << true;
    }

    void codeVerifierGrammar()
    {
        QFETCH(QString, verifier);
        // Compares the result with the data column named "valid".
        QTEST(FakeAuthorizationServer::isValidCodeVerifier(verifier), "valid");
    }
};

// Builds the application object and runs every slot in order.
QTEST_MAIN(TestOrvexOAuth2Flow)
#include "tst_orvexoauth2flow.moc"
