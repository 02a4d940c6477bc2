/*
 * Runs OXSystemApi calls against FakeService, a local HTTP server that each test starts afresh,
 * and checks what goes on the wire and what comes back. The wire checks cover each call's method,
 * target, body, headers and debug log lines. The reply checks cover how answers turn into either
 * the success signal or the error pair, which always arrives as E first and EFull second. init
 * builds a new service with a "{}" fallback and a new api carrying a bearer header, and cleanup
 * destroys the api and runs pending deferred deletes. Tests connect lambdas that capture locals by
 * reference, then spin the event loop with QTRY until requestsInFlight is zero, so every reply is
 * handled while those locals still exist.
 */
#include "OXActivitiesResponse.h"
#include "OXActivity.h"
#include "OXAlert.h"
#include "OXAppVersionComponent.h"
#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXGroup.h"
#include "OXJob.h"
#include "OXLocationWithOrganizationRef.h"
#include "OXNodeRole.h"
#include "OXOrganization.h"
#include "OXOrganizationDetailed.h"
#include "OXPolicy.h"
#include "OXScheduledTask.h"
#include "OXSoftwareProduct.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "fakeservice.h"

#include <QtTest>

#include <memory>

using namespace Orvex;

class TestOXSystemApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<OXSystemApi> m_api;

    // Deferred deletes normally wait for the event loop; sending them here frees every object
    // passed to deleteLater at once, which the QPointer check in callbackOnlySlots relies on.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Runs the named call as the main-window controller makes it.
    void call(const QString &name)
    {
        // Each name stands for one fixed argument set. An unknown name fails the test, so a
        // misspelt data row cannot pass unnoticed.
        OXSystemApi &api = *m_api;
        // The product code goes out unchanged as the codes parameter of the components request.
        if (name == "version")
            api.getAppLatestVersion("ORVEX_DESKTOP_WINDOWS");
        else if (name == "devices of 42")
            api.getDevicesDetailed(QString("type=AGENT AND org=%1").arg(42), "expand=opt", 42, 0, 0);
        else if (name == "devices of all")
            api.getDevicesDetailed("type=AGENT", "expand=opt", 0, 0, 0);
        else if (name == "devices bare")
            api.getDevicesDetailed("", "", 0, 0, 0);
        else if (name == "devices raw only")
            api.getDevicesDetailed("", "expand=opt", 0, -1, -5);
        else if (name == "devices every part")
            api.getDevicesDetailed("a", "x y&z", 7, 10, 20);
        else if (name == "organizations")
            api.getOrganizations(0, 0);
        else if (name == "organizations paged")
            api.getOrganizations(50, 2);
        else if (name == "me")
            api.getUserProfile();
        else if (name == "search")
            api.searchDevices("web 01", 0, "opt");
        else if (name == "search empty")
            api.searchDevices("", 0, "");
        else if (name == "search limited")
            api.searchDevices("a+b%", 5, "");
        else if (name == "revoke built-in")
            api.revokeToken("/oauth", "cid 1", "refresh_token", "r+t/k=n%");
        else if (name == "revoke custom")
            api.revokeToken("/ws/oauth", "cid", "access_token", "tok");
        else
            QFAIL(qPrintable("unknown call " + name));
    }

