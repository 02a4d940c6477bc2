#include "OXHttpRequestWorker.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "fakeservice.h"
#include "logcapture.h"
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

// A device list as the controller shows it: rows in the order given, each device named
// "pc-<id>" and offering "rdp". Owned by `owner`, which must outlive the controller that
// shows it, whether or not the controller releases it first.
struct ShownList
{
    DeviceListModel *model;
    DeviceFilterModel *filter;

    ShownList(QObject &t_owner, const QList<int> &t_nodeIds)
        : model(new DeviceListModel(&t_owner)),
          filter(new DeviceFilterModel(&t_owner))
    {
        for (int id : t_nodeIds) {
            DeviceRowItem row;
            row.nodeId = id;
            row.displayName = QStringLiteral("pc-%1").arg(id);
            row.managementOptions = QStringList{QStringLiteral("rdp")};
            model->append(row);
        }
        filter->setSourceModel(model);
        filter->setFilterRole(DeviceListModel::DisplayNameRole);
    }

    // The options of every source row, by node id.
    QMap<int, QStringList> options() const
    {
        QMap<int, QStringList> result;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            result.insert(model->data(index, DeviceListModel::NodeIdRole).toInt(),
                          model->data(index, DeviceListModel::ManagementOptionsRole).toStringList());
        }
        return result;
    }
};

