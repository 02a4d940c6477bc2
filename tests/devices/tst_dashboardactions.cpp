/*
 * Drives the Dashboard controller against a local FakeService that records every request in
 * arrival order and can hold a reply until the test releases it. The tests check when device
 * management options are asked for, where late replies land, how an authentication failure of such
 * a request is handled, and how sign-out revokes both tokens. The free helpers build JSON replies
 * and read back the shown filter model and its source. The class's helpers register routes under
 * the prefixes of the chosen environment, emit tokenReceived as a sign-in would, and wait until
 * the profile, organizations and device list have been answered and shown. Each test notes
 * service.requestCount() before acting and inspects only requests from that index on. The
 * OXUserSession singleton is shared by all tests, so init and cleanup reset its environment,
 * authorization and tokens and clear the device cache.
 */
#include "OXHttpRequestWorker.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "orvexoauth2flow.h"
#include "oxusersession.h"
#include "recordingdialogs.h"
#include "testsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

// The form fields of a revocation request, as "hint=token".
QString revoked(const FakeService::Request &request)
{
    // The body is form-encoded, so reading it as a URL query yields its fields; a body without
    // them gives "=" because both values are then empty.
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.queryItemValue(QStringLiteral("token_type_hint")) + QLatin1Char('=')
           + form.queryItemValue(QStringLiteral("token"));
}

QByteArray tokenJson(const QByteArray &access, const QByteArray &refresh)
{
    // Builds a token grant with the given pair, type Bearer and a lifetime of 3600 seconds;
    // tokenJson("a2", "r2") is the grant whose access token authenticationFailureOfOptions then
    // waits for.
    return R"({"access_token": ")" + access + R"(", "refresh_token": ")" + refresh
           + R"(", "token_type": "Bearer", "expires_in": 3600})";
}

// A device list reply: each device named so that the names sort in the order given
// ("a-<id>", "b-<id>", ...), each offering "rdp".
QByteArray devicesJson(const QList<int> &t_nodeIds)
{
    QJsonArray devices;
    // For {3, 1} the names are "a-3" and "b-1", so a list sorted by name shows node 3 first, as
    // passed; the letter comes from the position, so the ids themselves may be in any order.
    for (int i = 0; i < t_nodeIds.size(); ++i) {
        devices.append(QJsonObject{
            {QStringLiteral("id"), t_nodeIds.at(i)},
            {QStringLiteral("displayName"), QStringLiteral("%1-%2").arg(QChar('a' + i)).arg(t_nodeIds.at(i))},
            {QStringLiteral("nodeClass"), QStringLiteral("WINDOWS_WORKSTATION")},
            {QStringLiteral("offline"), false},
            {QStringLiteral("managementOptions"), QJsonArray{QStringLiteral("rdp")}},
        });
    }
    return QJsonDocument(devices).toJson(QJsonDocument::Compact);
}

DeviceFilterModel *shownList(const Dashboard &t_dashboard)
{
    // The controller publishes its filter model as the "filterList" property; it is null until a
    // list has been shown, which every caller checks.
    return t_dashboard.property("filterList").value<DeviceFilterModel *>();
}

// The node ids of the rows the list shows, in their order.
QList<int> shownDevices(const Dashboard &t_dashboard)
{
    QList<int> ids;
    const DeviceFilterModel *filter = shownList(t_dashboard);
    // A null filter gives an empty list, so QTRY_COMPARE can poll this before the first list
    // exists and simply keep waiting.
    for (int row = 0; filter && row < filter->rowCount(); ++row)
        ids << filter->index(row, 0).data(DeviceListModel::NodeIdRole).toInt();
    return ids;
}

// The options of every row of the shown list's source, hidden rows included, by node id.
QMap<int, QStringList> shownOptions(const Dashboard &t_dashboard)
{
    QMap<int, QStringList> result;
    const DeviceFilterModel *filter = shownList(t_dashboard);
    // The source is read instead of the filter so rows hidden by the filter string still appear;
    // optionsLandOnTheRowOfTheirDevice needs this to see options written to a filtered-out row.
    const QAbstractItemModel *source = filter ? filter->sourceModel() : nullptr;
    for (int row = 0; source && row < source->rowCount(); ++row) {
        const QModelIndex index = source->index(row, 0);
        result.insert(index.data(DeviceListModel::NodeIdRole).toInt(),
                      index.data(DeviceListModel::ManagementOptionsRole).toStringList());
    }
    return result;
}