private Q_SLOTS:
    void init()
    {
        // init runs before every test function and every data row, so no routes or recorded
        // requests leak between rows.
        m_service = std::make_unique<FakeService>();
        QVERIFY(m_service->start());
        // Paths with no route answer "{}" as JSON, so calls in requestOnTheWire complete without
        // setting up a reply.
        m_service->setFallback(FakeService::Reply::json("{}"));
        // API calls are resolved under "/ws/api" on the fake service; only the revoke call ignores
        // this root.
        m_api = std::make_unique<OXSystemApi>(m_service->baseUrl(), "/ws/api");
        // Every API call should carry this header, except the revoke call, as the data rows below
        // record.
        m_api->defaultHeaders.insert("Authorization", "Bearer acc");
    }

    // The api is destroyed first, and then pending deleteLater calls run, so objects scheduled
    // during the test are freed before the next one begins.
    void cleanup()
    {
        m_api.reset();
        flushDeletes();
    }

    // Each row gives the exact method, request target (path plus encoded query), body and whether
    // an Authorization header is expected.
    void requestOnTheWire_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("authorized");
        // The product code is sent as is in the codes parameter, and a GET has an empty body.
        QTest::newRow("version") << "version" << QByteArray("GET")
                                 << QByteArray("/ws/api/v2/components?codes=ORVEX_DESKTOP_WINDOWS") << QByteArray()
                                 << true;
        // The filter goes out percent-encoded as df ("=" as %3D, space as %20). The organization
        // id 42 passed as the third argument does not appear in the target at all.
        QTest::newRow("devices of 42") << "devices of 42" << QByteArray("GET")
                                       << QByteArray(
                                              "/ws/api/v2/devices-detailed?df=type%3DAGENT%20AND%20org%3D42&expand=opt")
                                       << QByteArray() << true;
        QTest::newRow("devices of all") << "devices of all" << QByteArray("GET")
                                        << QByteArray("/ws/api/v2/devices-detailed?df=type%3DAGENT&expand=opt")
                                        << QByteArray() << true;
        // An empty filter and an empty expand string leave the query off entirely.
        QTest::newRow("devices bare") << "devices bare" << QByteArray("GET")
                                      << QByteArray("/ws/api/v2/devices-detailed") << QByteArray() << true;
        // A page size of -1 and an after of -5 are left off just as zeros are, so only expand=opt
        // remains.
        QTest::newRow("devices raw only")
            << "devices raw only" << QByteArray("GET") << QByteArray("/ws/api/v2/devices-detailed?expand=opt")
            << QByteArray() << true;
        // The second argument is appended nearly raw: its space becomes %20 but its "&" stays and
        // splits it into two parameters. pageSize=10 and after=20 follow it in that order.
        QTest::newRow("devices every part")
            << "devices every part" << QByteArray("GET")
            << QByteArray("/ws/api/v2/devices-detailed?df=a&x%20y&z&pageSize=10&after=20") << QByteArray() << true;
        QTest::newRow("organizations") << "organizations" << QByteArray("GET") << QByteArray("/ws/api/v2/organizations")
                                       << QByteArray() << true;
        QTest::newRow("organizations paged")
            << "organizations paged" << QByteArray("GET") << QByteArray("/ws/api/v2/organizations?pageSize=50&after=2")
            << QByteArray() << true;
        QTest::newRow("me") << "me" << QByteArray("GET") << QByteArray("/ws/api/v2/me") << QByteArray() << true;
        QTest::newRow("search") << "search" << QByteArray("GET")
                                << QByteArray("/ws/api/v2/devices/search?q=web%2001&expand=opt") << QByteArray()
                                << true;
        // The q parameter is sent even when empty, while a limit of 0 is left off.
        QTest::newRow("search empty") << "search empty" << QByteArray("GET")
                                      << QByteArray("/ws/api/v2/devices/search?q=") << QByteArray() << true;
        // "+" and "%" in the search text are encoded as %2B and %25 so the server reads them
        // literally, and limit=5 follows.
        QTest::newRow("search limited") << "search limited" << QByteArray("GET")
                                        << QByteArray("/ws/api/v2/devices/search?q=a%2Bb%25&limit=5") << QByteArray()
                                        << true;
        // Revoke posts to the path given as its first argument plus "/revoke", outside "/ws/api".
        // The client id goes in the query with its space as %20. Token and hint are form-encoded
        // in the body, where "/" and "=" are escaped too. No Authorization header is sent.
        QTest::newRow("revoke built-in") << "revoke built-in" << QByteArray("POST")
                                         << QByteArray("/oauth/revoke?client_id=cid%201")
                                         << QByteArray("token=r%2Bt%2Fk%3Dn%25&token_type_hint=refresh_token") << false;
        QTest::newRow("revoke custom") << "revoke custom" << QByteArray("POST")
                                       << QByteArray("/ws/oauth/revoke?client_id=cid")
                                       << QByteArray("token=tok&token_type_hint=access_token") << false;
    }

    void requestOnTheWire()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, authorized);
        call(name);
        // Only the first request is inspected; the wait fails the row if nothing reaches the
        // service in time.
        QVERIFY(m_service->waitForRequests(1));
        const FakeService::Request request = m_service->request(0);
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        // hasHeader is compared as well as the value, so a revoke that sent any Authorization
        // header would fail.
        QCOMPARE(request.hasHeader("Authorization"), authorized);
        if (authorized)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer acc"));
        // Every call carries the same User-Agent value.
        QCOMPARE(request.header("User-Agent"), QByteArray("OpenAPI-Generator/1.0.0/cpp-qt5"));
        if (method == "POST")
            QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Waiting for the reply to finish keeps it from landing after cleanup has destroyed the
        // api.
        QTRY_COMPARE(m_api->requestsInFlight(), 0);
    }

    void requestLogLines()
    {
        // The expected log lines embed the service's address, whose port changes on every run.
        const QString base = m_service->baseUrl() + "/ws/api";
        // The address goes without its query: it holds what the user searched for.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("Check updates request: \"%1/v2/components\"").arg(base)));
        // The check-updates call also logs the response body, here the "{}" fallback.
        QTest::ignoreMessage(QtDebugMsg, "Check updates response: \"{}\"");
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QString("Search devices request: \"%1/v2/devices/search\"").arg(base)));
        // The version call is made first, so its request line is logged before the search one.
        m_api->getAppLatestVersion("X");
        // The search text is in the query, which the expected request line leaves out.
        m_api->searchDevices("secret words", 0, "");
        QTRY_COMPARE(m_api->requestsInFlight(), 0);
    }

    void devicesDetailed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("orgId");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<qlonglong>("signalledOrg");
        // How it fails: 0 not at all; else the error value of the two error signals.
        QTest::addColumn<int>("failure");
        // Rows vary the status, body and content type together, because a readable answer needs
        // both a 200 and a JSON list.
        const QByteArray json = "application/json";
        // This value comes from the api itself rather than from QNetworkReply, so it marks bodies
        // that arrived fine but could not be parsed.
        const int unreadable = OXApiEndpoint::unreadableReplyError;
        QTest::newRow("two devices") << QByteArray(R"([{"id":5,"displayName":"web"},{"id":6}])") << 200 << json
                                     << qint64(42) << QList<int>{5, 6} << qlonglong(42) << 0;
        // An item that is not an object still yields a device, with id 0, and the object after it
        // keeps its place.
        QTest::newRow("number and object")
            << QByteArray(R"([3,{"id":9}])") << 200 << json << qint64(42) << QList<int>{0, 9} << qlonglong(42) << 0;
        // An answer that is no list is no empty organization.
        QTest::newRow("object body") << QByteArray(R"({"id":1})") << 200 << json << qint64(7) << QList<int>()
                                     << qlonglong(7) << unreadable;
        QTest::newRow("not json") << QByteArray("oops") << 200 << json << qint64(0) << QList<int>() << qlonglong(0)
                                  << unreadable;
        QTest::newRow("a proxy's page") << QByteArray("<html><body>Sign in to the proxy</body></html>") << 200
                                        << QByteArray("text/html") << qint64(3) << QList<int>() << qlonglong(3)
                                        << unreadable;
        // An empty list is a success with no devices, unlike the object body above.
        QTest::newRow("empty list") << QByteArray("[]") << 200 << json << qint64(3) << QList<int>() << qlonglong(3)
                                    << 0;
        // The organization handed back in the signal keeps only the low 32 bits of the argument:
        // 0x100000005 comes back as 5.
        QTest::newRow("id beyond 32 bits")
            << QByteArray("[]") << 200 << json << qint64(0x100000005LL) << QList<int>() << qlonglong(5) << 0;
        // The low 32 bits are read as signed, so 0xFFFFFFFF comes back as -1.
        QTest::newRow("low bits negative")
            << QByteArray("[]") << 200 << json << qint64(0xFFFFFFFFLL) << QList<int>() << qlonglong(-1) << 0;
        // On a 500 the body is still parsed: the E signal carries device 1 along with
        // InternalServerError.
        QTest::newRow("server error") << QByteArray(R"([{"id":1}])") << 500 << json << qint64(42) << QList<int>{1}
                                      << qlonglong(42) << int(QNetworkReply::InternalServerError);
    }

    void devicesDetailed()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, orgId);
        QFETCH(QList<int>, ids);
        QFETCH(qlonglong, signalledOrg);
        QFETCH(int, failure);
        // The route answers whatever query the call adds, since only the path is matched here.
        m_service->route("GET", "/ws/api/v2/devices-detailed",
                         FakeService::Reply(status, body, {{"Content-Type", contentType}}));
        // For unreadable rows the warning must appear exactly as written. It names the operation,
        // the status and the content type, and leaves out the body.
        if (failure == OXApiEndpoint::unreadableReplyError) {
            // Status and content type, never the body.
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QString("The answer to getDevicesDetailed could not be read: "
                                                                  "HTTP status 200 content type \"%1\"")
                                                              .arg(QString::fromLatin1(contentType))));
        }
        QStringList order;
        QList<int> errors;
        QStringList errorTexts;
        QList<int> seenIds;
        QList<qlonglong> orgs;
        QString displayName;
        // Both the ok and the E signal carry a list, and both are read, so parsed devices show up
        // even on failure.
        auto collect = [&](QList<OXDevice *> *summary) {
            for (OXDevice *device : *summary) {
                seenIds << device->id;
                if (!device->displayName->isEmpty())
                    displayName = *device->displayName;
            }
        };
        // Each handler appends a tag to order, so the order check proves which signals fired and
        // in what sequence.
        connect(m_api.get(), &OXSystemApi::getDevicesDetailedSignal, this,
                [&](QList<OXDevice *> *summary, qlonglong org) {
                    order << "ok";
                    orgs << org;
                    collect(summary);
                });
        connect(m_api.get(), &OXSystemApi::getDevicesDetailedSignalE, this,
                [&](QList<OXDevice *> *summary, QNetworkReply::NetworkError error, QString &text, qlonglong org) {
                    order << "E";
                    orgs << org;
                    errors << error;
                    errorTexts << text;
                    collect(summary);
                });
        // EFull hands over the worker itself, whose response field still holds the raw body bytes
        // even when they could not be parsed.
        connect(m_api.get(), &OXSystemApi::getDevicesDetailedSignalEFull, this,
                [&](OXHttpRequestWorker *worker, QNetworkReply::NetworkError error, QString &text, qlonglong org) {
                    order << "Full";
                    orgs << org;
                    errors << error;
                    errorTexts << text;
                    QCOMPARE(worker->response, body);
                });
        // The expand string and paging are empty here because the rows only vary the reply and the
        // organization id.
        m_api->getDevicesDetailed("type=AGENT", "", orgId, 0, 0);
        QTRY_COMPARE(m_api->requestsInFlight(), 0);
        // A failure value of 0 means success; any other value is the error expected in both error
        // signals.
        const bool failed = failure != 0;
        // A failure fires E and then EFull and never the ok signal; a success fires ok alone.
        QCOMPARE(order, (failed ? QStringList{"E", "Full"} : QStringList{"ok"}));
        // The same organization value goes out with every signal of one call.
        QCOMPARE(orgs, (failed ? QList<qlonglong>{signalledOrg, signalledOrg} : QList<qlonglong>{signalledOrg}));
        QCOMPARE(errors, (failed ? QList<int>{failure, failure} : QList<int>()));
        // The error text is a fixed sentence and never the body, which could be a proxy's sign-in
        // page.
        if (failure == OXApiEndpoint::unreadableReplyError)
            QCOMPARE(errorTexts, QStringList({"The service's answer could not be read.",
                                              "The service's answer could not be read."}));
        // For the 500 row, this compares the ids read from the E signal's list.
        QCOMPARE(seenIds, ids);
        // Only the first row sets a display name, and the empty name of device 6 does not
        // overwrite "web".
        if (QTest::currentDataTag() == QLatin1String("two devices"))
            QCOMPARE(displayName, QString("web"));
    }

    void organizations()
    {
        // The route replaces the "{}" fallback for this path only.
        m_service->route("GET", "/ws/api/v2/organizations",
                         FakeService::Reply::json(R"([{"id":1,"name":"Acme"},{"id":2,"name":"Globex"}])"));
        QStringList names;
        connect(m_api.get(), &OXSystemApi::getOrganizationsSignal, this, [&](QList<OXOrganization *> *summary) {
            for (OXOrganization *org : *summary)
                names << QString("%1:%2").arg(org->id).arg(*org->name);
        });
        m_api->getOrganizations(0, 0);
        // QTRY_COMPARE keeps running the event loop until the names match or the timeout fails the
        // test.
        QTRY_COMPARE(names, (QStringList{"1:Acme", "2:Globex"}));
    }

    void userProfile()
    {
        // userType is read as text and id as a number, as the expected "17 TECHNICIAN" shows.
        m_service->route("GET", "/ws/api/v2/me",
                         FakeService::Reply::json(R"({"id":17,"email":"t@x.example","userType":"TECHNICIAN"})"));
        QString seen;
        connect(m_api.get(), &OXSystemApi::getUserProfileSignal, this,
                [&](OXUser *user) { seen = QString("%1 %2").arg(user->id).arg(*user->userType); });
        m_api->getUserProfile();
        QTRY_COMPARE(seen, QString("17 TECHNICIAN"));
    }

    // A profile or organizations answer that is not of its shape (a proxy's page, a list
    // where the profile belongs) fails as unreadable; odd elements of a list still count.
    void answerShape_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        const QByteArray json = "application/json";
        const QByteArray page = "<html><body>Proxy sign-in</body></html>";
        // Every unreadable row must produce both signals in this exact form, with the fixed text
        // in E only.
        const QString unreadable = QString("E %1 The service's answer could not be read.; Full %1")
                                       .arg(int(OXApiEndpoint::unreadableReplyError));
        QTest::newRow("profile") << true << QByteArray(R"({"id":17,"userType":"TECHNICIAN"})") << json
                                 << "ok 17 TECHNICIAN";
        QTest::newRow("profile, a proxy's page") << true << page << QByteArray("text/html") << unreadable;
        QTest::newRow("profile, a list") << true << QByteArray(R"([{"userType":"TECHNICIAN"}])") << json << unreadable;
        // An empty body cannot be parsed and so fails as unreadable, even with a JSON content
        // type.
        QTest::newRow("profile, empty") << true << QByteArray() << json << unreadable;
        QTest::newRow("organizations") << false << QByteArray(R"([{"id":1,"name":"Acme"}])") << json << "ok 1:Acme";
        // The number becomes an organization with id 0 and an empty name, giving "0:" before the
        // real item.
        QTest::newRow("organizations, a number and an object")
            << false << QByteArray(R"([3,{"id":2,"name":"Globex"}])") << json << "ok 0: 2:Globex";
        // An empty list succeeds and gives just "ok".
        QTest::newRow("organizations, none") << false << QByteArray("[]") << json << "ok";
        QTest::newRow("organizations, a proxy's page") << false << page << QByteArray("text/html") << unreadable;
        QTest::newRow("organizations, an object")
            << false << QByteArray(R"({"id":1,"name":"Acme"})") << json << unreadable;
    }

    void answerShape()
    {
        QFETCH(bool, profile);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        // Only the route for the call under test is set; all six handlers are connected, so a
        // signal from the wrong operation would show up in seen.
        const QByteArray path = profile ? "/ws/api/v2/me" : "/ws/api/v2/organizations";
        m_service->route("GET", path, FakeService::Reply(200, body, {{"Content-Type", contentType}}));
        QStringList seen;
        connect(m_api.get(), &OXSystemApi::getUserProfileSignal, this,
                [&](OXUser *user) { seen << QString("ok %1 %2").arg(user->id).arg(*user->userType); });
        connect(m_api.get(), &OXSystemApi::getUserProfileSignalE, this,
                [&](OXUser *, QNetworkReply::NetworkError error, QString &text) {
                    seen << QString("E %1 %2").arg(int(error)).arg(text);
                });
        connect(m_api.get(), &OXSystemApi::getUserProfileSignalEFull, this,
                [&](OXHttpRequestWorker *, QNetworkReply::NetworkError error, QString &) {
                    seen << QString("Full %1").arg(int(error));
                });
        connect(m_api.get(), &OXSystemApi::getOrganizationsSignal, this, [&](QList<OXOrganization *> *summary) {
            QString text = "ok";
            for (OXOrganization *org : *summary)
                text += QString(" %1:%2").arg(org->id).arg(*org->name);
            seen << text;
        });
        connect(m_api.get(), &OXSystemApi::getOrganizationsSignalE, this,
                [&](QList<OXOrganization *> *, QNetworkReply::NetworkError error, QString &text) {
                    seen << QString("E %1 %2").arg(int(error)).arg(text);
                });
        connect(m_api.get(), &OXSystemApi::getOrganizationsSignalEFull, this,
                [&](OXHttpRequestWorker *, QNetworkReply::NetworkError error, QString &) {
                    seen << QString("Full %1").arg(int(error));
                });
        // The warning is expected only on the unreadable rows, whose expected string begins with
        // "E".
        if (expected.startsWith("E"))
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QString("The answer to %1 could not be read: HTTP status 200 "
                                                                  "content type \"%2\"")
                                                              .arg(profile ? "getUserProfile" : "getOrganizations",
                                                                   QString::fromLatin1(contentType))));
        if (profile)
            m_api->getUserProfile();
        else
            m_api->getOrganizations(0, 0);
        QTRY_COMPARE(m_api->requestsInFlight(), 0);
        QCOMPARE(seen.join("; "), expected);
    }

    void failedUserProfile()
    {
        // A 404 with a JSON error body, used to see what reaches the error signals.
        m_service->route("GET", "/ws/api/v2/me", FakeService::Reply::json(R"({"error":"missing","code":"E1"})", 404));
        QStringList order;
        bool userEmpty = false;
        QByteArray body;
        connect(m_api.get(), &OXSystemApi::getUserProfileSignal, this, [&](OXUser *) { order << "ok"; });
        connect(m_api.get(), &OXSystemApi::getUserProfileSignalE, this,
                [&](OXUser *user, QNetworkReply::NetworkError error, QString &) {
                    order << QString("E %1").arg(int(error));
                    // The user handed to the E signal exists but holds nothing from the error
                    // body.
                    userEmpty = user && !user->hasAnyValue();
                });
        connect(m_api.get(), &OXSystemApi::getUserProfileSignalEFull, this,
                [&](OXHttpRequestWorker *worker, QNetworkReply::NetworkError, QString &) {
                    order << "Full";
                    body = worker->response;
                });
        m_api->getUserProfile();
        // First waits for two signals, then idles 10 ms longer so that any later signal would show
        // up in order before the comparison.
        QTRY_COMPARE(order.size(), 2);
        QTest::qWait(10);
        // The 404 arrives as 203, QNetworkReply::ContentNotFoundError, and no ok signal follows.
        QCOMPARE(order, (QStringList{"E 203", "Full"}));
        QVERIFY(userEmpty);
        // EFull's worker keeps the error body byte for byte.
        QCOMPARE(body, QByteArray(R"({"error":"missing","code":"E1"})"));
    }

    void searchResults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two matches") << QByteArray(R"({"query":"web","devices":[{"id":3},{"id":4}]})")
                                     << QByteArray("application/json") << "ok web 3 4";
        // An empty object gives an empty query and no matches, hence "ok " with its trailing
        // space.
        QTest::newRow("nothing found") << QByteArray("{}") << QByteArray("application/json") << "ok ";
        // An answer that is no object says nothing about what was found.
        const QString unreadable = QString("E %1 The service's answer could not be read.; Full %1")
                                       .arg(int(OXApiEndpoint::unreadableReplyError));
        // A top-level list fails as unreadable even though its items look like matches.
        QTest::newRow("a list") << QByteArray(R"([{"id":3}])") << QByteArray("application/json") << unreadable;
        QTest::newRow("a proxy's page") << QByteArray("<html>Proxy</html>") << QByteArray("text/html") << unreadable;
    }

    void searchResults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        m_service->route("GET", "/ws/api/v2/devices/search",
                         FakeService::Reply(200, body, {{"Content-Type", contentType}}));
        QStringList seen;
        connect(m_api.get(), &OXSystemApi::searchDevicesSignal, this, [&](OXDeviceSearchResults *results) {
            QString text = "ok " + *results->query;
            for (OXDeviceSearchMatch *match : *results->devices)
                text += QString(" %1").arg(match->id);
            seen << text;
        });
        connect(m_api.get(), &OXSystemApi::searchDevicesSignalE, this,
                [&](OXDeviceSearchResults *results, QNetworkReply::NetworkError error, QString &text) {
                    // On failure the results object is still passed, and it is empty.
                    QVERIFY(results && !results->hasAnyValue());
                    seen << QString("E %1 %2").arg(int(error)).arg(text);
                });
        connect(m_api.get(), &OXSystemApi::searchDevicesSignalEFull, this,
                [&](OXHttpRequestWorker *, QNetworkReply::NetworkError error, QString &) {
                    seen << QString("Full %1").arg(int(error));
                });
        if (expected.startsWith("E"))
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QString("The answer to searchDevices could not be read: HTTP status 200 "
                                                    "content type \"%1\"")
                                                .arg(QString::fromLatin1(contentType))));
        // The request line contains the service address, which changes per run, so only its start
        // is matched.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Search devices request:"));
        m_api->searchDevices("web", 0, "");
        QTRY_COMPARE(m_api->requestsInFlight(), 0);
        QCOMPARE(seen.join("; "), expected);
    }

    void latestVersion_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("entries");
        // An empty object gives an empty map, and the signal still fires.
        QTest::newRow("empty object") << QByteArray("{}") << QStringList();
        QTest::newRow("two components") << QByteArray(
            R"({"ORVEX_DESKTOP_WINDOWS":{"name":"1.2.3"},"OTHER":{"name":"9"}})")
                                        << QStringList{"ORVEX_DESKTOP_WINDOWS=1.2.3", "OTHER=9"};
        // A member that is not an object still yields an entry, with an empty name.
        QTest::newRow("member not an object") << QByteArray(R"({"X":5})") << QStringList{"X="};
        // A top-level array gives an empty map through the ok signal rather than an error.
        QTest::newRow("array") << QByteArray(R"([{"name":"1"}])") << QStringList();
    }

    void latestVersion()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, entries);
        m_service->route("GET", "/ws/api/v2/components", FakeService::Reply::json(body));
        QStringList seen;
        bool delivered = false;
        connect(m_api.get(), &OXSystemApi::getAppLatestVersionSignal, this,
                [&](QMap<QString *, OXAppVersionComponent *> *summary) {
                    delivered = true;
                    for (auto it = summary->cbegin(); it != summary->cend(); ++it)
                        seen << *it.key() + "=" + *it.value()->name;
                });
        // Two matching lines are expected, one for the request and one for the response.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Check updates"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Check updates"));
        m_api->getAppLatestVersion("ORVEX_DESKTOP_WINDOWS");
        QTRY_VERIFY(delivered);
        seen.sort(); // keyed by string pointers: the map's order is that of addresses
        entries.sort();
        QCOMPARE(seen, entries);
    }

    void revokeSignals()
    {
        // This plain-text 200 reply succeeds, since revoke does not parse the body.
        m_service->route("POST", "/oauth/revoke", FakeService::Reply(200, "ok"));
        // The custom revoke path gets a 400, to show the error path with no model argument.
        m_service->route("POST", "/ws/oauth/revoke", FakeService::Reply::json(R"({"error":"bad"})", 400));
        QStringList order;
        connect(m_api.get(), &OXSystemApi::revokeTokenSignal, this, [&] { order << "ok"; });
        connect(m_api.get(), &OXSystemApi::revokeTokenSignalE, this,
                [&](QNetworkReply::NetworkError error, QString &) { order << QString("E %1").arg(int(error)); });
        connect(m_api.get(), &OXSystemApi::revokeTokenSignalEFull, this,
                [&](OXHttpRequestWorker *worker, QNetworkReply::NetworkError, QString &) {
                    order << "Full " + QString::fromUtf8(worker->response);
                });
        // The success log reports the reply size, 2 bytes for "ok".
        QTest::ignoreMessage(QtDebugMsg, "\"Success! 2 bytes\"");
        m_api->revokeToken("/oauth", "c", "refresh_token", "t");
        QTRY_COMPARE(order, QStringList{"ok"});
        // On the error, a quoted line starting with "Error: " is expected.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\"Error: .+\"$"));
        m_api->revokeToken("/ws/oauth", "c", "refresh_token", "t");
        // The 400 arrives as 302, QNetworkReply::ProtocolInvalidOperationError, followed by EFull
        // carrying the raw body.
        QTRY_COMPARE(order, (QStringList{"ok", "E 302", R"(Full {"error":"bad"})"}));
    }

    // The callback-only slots turn a finished worker into their result like the live ones.
    void callbackOnlySlots_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QByteArray two = R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])";
        // Users and devices print only their ids, while the other lists print id:name.
        QTest::newRow("users") << "getUsers" << two << "1 2";
        QTest::newRow("policies") << "getPolicies" << two << "1:a 2:b";
        QTest::newRow("node roles") << "getNodeRoles" << two << "1:a 2:b";
        QTest::newRow("locations") << "getLocations" << two << "1:a 2:b";
        QTest::newRow("devices") << "getDevices" << two << "1 2";
        QTest::newRow("groups") << "getGroups" << two << "1:a 2:b";
        QTest::newRow("organizations detailed") << "getOrganizationsDetailed" << two << "1:a 2:b";
        QTest::newRow("scheduled tasks") << "getScheduledTasks" << two << "1:a 2:b";
        // Software product ids are texts, not numbers.
        QTest::newRow("software products")
            << "getSoftwareProducts" << QByteArray(R"([{"id":"p1"},{"id":"p2"}])") << "p1 p2";
        // j1 has no jobType, so that part is empty. j2 has no device object, so its device still
        // exists but has id 0; its top-level deviceId plays no part here.
        QTest::newRow("jobs") << "getActiveJobs"
                              << QByteArray(R"([{"uid":"j1","jobStatus":"RUNNING","device":{"id":4}},)"
                                            R"({"uid":"j2","jobType":"SCRIPT","deviceId":9}])")
                              << "j1:RUNNING::4 j2::SCRIPT:0";
        // a2 has no device object, so its device exists with an empty name; its createTime of
        // 5000000000 shows the field is 64-bit.
        QTest::newRow("alerts") << "getAlerts"
                                << QByteArray(R"([{"uid":"a1","deviceId":3,"device":{"id":3,"displayName":"pc"}},)"
                                              R"({"uid":"a2","createTime":5000000000}])")
                                << "a1:3:pc:0 a2:0::5000000000";
        // lastActivityId holds 5000000000, so it is 64-bit as well.
        QTest::newRow("activities") << "getActivities"
                                    << QByteArray(R"({"lastActivityId":5000000000,"activities":)"
                                                  R"([{"id":1,"message":"a"},{"id":2,"message":"b"}]})")
                                    << "5000000000 1:a 2:b";
        // Not an object: the page is still made, with nothing in it.
        QTest::newRow("activities, not an object") << "getActivities" << two << "0";
        // The attachment slot emits its signal with no payload, whatever the body.
        QTest::newRow("attachment") << "getAttachment" << two << "none";
    }

    void callbackOnlySlots()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Each row is served from the same path, since the slots read only the finished worker.
        m_service->route("GET", "/x", FakeService::Reply::json(body));
        QStringList seen;
        bool delivered = false;
        OXSystemApi *api = m_api.get();
        connect(api, &OXSystemApi::getUsersSignal, this, [&](QList<OXUser *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString::number(m->id);
        });
        connect(api, &OXSystemApi::getPoliciesSignal, this, [&](QList<OXPolicy *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString("%1:%2").arg(m->id).arg(*m->name);
        });
        connect(api, &OXSystemApi::getNodeRolesSignal, this, [&](QList<OXNodeRole *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString("%1:%2").arg(m->id).arg(*m->name);
        });
        connect(api, &OXSystemApi::getLocationsSignal, this, [&](QList<OXLocationWithOrganizationRef *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString("%1:%2").arg(m->id).arg(*m->name);
        });
        connect(api, &OXSystemApi::getDevicesSignal, this, [&](QList<OXNodeWithDetailedReferences *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString::number(m->id);
        });
        // One generic lambda serves the three lists whose items share an id and a name field.
        const auto named = [&](auto *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString("%1:%2").arg(m->id).arg(*m->name);
        };
        connect(api, &OXSystemApi::getGroupsSignal, this, named);
        connect(api, &OXSystemApi::getOrganizationsDetailedSignal, this, named);
        connect(api, &OXSystemApi::getScheduledTasksSignal, this, named);
        connect(api, &OXSystemApi::getSoftwareProductsSignal, this, [&](QList<OXSoftwareProduct *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << *m->id;
        });
        connect(api, &OXSystemApi::getActiveJobsSignal, this, [&](QList<OXJob *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString("%1:%2:%3:%4").arg(*m->uid, *m->jobStatus, *m->jobType).arg(m->device->id);
        });
        connect(api, &OXSystemApi::getAlertsSignal, this, [&](QList<OXAlert *> *l) {
            delivered = true;
            for (auto *m : *l)
                seen << QString("%1:%2:%3:%4")
                            .arg(*m->uid)
                            .arg(m->deviceId)
                            .arg(*m->device->displayName)
                            .arg(m->createTime);
        });
        connect(api, &OXSystemApi::getActivitiesSignal, this, [&](OXActivitiesResponse *page) {
            delivered = true;
            QVERIFY(page != nullptr);
            seen << QString::number(page->lastActivityId);
            for (auto *m : *page->activities)
                seen << QString("%1:%2").arg(m->id).arg(*m->message);
        });
        connect(api, &OXSystemApi::getAttachmentSignal, this, [&] {
            delivered = true;
            seen << "none";
        });

        // The worker is made by hand and never deleted here; the check at the end expects the
        // callback slot to have scheduled its deletion.
        auto *worker = new OXHttpRequestWorker;
        // The QPointer turns null once the worker is destroyed, which shows the deletion without
        // touching a freed object.
        QPointer<OXHttpRequestWorker> gone(worker);
        // The slot is found by name at run time, so it must be invokable on the api as
        // "<operation>Callback" taking an OXHttpRequestWorker pointer.
        const QByteArray slot = (operation + "Callback").toLatin1();
        // invokeMethod returns false if no such slot exists, which fails the row.
        connect(worker, &OXHttpRequestWorker::on_execution_finished, api, [api, slot](OXHttpRequestWorker *w) {
            QVERIFY(QMetaObject::invokeMethod(api, slot.constData(), Q_ARG(OXHttpRequestWorker *, w)));
        });
        OXHttpRequestInput input(m_service->url("/x"), "GET");
        worker->execute(&input);
        // Only one handler fires per row, because only the named slot is invoked.
        QTRY_VERIFY(delivered);
        QCOMPARE(seen.join(' '), expected);
        // Runs the pending deleteLater at once, since QTRY gives no guarantee that the event loop
        // got to it.
        flushDeletes();
        QVERIFY(gone.isNull());
    }
};

// Runs the tests with a QCoreApplication and no GUI, which the network event loop needs.
QTEST_GUILESS_MAIN(TestOXSystemApi)
#include "tst_oxsystemapi.moc"
