/*
 * Tests OXApiEndpoint through ProbeApi, a small subclass built the way service endpoints are,
 * against a FakeService that init starts fresh for each test. A request goes from get through
 * newWorker and send to a callback. The callback takes the reply, builds models and delivers them
 * through the operation's signals. Probe counts its live instances, so cleanup can expect every
 * delivered model to be released once deferred deletes are flushed. The tests cover URL and
 * parameter forming, result shapes, reply order, holds during nested event loops, and deleting an
 * endpoint while requests are running.
 */
#include "OXApiEndpoint.h"
#include "OXApiSignals.h"
#include "fakeservice.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Orvex;

// A model stand-in that counts its instances, so that release and ownership show. Models
// parsed off the GUI thread may go on a thread of the pool.
struct Probe
{
    // The count rises and falls with construction and destruction. cleanup expects it back at zero
    // after every test.
    static std::atomic<int> alive;
    QJsonObject json;
    Probe() { ++alive; }
    virtual ~Probe() { --alive; }
    void loadJsonObject(QJsonObject t_json) { json = t_json; }
};
std::atomic<int> Probe::alive{0};

// Each entry gives a result shape, the operation name and the result parameter list.
// OX_API_SIGNALS expands it into the signals. ORG operations also carry a qlonglong org id, as
// getOrgProbesSignal's receivers show. NONE operations carry no result.
#define PROBE_API_OPERATIONS(X)                                                                                        \
    X(RESULT, getProbes, (QList<Probe *> *))                                                                           \
    X(ORG, getOrgProbes, (QList<Probe *> *))                                                                           \
    X(RESULT, getProbeMap, (QMap<QString *, Probe *> *))                                                               \
    X(RESULT, getParsedProbes, (QList<Probe *> *))                                                                     \
    X(NONE, ping, ())

// An endpoint built on the shared frame the way the service's endpoints are.
class ProbeApi : public OXApiEndpoint
{
    Q_OBJECT

public:
    ProbeApi(const QString &t_host, const QString &t_basePath)
        : OXApiEndpoint(t_host, t_basePath)
    {}

    // The org id rides on the worker as the dynamic property "org_id", so the callback can read it
    // back when the reply arrives. The default headers are copied into the input before send,
    // which is why later changes to defaultHeaders don't reach a request already sent.
    void get(const QString &path, void (ProbeApi::*callback)(OXHttpRequestWorker *), qlonglong orgId = 0)
    {
        OXHttpRequestWorker *worker = newWorker();
        OXHttpRequestInput input(url(path), "GET");
        worker->setProperty("org_id", orgId);
        copyDefaultHeaders(input);
        send(this, worker, input, callback);
    }

    void getProbesCallback(OXHttpRequestWorker *worker)
    {
        // Every callback here first takes the reply from the worker, then builds the result from
        // it and delivers it.
        Reply reply = takeReply(worker);
        deliver(this, worker, reply, modelList<Probe>(reply), OX_API_SIGNAL_TRIPLE(ProbeApi, getProbes));
    }
    void getOrgProbesCallback(OXHttpRequestWorker *worker)
    {
        Reply reply = takeReply(worker);
        // The org id stored by get is read back from the same worker and passed with each signal.
        deliver(this, worker, reply, modelList<Probe>(reply), OX_API_SIGNAL_TRIPLE(ProbeApi, getOrgProbes),
                worker->property("org_id").toLongLong());
    }
    void getProbeMapCallback(OXHttpRequestWorker *worker)
    {
        Reply reply = takeReply(worker);
        deliver(this, worker, reply, modelMap<Probe>(reply), OX_API_SIGNAL_TRIPLE(ProbeApi, getProbeMap));
    }
    // Parsed on a thread of the pool, as the lists that grow with the number of devices.
    void getParsedProbesCallback(OXHttpRequestWorker *worker)
    {
        // The parsing runs on a pool thread. The lambda then delivers the address of
        // parsed.models, so the list lives inside the ParsedModels object that a hold can keep
        // alive.
        parseAway(worker, &parseList<Probe>, [this, worker](Reply &reply, ParsedModels<Probe> &parsed) {
            deliver(this, worker, reply, &parsed.models, OX_API_SIGNAL_TRIPLE(ProbeApi, getParsedProbes));
        });
    }
    // The list a hold keeps; every hold of these tests is one of parsed probes.
    static const QList<Probe *> *heldList(const std::shared_ptr<const void> &t_hold)
    {
        // The static_cast holds only because every hold in these tests wraps ParsedModels<Probe>.
        // An empty hold gives nullptr, which the nested-delivery test compares against.
        return t_hold ? &static_cast<const ParsedModels<Probe> *>(t_hold.get())->models : nullptr;
    }
    void pingCallback(OXHttpRequestWorker *worker)
    {
        Reply reply = takeReply(worker);
        // ping has no result, so deliver gets no model argument.
        deliver(this, worker, reply, OX_API_SIGNAL_TRIPLE(ProbeApi, ping));
    }

Q_SIGNALS:
    OX_API_SIGNALS(PROBE_API_OPERATIONS)
};

