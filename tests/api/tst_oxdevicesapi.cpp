/*
 * Exercises the request for a device's management options against a local FakeService, which
 * routes a method and path to a canned or held reply and records each request it receives. Each
 * case builds OXDevicesApi on the service's base URL and a base path, connects its three result
 * signals through watch, calls getDeviceManagementOptions, and waits on the event loop for the
 * expected signals. A successful reply emits only the plain signal, with the parsed options and
 * the node id. A failing status emits the E signal and then the EFull signal, and only EFull
 * carries the node id and the worker's raw body.
 */
#include "OXDevicesApi.h"
#include "fakeservice.h"

#include <QtTest>

#include <memory>

using namespace Orvex;

class TestOXDevicesApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;

    // order lists the emitted signals as "ok", "E" and "Full" in arrival order; an id left at -1
    // means its signal never came.
    struct Seen
    {
        QStringList options;
        QStringList order;
        int nodeId = -1;
        int fullNodeId = -1;
        int error = 0;
        QByteArray body;
    };

    // The lambdas keep a reference to seen, so seen must outlive any emission from api, as it does
    // when both are locals of one case.
    void watch(OXDevicesApi &api, Seen &seen)
    {
        connect(&api, &OXDevicesApi::getDeviceManagementOptionsSignal, this,
                [&seen](QList<QString *> *summary, int node_id) {
                    seen.order << "ok";
                    for (QString *option : *summary)
                        seen.options << *option;
                    seen.nodeId = node_id;
                });
        connect(&api, &OXDevicesApi::getDeviceManagementOptionsSignalE, this,
                [&seen](QList<QString *> *summary, QNetworkReply::NetworkError error_type, QString &) {
                    seen.order << "E";
                    seen.error = error_type;
                    for (QString *option : *summary)
                        seen.options << *option;
                });
        connect(&api, &OXDevicesApi::getDeviceManagementOptionsSignalEFull, this,
                [&seen](OXHttpRequestWorker *worker, QNetworkReply::NetworkError, QString &, int node_id) {
                    seen.order << "Full";
                    seen.fullNodeId = node_id;
                    seen.body = worker->response;
                });
    }

private Q_SLOTS:
    // QtTest calls init before each function and each data row, so every row starts with a new
    // service that has no routes or recorded requests.
    void init()
    {
        m_service = std::make_unique<FakeService>();
        QVERIFY(m_service->start());
    }

    // Deletes objects queued with deleteLater, so nothing left over from the finished request
    // lives on into the next case.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A number item reads as an empty text. A body that is no array gives no options. A byte that
    // is not valid UTF-8 becomes the replacement character. Bytes after a NUL are ignored.
    void managementOptions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("three strings") << QByteArray(R"(["RDP","TEAMVIEWER","SPLASHTOP"])")
                                       << QStringList{"RDP", "TEAMVIEWER", "SPLASHTOP"};
        QTest::newRow("number and string") << QByteArray(R"([1,"x"])") << QStringList{"", "x"};
        QTest::newRow("object") << QByteArray(R"({"options":["RDP"]})") << QStringList();
        QTest::newRow("not json") << QByteArray("RDP") << QStringList();
        QTest::newRow("bytes that are not UTF-8") << QByteArray("[\"a\xff"
                                                                "b\"]")
                                                  << QStringList{QString::fromUtf8("a\xEF\xBF\xBD"
                                                                                   "b")};
        // The explicit length 11 keeps the NUL and the second array inside the body.
        QTest::newRow("NUL ends the body") << QByteArray("[\"x\"]\0[\"y\"]", 11) << QStringList{"x"};
    }

    void managementOptions()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, options);
        m_service->route("GET", "/ws/api/v2/device/42/remoting/options", FakeService::Reply::json(body));
        // The base path /ws/api is joined with /v2/device/42/remoting/options, giving the target
        // checked below.
        OXDevicesApi api(m_service->baseUrl(), "/ws/api");
        api.defaultHeaders.insert("Authorization", "Bearer t0k");
        Seen seen;
        watch(api, seen);
        api.getDeviceManagementOptions(42);
        QVERIFY(QTest::qWaitFor([&] { return !seen.order.isEmpty(); }));
        // The extra wait gives a wrongly emitted E or Full signal time to reach order before the
        // comparison.
        QTest::qWait(10);
        // Every row, even a body that is not JSON, counts as success and emits only the plain
        // signal.
        QCOMPARE(seen.order, QStringList{"ok"});
        QCOMPARE(seen.options, options);
        QCOMPARE(seen.nodeId, 42);
        const FakeService::Request request = m_service->request(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/ws/api/v2/device/42/remoting/options"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer t0k"));
        QCOMPARE(request.header("User-Agent"), QByteArray("OpenAPI-Generator/1.0.0/cpp-qt5"));
    }

    void failureCarriesNodeIdOnFullSignalOnly()
    {
        m_service->route("GET", "/v2/device/-3/remoting/options",
                         FakeService::Reply::json(R"({"error":"not_authenticated"})", 401));
        // With an empty base path the target starts at /v2, and the negative id -3 goes into the
        // path unchanged.
        OXDevicesApi api(m_service->baseUrl(), "");
        Seen seen;
        watch(api, seen);
        api.getDeviceManagementOptions(-3);
        QVERIFY(QTest::qWaitFor([&] { return seen.order.size() == 2; }));
        // Status 401 maps to AuthenticationRequiredError; E comes before Full, and the plain
        // signal never fires.
        QCOMPARE(seen.order, (QStringList{"E", "Full"}));
        QCOMPARE(seen.error, int(QNetworkReply::AuthenticationRequiredError));
        QCOMPARE(seen.options, QStringList());
        QCOMPARE(seen.fullNodeId, -3);
        QCOMPARE(seen.body, QByteArray(R"({"error":"not_authenticated"})"));
    }

    void overlappingRequestsAnsweredInReverseOrder()
    {
        m_service->route("GET", "*", [](const FakeService::Request &request) {
            // Splitting "/v2/device/1/remoting/options" on '/' gives "", "v2", "device", "1", so
            // element 3 is the node id, echoed back as the only option; held replies wait until
            // released.
            const QByteArray id = request.path.split('/').value(3);
            return FakeService::Reply::held(FakeService::Reply::json("[\"" + id + "\"]"));
        });
        OXDevicesApi api(m_service->baseUrl(), "");
        QList<QPair<int, QString>> answers;
        connect(&api, &OXDevicesApi::getDeviceManagementOptionsSignal, this,
                [&](QList<QString *> *summary, int node_id) {
                    answers.append({node_id, *summary->first()});
                });
        api.getDeviceManagementOptions(1);
        api.getDeviceManagementOptions(2);
        QVERIFY(m_service->waitForRequests(2));
        // The two requests may reach the service in either order, so the index of the one for node
        // 2 is looked up.
        const int second = m_service->request(0).path.contains("/2/") ? 0 : 1;
        QVERIFY(m_service->release(second));
        QVERIFY(QTest::qWaitFor([&] { return answers.size() == 1; }));
        QVERIFY(m_service->release(1 - second));
        QVERIFY(QTest::qWaitFor([&] { return answers.size() == 2; }));
        // Node 2 is answered first, yet each answer carries its own id and option, so replies are
        // matched to their requests and not to the order in which they were sent.
        QCOMPARE(answers, (QList<QPair<int, QString>>{{2, "2"}, {1, "1"}}));
    }
};

QTEST_GUILESS_MAIN(TestOXDevicesApi)
#include "tst_oxdevicesapi.moc"