QByteArray optionsPath(int t_nodeId)
{
    // The prefix is the custom environment's "/ws/api", which init selects before every test that
    // answers options.
    return "/ws/api/v2/device/" + QByteArray::number(t_nodeId) + "/remoting/options";
}

} // namespace

// The controller's device actions and its sign-out against the local fake service.
class TestDashboardActions : public QObject
{
    Q_OBJECT

    FakeService service;
    // The session is a process-wide singleton: its tokens, environment and clock outlive each test
    // unless init, cleanup or the test itself resets them.
    OXUserSession *session = OXUserSession::instance();

    // Paths below the environment's own prefixes.
    QByteArray api(const QByteArray &path) const { return (session->isProd ? "" : "/ws/api") + path; }
    // In the custom environment api("/v2/me") is "/ws/api/v2/me" and oauth("/revoke") is
    // "/ws/oauth/revoke"; in the built-in one they are "/v2/me" and "/oauth/revoke".
    QByteArray oauth(const QByteArray &path) const { return (session->isProd ? "/oauth" : "/ws/oauth") + path; }

    // Points the session at the fake service with the given kind and replaces every route with the
    // defaults: a technician profile, a revocation that succeeds, no organizations and an empty
    // device list. The routes are built after setEnvironment because api and oauth read isProd.
    void useEnvironment(bool t_isProd)
    {
        // The kind alone changes nothing when the address stays: pass through another one.
        session->setEnvironment(QStringLiteral("unused.invalid"), t_isProd);
        session->setEnvironment(service.baseUrl(), t_isProd);
        // Routes of the previous test, held ones included, are dropped before the defaults go in.
        service.clearRoutes();
        // The user type "TECHNICIAN" is the value waitForTokenRequests waits for to know the
        // profile has been handled.
        service.route("GET", api("/v2/me"), FakeService::Reply::json(R"({"id": 42, "userType": "TECHNICIAN"})"));
        service.route("POST", oauth("/revoke"), FakeService::Reply(200));
        service.route("GET", api("/v2/organizations"), FakeService::Reply::json("[]"));
        serveDevices({});
    }

    void serveDevices(const QList<int> &t_nodeIds)
    {
        // Replaces only the device-list route; devicesJson's letter prefixes make the shown order
        // the order given here.
        service.route("GET", api("/v2/devices-detailed"), FakeService::Reply::json(devicesJson(t_nodeIds)));
    }

    // A token arrives as after a sign-in; the profile, the organizations and the device
    // list it asks for are answered, and the list is shown.
    void signIn(Dashboard &t_dashboard, const QString &t_access, const QString &t_refresh,
                const QList<int> &t_devices = {1, 2})
    {
        // Routed before the token goes out, since the token is what asks for the device list.
        serveDevices(t_devices);
        setSession(t_access, t_refresh);
        // Cleared so that seeing "TECHNICIAN" again proves this token's profile reply was handled,
        // not a value left from an earlier sign-in.
        session->userType.clear();
        // Requests are counted from here, so the waits below look only at what this token caused.
        const int before = service.requestCount();
        // The signal is emitted straight on the session with no OAuth exchange; setSession has
        // already stored the pair.
        Q_EMIT session->tokenReceived(false);
        waitForTokenRequests(t_dashboard, before, t_devices);
    }

    // What every token asks for has been answered: the profile, the organizations and the
    // device list, which is shown.
    void waitForTokenRequests(Dashboard &t_dashboard, int t_from, const QList<int> &t_devices)
    {
        // Each path is awaited at exactly one request from t_from on; the comparison fails if
        // none, or more than one, has arrived by the time it succeeds or times out.
        QTRY_COMPARE(service.requestsTo(api("/v2/me"), t_from).size(), 1);
        QTRY_COMPARE(service.requestsTo(api("/v2/organizations"), t_from).size(), 1);
        QTRY_COMPARE(service.requestsTo(api("/v2/devices-detailed"), t_from).size(), 1);
        QTRY_COMPARE(session->userType, QStringLiteral("TECHNICIAN"));
        // Checked last because the rows appear only after the device reply has been parsed and
        // published.
        QTRY_COMPARE(shownDevices(t_dashboard), t_devices);
    }

    // The shown list is asked for again and replaced by the rows given.
    void rebuildList(Dashboard &t_dashboard, const QList<int> &t_devices)
    {
        serveDevices(t_devices);
        const int before = service.requestCount();
        // requestDevicesByOrg asks again for the organization already selected.
        t_dashboard.requestDevicesByOrg();
        QTRY_COMPARE(service.requestsTo(api("/v2/devices-detailed"), before).size(), 1);
        QTRY_COMPARE(shownDevices(t_dashboard), t_devices);
    }

