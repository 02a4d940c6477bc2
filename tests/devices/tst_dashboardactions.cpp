#include "dashboard.h"
#include "fakeservice.h"
#include "orvexoauth2flow.h"
#include "oxusersession.h"
#include "recordingdialogs.h"

#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

void setSession(const QString &t_accessToken, const QString &t_refreshToken)
{
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = t_accessToken;
    session->refreshTokenValue = t_refreshToken;
    session->tokenExpiry = QDateTime::currentDateTime().addSecs(3600);
    session->lastRefreshMs = 0;
    session->tokenType = QStringLiteral("Bearer");
}

// The form fields of a revocation request, as "hint=token".
QString revoked(const FakeService::Request &request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.queryItemValue(QStringLiteral("token_type_hint")) + QLatin1Char('=')
           + form.queryItemValue(QStringLiteral("token"));
}

QByteArray tokenJson(const QByteArray &access, const QByteArray &refresh)
{
    return R"({"access_token": ")" + access + R"(", "refresh_token": ")" + refresh
           + R"(", "token_type": "Bearer", "expires_in": 3600})";
}

} // namespace

// The controller's device actions and its sign-out against the local fake service.
class TestDashboardActions : public QObject
{
    Q_OBJECT

    FakeService service;
    OXUserSession *session = OXUserSession::instance();

    // Paths below the environment's own prefixes.
    QByteArray api(const QByteArray &path) const { return (session->isProd ? "" : "/ws/api") + path; }
    QByteArray oauth(const QByteArray &path) const { return (session->isProd ? "/oauth" : "/ws/oauth") + path; }

    void useEnvironment(bool t_isProd)
    {
        // The kind alone changes nothing when the address stays: pass through another one.
        session->setEnvironment(QStringLiteral("unused.invalid"), t_isProd);
        session->setEnvironment(service.baseUrl(), t_isProd);
        service.clearRoutes();
        service.route("GET", api("/v2/me"), FakeService::Reply::json(R"({"id": 42, "userType": "TECHNICIAN"})"));
        service.route("POST", oauth("/revoke"), FakeService::Reply(200));
    }

    // A token arrives as after a sign-in; the profile request it sends is answered.
    void signIn(const QString &t_access, const QString &t_refresh)
    {
        setSession(t_access, t_refresh);
        session->userType.clear();
        const int before = service.requestCount();
        Q_EMIT session->tokenReceived(false);
        QVERIFY(service.waitForRequests(before + 1));
        QTRY_COMPARE(session->userType, QStringLiteral("TECHNICIAN"));
    }

    QList<FakeService::Request> requestsTo(const QByteArray &t_path, int t_from) const
    {
        QList<FakeService::Request> found;
        for (int i = t_from; i < service.requestCount(); ++i) {
            if (service.request(i).path == t_path)
                found << service.request(i);
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        useEnvironment(false);
        session->abandonAuthorization();
    }

    void cleanup()
    {
        session->abandonAuthorization();
        setSession(QString(), QString());
    }

    void revocationUsesTheOAuthPathOfTheEnvironment_data()
    {
        QTest::addColumn<bool>("isProd");
        QTest::newRow("custom") << false;
        QTest::newRow("built-in") << true;
    }

    void revocationUsesTheOAuthPathOfTheEnvironment()
    {
        QFETCH(bool, isProd);
        useEnvironment(isProd);
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        const int first = service.requestCount();

        dashboard.signOut();
        QTRY_COMPARE(showLogin.count(), 1);
        QCOMPARE(service.requestCount() - first, 2);
        QStringList sent;
        for (int i = first; i < service.requestCount(); ++i) {
            const FakeService::Request request = service.request(i);
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.path, QByteArray(isProd ? "/oauth/revoke" : "/ws/oauth/revoke"));
            QCOMPARE(request.query().queryItemValue(QStringLiteral("client_id")), session->clientId());
            QVERIFY(!request.hasHeader("Authorization"));
            sent << revoked(request);
        }
        QCOMPARE(sent, (QStringList{"refresh_token=r", "access_token=a"}));
        QVERIFY(session->accessToken.isEmpty());
        QVERIFY(session->refreshTokenValue.isEmpty());
    }