QByteArray optionsPath(int t_nodeId)
{
    return "/ws/api/v2/device/" + QByteArray::number(t_nodeId) + "/remoting/options";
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

    // Every request the controller has sent has been answered and its reply handled: a
    // worker goes only after its signals have been delivered.
    static void waitUntilDelivered(Dashboard &t_dashboard)
    {
        QTRY_VERIFY(t_dashboard.findChildren<Orvex::OXHttpRequestWorker *>().isEmpty());
    }

    void answerOptions(int t_nodeId, const FakeService::Reply &t_reply)
    {
        service.route("GET", optionsPath(t_nodeId), t_reply);
    }

    // Points at the device's actions, as the row's menu does.
    static void pointAt(Dashboard &t_dashboard, int t_nodeId, int t_row)
    {
        t_dashboard.setSelectedDeviceId(t_nodeId);
        t_dashboard.setSelectedDeviceIndex(t_row);
        t_dashboard.requestDeviceManagementOptions();
    }

    // The node ids of the options requests from the given request on, in arrival order.
    QList<int> optionsRequests(int t_from) const
    {
        QList<int> ids;
        for (int i = t_from; i < service.requestCount(); ++i) {
            const QList<QByteArray> parts = service.request(i).path.split('/');
            if (service.request(i).path.endsWith("/remoting/options"))
                ids << parts.value(parts.size() - 3).toInt();
        }
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(service.start());
    }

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

    // Pointing at devices one after the other; each is asked for at most once in a row.
    void optionsAreAskedOncePerDeviceInARow_data()
    {
        QTest::addColumn<QList<int>>("pointed");
        QTest::addColumn<QList<int>>("asked");
        QTest::newRow("the same device twice") << QList<int>{40000, 40000} << QList<int>{40000};
        QTest::newRow("A, B, A") << QList<int>{1, 2, 1} << QList<int>{1, 2, 1};
        QTest::newRow("A, A, B, B") << QList<int>{1, 1, 2, 2} << QList<int>{1, 2};
    }

    void optionsAreAskedOncePerDeviceInARow()
    {
        QFETCH(QList<int>, pointed);
        QFETCH(QList<int>, asked);
        QObject owner;
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        ShownList list(owner, {1, 2, 40000, 99});
        dashboard.setFilterList(list.filter);
        for (int id : {1, 2, 40000, 99})
            answerOptions(id, FakeService::Reply::json(R"(["rdp"])"));
        const int first = service.requestCount();

        int previous = 0;
        for (int id : pointed) {
            pointAt(dashboard, id, 0);
            if (id != previous)
                QVERIFY(service.waitForRequests(service.requestCount() + 1));
            previous = id;
        }
        // A last, different device closes the sequence: whatever else was sent is in by then.
        pointAt(dashboard, 99, 3);
        QVERIFY(service.waitForRequests(first + asked.size() + 1));
        waitUntilDelivered(dashboard);
        QCOMPARE(optionsRequests(first), asked + QList<int>{99});
        for (int i = first; i < service.requestCount(); ++i) {
            QCOMPARE(service.request(i).method, QByteArray("GET"));
            QCOMPARE(service.request(i).header("Authorization"), QByteArray("Bearer a"));
        }
    }

    void withoutATokenNothingIsAsked()
    {
        QObject owner;
        Dashboard dashboard;
        ShownList list(owner, {1});
        dashboard.setFilterList(list.filter);
        const int first = service.requestCount();
        QTest::ignoreMessage(QtDebugMsg, "Management options need a signed-in session");
        pointAt(dashboard, 1, 0);
        // Once signed in, the same device is asked for.
        answerOptions(1, FakeService::Reply::json(R"(["rdp"])"));
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(service.requestCount() + 1));
        waitUntilDelivered(dashboard);
        QCOMPARE(optionsRequests(first), QList<int>{1});
    }

    // The reply of device 1 is on its way while the list or the selection changes; the
    // list shown when it arrives has the rows given, filtered by the text given, and the
    // hover has left the selected index where the row says.
    void optionsLandOnTheRowOfTheirDevice_data()
    {
        QTest::addColumn<QList<int>>("rowsAtReply"); // empty: the list of the request
        QTest::addColumn<QString>("filterAtReply");
        QTest::addColumn<int>("indexAtReply");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("updates");

        QTest::newRow("nothing changed") << QList<int>{} << "" << 0 << true << 1;
        QTest::newRow("rebuilt, device moved, index follows") << QList<int>{3, 1} << "" << 1 << true << 1;
        QTest::newRow("rebuilt, device moved, index stale") << QList<int>{3, 1} << "" << 0 << true << 0;
        QTest::newRow("rebuilt without the device") << QList<int>{3, 2} << "" << 0 << false << 0;
        QTest::newRow("rebuilt shorter, index beyond it") << QList<int>{1} << "" << 1 << true << 0;
        QTest::newRow("filtered out") << QList<int>{} << "pc-2" << 0 << true << 0;
        QTest::newRow("filtered, device moved up") << QList<int>{2, 1} << "pc-1" << 0 << true << 1;
    }

    void optionsLandOnTheRowOfTheirDevice()
    {
        QFETCH(QList<int>, rowsAtReply);
        QFETCH(QString, filterAtReply);
        QFETCH(int, indexAtReply);
        QFETCH(bool, written);
        QFETCH(int, updates);

        QObject owner;
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        ShownList requested(owner, {1, 2});
        dashboard.setFilterList(requested.filter);
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["rdp", "ORVEX_CONNECT", "terminal"])")));
        QSignalSpy updated(&dashboard, &Dashboard::managementActionsUpdated);
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));

        ShownList rebuilt(owner, rowsAtReply);
        ShownList &shown = rowsAtReply.isEmpty() ? requested : rebuilt;
        if (!rowsAtReply.isEmpty())
            dashboard.setFilterList(shown.filter);
        shown.filter->setFilterString(filterAtReply);
        dashboard.setSelectedDeviceIndex(indexAtReply);
        const QMap<int, QStringList> before = shown.options();

        QVERIFY(service.release(first));
        waitUntilDelivered(dashboard);
        QMap<int, QStringList> expected = before;
        if (written)
            expected[1] = QStringList{"rdp", "orvexconnect", "terminal"};
        QCOMPARE(shown.options(), expected);
        QCOMPARE(updated.count(), updates);
        if (!rowsAtReply.isEmpty())
            QCOMPARE(requested.options(), (QMap<int, QStringList>{{1, {"rdp"}}, {2, {"rdp"}}}));
    }

    // A reply for a device the user has left behind changes nothing, the one for the
    // device now pointed at is taken.
    void onlyTheOptionsOfThePointedDeviceAreTaken()
    {
        QObject owner;
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        ShownList list(owner, {1, 2});
        dashboard.setFilterList(list.filter);
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["teamviewer"])")));
        answerOptions(2, FakeService::Reply::held(FakeService::Reply::json(R"(["splashtop"])")));
        QSignalSpy updated(&dashboard, &Dashboard::managementActionsUpdated);
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        pointAt(dashboard, 2, 1);
        QVERIFY(service.waitForRequests(first + 2));

        QVERIFY(service.release(first));
        QVERIFY(service.release(first + 1));
        waitUntilDelivered(dashboard);
        QCOMPARE(list.options(), (QMap<int, QStringList>{{1, {"rdp"}}, {2, {"splashtop"}}}));
        QCOMPARE(updated.count(), 1);
    }

    // After these, pointing at the device asked for last asks again.
    void theSameDeviceIsAskedAgain_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("asked"); // requests for device 1 in all
        QTest::newRow("nothing happened") << "" << 1;
        QTest::newRow("the request failed") << "failure" << 2;
        QTest::newRow("a new list was shown") << "new list" << 2;
        QTest::newRow("the account ended") << "token cleared" << 2;
    }

    void theSameDeviceIsAskedAgain()
    {
        QFETCH(QString, event);
        QFETCH(int, asked);
        QObject owner;
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        ShownList list(owner, {1, 2});
        dashboard.setFilterList(list.filter);
        answerOptions(1, event == QLatin1String("failure") ? FakeService::Reply::json(R"({"error": "x"})", 500)
                                                           : FakeService::Reply::json(R"(["rdp"])"));
        answerOptions(2, FakeService::Reply::json(R"(["rdp"])"));
        const int first = service.requestCount();
        LogCapture::clear();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        waitUntilDelivered(dashboard);
        if (event == QLatin1String("failure")) {
            QVERIFY(LogCapture::contains(QStringLiteral("Error getting device 1 management options:")));
            // Other failures are only logged.
            QVERIFY(dashboard.property("errorMessage").toString().isEmpty());
            QCOMPARE(list.options().value(1), QStringList{"rdp"});
        }
        ShownList next(owner, {1, 2});
        if (event == QLatin1String("new list"))
            dashboard.setFilterList(next.filter);
        if (event == QLatin1String("token cleared")) {
            session->clearToken();
            signIn(QStringLiteral("b"), QStringLiteral("r"));
        }
        answerOptions(1, FakeService::Reply::json(R"(["rdp"])"));

        pointAt(dashboard, 1, 0);
        if (asked > 1)
            QVERIFY(service.waitForRequests(service.requestCount() + 1));
        pointAt(dashboard, 2, 1);
        QTRY_COMPARE(optionsRequests(first).size(), asked + 1);
        waitUntilDelivered(dashboard);
        QCOMPARE(optionsRequests(first).count(1), asked);
    }

    // Each token asks on an endpoint of its own; what was asked with an older token of the
    // same account still arrives, what the ended account asked for does not.
    void optionsAcrossTokens_data()
    {
        QTest::addColumn<bool>("accountEnded");
        QTest::newRow("token refreshed") << false;
        QTest::newRow("signed out and in again") << true;
    }

    void optionsAcrossTokens()
    {
        QFETCH(bool, accountEnded);
        QObject owner;
        Dashboard dashboard;
        signIn(QStringLiteral("a"), QStringLiteral("r"));
        ShownList list(owner, {1, 2});
        dashboard.setFilterList(list.filter);
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["teamviewer"])")));
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        QCOMPARE(service.request(first).header("Authorization"), QByteArray("Bearer a"));

        if (accountEnded)
            session->clearToken();
        signIn(QStringLiteral("b"), QStringLiteral("r"));
        dashboard.setFilterList(list.filter);
        answerOptions(2, FakeService::Reply::json(R"(["splashtop"])"));
        pointAt(dashboard, 2, 1);
        QTRY_COMPARE(optionsRequests(first).size(), 2);
        const FakeService::Request second = requestsTo(optionsPath(2), first).value(0);
        QCOMPARE(second.header("Authorization"), QByteArray("Bearer b"));

        // Back at device 1 before its first answer arrives; the newer answer comes first.
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["splashtop"])")));
        pointAt(dashboard, 1, 0);
        QTRY_COMPARE(optionsRequests(first).size(), 3);
        QVERIFY(service.release(service.requestCount() - 1));
        QTRY_COMPARE(list.options().value(1), QStringList{"splashtop"});
        QVERIFY(service.release(first));
        waitUntilDelivered(dashboard);
        QCOMPARE(list.options().value(1), QStringList{accountEnded ? "splashtop" : "teamviewer"});
    }

    void remoteDesktopAsksTheSceneForItsDialog()
    {
        Dashboard dashboard;
        QSignalSpy showRDP(&dashboard, &Dashboard::showRDP);
        QTest::ignoreMessage(QtDebugMsg, "Open Remote Desktop for node id = 40000");
        dashboard.openRemoteDesktop(40000);
        QCOMPARE(showRDP.count(), 1);
        QCOMPARE(showRDP.first().first().toInt(), 40000);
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