    // Every request the controller has sent has been answered and its reply handled: a
    // worker goes only after its signals have been delivered.
    static void waitUntilDelivered(Dashboard &t_dashboard, int t_stillHeld = 0)
    {
        // Workers are children of the dashboard and leave only after their signals are out, so a
        // count of t_stillHeld means every other reply has been handled; a held reply keeps its
        // worker, hence the 1 passed while one request is held.
        QTRY_COMPARE(t_dashboard.findChildren<Orvex::OXHttpRequestWorker *>().size(), t_stillHeld);
    }

    void answerOptions(int t_nodeId, const FakeService::Reply &t_reply)
    {
        // Each device gets its own route, so replies can differ, fail or be held per device.
        service.route("GET", optionsPath(t_nodeId), t_reply);
    }

    // Points at the device's actions, as the row's menu does.
    static void pointAt(Dashboard &t_dashboard, int t_nodeId, int t_row)
    {
        // The id and the row index are both set before asking; the index is what
        // optionsLandOnTheRowOfTheirDevice later moves to see where the reply lands.
        t_dashboard.setSelectedDeviceId(t_nodeId);
        t_dashboard.setSelectedDeviceIndex(t_row);
        t_dashboard.requestDeviceManagementOptions();
    }

    // The node ids of the options requests from the given request on, in arrival order.
    QList<int> optionsRequests(int t_from) const
    {
        QList<int> ids;
        for (int i = t_from; i < service.requestCount(); ++i) {
            // "/ws/api/v2/device/40000/remoting/options" splits into parts ending "device",
            // "40000", "remoting", "options", so the third part from the end is the node id.
            const QList<QByteArray> parts = service.request(i).path.split('/');
            // Every other request, such as a profile or device list sent meanwhile, is skipped.
            if (service.request(i).path.endsWith("/remoting/options"))
                ids << parts.value(parts.size() - 3).toInt();
        }
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once, before any message, so LogCapture::contains sees everything logged
        // during the run.
        LogCapture::install();
        // The service must be listening before init hands its baseUrl to the session.
        QVERIFY(service.start());
    }

    void init()
    {
        // A list cached by an earlier test would otherwise show at once and change what the tests
        // expect.
        CachedDevicesManager::instance()->clear();
        // Every test starts in the custom environment; revocationUsesTheOAuthPathOfTheEnvironment
        // switches it for itself.
        useEnvironment(false);
        session->abandonAuthorization();
    }

    void cleanup()
    {
        session->abandonAuthorization();
        // Both tokens are emptied so the next test starts signed out, which
        // withoutATokenNothingIsAsked relies on.
        setSession(QString(), QString());
    }

    // Pointing at devices one after the other; each is asked for at most once in a row.
    void optionsAreAskedOncePerDeviceInARow_data()
    {
        // "pointed" lists the ids pointed at in turn, "asked" the options requests expected for
        // them, in order.
        QTest::addColumn<QList<int>>("pointed");
        QTest::addColumn<QList<int>>("asked");
        QTest::newRow("the same device twice") << QList<int>{40000, 40000} << QList<int>{40000};
        // Device 1 is asked twice because device 2 was asked in between; only a repeat of the
        // device asked last is skipped.
        QTest::newRow("A, B, A") << QList<int>{1, 2, 1} << QList<int>{1, 2, 1};
        QTest::newRow("A, A, B, B") << QList<int>{1, 1, 2, 2} << QList<int>{1, 2};
    }

    void optionsAreAskedOncePerDeviceInARow()
    {
        QFETCH(QList<int>, pointed);
        QFETCH(QList<int>, asked);
        Dashboard dashboard;
        // Node 99 is kept out of every row's pointed list so the last pointing below always sends
        // a request.
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"), {1, 2, 40000, 99});
        // Every device the sequences may point at gets an answer of ["rdp"].
        for (int id : {1, 2, 40000, 99})
            answerOptions(id, FakeService::Reply::json(R"(["rdp"])"));
        const int first = service.requestCount();

        // 0 is a node id no row uses, so the first pointing always counts as new.
        int previous = 0;
        for (int id : pointed) {
            pointAt(dashboard, id, 0);
            // A request is awaited only when the device differs from the one before; for a repeat
            // none comes and the wait would time out.
            if (id != previous)
                QVERIFY(service.waitForRequests(service.requestCount() + 1));
            previous = id;
        }
        // A last, different device closes the sequence: whatever else was sent is in by then.
        pointAt(dashboard, 99, 3);
        // The expected requests plus the one for 99; for "A, A, B, B" this waits for first + 3.
        QVERIFY(service.waitForRequests(first + asked.size() + 1));
        waitUntilDelivered(dashboard);
        // Order and content together: a repeat that slipped through would show up as an extra id.
        QCOMPARE(optionsRequests(first), asked + QList<int>{99});
        // The total also rules out any other request, such as a device list, sent after first.
        QCOMPARE(service.requestCount() - first, asked.size() + 1);
        for (int i = first; i < service.requestCount(); ++i) {
            QCOMPARE(service.request(i).method, QByteArray("GET"));
            // Every request carries the access token "a" of signIn.
            QCOMPARE(service.request(i).header("Authorization"), QByteArray("Bearer a"));
        }
    }

