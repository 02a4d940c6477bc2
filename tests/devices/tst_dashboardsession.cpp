// The main-window controller across tokens and accounts: refreshes caused by its own
// requests, concurrent authentication failures, sign-out and the next account, the layout
// decision and the selection after an organization reload.

#include "OXSystemApi.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "fakeplatformprobe.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "manualscheduler.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "recordingdialogs.h"
#include "testsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// Drives a Dashboard against an in-process FakeService, a ManualScheduler whose timers only run
// when a test fires them, and the OXUserSession singleton, whose tokens each test sets and cleanup
// clears. init installs default routes for the profile, an empty organization list, one device and
// successful revocations, and a test's own route calls then take their place. Replies wrapped in
// Reply::held wait until the test releases them by request index, which fixes the order of
// arrivals. Checks read the requests recorded since a starting count, signal spies, dashboard
// properties and LogCapture counts. These are the paths the fake service answers, and requestsTo
// and indexOf match recorded requests against them.
const QByteArray devicesPath("/ws/api/v2/devices-detailed");
const QByteArray organizationsPath("/ws/api/v2/organizations");
const QByteArray profilePath("/ws/api/v2/me");
const QByteArray tokenPath("/ws/oauth/token");
const QByteArray searchPath("/ws/api/v2/devices/search");
const QByteArray componentsPath("/ws/api/v2/components");

// The body the routes send with status 401 wherever a token is to be refused.
const QByteArray notAuthenticated(R"({"error": "not_authenticated"})");

// Ids count up from t_firstId in list order, so {"A", "B"} with the default gives ids 1 and 2.
// Every device has the same nodeClass, and an empty list gives "[]".
QByteArray devicesJson(const QStringList &t_names, int t_firstId = 1)
{
    QJsonArray devices;
    int id = t_firstId;
    for (const QString &name : t_names)
        devices.append(QJsonObject{{"id", id++}, {"displayName", name}, {"nodeClass", "WINDOWS_WORKSTATION"}});
    return QJsonDocument(devices).toJson(QJsonDocument::Compact);
}

