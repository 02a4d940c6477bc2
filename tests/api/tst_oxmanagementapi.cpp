/*
 * Drives OXManagementApi against a local FakeService and checks both the HTTP requests it sends
 * and the signals it emits for the answers. Each test gets a fresh service that answers unmatched
 * requests with "{}", plus an API rooted at the service URL and "/ws/api" that sends a bearer
 * header. The tests cover several things: the method, target, body and headers of each call; the
 * models handed to the success and error signals; and the order of the two error signals. They
 * also check that answeredSessionType and answeredNodeId name the request being answered, even
 * when held replies are released out of order.
 */
#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXLink.h"
#include "OXManagementApi.h"
#include "fakeservice.h"

#include <QtTest>

#include <memory>

using namespace Orvex;

// Each test function runs between init and cleanup, so no service, route or connection carries
// over from one test to the next.
class TestOXManagementApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<OXManagementApi> m_api;

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<FakeService>();
        // If the service cannot start listening, the test stops here before any API object exists.
        QVERIFY(m_service->start());
        // Requests that match no route get an empty JSON object, so every call in requestOnTheWire
        // completes without a route of its own.
        m_service->setFallback(FakeService::Reply::json("{}"));
        // The base path is put in front of every target, which is why each expected target in the
        // rows begins with "/ws/api/v2/device/".
        m_api = std::make_unique<OXManagementApi>(m_service->baseUrl(), "/ws/api");
        // Every request must carry this header; requestOnTheWire checks it on the wire.
        m_api->defaultHeaders.insert("Authorization", "Bearer acc");
        // A new API has sent no session request yet, so lastSessionType starts as a null string.
        QCOMPARE(m_api->lastSessionType, QString());
    }

    void cleanup()
    {
        // The API is destroyed before the next init replaces the service.
        m_api.reset();
        // Deletes objects queued with deleteLater during the test now, so none of them outlives
        // this test function.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each row names a call and the method, target, body and Content-Type it must produce; an
    // empty byte array means no body or no header.
    void requestOnTheWire_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("link") << "link false" << QByteArray("GET")
                              << QByteArray("/ws/api/v2/device/42/dashboard-url?redirect=false") << QByteArray()
                              << QByteArray();
        QTest::newRow("link redirect") << "link true" << QByteArray("GET")
                                       << QByteArray("/ws/api/v2/device/42/dashboard-url?redirect=true") << QByteArray()
                                       << QByteArray();
        // An empty body string goes out as "{}" with a JSON content type rather than as an empty
        // POST.
        QTest::newRow("session empty body")
            << "session" << QByteArray("POST") << QByteArray("/ws/api/v2/device/42/session/RDP_FILE")
            << QByteArray("{}") << QByteArray("application/json");
        // A negative device id goes into the path unchanged as "-1", and the body string is sent
        // as given.
        QTest::newRow("session body") << "session body" << QByteArray("POST")
                                      << QByteArray("/ws/api/v2/device/-1/session/TERMINAL")
                                      << QByteArray(R"({"user":"SYSTEM"})") << QByteArray("application/json");
        QTest::newRow("scripting") << "scripting" << QByteArray("GET")
                                   << QByteArray("/ws/api/v2/device/42/scripting/options?lang=en_US") << QByteArray()
                                   << QByteArray();
        // The language is percent-encoded into the query: "en US+" becomes "en%20US%2B", so the
        // plus cannot be read back as a blank.
        QTest::newRow("scripting blank") << "scripting blank" << QByteArray("GET")
                                         << QByteArray("/ws/api/v2/device/42/scripting/options?lang=en%20US%2B")
                                         << QByteArray() << QByteArray();
        // An empty language still sends the lang key, with no value after "=".
        QTest::newRow("scripting empty") << "scripting empty" << QByteArray("GET")
                                         << QByteArray("/ws/api/v2/device/42/scripting/options?lang=") << QByteArray()
                                         << QByteArray();
    }

    void requestOnTheWire()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // Maps the row's call name to the API call it stands for; the last branch covers
        // "scripting empty".
        if (call == "link false")
            m_api->getDeviceLink(42, false);
        else if (call == "link true")
            m_api->getDeviceLink(42, true);
        else if (call == "session")
            m_api->requestDeviceSession(42, "RDP_FILE", "");
        else if (call == "session body")
            m_api->requestDeviceSession(-1, "TERMINAL", R"({"user":"SYSTEM"})");
        else if (call == "scripting")
            m_api->requestScriptingOptions(42, "en_US");
        else if (call == "scripting blank")
            m_api->requestScriptingOptions(42, "en US+");
        else
            m_api->requestScriptingOptions(42, "");
        // lastSessionType is checked right after the call and before any reply is waited for, so
        // it must be set when the request is issued.
        if (call.startsWith("session"))
            QCOMPARE(m_api->lastSessionType, call == "session" ? QString("RDP_FILE") : QString("TERMINAL"));
        // Waits until the service has seen one request; request(0) is then the one this row sent.
        QVERIFY(m_service->waitForRequests(1));
        const FakeService::Request request = m_service->request(0);
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        // GET rows expect an empty value here, so those calls must not send a content type.
        QCOMPARE(request.header("Content-Type"), contentType);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer acc"));
        // Runs the event loop until the fallback reply has been handled and nothing is pending any
        // more.
        QTRY_COMPARE(m_api->requestsInFlight(), 0);
    }

    void results()
    {
        // Each route answers one of the three calls; the link reply also carries an expiry number
        // that the signal handler prints.
        m_service->route("GET", "/ws/api/v2/device/42/dashboard-url",
                         FakeService::Reply::json("{\"url\":\"https://dash.example/d/42\",\"expires\":99}"));
        m_service->route("POST", "/ws/api/v2/device/42/session/WEB",
                         FakeService::Reply::json("{\"url\":\"https://s\"}"));
        m_service->route("GET", "/ws/api/v2/device/42/scripting/options",
                         FakeService::Reply::json(R"({"scripts":[{"id":1},{"id":2}],"categories":[]})"));
        QStringList seen;
        connect(m_api.get(), &OXManagementApi::getDeviceLinkSignal, this,
                [&](OXDeviceLink *link) { seen << QString("link %1 %2").arg(*link->url).arg(link->expires); });
        connect(m_api.get(), &OXManagementApi::requestDeviceSessionSignal, this,
                [&](OXLink *link) { seen << "session " + *link->url; });
        connect(
            m_api.get(), &OXManagementApi::requestScriptingOptionsSignal, this,
            [&](OXDeviceScriptingOptions *options) { seen << QString("scripts %1").arg(options->scripts->size()); });
        // All three calls are sent before any reply is handled, so their answers may arrive in any
        // order.
        m_api->getDeviceLink(42, false);
        m_api->requestDeviceSession(42, "WEB", "");
        m_api->requestScriptingOptions(42, "en_US");
        QTRY_COMPARE(seen.size(), 3);
        // Sorting removes that order: "link…" sorts before "scripts…", which sorts before
        // "session…".
        seen.sort();
        QCOMPARE(seen, (QStringList{"link https://dash.example/d/42 99", "scripts 2", "session https://s"}));
    }

    void failureDeliversEmptyModelThenWorker()
    {
        m_service->route("GET", "/ws/api/v2/device/42/dashboard-url",
                         FakeService::Reply::json(R"({"error":"not_found","errorMessage":"No device"})", 404));
        QStringList order;
        // The success signal must stay silent on failure; "ok" never appears in the expected list.
        connect(m_api.get(), &OXManagementApi::getDeviceLinkSignal, this, [&](OXDeviceLink *) { order << "ok"; });
        connect(m_api.get(), &OXManagementApi::getDeviceLinkSignalE, this,
                [&](OXDeviceLink *link, QNetworkReply::NetworkError error, QString &) {
                    // Records the error number of the 404 reply and 1 when the model handed over
                    // has an empty url and no value at all.
                    order << QString("E %1 %2").arg(int(error)).arg(link->url->isEmpty() && !link->hasAnyValue());
                });
        connect(m_api.get(), &OXManagementApi::getDeviceLinkSignalEFull, this,
                [&](OXHttpRequestWorker *worker, QNetworkReply::NetworkError, QString &) {
                    // The worker's response holds the raw body of the failed reply.
                    order << "Full " + QString::fromUtf8(worker->response);
                });
        m_api->getDeviceLink(42, false);
        // Waits for both error signals, then waits 10 ms more so that any late extra emission
        // would still show up in the list.
        QTRY_COMPARE(order.size(), 2);
        QTest::qWait(10);
        // The model signal comes first and the worker signal second.
        QCOMPARE(order, (QStringList{"E 203 1", R"(Full {"error":"not_found","errorMessage":"No device"})"}));
    }

    // Each answer is delivered with the type of its own request, also when a later
    // session request was sent before the first one was answered.
    void overlappingSessionsAnsweredInReverseOrder()
    {
        // Every POST is answered by its last path segment, which becomes the url; RDP_FILE gets
        // status 500 and every other type gets 200. Replies are held until they are released.
        m_service->route("POST", "*", [](const FakeService::Request &request) {
            // For the path "/ws/api/v2/device/42/session/WEB_LINK", the text after the last '/' is
            // "WEB_LINK".
            const QByteArray type = request.path.mid(request.path.lastIndexOf('/') + 1);
            const int status = type == "RDP_FILE" ? 500 : 200;
            return FakeService::Reply::held(FakeService::Reply::json("{\"url\":\"" + type + "\"}", status));
        });
        QStringList seen;
        // Records the url together with what the API reports as the answered and the last session
        // type while the signal is being delivered.
        connect(m_api.get(), &OXManagementApi::requestDeviceSessionSignal, this, [&](OXLink *link) {
            seen << QString("ok %1 answered=%2 last=%3")
                        .arg(*link->url, m_api->answeredSessionType(), m_api->lastSessionType);
        });
        connect(m_api.get(), &OXManagementApi::requestDeviceSessionSignalEFull, this,
                [&](OXHttpRequestWorker *worker, QNetworkReply::NetworkError, QString &) {
                    // On failure, the worker's "session_type" property must name the failed
                    // request's own type.
                    seen << QString("failed answered=%1 worker=%2 last=%3")
                                .arg(m_api->answeredSessionType(), worker->property("session_type").toString(),
                                     m_api->lastSessionType);
                });
        // Both requests are sent before either is answered, so lastSessionType already ends as
        // WEB_LINK.
        m_api->requestDeviceSession(42, "RDP_FILE", "");
        m_api->requestDeviceSession(42, "WEB_LINK", "");
        QVERIFY(m_service->waitForRequests(2));
        // The service may receive the two requests in either order, so the RDP_FILE index is found
        // by its path; 1 - first is the WEB_LINK index.
        const int first = m_service->request(0).path.endsWith("RDP_FILE") ? 0 : 1;
        // Releasing WEB_LINK first answers the later request before the earlier one.
        QVERIFY(m_service->release(1 - first));
        QTRY_COMPARE(seen.size(), 1);
        // RDP_FILE is answered last and fails with 500, so it arrives through the worker error
        // signal.
        QVERIFY(m_service->release(first));
        QTRY_COMPARE(seen.size(), 2);
        // The answered type follows each reply, while the last type stays WEB_LINK throughout.
        QCOMPARE(seen, (QStringList{"ok WEB_LINK answered=WEB_LINK last=WEB_LINK",
                                    "failed answered=RDP_FILE worker=RDP_FILE last=WEB_LINK"}));
        // Once no answer is being delivered, answeredSessionType is empty again.
        QCOMPARE(m_api->answeredSessionType(), QString());
    }

    // Every answer names the device of its own request while it is delivered, also when the
    // requests are answered in reverse order and when they fail.
    void answersNameTheirDevice_data()
    {
        // Each operation runs once with a success status and once with a failing one.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::newRow("scripting options") << "scripting" << 200;
        QTest::newRow("scripting options failing") << "scripting" << 500;
        QTest::newRow("dashboard link") << "link" << 200;
        QTest::newRow("dashboard link failing") << "link" << 404;
        QTest::newRow("session") << "session" << 200;
        QTest::newRow("session failing") << "session" << 401;
    }

    void answersNameTheirDevice()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        // Every method and path get the same held reply with the row's status, so both requests
        // wait until they are released.
        m_service->route("*", "*", FakeService::Reply::held(FakeService::Reply::json(R"({"url":"u"})", status)));
        QList<int> seen;
        // Reads answeredNodeId at the moment a signal is delivered. It is connected to the success
        // and worker error signals of all three operations, so any delivery counts.
        const auto record = [&] { seen << m_api->answeredNodeId(); };
        connect(m_api.get(), &OXManagementApi::requestScriptingOptionsSignal, this, record);
        connect(m_api.get(), &OXManagementApi::requestScriptingOptionsSignalEFull, this, record);
        connect(m_api.get(), &OXManagementApi::getDeviceLinkSignal, this, record);
        connect(m_api.get(), &OXManagementApi::getDeviceLinkSignalEFull, this, record);
        connect(m_api.get(), &OXManagementApi::requestDeviceSessionSignal, this, record);
        connect(m_api.get(), &OXManagementApi::requestDeviceSessionSignalEFull, this, record);
        // Device 5 is requested first and device 9 second; both stay outstanding.
        for (const int id : {5, 9}) {
            if (operation == "scripting")
                m_api->requestScriptingOptions(id, "en_US");
            else if (operation == "link")
                m_api->getDeviceLink(id, false);
            else
                m_api->requestDeviceSession(id, "TEAMVIEWER", "");
        }
        QVERIFY(m_service->waitForRequests(2));
        // Finds the index of device 9's request from its path, so that the later request can be
        // answered first.
        const int later = m_service->request(0).path.contains("/9/") ? 0 : 1;
        QVERIFY(m_service->release(later));
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(m_service->release(1 - later));
        QTRY_COMPARE(seen.size(), 2);
        // The order 9, 5 shows that each delivery reported the device of its own request, not the
        // device of the last one sent.
        QCOMPARE(seen, (QList<int>{9, 5}));
        // Outside a delivery, answeredNodeId reads 0.
        QCOMPARE(m_api->answeredNodeId(), 0);
    }
};

// Runs the tests under a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOXManagementApi)
#include "tst_oxmanagementapi.moc"