    void withoutATokenNothingIsAsked()
    {
        Dashboard dashboard;
        const int first = service.requestCount();
        // ignoreMessage both hides the debug line and makes the test fail if it is not logged.
        QTest::ignoreMessage(QtDebugMsg, "Management options need a signed-in session");
        // cleanup left no token, so this pointing sends nothing.
        pointAt(dashboard, 1, 0);
        // Once signed in, the same device is asked for.
        answerOptions(1, FakeService::Reply::json(R"(["rdp"])"));
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"));
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(service.requestCount() + 1));
        waitUntilDelivered(dashboard);
        // One request for node 1 in all: the attempt without a token sent none and did not count
        // as the last one asked, since the second pointing at the same device still asks.
        QCOMPARE(optionsRequests(first), QList<int>{1});
    }

    // The reply of device 1 is on its way while the list or the selection changes; the
    // list shown when it arrives has the rows given (in the order shown), filtered by the
    // text given, and the hover has left the selected index where the row says.
    void optionsLandOnTheRowOfTheirDevice_data()
    {
        QTest::addColumn<QList<int>>("rowsAtReply"); // empty: the list of the request
        QTest::addColumn<QString>("filterAtReply");
        QTest::addColumn<int>("indexAtReply");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("updates");

        QTest::newRow("nothing changed") << QList<int>{} << "" << 0 << true << 1;
        QTest::newRow("rebuilt, device moved, index follows") << QList<int>{3, 1} << "" << 1 << true << 1;
        // The list becomes {3, 1}, so device 1 moves to row 1 while the index stays at 0, on
        // device 3: the options are still written to device 1's row, but no update is signalled.
        QTest::newRow("rebuilt, device moved, index stale") << QList<int>{3, 1} << "" << 0 << true << 0;
        QTest::newRow("rebuilt without the device") << QList<int>{3, 2} << "" << 0 << false << 0;
        // The list {1} has no row 1, so the index points past the end; the options go to device
        // 1's row with no update.
        QTest::newRow("rebuilt shorter, index beyond it") << QList<int>{1} << "" << 1 << true << 0;
        // Filter "-2" keeps only "b-2", so device 1 is hidden and the selected row 0 is device 2.
        QTest::newRow("filtered out") << QList<int>{} << "-2" << 0 << true << 0;
        // Rebuilt as {2, 1} the names are "a-2" and "b-1"; filter "-1" leaves device 1 alone at
        // shown row 0, where the index points, so one update is signalled.
        QTest::newRow("filtered, device moved up") << QList<int>{2, 1} << "-1" << 0 << true << 1;
    }

    void optionsLandOnTheRowOfTheirDevice()
    {
        QFETCH(QList<int>, rowsAtReply);
        QFETCH(QString, filterAtReply);
        QFETCH(int, indexAtReply);
        QFETCH(bool, written);
        QFETCH(int, updates);

        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"), {1, 2});
        // Held until released, so the list and the selection can change while it is on its way.
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["rdp", "ORVEX_CONNECT", "terminal"])")));
        // Made after sign-in, so only signals caused by the options reply are counted.
        QSignalSpy updated(&dashboard, &Dashboard::managementActionsUpdated);
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        // The options request is the last one recorded; its index is kept for the release below.
        const int optionsRequest = service.requestCount() - 1;

        // An empty row keeps the list of the request, so no device-list request is sent.
        if (!rowsAtReply.isEmpty())
            rebuildList(dashboard, rowsAtReply);
        // An empty filter string shows every row.
        shownList(dashboard)->setFilterString(filterAtReply);
        dashboard.setSelectedDeviceIndex(indexAtReply);
        // One worker is left, the held options request; everything the rebuild sent has been
        // delivered.
        waitUntilDelivered(dashboard, 1);
        QCOMPARE(service.heldRequests(), QList<int>{optionsRequest});
        // Taken before the release, so only device 1's entry may differ afterwards.
        const QMap<int, QStringList> before = shownOptions(dashboard);

        QVERIFY(service.release(optionsRequest));
        waitUntilDelivered(dashboard);
        QMap<int, QStringList> expected = before;
        // The reply's "ORVEX_CONNECT" is expected as "orvexconnect" in the row, while "rdp" and
        // "terminal" stay as sent.
        if (written)
            expected[1] = QStringList{"rdp", "orvexconnect", "terminal"};
        QCOMPARE(shownOptions(dashboard), expected);
        // Whether an update is signalled follows the selected index still showing device 1, not
        // whether the options were written.
        QCOMPARE(updated.count(), updates);
    }

    // A reply for a device the user has left behind changes nothing, the one for the
    // device now pointed at is taken.
    void onlyTheOptionsOfThePointedDeviceAreTaken()
    {
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"), {1, 2});
        // Both replies are held, so both requests are out before either answer.
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["teamviewer"])")));
        answerOptions(2, FakeService::Reply::held(FakeService::Reply::json(R"(["splashtop"])")));
        QSignalSpy updated(&dashboard, &Dashboard::managementActionsUpdated);
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        // Row 1 is device 2, named "b-2".
        pointAt(dashboard, 2, 1);
        QVERIFY(service.waitForRequests(first + 2));

        // Device 1's reply is released first, after device 2 has been pointed at, so it is not
        // taken.
        QVERIFY(service.release(first));
        QVERIFY(service.release(first + 1));
        waitUntilDelivered(dashboard);
        // Device 1 keeps the "rdp" its list row brought; only device 2's "splashtop" is written.
        QCOMPARE(shownOptions(dashboard), (QMap<int, QStringList>{{1, {"rdp"}}, {2, {"splashtop"}}}));
        // One update, for device 2.
        QCOMPARE(updated.count(), 1);
    }

    // After these, pointing at the device asked for last asks again.
    void theSameDeviceIsAskedAgain_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("asked"); // requests for device 1 in all
        // "asked" counts requests for device 1 over the whole test; with nothing in between,
        // pointing at it again sends nothing.
        QTest::newRow("nothing happened") << "" << 1;
        QTest::newRow("the request failed") << "failure" << 2;
        QTest::newRow("a new list was shown") << "new list" << 2;
        QTest::newRow("the account ended") << "token cleared" << 2;
    }

    void theSameDeviceIsAskedAgain()
    {
        QFETCH(QString, event);
        QFETCH(int, asked);
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"), {1, 2});
        // For the failure row the first answer is a 500 with a JSON body.
        answerOptions(1, event == QLatin1String("failure") ? FakeService::Reply::json(R"({"error": "x"})", 500)
                                                           : FakeService::Reply::json(R"(["rdp"])"));
        answerOptions(2, FakeService::Reply::json(R"(["rdp"])"));
        const int first = service.requestCount();
        // Emptied so contains() below finds only this attempt's error.
        LogCapture::clear();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        waitUntilDelivered(dashboard);
        if (event == QLatin1String("failure")) {
            QVERIFY(LogCapture::contains(QStringLiteral("Error getting device 1 management options:")));
            // Other failures are only logged.
            QVERIFY(dashboard.property("errorMessage").toString().isEmpty());
            // The row keeps the options the device list brought.
            QCOMPARE(shownOptions(dashboard).value(1), QStringList{"rdp"});
        }
        // The same devices shown again as a new list are enough for device 1 to be asked again.
        if (event == QLatin1String("new list"))
            rebuildList(dashboard, {1, 2});
        if (event == QLatin1String("token cleared")) {
            // The token is cleared first, so the sign-in with "b" starts a new account rather than
            // refreshing the old one.
            session->clearToken();
            signIn(dashboard, QStringLiteral("b"), QStringLiteral("r"), {1, 2});
        }
        // Success from here on, also for the failure row.
        answerOptions(1, FakeService::Reply::json(R"(["rdp"])"));

        const int second = service.requestCount();
        pointAt(dashboard, 1, 0);
        // A second request for device 1 is awaited only where one is expected.
        if (asked > 1)
            QVERIFY(service.waitForRequests(second + 1));
        // Pointing at device 2 closes the sequence: once its request is in, whatever was sent for
        // device 1 is in too.
        pointAt(dashboard, 2, 1);
        // The requests for device 1 plus the one for device 2.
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
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"), {1, 2});
        // Held, so it is still on its way when the token changes.
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["teamviewer"])")));
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        // The first options request went out with token "a".
        QCOMPARE(service.request(first).header("Authorization"), QByteArray("Bearer a"));

        // Without clearToken the next token is a refresh of the same account; with it the account
        // has ended.
        if (accountEnded)
            session->clearToken();
        // Token "b" arrives either way; device 2 is then asked with it.
        signIn(dashboard, QStringLiteral("b"), QStringLiteral("r"), {1, 2});
        answerOptions(2, FakeService::Reply::json(R"(["splashtop"])"));
        pointAt(dashboard, 2, 1);
        QTRY_COMPARE(optionsRequests(first).size(), 2);
        QCOMPARE(service.requestsTo(optionsPath(2), first).value(0).header("Authorization"), QByteArray("Bearer b"));

        // Back at device 1 before its first answer arrives; the newer answer comes first.
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"(["splashtop"])")));
        // Device 1 again: this third options request uses token "b" and is held too.
        pointAt(dashboard, 1, 0);
        QTRY_COMPARE(optionsRequests(first).size(), 3);
        // The newest request, device 1 with token "b", is answered first and taken.
        QVERIFY(service.release(service.requestCount() - 1));
        QTRY_COMPARE(shownOptions(dashboard).value(1), QStringList{"splashtop"});
        // The first reply, asked with token "a", now arrives last.
        QVERIFY(service.release(first));
        waitUntilDelivered(dashboard);
        // After a refresh the older reply still replaces the row with "teamviewer"; after the
        // account ended it is dropped and "splashtop" stays.
        QCOMPARE(shownOptions(dashboard).value(1), QStringList{accountEnded ? "splashtop" : "teamviewer"});
    }

    // An authentication failure of the options request: refresh when the session can, wait
    // for a refresh already running or for the token that has replaced the one sent, and
    // sign out only when nothing else is left.
    void authenticationFailureOfOptions_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<bool>("signedOut");
        // "refreshed": a refresh ran because of the 401; "signedOut": the login was shown and both
        // tokens emptied.
        QTest::newRow("refresh possible") << "" << true << false;
        QTest::newRow("no refresh token") << "no refresh token" << false << true;
        QTest::newRow("refresh already running") << "refresh running" << false << false;
        QTest::newRow("sent with a replaced token") << "token replaced" << false << false;
    }

    void authenticationFailureOfOptions()
    {
        QFETCH(QString, situation);
        QFETCH(bool, refreshed);
        QFETCH(bool, signedOut);
        RecordingDialogs dialogs;
        // Captured by reference, so advancing now below changes what the session's clock returns.
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        session->setClock([&now] { return now; });
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"), {1, 2});
        // In the "refresh running" row the grant is held so the refresh started below is still
        // running when the 401 arrives.
        service.route("POST", oauth("/token"),
                      situation == QLatin1String("refresh running")
                          ? FakeService::Reply::held(FakeService::Reply::json(tokenJson("a2", "r2")))
                          : FakeService::Reply::json(tokenJson("a2", "r2")));
        // The 401 is held so each situation can be set up after the request went out with token
        // "a".
        answerOptions(1, FakeService::Reply::held(FakeService::Reply::json(R"({"error": "not_authenticated"})", 401)));
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        const int first = service.requestCount();
        pointAt(dashboard, 1, 0);
        QVERIFY(service.waitForRequests(first + 1));
        const int optionsRequest = service.requestCount() - 1;

        // Without a refresh token the 401 has nothing to refresh with.
        if (situation == QLatin1String("no refresh token"))
            session->refreshTokenValue.clear();
        if (situation == QLatin1String("refresh running")) {
            // The wait makes sure this refresh's token request is out before the 401 is released.
            session->refreshToken();
            QTRY_COMPARE(service.requestsTo(oauth("/token"), first).size(), 1);
        }
        // Token "b" replaces "a", the one the options request was sent with.
        if (situation == QLatin1String("token replaced"))
            signIn(dashboard, QStringLiteral("b"), QStringLiteral("r"), {1, 2});
        // Noted after the setup, so only something the 401 causes can change it.
        const qint64 lastRefresh = session->lastRefreshMs;
        now += 60000; // any refresh asked for from here on has a time of its own

        QVERIFY(service.release(optionsRequest));
        waitUntilDelivered(dashboard);
        // With the clock a minute ahead, a refresh from the 401 leaves a different lastRefreshMs,
        // so a change tells that one ran.
        QCOMPARE(session->lastRefreshMs != lastRefresh, refreshed);
        QCOMPARE(showLogin.count(), signedOut ? 1 : 0);
        QCOMPARE(session->accessToken.isEmpty(), signedOut);
        // The refresh token is empty after a sign-out, or in the row that cleared it.
        QCOMPARE(session->refreshTokenValue.isEmpty(), signedOut || situation == QLatin1String("no refresh token"));
        // No row shows a dialog.
        QVERIFY(dialogs.shown.isEmpty());
        if (refreshed) {
            QTRY_COMPARE(session->accessToken, QStringLiteral("a2"));
            // The new token "a2" asks for the profile, organizations and device list again,
            // counted from after the options request.
            waitForTokenRequests(dashboard, optionsRequest + 1, {1, 2});
        }
        // Restored because the clock lambda refers to now, a local of this test.
        session->setClock(nullptr);
    }

    void remoteDesktopAsksTheSceneForItsDialog()
    {
        Dashboard dashboard;
        QSignalSpy showRDP(&dashboard, &Dashboard::showRDP);
        QTest::ignoreMessage(QtDebugMsg, "Open Remote Desktop for node id = 40000");
        // The request is given as a signal with the node id; this shows no dialog of its own.
        dashboard.openRemoteDesktop(40000);
        QCOMPARE(showRDP.count(), 1);
        // The signal's first argument is the node id.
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
        // Set before the dashboard exists, so its sign-in uses the chosen environment's paths.
        useEnvironment(isProd);
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"));
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        const int first = service.requestCount();

        dashboard.signOut();
        QTRY_COMPARE(showLogin.count(), 1);
        // Exactly two requests: one revocation per token, and nothing else.
        QCOMPARE(service.requestCount() - first, 2);
        QStringList sent;
        for (int i = first; i < service.requestCount(); ++i) {
            const FakeService::Request request = service.request(i);
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.path, QByteArray(isProd ? "/oauth/revoke" : "/ws/oauth/revoke"));
            // client_id goes in the URL query, not in the form body.
            QCOMPARE(request.query().queryItemValue(QStringLiteral("client_id")), session->clientId());
            // The revocation carries no bearer header.
            QVERIFY(!request.hasHeader("Authorization"));
            sent << revoked(request);
        }
        // The refresh token is revoked first, then the access token.
        QCOMPARE(sent, (QStringList{"refresh_token=r", "access_token=a"}));
        QVERIFY(session->accessToken.isEmpty());
        QVERIFY(session->refreshTokenValue.isEmpty());
    }

    // A refresh under way when the user signs out must not bring a token pair back.
    void signOutWhileARefreshRuns_data()
    {
        // "startedDuring": the refresh starts after the first revocation has gone out, else before
        // sign-out; "lateReply": the refresh's answer released at the end, empty for a refused
        // grant.
        QTest::addColumn<bool>("startedDuring");   // else before the sign-out
        QTest::addColumn<QByteArray>("lateReply"); // empty: a refused refresh
        QTest::newRow("late grant") << false << tokenJson("late-access", "late-refresh");
        QTest::newRow("late failure") << false << QByteArray();
        QTest::newRow("started during the sign-out, late grant") << true << tokenJson("late-access", "late-refresh");
    }

    void signOutWhileARefreshRuns()
    {
        QFETCH(bool, startedDuring);
        QFETCH(QByteArray, lateReply);
        // Every refresh is held, so the one started below is still running when sign-out happens.
        service.route("POST", oauth("/token"), FakeService::Reply::held(FakeService::Reply::json("{}")));
        // With the revocations held too, sign-out stays under way while the refresh starts.
        if (startedDuring)
            service.route("POST", oauth("/revoke"), FakeService::Reply::held(FakeService::Reply(200)));
        RecordingDialogs dialogs;
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"));
        // Spies made after sign-in, so the sign-in's own tokenReceived is not counted.
        QSignalSpy received(session, &OXUserSession::tokenReceived);
        QSignalSpy authErrors(session, &OXUserSession::onAuthError);
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);

        const int first = service.requestCount();
        if (startedDuring) {
            dashboard.signOut();
            // The first revocation is in and held.
            QVERIFY(service.waitForRequests(first + 1));
        }
        // The refresh request will be the next one the service records.
        const int refreshIndex = service.requestCount();
        session->refreshToken();
        QVERIFY(service.waitForRequests(refreshIndex + 1));
        QCOMPARE(service.requestsTo(oauth("/token"), first).size(), 1);
        QCOMPARE(service.requestsTo(oauth("/token"), first).first().index, refreshIndex);
        // A guarded pointer that turns null once the flow object is deleted.
        const QPointer<OrvexOAuth2Flow> flow = session->authFlow;
        QVERIFY(flow);

        if (startedDuring) {
            // Releasing the refresh-token revocation lets the access-token one go out; that one is
            // then released too.
            QVERIFY(service.release(first));
            QTRY_COMPARE(service.requestsTo(oauth("/revoke"), first).size(), 2);
            QVERIFY(service.release(service.requestsTo(oauth("/revoke"), first).last().index));
        } else {
            dashboard.signOut();
        }
        QTRY_COMPARE(showLogin.count(), 1);
        QCOMPARE(service.requestsTo(oauth("/revoke"), first).size(), 2);
        // The first revocation names "r", the refresh token of sign-in, not any token the running
        // refresh could bring.
        QCOMPARE(revoked(service.requestsTo(oauth("/revoke"), first).first()), QStringLiteral("refresh_token=r"));

        // The refresh's flow is gone with its connection, so its answer reaches no one.
        QTRY_VERIFY(flow.isNull());
        // No connection is left open, the refresh's included.
        QTRY_COMPARE(service.openConnectionCount(), 0);
        // Either a grant or a refused grant, so both outcomes are shown to change nothing.
        const FakeService::Reply late = lateReply.isEmpty()
                                            ? FakeService::Reply::json(R"({"error": "invalid_grant"})", 400)
                                            : FakeService::Reply::json(lateReply);
        // release fails since the refresh's connection is closed, so the late answer is delivered
        // to nobody.
        QVERIFY(!service.release(refreshIndex, late));
        // Nothing follows from it: no token signal, no auth error, no tokens, no error text and no
        // dialog.
        QCOMPARE(received.count(), 0);
        QCOMPARE(authErrors.count(), 0);
        QVERIFY(session->accessToken.isEmpty());
        QVERIFY(session->refreshTokenValue.isEmpty());
        QVERIFY(dashboard.property("errorMessage").toString().isEmpty());
        QVERIFY(dialogs.shown.isEmpty());

        // The next sign-in after that works as ever.
        service.route("POST", oauth("/token"), FakeService::Reply::json(tokenJson("next", "next-r")));
        // A pair stored as a fresh sign-in would; the refresh below is answered at once.
        setSession(QStringLiteral("a2"), QStringLiteral("r2"));
        const int next = service.requestCount();
        session->refreshToken();
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(session->accessToken, QStringLiteral("next"));
        // The new token loads the profile, organizations and device list as usual.
        waitForTokenRequests(dashboard, next, {1, 2});
    }

    void secondSignOutWhileOneRunsIsIgnored()
    {
        // Revocations are held, so sign-out stays under way while signOut is called again.
        service.route("POST", oauth("/revoke"), FakeService::Reply::held(FakeService::Reply(200)));
        Dashboard dashboard;
        signIn(dashboard, QStringLiteral("a"), QStringLiteral("r"));
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy signingOut(&dashboard, &Dashboard::isSigningOutChanged);
        const int first = service.requestCount();

        dashboard.signOut();
        // The second call is ignored and logs this debug message.
        QTest::ignoreMessage(QtDebugMsg, "Sign out already running");
        dashboard.signOut();
        QVERIFY(service.waitForRequests(first + 1));
        QVERIFY(service.release(first));
        // With the first revocation released, the second one, for the access token, goes out.
        QVERIFY(service.waitForRequests(first + 2));
        // Also while the second revocation is under way.
        QTest::ignoreMessage(QtDebugMsg, "Sign out already running");
        dashboard.signOut();
        // Still signing out while the second revocation is held.
        QVERIFY(dashboard.property("isSigningOut").toBool());
        QVERIFY(service.release(first + 1));
        QTRY_COMPARE(showLogin.count(), 1);

        // Two revocations in all: neither ignored call sent another.
        QCOMPARE(service.requestCount() - first, 2);
        QCOMPARE(revoked(service.request(first)), QStringLiteral("refresh_token=r"));
        QCOMPARE(revoked(service.request(first + 1)), QStringLiteral("access_token=a"));
        // isSigningOutChanged fired once on and once off.
        QCOMPARE(signingOut.count(), 2); // on once, off once
        // Nothing is left held for the next test.
        QVERIFY(service.heldRequests().isEmpty());
    }
};

// Creates the application object and runs the private slots as test functions; the moc include is
// needed because the Q_OBJECT class is defined in the .cpp.
QTEST_MAIN(TestDashboardActions)
#include "tst_dashboardactions.moc"