    // A refresh under way when the user signs out must not bring a token pair back.
    void signOutWhileARefreshRuns_data()
    {
        QTest::addColumn<QByteArray>("lateReply"); // empty: a refused refresh
        QTest::newRow("late grant") << tokenJson("late-access", "late-refresh");
        QTest::newRow("late failure") << QByteArray();
    }

    void signOutWhileARefreshRuns()
    {
        QFETCH(QByteArray, lateReply);
        service.route("POST", oauth("/token"), FakeService::Reply::held(FakeService::Reply::json("{}")));
        RecordingDialogs dialogs;
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        QSignalSpy received(session, &OXUserSession::tokenReceived);
        QSignalSpy authErrors(session, &OXUserSession::onAuthError);
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);

        const int refreshIndex = service.requestCount();
        session->refreshToken();
        QVERIFY(service.waitForRequests(refreshIndex + 1));
        QCOMPARE(service.request(refreshIndex).path, oauth("/token"));
        const QPointer<OrvexOAuth2Flow> flow = session->authFlow;
        QVERIFY(flow);

        dashboard.signOut();
        QTRY_COMPARE(showLogin.count(), 1);
        QCOMPARE(requestsTo(oauth("/revoke"), refreshIndex).size(), 2);
        QCOMPARE(revoked(requestsTo(oauth("/revoke"), refreshIndex).first()), QStringLiteral("refresh_token=r"));

        // The refresh's flow is gone with its connection, so its answer reaches no one.
        QTRY_VERIFY(flow.isNull());
        QTRY_COMPARE(service.openConnectionCount(), 0);
        const FakeService::Reply late = lateReply.isEmpty()
                                            ? FakeService::Reply::json(R"({"error": "invalid_grant"})", 400)
                                            : FakeService::Reply::json(lateReply);
        QVERIFY(!service.release(refreshIndex, late));
        QCOMPARE(received.count(), 0);
        QCOMPARE(authErrors.count(), 0);
        QVERIFY(session->accessToken.isEmpty());
        QVERIFY(session->refreshTokenValue.isEmpty());
        QVERIFY(dashboard.property("errorMessage").toString().isEmpty());
        QVERIFY(dialogs.shown.isEmpty());

        // The next sign-in after that works as ever.
        service.route("POST", oauth("/token"), FakeService::Reply::json(tokenJson("next", "next-r")));
        setSession(QStringLiteral("a2"), QStringLiteral("r2"));
        session->refreshToken();
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(session->accessToken, QStringLiteral("next"));
    }

    void secondSignOutWhileOneRunsIsIgnored()
    {
        service.route("POST", oauth("/revoke"), FakeService::Reply::held(FakeService::Reply(200)));
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy signingOut(&dashboard, &Dashboard::isSigningOutChanged);
        const int first = service.requestCount();

        dashboard.signOut();
        QTest::ignoreMessage(QtDebugMsg, "Sign out already running");
        dashboard.signOut();
        QVERIFY(service.waitForRequests(first + 1));
        QVERIFY(service.release(first));
        QVERIFY(service.waitForRequests(first + 2));
        // Also while the second revocation is under way.
        QTest::ignoreMessage(QtDebugMsg, "Sign out already running");
        dashboard.signOut();
        QVERIFY(dashboard.property("isSigningOut").toBool());
        QVERIFY(service.release(first + 1));
        QTRY_COMPARE(showLogin.count(), 1);

        QCOMPARE(service.requestCount() - first, 2);
        QCOMPARE(revoked(service.request(first)), QStringLiteral("refresh_token=r"));
        QCOMPARE(revoked(service.request(first + 1)), QStringLiteral("access_token=a"));
        QCOMPARE(signingOut.count(), 2); // on once, off once
        QVERIFY(service.heldRequests().isEmpty());
    }
};

QTEST_MAIN(TestDashboardActions)
#include "tst_dashboardactions.moc"