// Each pair becomes one object, with first as the id and second as the name, in the order given.
QByteArray organizationsJson(const QList<QPair<int, QString>> &t_organizations)
{
    QJsonArray array;
    for (const auto &organization : t_organizations)
        array.append(QJsonObject{{"id", organization.first}, {"name", organization.second}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reads column 0 with DisplayNameRole in row order from the model behind the filterList property.
// When that property holds no DeviceFilterModel the loop never runs and the result is empty, so a
// comparison with an empty list also passes in that case.
QStringList shownNames(const Dashboard &t_dashboard)
{
    QStringList names;
    const auto *list = t_dashboard.property("filterList").value<DeviceFilterModel *>();
    for (int row = 0; list && row < list->rowCount(); ++row)
        names << list->data(list->index(row, 0), DeviceListModel::DisplayNameRole).toString();
    return names;
}

// A revocation as "hint=token".
QString revoked(const FakeService::Request &t_request)
{
    // The body is read as URL-encoded form data. A missing item reads as an empty string, so a
    // body with neither item gives "=". For example, token=r1&token_type_hint=refresh_token gives
    // "refresh_token=r1".
    const QUrlQuery form(QString::fromUtf8(t_request.body));
    return form.queryItemValue(QStringLiteral("token_type_hint")) + QLatin1Char('=')
           + form.queryItemValue(QStringLiteral("token"));
}

// Names come in the list's own order, and the tests expect the "All" row first.
QStringList organizationNames(const Dashboard &t_dashboard)
{
    QStringList names;
    for (const OrganizationRowItem &row : t_dashboard.organizationList.items())
        names << row.name;
    return names;
}

} // namespace

// The fields are shared by every test function, and init and cleanup reset them around each one.
class TestDashboardSession : public QObject
{
    Q_OBJECT

    FakeService service;
    // Rebuilt in init and dropped in cleanup, so "shown" holds only the dialogs of the current
    // test. An empty "shown" is how tests prove that no message box appeared.
    std::unique_ptr<RecordingDialogs> boxes;
    // Tests read the results of fire(delay) and pending(delay) as counts of timers at that delay.
    // As the tests use them, 300 follows a search, 1000 turns on the busy indicator and 2000
    // starts the update check.
    ManualScheduler timers;

    // A dashboard with the test's timers.
    std::unique_ptr<Dashboard> newDashboard()
    {
        auto dashboard = std::make_unique<Dashboard>();
        // Set before any token arrives, so that every timer the dashboard starts goes through the
        // manual scheduler.
        dashboard->setScheduler(timers.scheduler());
        return dashboard;
    }

    // A sign-in: the token arrives as the session announces it.
    void tokenArrives(const QString &t_access, const QString &t_refresh = QStringLiteral("refresh"))
    {
        // The tokens are stored before the signal, so its receivers see them. An empty t_refresh
        // gives a session that cannot be refreshed.
        setSession(t_access, t_refresh);
        Q_EMIT OXUserSession::instance()->tokenReceived(false);
    }

    int indexOf(const QByteArray &t_path, int t_from)
    {
        // The search starts at t_from, so requests from before a test's starting count are
        // skipped. The index returned is the one release() takes, and -1 means no match.
        for (int i = t_from; i < service.requestCount(); ++i) {
            if (service.request(i).path == t_path)
                return i;
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every test needs the service, so a failed start stops the whole run here.
        QVERIFY(service.start());
        // Points the session's requests at the fake service.
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
        // Needed before any test counts log lines with LogCapture::count.
        LogCapture::install();
    }

    void init()
    {
        // Clearing first means no route from the previous test survives. Routes a test adds later
        // for the same method and path are the ones that answer.
        service.clearRoutes();
        service.route("GET", profilePath, FakeService::Reply::json(R"({"id": 42, "userType": "TECHNICIAN"})"));
        service.route("GET", organizationsPath, FakeService::Reply::json("[]"));
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"PC-1"})));
        service.route("POST", "/ws/oauth/revoke", FakeService::Reply(200));
        boxes = std::make_unique<RecordingDialogs>();
        timers.clear();
        LogCapture::clear();
        // Keeps the update check from scheduling a timer at 2000 in every test except the one that
        // turns it on.
        OXUserSettings::instance()->setIsCheckUpdateAtStart(false);
    }

    void cleanup()
    {
        // Removes the fake platform probe that the update test installs.
        OXPlatformDetails::instance()->setProbe(nullptr);
        // Let every reply of the test reach its receivers while they still exist.
        QTRY_VERIFY(service.heldRequests().isEmpty());
        boxes.reset();
        timers.clear();
        OXUserSession *session = OXUserSession::instance();
        // The singleton outlives each test, so its tokens and user type are cleared here to make
        // the next test start signed out.
        session->accessToken.clear();
        session->refreshTokenValue.clear();
        session->userType.clear();
    }

    void ownAuthenticationFailureRefreshesAndReloads()
    {
        // Only the "expired" token is refused with 401, and any other token gets two fresh
        // devices.
        service.route("GET", devicesPath, [](const FakeService::Request &request) {
            if (request.header("Authorization") == "Bearer expired")
                return FakeService::Reply::json(notAuthenticated, 401);
            return FakeService::Reply::json(devicesJson({"Fresh-1", "Fresh-2"}));
        });
        // The new token is held until the test has looked at the busy indicator: otherwise
        // the whole round can be over before the first check.
        service.route(
            "POST", tokenPath,
            FakeService::Reply::held(FakeService::Reply::json(
                R"({"access_token": "renewed", "refresh_token": "r2", "token_type": "Bearer", "expires_in": 3600})")));
        auto dashboard = newDashboard();
        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy invalidated(OXUserSession::instance(), &OXUserSession::tokenInvalidated);
        // Requests before this count belong to earlier tests and are ignored by requestsTo.
        const int before = service.requestCount();
        tokenArrives(QStringLiteral("expired"));
        // The list's own request fails; the busy indicator is on by then.
        QTRY_COMPARE(service.requestsTo(devicesPath, before).size(), 1);
        // Fires the busy indicator's timer. The check is ">= 1" because more than one timer may be
        // due at 1000.
        QVERIFY(timers.fire(1000) >= 1);
        QVERIFY(dashboard->property("isLoading").toBool());

        QTRY_COMPARE(service.requestsTo(tokenPath, before).size(), 1);
        // Still only one device request, because the retry waits until the held refresh is
        // answered.
        QCOMPARE(service.requestsTo(devicesPath, before).size(), 1);
        QVERIFY(service.release(service.requestsTo(tokenPath, before).first().index));
        QTRY_COMPARE(service.requestsTo(devicesPath, before).size(), 2);
        // The retried request carries the renewed token rather than the expired one.
        QCOMPARE(service.requestsTo(devicesPath, before).last().header("Authorization"), QByteArray("Bearer renewed"));
        QTRY_COMPARE(shownNames(*dashboard), (QStringList{"Fresh-1", "Fresh-2"}));
        QVERIFY(!dashboard->property("isLoading").toBool());
        // None of the sign-out paths ran: no login screen, no token invalidation and no dialog.
        QCOMPARE(showLogin.count(), 0);
        QCOMPARE(invalidated.count(), 0);
        QVERIFY(boxes->shown.isEmpty());
    }

    void failuresDuringARefreshWaitForIt()
    {
        // Both the list and the search are refused, and the refresh is held and then answered with
        // 400.
        service.route("GET", devicesPath, FakeService::Reply::json(notAuthenticated, 401));
        service.route("GET", searchPath, FakeService::Reply::json(notAuthenticated, 401));
        service.route("POST", tokenPath, FakeService::Reply::held(FakeService::Reply::json(R"({"error": "x"})", 400)));
        auto dashboard = newDashboard();
        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy invalidated(OXUserSession::instance(), &OXUserSession::tokenInvalidated);
        const int before = service.requestCount();
        tokenArrives(QStringLiteral("expired"));
        QTRY_COMPARE(service.requestsTo(tokenPath, before).size(), 1);
        QVERIFY(OXUserSession::instance()->isRefreshInProgress());

        // A search fails with the same token while the refresh runs: no second refresh
        // (the 10 s gate would refuse it) and no sign-out.
        dashboard->makeSearch(QStringLiteral("pc"));
        // The search timer at 300 is the only timer due, and firing it sends the search.
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(service.requestsTo(searchPath, before).size(), 1);
        // This log line shows that the search's 401 joined the running refresh instead of starting
        // a second one.
        QTRY_COMPARE(LogCapture::count(QStringLiteral("Token refresh already running")), 1);
        QCOMPARE(service.requestsTo(tokenPath, before).size(), 1);
        QCOMPARE(showLogin.count(), 0);
        QCOMPARE(invalidated.count(), 0);
        // While the refresh waits, the expired token stays in place.
        QCOMPARE(OXUserSession::instance()->accessToken, QStringLiteral("expired"));

        // The refresh's outcome decides: refused, the sign-in button shows.
        QSignalSpy authError(OXUserSession::instance(), &OXUserSession::onAuthError);
        // The held token request is the only held request, so taking the first one releases it
        // with its 400.
        QVERIFY(service.release(service.heldRequests().first()));
        // Waiting for onAuthError lets the failed refresh finish before the button and busy flag
        // are read.
        QVERIFY(authError.wait());
        QVERIFY(!OXUserSession::instance()->isRefreshInProgress());
        QVERIFY(dashboard->property("isSignInButtonVisible").toBool());
        QVERIFY(!dashboard->property("isLoading").toBool());
        QVERIFY(boxes->shown.isEmpty());
    }

    void replyOfAReplacedTokenSignsNobodyOut()
    {
        // Only requests made with "first" are held and then refused, while later tokens get
        // "PC-2".
        service.route("GET", devicesPath, [](const FakeService::Request &request) {
            if (request.header("Authorization") == "Bearer first")
                return FakeService::Reply::held(FakeService::Reply::json(notAuthenticated, 401));
            return FakeService::Reply::json(devicesJson({"PC-2"}));
        });
        auto dashboard = newDashboard();
        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        const int before = service.requestCount();
        tokenArrives(QStringLiteral("first"));
        QTRY_COMPARE(service.requestsTo(devicesPath, before).size(), 1);
        // The index of the held request is kept so it can be released after the token has changed.
        const int held = indexOf(devicesPath, before);

        // A new token replaces the endpoint object; the old request fails afterwards.
        tokenArrives(QStringLiteral("second"));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC-2"});
        // Marks a refresh as just done, so the 10 s gate would refuse a new one and a failure
        // taken as current would end in sign-out. showLogin staying at 0 therefore shows that the
        // stale reply is not acted on.
        OXUserSession::instance()->lastRefreshMs = OXUserSession::instance()->currentMSecsSinceEpoch();
        QVERIFY(service.release(held));
        // The replaced endpoint object delivers its answer, then goes.
        QTRY_COMPARE(dashboard->findChildren<Orvex::OXSystemApi *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(service.requestsTo(tokenPath, before).size(), 0);
        QCOMPARE(showLogin.count(), 0);
        QCOMPARE(OXUserSession::instance()->accessToken, QStringLiteral("second"));
        QCOMPARE(shownNames(*dashboard), QStringList{"PC-2"});
        QVERIFY(boxes->shown.isEmpty());
    }

    void failureWithoutPossibleRefreshSignsOut()
    {
        // Every device request is refused, and no refresh token is given in this test.
        service.route("GET", devicesPath, FakeService::Reply::json(notAuthenticated, 401));
        auto dashboard = newDashboard();
        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy spinnerClosed(dashboard.get(), &Dashboard::forceCheckUpdatesSpinnerClose);
        const int before = service.requestCount();
        tokenArrives(QStringLiteral("only"), QString());
        // With nothing to refresh with, the 401 leads straight to the login screen, and the update
        // spinner is also told to close once.
        QTRY_COMPARE(showLogin.count(), 1);
        QCOMPARE(spinnerClosed.count(), 1);
        // No token request is sent at all, and both tokens are cleared.
        QCOMPARE(service.requestsTo(tokenPath, before).size(), 0);
        QVERIFY(OXUserSession::instance()->accessToken.isEmpty());
        QVERIFY(OXUserSession::instance()->refreshTokenValue.isEmpty());
        QVERIFY(boxes->shown.isEmpty());
    }

    void nextAccountSeesNothingOfTheFirst()
    {
        // The account is told apart only by the bearer token in the Authorization header.
        const auto isAnn = [](const FakeService::Request &request) {
            return request.header("Authorization") == "Bearer ann";
        };
        service.route("GET", organizationsPath, [isAnn](const FakeService::Request &request) {
            return FakeService::Reply::json(isAnn(request) ? organizationsJson({{5, "Ann's company"}})
                                                           : organizationsJson({{9, "Bob's company"}}));
        });
        service.route("GET", devicesPath, [isAnn](const FakeService::Request &request) {
            if (isAnn(request))
                return FakeService::Reply::json(
                    devicesJson({"Ann " + request.query().queryItemValue(QStringLiteral("df"))}));
            // Bob's devices are held, so the test can look at the window between his sign-in and
            // their arrival.
            return FakeService::Reply::held(FakeService::Reply::json(devicesJson({"Bob-PC"})));
        });
        // Both search the same text; each reply is held until the test lets it go.
        service.route("GET", searchPath, [isAnn](const FakeService::Request &request) {
            const QByteArray name = isAnn(request) ? "Ann-laptop" : "Bob-laptop";
            return FakeService::Reply::held(
                FakeService::Reply::json(R"({"query": "ann", "devices": [{"id": 3, "displayName": ")" + name
                                         + R"(", "matchAttr": "name", "matchAttrValue": "x"}]})"));
        });
        auto dashboard = newDashboard();
        tokenArrives(QStringLiteral("ann"));
        QTRY_COMPARE(organizationNames(*dashboard), (QStringList{"All", "Ann's company"}));
        // Row 0 is "All", so row 1 with id 5 selects Ann's company before its devices are
        // requested.
        dashboard->setSelectedOrgIndex(1);
        dashboard->setSelectedOrgId(5);
        dashboard->requestDevicesByOrg();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Ann type=AGENT AND org=5"});
        const int annFrom = service.requestCount();
        dashboard->makeSearch(QStringLiteral("ann"));
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(service.requestsTo(searchPath, annFrom).size(), 1);
        // Ann's search is left held, and its index is kept to release it after Bob has signed in.
        const int annSearch = indexOf(searchPath, annFrom);

        // Ann signs out while her search is still out.
        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        dashboard->signOut();
        QTRY_COMPARE(showLogin.count(), 1);
        QVERIFY(OXUserSession::instance()->accessToken.isEmpty());
        // Sign-out leaves only the "All" row, no devices, no selection, no search text, no result
        // count and no user type.
        QCOMPARE(organizationNames(*dashboard), QStringList{"All"});
        QCOMPARE(shownNames(*dashboard), QStringList{});
        QCOMPARE(dashboard->property("selectedOrgId").toInt(), 0);
        QCOMPARE(dashboard->property("selectedOrgIndex").toInt(), 0);
        QVERIFY(dashboard->property("searchString").toString().isEmpty());
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 0);
        QVERIFY(OXUserSession::instance()->userType.isEmpty());

        // Bob signs in: until his devices arrive nothing is shown, and nothing of Ann's.
        const int bobFrom = service.requestCount();
        tokenArrives(QStringLiteral("bob"));
        QTRY_COMPARE(organizationNames(*dashboard), (QStringList{"All", "Bob's company"}));
        QTRY_COMPARE(service.requestsTo(devicesPath, bobFrom).size(), 1);
        const FakeService::Request bobDevices = service.requestsTo(devicesPath, bobFrom).first();
        // Bob's first list asks with the plain "type=AGENT" filter, so Ann's selection of
        // organization 5 did not carry over.
        QCOMPARE(bobDevices.query().queryItemValue(QStringLiteral("df")), QStringLiteral("type=AGENT"));
        // Ann's search text is not sent again for Bob.
        QCOMPARE(service.requestsTo(searchPath, bobFrom).size(), 0);
        QCOMPARE(shownNames(*dashboard), QStringList{});
        QVERIFY(service.release(bobDevices.index));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Bob-PC"});

        // Bob searches the same text; Ann's late answer must not become his result.
        dashboard->makeSearch(QStringLiteral("ANN"));
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(service.requestsTo(searchPath, bobFrom).size(), 1);
        // Ann's late answer arrives only now, after Bob's own search is out.
        QVERIFY(service.release(annSearch));
        QTRY_COMPARE(dashboard->findChildren<Orvex::OXSystemApi *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        // Once Ann's endpoint object is gone, Bob's list is still unchanged.
        QCOMPARE(shownNames(*dashboard), QStringList{"Bob-PC"});
        QVERIFY(service.release(service.requestsTo(searchPath, bobFrom).first().index));
        // Only the release of Bob's own search changes the list.
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Bob-laptop"});
    }

    void layoutFollowsWhicheverArrivesLast_data()
    {
        // Each row gives the profile body, the number of organizations, which reply is released
        // last and the expected small mode. For example, an END_USER with one organization expects
        // small mode whichever reply comes last.
        QTest::addColumn<QByteArray>("profile"); // empty: the profile request fails
        QTest::addColumn<int>("organizations");
        QTest::addColumn<bool>("profileLast");
        QTest::addColumn<bool>("small");
        const QByteArray endUser(R"({"id": 7, "userType": "END_USER"})");
        const QByteArray technician(R"({"id": 8, "userType": "TECHNICIAN"})");
        QTest::newRow("end user, one organization, profile last") << endUser << 1 << true << true;
        QTest::newRow("end user, one organization, organizations last") << endUser << 1 << false << true;
        QTest::newRow("end user, two organizations, profile last") << endUser << 2 << true << false;
        QTest::newRow("end user, two organizations, organizations last") << endUser << 2 << false << false;
        QTest::newRow("end user, no organization") << endUser << 0 << false << true;
        QTest::newRow("technician, one organization") << technician << 1 << false << false;
        // "technician" in lower case expects small mode like an END_USER, so only the exact
        // upper-case value counts as a technician here.
        QTest::newRow("technician in lower case is an end user")
            << QByteArray(R"({"id": 9, "userType": "technician"})") << 1 << true << true;
        // An empty profile makes the route answer 500, and that row expects the layout of a
        // technician.
        QTest::newRow("failed profile counts as technician") << QByteArray() << 1 << true << false;
    }

    void layoutFollowsWhicheverArrivesLast()
    {
        QFETCH(QByteArray, profile);
        QFETCH(int, organizations);
        QFETCH(bool, profileLast);
        QFETCH(bool, small);
        QList<QPair<int, QString>> rows;
        // Builds "Org 1" to "Org n" with ids 1 to n, and zero rows when organizations is 0.
        for (int i = 1; i <= organizations; ++i)
            rows << qMakePair(i, QStringLiteral("Org %1").arg(i));
        service.route("GET", organizationsPath,
                      FakeService::Reply::held(FakeService::Reply::json(organizationsJson(rows))));
        service.route("GET", profilePath,
                      FakeService::Reply::held(profile.isEmpty() ? FakeService::Reply::json("{}", 500)
                                                                 : FakeService::Reply::json(profile)));
        if (profile.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^User profile response error:"));
        auto dashboard = newDashboard();
        QSignalSpy modeChanged(dashboard.get(), &Dashboard::isSmallModeChanged);
        const int before = service.requestCount();
        tokenArrives(QStringLiteral("t"));
        // Waits until both the profile and the organization requests are out and held.
        QTRY_COMPARE(service.heldRequests().size(), 2);
        const int profileIndex = indexOf(profilePath, before);
        const int organizationsIndex = indexOf(organizationsPath, before);
        QSignalSpy loaded(&dashboard->organizationList, &OrganizationList::dataLoaded);
        // After the first reply the mode signal fires once, and it fires again after the second.
        // The value that counts is the one computed once both have arrived.
        QVERIFY(service.release(profileLast ? organizationsIndex : profileIndex));
        QTRY_COMPARE(modeChanged.count(), 1);
        QVERIFY(service.release(profileLast ? profileIndex : organizationsIndex));
        QTRY_COMPARE(modeChanged.count(), 2);
        QCOMPARE(dashboard->property("isSmallMode").toBool(), small);
        // The last signal's argument agrees with the property.
        QCOMPARE(modeChanged.last().first().toBool(), small);
    }

    void selectionFollowsTheOrganizationAfterReload()
    {
        QByteArray organizations = organizationsJson({{5, "Alpha"}, {7, "Beta"}});
        // The lambda captures the local by reference, so each reassignment below changes what the
        // next reload receives.
        service.route("GET", organizationsPath, [&organizations](const FakeService::Request &) {
            return FakeService::Reply::json(organizations);
        });
        // Each list names the filter it answers.
        service.route("GET", devicesPath, [](const FakeService::Request &request) {
            // Each device name is the df value of its request, such as "type=AGENT AND org=7".
            return FakeService::Reply::json(devicesJson({request.query().queryItemValue(QStringLiteral("df"))}));
        });
        auto dashboard = newDashboard();
        QSignalSpy loaded(&dashboard->organizationList, &OrganizationList::dataLoaded);
        tokenArrives(QStringLiteral("t"));
        QVERIFY(loaded.wait());
        // Row 2 is Beta, after "All" and Alpha.
        dashboard->setSelectedOrgIndex(2);
        dashboard->setSelectedOrgId(7);
        dashboard->requestDevicesByOrg();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"type=AGENT AND org=7"});

        // Renamed: the organization moves to another row; the selection moves with it.
        organizations = organizationsJson({{5, "Zulu"}, {7, "Beta"}});
        dashboard->organizationList.reload();
        QVERIFY(loaded.wait());
        QCOMPARE(dashboard->property("selectedOrgIndex").toInt(), 1);
        QCOMPARE(dashboard->property("selectedOrgId").toInt(), 7);

        // Gone: "All" is selected and its devices are loaded.
        organizations = organizationsJson({{5, "Zulu"}});
        const int before = service.requestCount();
        dashboard->organizationList.reload();
        QVERIFY(loaded.wait());
        QCOMPARE(dashboard->property("selectedOrgIndex").toInt(), 0);
        QCOMPARE(dashboard->property("selectedOrgId").toInt(), 0);
        QTRY_COMPARE(service.requestsTo(devicesPath, before).size(), 1);
        QCOMPARE(service.requestsTo(devicesPath, before).first().query().queryItemValue(QStringLiteral("df")),
                 QStringLiteral("type=AGENT"));
    }

    void updateCheckAtStartRunsAfterTheFirstTokenWithTheSettingOn()
    {
        // The components reply is held, so a new token can arrive while the check is still out.
        service.route("GET", componentsPath, FakeService::Reply::held(FakeService::Reply::json("{}")));
        // A platform with an installer of its own; on other platforms no check runs.
        auto probe = std::make_unique<FakePlatformProbe>();
        // Windows is set as the platform for this test, and cleanup removes the probe again.
        probe->os = PlatformProbe::OperatingSystem::Windows;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        auto dashboard = newDashboard();
        tokenArrives(QStringLiteral("t1"));
        // With the setting off, the first token schedules nothing at 2000.
        QCOMPARE(timers.pending(2000), 0);

        // Switched on later: the next token schedules the check, once for the run.
        OXUserSettings::instance()->setIsCheckUpdateAtStart(true);
        tokenArrives(QStringLiteral("t2"));
        // Turning the setting on lets the next token schedule one check, and a third token does
        // not add another.
        QCOMPARE(timers.pending(2000), 1);
        tokenArrives(QStringLiteral("t3"));
        QCOMPARE(timers.pending(2000), 1);
        const int before = service.requestCount();
        QCOMPARE(timers.fire(2000), 1);
        QTRY_COMPARE(service.requestsTo(componentsPath, before).size(), 1);
        // The check runs with whichever token is current when its timer fires, here t3.
        QCOMPARE(service.requestsTo(componentsPath, before).first().header("Authorization"), QByteArray("Bearer t3"));

        // A check cut off by a new token is asked again with the new one.
        tokenArrives(QStringLiteral("t4"));
        // t4 arrives while t3's check is still held, so the check is sent again with t4.
        QTRY_COMPARE(service.requestsTo(componentsPath, before).size(), 2);
        QCOMPARE(service.requestsTo(componentsPath, before).last().header("Authorization"), QByteArray("Bearer t4"));
        // Both held component requests are released, so cleanup's wait for held requests can
        // finish.
        for (int index : service.heldRequests())
            service.release(index);
    }

    void endpointUsesBeforeTheFirstTokenOnlyLog()
    {
        auto dashboard = newDashboard();
        // Before the first token each call only writes a debug line. reload writes both the
        // devices line and the organizations line.
        QTest::ignoreMessage(QtDebugMsg, "Devices cannot be requested before a sign-in");
        dashboard->requestDevicesByOrg();
        QTest::ignoreMessage(QtDebugMsg, "Devices cannot be requested before a sign-in");
        QTest::ignoreMessage(QtDebugMsg, "Organizations cannot be reloaded before a sign-in");
        dashboard->reload();
        dashboard->makeSearch(QStringLiteral("pc"));
        // The search waits for its 300 timer, and only then writes its line.
        QTest::ignoreMessage(QtDebugMsg, "Devices cannot be searched before a sign-in");
        QCOMPARE(timers.fire(300), 1);
        // No busy indicator is scheduled, and no endpoint object exists yet.
        QCOMPARE(timers.pending(1000), 0);
        QVERIFY(!dashboard->property("isLoading").toBool());
        QVERIFY(dashboard->findChildren<Orvex::OXSystemApi *>().isEmpty());
    }

    void tokensMetDuringSignOutAreAllRevoked_data()
    {
        // True: a refresh started elsewhere grants a new pair while the revocations run;
        // false: a device request fails with the expired token meanwhile.
        QTest::addColumn<bool>("grantedAnyway");
        // Revocations are listed in the order they are sent. Without a refresh, r1 is revoked
        // before a1. When a refresh grants r2 and a2, r1, r2 and a2 are revoked, and a1 is not.
        QTest::addColumn<QStringList>("revocations");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("request fails with an expired token")
            << false << QStringList{"refresh_token=r1", "access_token=a1"} << 0;
        QTest::newRow("a refresh grants a new pair anyway")
            << true << QStringList{"refresh_token=r1", "refresh_token=r2", "access_token=a2"} << 1;
    }

    void tokensMetDuringSignOutAreAllRevoked()
    {
        QFETCH(bool, grantedAnyway);
        QFETCH(QStringList, revocations);
        QFETCH(int, refreshes);
        service.route(
            "POST", tokenPath,
            FakeService::Reply::json(
                R"({"access_token": "a2", "refresh_token": "r2", "token_type": "Bearer", "expires_in": 3600})"));
        // Revocations are held, so events can be placed between them.
        service.route("POST", "/ws/oauth/revoke", FakeService::Reply::held(FakeService::Reply(200)));
        auto dashboard = newDashboard();
        tokenArrives(QStringLiteral("a1"), QStringLiteral("r1"));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC-1"});
        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy granted(OXUserSession::instance(), &OXUserSession::tokenReceived);
        const int before = service.requestCount();
        dashboard->signOut();
        // The first revocation is out and held, and the sign-out is still running.
        QTRY_COMPARE(service.heldRequests().size(), 1);

        if (grantedAnyway) {
            // The refresh starts outside the dashboard while sign-out runs, and the test waits
            // until the new pair has been granted.
            OXUserSession::instance()->refreshToken();
            QVERIFY(granted.wait());
        } else {
            service.route("GET", devicesPath, FakeService::Reply::json(notAuthenticated, 401));
            dashboard->reload();
            // The log line shows that the refused list reached the handler for authentication
            // errors.
            QTRY_COMPARE(LogCapture::count(QStringLiteral("On authentication required error")), 1);
        }
        // The revocations are answered one by one until the sign-out ends.
        while (showLogin.isEmpty()) {
            QTRY_VERIFY(!service.heldRequests().isEmpty() || !showLogin.isEmpty());
            if (!service.heldRequests().isEmpty())
                QVERIFY(service.release(service.heldRequests().first()));
        }
        QStringList sent;
        for (const FakeService::Request &request : service.requestsTo("/ws/oauth/revoke", before))
            sent << revoked(request);
        // The order must match exactly, as well as the set of revoked tokens.
        QCOMPARE(sent, revocations);
        QCOMPARE(service.requestsTo(tokenPath, before).size(), refreshes);
        QCOMPARE(showLogin.count(), 1);
        QVERIFY(!dashboard->property("isSigningOut").toBool());
        QVERIFY(OXUserSession::instance()->accessToken.isEmpty());
        QVERIFY(OXUserSession::instance()->refreshTokenValue.isEmpty());
        QVERIFY(boxes->shown.isEmpty());
    }

    void cancelledSignOutLeavesTheListAskable()
    {
        // The revocation is held and then fails with 503.
        service.route("POST", "/ws/oauth/revoke", FakeService::Reply::held(FakeService::Reply(503)));
        auto dashboard = newDashboard();
        tokenArrives(QStringLiteral("a1"), QStringLiteral("r1"));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC-1"});
        dashboard->signOut();
        QTRY_COMPARE(service.heldRequests().size(), 1);
        // The list fails with the expired token while the revocation runs: no refresh.
        service.route("GET", devicesPath, FakeService::Reply::json(notAuthenticated, 401));
        const int before = service.requestCount();
        dashboard->reload();
        // The refused list starts no refresh during sign-out, and the busy flag stays off.
        QTRY_COMPARE(LogCapture::count(QStringLiteral("Sign out running: no token refresh")), 1);
        QVERIFY(!dashboard->property("isLoading").toBool());
        // The revocation fails and the user cancels: the window stays as it was.
        QVERIFY(service.release(service.heldRequests().first()));
        // The failed revocation shows one dialog, and afterwards the session keeps a1 and no token
        // request has been sent.
        QTRY_COMPARE(boxes->shown.size(), 1);
        QCOMPARE(OXUserSession::instance()->accessToken, QStringLiteral("a1"));
        QCOMPARE(service.requestsTo(tokenPath, before).size(), 0);
        // Its list can be asked for again.
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"PC-2"})));
        // The endpoint still answers after the sign-out stopped, so the list loads again.
        dashboard->requestDevicesByOrg();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC-2"});
    }

    void endedAccountLeavesNoErrorLabel_data()
    {
        // An empty authError takes the label from an empty device list, giving "No devices" and no
        // button. Otherwise the emitted error becomes the label and the sign-in button shows.
        QTest::addColumn<QString>("authError"); // empty: the label comes from an empty list
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("signInButton");
        QTest::newRow("no devices") << QString() << "No devices" << false;
        QTest::newRow("authorization failure") << "Access denied"
                                               << "Access denied" << true;
    }

    void endedAccountLeavesNoErrorLabel()
    {
        QFETCH(QString, authError);
        QFETCH(QString, label);
        QFETCH(bool, signInButton);
        if (authError.isEmpty())
            service.route("GET", devicesPath, FakeService::Reply::json("[]"));
        auto dashboard = newDashboard();
        tokenArrives(QStringLiteral("ann"));
        QTRY_COMPARE(dashboard->findChildren<Orvex::OXSystemApi *>().size(), 1);
        // Waits until the first list has been answered, so a late reply cannot replace the label
        // that comes from the emitted error.
        QTRY_VERIFY(dashboard->findChildren<Orvex::OXSystemApi *>().first()->requestsInFlight() == 0);
        if (!authError.isEmpty())
            Q_EMIT OXUserSession::instance()->onAuthError(authError);
        QTRY_COMPARE(dashboard->property("errorMessage").toString(), label);
        QCOMPARE(dashboard->property("isSignInButtonVisible").toBool(), signInButton);

        QSignalSpy showLogin(dashboard.get(), &Dashboard::showLogin);
        dashboard->signOut();
        QTRY_COMPARE(showLogin.count(), 1);
        // Sign-out clears the label and hides the sign-in button, in both rows.
        QVERIFY(dashboard->property("errorMessage").toString().isEmpty());
        QVERIFY(!dashboard->property("isSignInButtonVisible").toBool());

        // The next account starts without it too.
        service.route("GET", devicesPath, FakeService::Reply::held(FakeService::Reply::json(devicesJson({"Bob-PC"}))));
        tokenArrives(QStringLiteral("bob"));
        QTRY_COMPARE(service.heldRequests().size(), 1);
        QVERIFY(dashboard->property("errorMessage").toString().isEmpty());
        QVERIFY(!dashboard->property("isSignInButtonVisible").toBool());
        QVERIFY(service.release(service.heldRequests().first()));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Bob-PC"});
    }
};

// Creates the application and runs initTestCase, then each test between init and cleanup.
QTEST_MAIN(TestDashboardSession)
#include "tst_dashboardsession.moc"