class TestOXApiEndpoint : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;

    // Runs the pending deleteLater events now, so workers and models the endpoint released with
    // deferred delete are gone before anything is counted.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<FakeService>();
        QVERIFY(m_service->start());
        // The timeout is set through a static setter, so it applies to all workers, not just one
        // endpoint.
        OXHttpRequestWorker::setTransferTimeoutMs(5000);
    }

    void cleanup()
    {
        // The flush comes first. Without it, models released by deleteLater would still be alive
        // and the count check would fail.
        flushDeletes();
        QCOMPARE(Probe::alive.load(), 0);
    }

    void urlForming_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The rows expect plain joining of host, base path and path. A trailing slash on the host
        // is not merged, so "host with slash" gives "//v2/me".
        QTest::newRow("custom base path") << "https://x.example"
                                          << "/ws/api"
                                          << "/v2/me"
                                          << "https://x.example/ws/api/v2/me";
        QTest::newRow("no base path") << "https://x.example"
                                      << ""
                                      << "/v2/me"
                                      << "https://x.example/v2/me";
        QTest::newRow("host with slash") << "https://x.example/"
                                         << ""
                                         << "/v2/me"
                                         << "https://x.example//v2/me";
    }

    void urlForming()
    {
        QFETCH(QString, host);
        QFETCH(QString, basePath);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ProbeApi api(host, basePath);
        QCOMPARE(api.url(path), expected);
    }

    void pathAndQueryParameters()
    {
        QString url = "/v2/device/{id}/x/{id}/{type}";
        // Every "{id}" is replaced, not just the first. The value goes in unencoded, so "a b/c"
        // keeps its space and slash.
        OXApiEndpoint::setPathParameter(url, "id", "-7");
        OXApiEndpoint::setPathParameter(url, "type", "a b/c");
        QCOMPARE(url, QString("/v2/device/-7/x/-7/a b/c"));
        // Names match only in exact case, so "ID" leaves the URL unchanged.
        OXApiEndpoint::setPathParameter(url, "ID", "no");
        QCOMPARE(url, QString("/v2/device/-7/x/-7/a b/c"));

        QString query = "/v2/s";
        // The value is percent-encoded: a space becomes %20, '=' becomes %3D, '+' becomes %2B, '%'
        // becomes %25 and 'é' becomes its UTF-8 bytes %C3%A9. The characters "~-._" stay as they
        // are. The first parameter takes '?' and later ones '&'.
        OXApiEndpoint::addQueryParameter(query, "q", QString::fromUtf8("web 01=+%é~-._"));
        // A raw query is appended after '&' without encoding, so its space stays. An empty value
        // still gives "limit=".
        OXApiEndpoint::addRawQuery(query, "expand=opt&x y");
        OXApiEndpoint::addQueryParameter(query, "limit", "");
        QCOMPARE(query, QString("/v2/s?q=web%2001%3D%2B%25%C3%A9~-._&expand=opt&x y&limit="));

        QString leading = "?odd";
        // A '?' at the very start does not count as an existing query, so the first parameter
        // still gets its own '?'.
        OXApiEndpoint::addQueryParameter(leading, "a", "1");
        QCOMPARE(leading, QString("?odd?a=1"));
    }

    void deliversListWithDefaultHeaders()
    {
        // The path includes the "/ws/api" base path that the endpoint puts in front of
        // "/v2/probes". The element 5 is not an object.
        m_service->route("GET", "/ws/api/v2/probes", FakeService::Reply::json(R"([{"a":1}, 5, {"b":2}])"));
        ProbeApi api(m_service->baseUrl(), "/ws/api");
        api.defaultHeaders.insert("Authorization", "Bearer abc");
        api.defaultHeaders.insert("X-Extra", "1");
        QList<QJsonObject> seen;
        connect(&api, &ProbeApi::getProbesSignal, this, [&](QList<Probe *> *summary) {
            for (Probe *probe : *summary)
                seen << probe->json;
        });
        int failed = 0;
        connect(&api, &ProbeApi::getProbesSignalE, this, [&] { ++failed; });
        api.get("/v2/probes", &ProbeApi::getProbesCallback);
        // The request counts as in flight right after get and stops counting once its result has
        // been delivered.
        QCOMPARE(api.requestsInFlight(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }));
        // Element order is kept, and the non-object 5 becomes a Probe holding an empty object
        // rather than being dropped.
        QCOMPARE(seen, (QList<QJsonObject>{QJsonObject{{"a", 1}}, QJsonObject(), QJsonObject{{"b", 2}}}));
        QCOMPARE(failed, 0);
        QCOMPARE(api.requestsInFlight(), 0);
        const FakeService::Request request = m_service->request(0);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer abc"));
        QCOMPARE(request.header("X-Extra"), QByteArray("1"));
    }

    // Results stay alive only for the delivering turn. During the signal both Probes exist and the
    // worker is still a child of the endpoint. Both are gone after the deferred deletes run, so a
    // receiver must copy whatever it keeps.
    void resultsLiveUntilNextTurn()
    {
        m_service->route("GET", "/p", FakeService::Reply::json(R"([{}, {}])"));
        ProbeApi api(m_service->baseUrl(), "");
        QPointer<OXHttpRequestWorker> worker;
        int during = -1;
        bool workerDuring = false;
        connect(&api, &ProbeApi::getProbesSignal, this, [&](QList<Probe *> *) {
            during = Probe::alive;
            worker = api.findChild<OXHttpRequestWorker *>();
            workerDuring = !worker.isNull();
        });
        api.get("/p", &ProbeApi::getProbesCallback);
        QVERIFY(QTest::qWaitFor([&] { return during >= 0; }));
        QCOMPARE(during, 2);
        QVERIFY(workerDuring);
        flushDeletes();
        QCOMPARE(Probe::alive.load(), 0);
        QVERIFY(!worker);
    }

    // A 404 with a JSON body first emits SignalE with the org id and a non-empty text, then
    // SignalEFull with the worker. The summary is still built from the error body, and the EFull
    // receiver can read the raw response.
    void errorThenFullErrorWithReadableBody()
    {
        m_service->route("GET", "/org", FakeService::Reply::json(R"([{"x":1}])", 404));
        m_service->route("GET", "/ok", FakeService::Reply::json("{}"));
        ProbeApi api(m_service->baseUrl(), "");
        QStringList order;
        int elements = -1;
        QByteArray bodySeen;
        connect(&api, &ProbeApi::getOrgProbesSignal, this, [&](QList<Probe *> *, qlonglong) { order << "ok"; });
        connect(&api, &ProbeApi::getOrgProbesSignalE, this,
                [&](QList<Probe *> *summary, QNetworkReply::NetworkError error, QString &text, qlonglong org) {
                    order << QString("E %1 %2 %3").arg(int(error)).arg(org).arg(text.isEmpty());
                    elements = summary->size();
                });
        connect(&api, &ProbeApi::getOrgProbesSignalEFull, this,
                [&](OXHttpRequestWorker *worker, QNetworkReply::NetworkError error, QString &, qlonglong org) {
                    order << QString("Full %1 %2").arg(int(error)).arg(org);
                    bodySeen = worker->response;
                });
        api.get("/org", &ProbeApi::getOrgProbesCallback, 42);
        QVERIFY(QTest::qWaitFor([&] { return order.size() >= 2; }));
        // 203 is ContentNotFoundError. The trailing 0 means the error text was not empty.
        QCOMPARE(order, (QStringList{"E 203 42 0", "Full 203 42"}));
        QCOMPARE(elements, 1); // built from the error body
        QCOMPARE(bodySeen, QByteArray(R"([{"x":1}])"));

        order.clear();
        api.get("/ok", &ProbeApi::getOrgProbesCallback, 9);
        QVERIFY(QTest::qWaitFor([&] { return !order.isEmpty(); }));
        // The short wait gives any stray error signal time to arrive before the check that only
        // "ok" was seen.
        QTest::qWait(20);
        QCOMPARE(order, QStringList{"ok"});
    }

    void mapAndNoResultShapes()
    {
        // The map is keyed by QString pointers, which the receiver dereferences. The QMap entries
        // come out sorted as a, b, c, and the non-object value 3 becomes an empty object.
        m_service->route("GET", "/map", FakeService::Reply::json(R"({"b":{"v":2},"a":{"v":1},"c":3})"));
        m_service->route("GET", "/ping", FakeService::Reply(204));
        // A 204 with no body counts as success for ping. A 500 emits pingSignalE with a non-empty
        // text.
        m_service->route("GET", "/pingfail", FakeService::Reply(500, "down"));
        ProbeApi api(m_service->baseUrl(), "");
        QMap<QString, QJsonObject> entries;
        connect(&api, &ProbeApi::getProbeMapSignal, this, [&](QMap<QString *, Probe *> *summary) {
            for (auto it = summary->cbegin(); it != summary->cend(); ++it)
                entries.insert(*it.key(), it.value()->json);
        });
        int pings = 0;
        QString pingError;
        connect(&api, &ProbeApi::pingSignal, this, [&] { ++pings; });
        connect(&api, &ProbeApi::pingSignalE, this,
                [&](QNetworkReply::NetworkError, QString &text) { pingError = text; });
        api.get("/map", &ProbeApi::getProbeMapCallback);
        api.get("/ping", &ProbeApi::pingCallback);
        api.get("/pingfail", &ProbeApi::pingCallback);
        QVERIFY(QTest::qWaitFor([&] { return !entries.isEmpty() && pings == 1 && !pingError.isEmpty(); }));
        QCOMPARE(entries.keys(), (QStringList{"a", "b", "c"}));
        QCOMPARE(entries.value("b"), (QJsonObject{{"v", 2}}));
        QCOMPARE(entries.value("c"), QJsonObject());
    }

    void lenientOnWrongShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object") << QByteArray(R"({"a":[1]})");
        QTest::newRow("not json") << QByteArray("<html>");
        QTest::newRow("empty") << QByteArray();
        // The buffer is 11 bytes with a NUL in the middle. After the replace, the body is "{ }", a
        // NUL, then "[{},{}]". An empty result shows the array after the NUL is not used.
        QTest::newRow("NUL cuts the body") << QByteArray("[{}]\0[{},{}]", 11).replace("[{}]", "{ }");
    }

    void lenientOnWrongShapes()
    {
        QFETCH(QByteArray, body);
        m_service->route("GET", "/w", FakeService::Reply::json(body));
        ProbeApi api(m_service->baseUrl(), "");
        int size = -1;
        connect(&api, &ProbeApi::getProbesSignal, this, [&](QList<Probe *> *summary) { size = summary->size(); });
        api.get("/w", &ProbeApi::getProbesCallback);
        QVERIFY(QTest::qWaitFor([&] { return size >= 0; }));
        // None of these shapes is an error. Each delivers the success signal with an empty list.
        QCOMPARE(size, 0);
    }

    void repliesInReverseOrder()
    {
        // Held replies wait until the test releases them, so the test decides which request
        // answers first.
        m_service->route("GET", "/slow", FakeService::Reply::held(FakeService::Reply::json("[]")));
        ProbeApi api(m_service->baseUrl(), "");
        QList<qlonglong> order;
        connect(&api, &ProbeApi::getOrgProbesSignal, this, [&](QList<Probe *> *, qlonglong org) { order << org; });
        api.get("/slow?o=1", &ProbeApi::getOrgProbesCallback, 1);
        api.get("/slow?o=2", &ProbeApi::getOrgProbesCallback, 2);
        QVERIFY(m_service->waitForRequests(2));
        QCOMPARE(api.requestsInFlight(), 2);
        // The two connections may deliver their requests in either order.
        const int second = m_service->request(0).rawQuery == "o=2" ? 0 : 1;
        // The o=2 request is released first. Delivery follows the order replies arrive, not the
        // order requests were sent, and each org id stays with its own worker.
        QVERIFY(m_service->release(second));
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 1; }));
        QVERIFY(m_service->release(1 - second));
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 2; }));
        QCOMPARE(order, (QList<qlonglong>{2, 1}));
    }

    // A reply delivered while a receiver of another reply of the same endpoint runs a
    // nested event loop (a modal box, say) offers the hold of its own models, or none when
    // it was not parsed off the GUI thread; never the hold of the reply around it, whose
    // receiver gets its own back afterwards.
    void nestedDeliveryHasItsOwnHold_data()
    {
        QTest::addColumn<bool>("innerParsedAway");
        QTest::newRow("inner reply parsed off the GUI thread") << true;
        QTest::newRow("inner reply parsed on the GUI thread") << false;
    }

    // The outer receiver takes a hold, releases the inner request, and spins qWaitFor, a nested
    // event loop, until the inner result arrives. Then it takes a hold again. The inner request is
    // sent first, but it is held, so the outer result always arrives first. The inner result
    // reaches onInner through the parsed signal or through getProbesSignal, depending on the row.
    void nestedDeliveryHasItsOwnHold()
    {
        QFETCH(bool, innerParsedAway);
        m_service->route("GET", "/outer", FakeService::Reply::json(R"([{"n":"outer"}])"));
        m_service->route("GET", "/inner", FakeService::Reply::held(FakeService::Reply::json(R"([{"n":"inner"}])")));
        ProbeApi api(m_service->baseUrl(), "");
        const QList<Probe *> *outerModels = nullptr;
        const QList<Probe *> *innerModels = nullptr;
        std::shared_ptr<const void> outerHold;
        std::shared_ptr<const void> outerHoldAfter;
        std::shared_ptr<const void> innerHold;
        bool innerDelivered = false;
        const auto onInner = [&](QList<Probe *> *t_models) {
            innerModels = t_models;
            innerHold = api.holdDelivery(t_models);
            innerDelivered = true;
        };
        connect(&api, &ProbeApi::getParsedProbesSignal, this, [&](QList<Probe *> *t_models) {
            // value(0) gives nullptr on an empty list, so first() is reached only when an element
            // exists.
            if (t_models->value(0) && t_models->first()->json.value("n") == "inner") {
                onInner(t_models);
                return;
            }
            outerModels = t_models;
            outerHold = api.holdDelivery(t_models);
            // An early return leaves outerHoldAfter empty, so the checks below fail instead of the
            // test hanging inside the receiver.
            if (!QTest::qWaitFor([&] { return !m_service->requestsTo("/inner").isEmpty(); }))
                return;
            m_service->release(m_service->requestsTo("/inner").first().index);
            if (!QTest::qWaitFor([&] { return innerDelivered; }))
                return;
            outerHoldAfter = api.holdDelivery(t_models);
        });
        connect(&api, &ProbeApi::getProbesSignal, this, onInner);
        api.get("/inner", innerParsedAway ? &ProbeApi::getParsedProbesCallback : &ProbeApi::getProbesCallback);
        api.get("/outer", &ProbeApi::getParsedProbesCallback);
        // The wait ends either when the outer receiver finished its second hold, or when both
        // deliveries happened after the outer one gave up early.
        QVERIFY(QTest::qWaitFor([&] { return outerHoldAfter != nullptr || (innerDelivered && outerModels); }));
        QVERIFY(innerDelivered);
        QVERIFY(outerModels);
        QCOMPARE(ProbeApi::heldList(outerHold), outerModels);
        QCOMPARE(ProbeApi::heldList(innerHold), innerParsedAway ? innerModels : nullptr);
        QCOMPARE(ProbeApi::heldList(outerHoldAfter), outerModels);
        // A hold is offered for the result being delivered only, and only while it is.
        QVERIFY(!api.holdDelivery(outerModels));

        outerHold.reset();
        outerHoldAfter.reset();
        innerHold.reset();
        flushDeletes();
        // The count is retried rather than checked once, since by Probe's note models may be
        // released on a pool thread.
        QTRY_COMPARE(Probe::alive.load(), 0);
    }

    void deleteWhenIdleWaitsForAnswers()
    {
        m_service->route("GET", "/slow", FakeService::Reply::held(FakeService::Reply::json("[{}]")));
        QPointer<ProbeApi> api = new ProbeApi(m_service->baseUrl(), "");
        int delivered = 0;
        connect(api, &ProbeApi::getProbesSignal, this, [&](QList<Probe *> *summary) { delivered += summary->size(); });
        api->get("/slow", &ProbeApi::getProbesCallback);
        QVERIFY(m_service->waitForRequests(1));
        // With a request still in flight, deleteWhenIdle does not end the endpoint. It survives a
        // flush of deferred deletes, delivers the held reply, and only then goes away.
        api->deleteWhenIdle();
        flushDeletes();
        QVERIFY(api);
        QVERIFY(m_service->release(0));
        QVERIFY(QTest::qWaitFor([&] { return delivered == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return api.isNull(); }));

        QPointer<ProbeApi> idle = new ProbeApi(m_service->baseUrl(), "");
        // Even an idle endpoint is not deleted at once. It stays until deferred deletes are
        // processed.
        idle->deleteWhenIdle();
        QVERIFY(idle);
        flushDeletes();
        QVERIFY(idle.isNull());
    }

    void deletedEndpointEndsItsRequests()
    {
        m_service->route("GET", "/slow", FakeService::Reply::held(FakeService::Reply::json("[{}]", 500)));
        auto *api = new ProbeApi(m_service->baseUrl(), "");
        int emitted = 0;
        connect(api, &ProbeApi::getProbesSignalE, this, [&] { ++emitted; });
        api->get("/slow", &ProbeApi::getProbesCallback);
        QVERIFY(m_service->waitForRequests(1));
        QPointer<OXHttpRequestWorker> worker = api->findChild<OXHttpRequestWorker *>();
        QVERIFY(worker);
        // Deleting the endpoint destroys its worker child immediately. A released reply, even a
        // 500, then emits no error signal.
        delete api;
        QVERIFY(worker.isNull());
        m_service->release(0); // the connection may already be gone with the worker
        QTest::qWait(50);
        QCOMPARE(emitted, 0);
    }
};

QTEST_GUILESS_MAIN(TestOXApiEndpoint)
#include "tst_oxapiendpoint.moc"
