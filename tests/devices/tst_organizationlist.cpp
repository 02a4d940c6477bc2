/*
 * Checks that OrganizationList turns the session's token signal into a GET of the organizations
 * path on a local FakeService, and reads the JSON array into rows sorted after a fixed "All" row
 * with id 0. It also checks that OrganizationListModel exposes those rows. The service is started
 * once in initTestCase and the session is pointed at it there, while init clears the routes so no
 * reply carries over into the next test. Each test routes a reply, builds a list, and lets
 * tokenArrives emit the signal and wait for the new request. It then checks the request, the rows,
 * the loading flag and the error text. Held replies stay open until released, so a test can decide
 * when and in what order answers arrive.
 */
#include "OXSystemApi.h"
#include "fakeservice.h"
#include "organizationlist.h"
#include "organizationlistmodel.h"
#include "oxusersession.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Every test routes and inspects requests by this path alone; a query string would show up only
// through request.hasQuery.
const QByteArray organizationsPath("/ws/api/v2/organizations");

// Writes the token into the shared singleton without emitting anything. A list learns of it only
// through tokenReceived, so a new list has no token even while the session still holds one from an
// earlier test.
void setToken(const QString &t_token)
{
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = t_token;
    session->tokenType = QStringLiteral("Bearer");
}

// Each row becomes "name:id", e.g. "All:0", or ":9" for a row with no name. Comparing these
// strings checks content and order at once.
QStringList rowTexts(const OrganizationList &t_list)
{
    QStringList texts;
    for (const OrganizationRowItem &row : t_list.items())
        texts << QStringLiteral("%1:%2").arg(row.name).arg(row.id);
    return texts;
}

} // namespace

class TestOrganizationList : public QObject
{
    Q_OBJECT

    FakeService service;

    // Counts the OXSystemApi objects directly under the list. The tests use it to see that the
    // endpoint behind a request goes away once its answer arrives, even when that answer is
    // dropped.
    static int endpoints(const OrganizationList &t_list)
    {
        return t_list.findChildren<Orvex::OXSystemApi *>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    // A token arrives; the list asks the service and the test waits for the request.
    int tokenArrives(const QString &t_token)
    {
        setToken(t_token);
        // The count is taken before emitting, so the wait targets exactly one new request, and the
        // returned value is that request's index for service.request and service.release.
        const int before = service.requestCount();
        Q_EMIT OXUserSession::instance()->tokenReceived(false);
        if (!service.waitForRequests(before + 1))
            return -1;
        return before;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If the service cannot start, every test function is skipped, because nothing could
        // answer.
        QVERIFY(service.start());
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
    }

    // Runs before each test function.
    void init() { service.clearRoutes(); }

    // Even before any token, the list already holds the "All" row, is not loading and has no error
    // text.
    void startsWithAllOnly()
    {
        OrganizationList list;
        QCOMPARE(rowTexts(list), QStringList{"All:0"});
        QVERIFY(!list.property("isLoading").toBool());
        QVERIFY(list.property("errorMessage").toString().isEmpty());
    }

    void replyBecomesSortedRowsAfterAll_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{"All:0"};
        // Sorting compares UTF-16 code units, so every capitalised name comes first: 'Z' (0x5A) is
        // below 'a' (0x61), which gives Alpha, Zeta, alpha, beta.
        QTest::newRow("code-unit order") << QByteArray(
            R"([{"id":1,"name":"beta"},{"id":2,"name":"Alpha"},{"id":3,"name":"alpha"},)"
            R"({"id":4,"name":"Zeta"}])") << QStringList{"All:0", "Alpha:2", "Zeta:4", "alpha:3", "beta:1"};
        // A name that is a prefix of another sorts before it, so "Acme" comes before "Acme Ltd".
        QTest::newRow("prefix first") << QByteArray(R"([{"id":5,"name":"Acme Ltd"},{"id":6,"name":"Acme"}])")
                                      << QStringList{"All:0", "Acme:6", "Acme Ltd:5"};
        // "Same:?" is a marker for the test below, which then checks the two ids as a set.
        QTest::newRow("same name twice") << QByteArray(R"([{"id":7,"name":"Same"},{"id":8,"name":"Same"}])")
                                         << QStringList{"All:0", "Same:?", "Same:?"};
        // A missing name becomes an empty name, and the row sorts straight after "All".
        QTest::newRow("no name") << QByteArray(R"([{"id":9}])") << QStringList{"All:0", ":9"};
        QTest::newRow("a number and an object")
            << QByteArray(R"([3,{"id":9,"name":"Nine"}])") << QStringList{"All:0", ":0", "Nine:9"};
    }

    // An answer that is no list (a proxy's page, an object) is a failure: the rows stay, and
    // the text shows only while "All" is all there is.
    void unreadableAnswerKeepsTheRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("a proxy's page") << QByteArray("<html><body>Proxy sign-in</body></html>")
                                        << QByteArray("text/html");
        QTest::newRow("an object") << QByteArray(R"({"id":1,"name":"One"})") << QByteArray("application/json");
    }

    void unreadableAnswerKeepsTheRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // Status 200 makes the failure come from the body alone, not from the HTTP status.
        const FakeService::Reply unreadable(200, body, {{"Content-Type", contentType}});
        service.route("GET", organizationsPath, unreadable);
        OrganizationList list;
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        QSignalSpy errorChanged(&list, &OrganizationList::errorMessageChanged);
        QVERIFY(tokenArrives(QStringLiteral("t1")) >= 0);
        QVERIFY(errorChanged.wait());
        // The error text is fixed, whatever the body held, and dataLoaded is not emitted.
        QCOMPARE(list.property("errorMessage").toString(), QStringLiteral("The service's answer could not be read."));
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(rowTexts(list), QStringList{"All:0"});

        // A readable answer then fills the rows and emits dataLoaded once.
        service.route("GET", organizationsPath, FakeService::Reply::json(R"([{"id":3,"name":"Org"}])"));
        list.reload();
        QVERIFY(loaded.wait());
        QCOMPARE(rowTexts(list), (QStringList{"All:0", "Org:3"}));

        service.route("GET", organizationsPath, unreadable);
        QSignalSpy busy(&list, &OrganizationList::isLoadingChanged);
        list.reload();
        // Nothing but isLoading signals the end of this request, so two changes (on, then off) are
        // the sign that the answer was handled.
        QTRY_COMPARE(busy.count(), 2);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(rowTexts(list), (QStringList{"All:0", "Org:3"}));
        // With "Org" shown, the same failure leaves the rows alone and sets no text.
        QVERIFY(list.property("errorMessage").toString().isEmpty());
    }

    void replyBecomesSortedRowsAfterAll()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, rows);
        service.route("GET", organizationsPath, FakeService::Reply::json(reply));
        OrganizationList list;
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        const int before = tokenArrives(QStringLiteral("t1"));
        QVERIFY(before >= 0);
        // Only requests from index "before" onward are counted, so earlier tests' traffic is
        // ignored.
        QTRY_COMPARE(service.requestsTo(organizationsPath, before).size(), 1);
        const FakeService::Request request = service.requestsTo(organizationsPath, before).first();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(!request.hasQuery);
        // The header is built from tokenType and the token, giving "Bearer t1".
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer t1"));
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.count(), 1);
        QStringList shown = rowTexts(list);
        // Rows of equal names come in no fixed order; only their ids may differ.
        if (rows.contains(QStringLiteral("Same:?"))) {
            // Only the first row is fixed ("All:0"); the other two are compared as a set.
            QCOMPARE(shown.size(), 3);
            QCOMPARE(QSet<QString>(shown.begin() + 1, shown.end()), (QSet<QString>{"Same:7", "Same:8"}));
            return;
        }
        QCOMPARE(shown, rows);
    }

    void busyWhileRequestRuns()
    {
        // The held reply keeps the request open until release, so the loading state can be seen
        // mid-request.
        service.route("GET", organizationsPath, FakeService::Reply::held(FakeService::Reply::json("[]")));
        OrganizationList list;
        QSignalSpy busy(&list, &OrganizationList::isLoadingChanged);
        const int before = tokenArrives(QStringLiteral("t1"));
        QVERIFY(before >= 0);
        // isLoading is already true once the request reaches the service.
        QVERIFY(list.property("isLoading").toBool());
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        QVERIFY(service.release(before));
        QVERIFY(loaded.wait());
        QVERIFY(!list.property("isLoading").toBool());
        // Exactly two changes: on when sent, off when answered.
        QCOMPARE(busy.count(), 2);
    }

    void newTokenSupersedesTheRunningRequest()
    {
        // Each reply is chosen by its Authorization header, and both are held so the test sets the
        // order of the answers.
        service.route("GET", organizationsPath, [](const FakeService::Request &request) {
            const bool first = request.header("Authorization") == "Bearer first";
            return FakeService::Reply::held(FakeService::Reply::json(first ? R"([{"id":1,"name":"First account"}])"
                                                                           : R"([{"id":2,"name":"Second account"}])"));
        });
        OrganizationList list;
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        const int first = tokenArrives(QStringLiteral("first"));
        QVERIFY(first >= 0);
        const int second = tokenArrives(QStringLiteral("second"));
        QVERIFY(second >= 0);
        QCOMPARE(service.request(second).header("Authorization"), QByteArray("Bearer second"));

        // Answers in reverse order: the older request's list must never be shown.
        QVERIFY(service.release(second));
        QVERIFY(loaded.wait());
        QVERIFY(service.release(first));
        // Both held requests have been answered before the endpoints are counted.
        QTRY_VERIFY(service.heldRequests().isEmpty());
        // The older endpoint delivers its answer into nothing and goes.
        QTRY_COMPARE(endpoints(list), 1);
        // Only the second token's answer was loaded; the first was discarded without a dataLoaded.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(rowTexts(list), (QStringList{"All:0", "Second account:2"}));
    }

    void reloadSendsAgainWithTheSameToken()
    {
        OrganizationList list;
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        // Before any token there is nothing to send with.
        QTest::ignoreMessage(QtDebugMsg, "Organizations cannot be reloaded before a sign-in");
        // Without a token, reload only logs a debug line: no endpoint, no request, no loading.
        list.reload();
        QCOMPARE(endpoints(list), 0);
        QVERIFY(!list.property("isLoading").toBool());

        service.route("GET", organizationsPath, FakeService::Reply::held(FakeService::Reply::json("[]")));
        const int first = tokenArrives(QStringLiteral("t1"));
        QVERIFY(first >= 0);
        // A reload while the request runs sends a second one; each answer rebuilds.
        list.reload();
        // The wait needs two requests, the one sent on the token and the one sent by reload.
        QVERIFY(service.waitForRequests(first + 2));
        QCOMPARE(service.request(first + 1).header("Authorization"), QByteArray("Bearer t1"));
        // The release passes its own reply in place of the held one. With the same token, both
        // answers are accepted in turn, unlike answers sent under a token that has since been
        // replaced.
        QVERIFY(service.release(first, FakeService::Reply::json(R"([{"id":1,"name":"One"}])")));
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(rowTexts(list), (QStringList{"All:0", "One:1"}));
        QVERIFY(service.release(first + 1, FakeService::Reply::json(R"([{"id":2,"name":"Two"}])")));
        QTRY_COMPARE(loaded.count(), 2);
        QCOMPARE(rowTexts(list), (QStringList{"All:0", "Two:2"}));
    }

    void failureShowsTheTextOnlyWithoutOrganizations()
    {
        // The text shown is taken from error_description, and the full response is logged as a
        // warning.
        const QByteArray failure(R"({"error_description": "Service unavailable"})");
        service.route("GET", organizationsPath, FakeService::Reply::json(failure, 503));
        OrganizationList list;
        QSignalSpy errorChanged(&list, &OrganizationList::errorMessageChanged);
        // ignoreMessage has to be set before the warning is produced, so it comes before the
        // token.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Organizations response error: .*Service unavailable"));
        QVERIFY(tokenArrives(QStringLiteral("t1")) >= 0);
        QVERIFY(errorChanged.wait());
        QCOMPARE(list.property("errorMessage").toString(), QStringLiteral("Service unavailable"));
        QCOMPARE(rowTexts(list), QStringList{"All:0"});
        QVERIFY(!list.property("isLoading").toBool());

        // Success clears the text.
        service.route("GET", organizationsPath, FakeService::Reply::json(R"([{"id":3,"name":"Org"}])"));
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        list.reload();
        QVERIFY(loaded.wait());
        QVERIFY(list.property("errorMessage").toString().isEmpty());

        // A failure while organizations are shown keeps them and says nothing in the label.
        errorChanged.clear();
        service.route("GET", organizationsPath, FakeService::Reply::json(failure, 503));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Organizations response error:"));
        const int before = service.requestCount();
        list.reload();
        QVERIFY(service.waitForRequests(before + 1));
        // No signal is expected from this failure, so the test waits for isLoading to go false
        // instead.
        QTRY_VERIFY(!list.property("isLoading").toBool());
        QCOMPARE(errorChanged.count(), 0);
        QCOMPARE(rowTexts(list), (QStringList{"All:0", "Org:3"}));
    }

    void endedAccountLeavesOnlyAll()
    {
        service.route("GET", organizationsPath, FakeService::Reply::json(R"([{"id":3,"name":"Org"}])"));
        OrganizationList list;
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        QVERIFY(tokenArrives(QStringLiteral("t1")) >= 0);
        QVERIFY(loaded.wait());

        // A request of the ended session is still running when the account ends.
        service.route("GET", organizationsPath,
                      FakeService::Reply::held(FakeService::Reply::json(R"([{"id":4,"name":"Late"}])")));
        const int before = service.requestCount();
        list.reload();
        QVERIFY(service.waitForRequests(before + 1));
        // clearAccount acts at once: it emits dataLoaded synchronously, resets the rows to "All"
        // and ends loading, all while the request is still held.
        list.clearAccount();
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(rowTexts(list), QStringList{"All:0"});
        QVERIFY(!list.property("isLoading").toBool());
        // The late answer ends its endpoint but changes neither the rows nor the dataLoaded count.
        QVERIFY(service.release(before));
        QTRY_COMPARE(endpoints(list), 0);
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(rowTexts(list), QStringList{"All:0"});
        // Nothing is left to reload with until the next token.
        QTest::ignoreMessage(QtDebugMsg, "Organizations cannot be reloaded before a sign-in");
        list.reload();
    }

    void modelShowsTheList()
    {
        service.route("GET", organizationsPath,
                      FakeService::Reply::json(R"([{"id":12,"name":"Beta"},{"id":11,"name":"Alpha"}])"));
        OrganizationListModel model;
        // The tester checks the model's consistency after every change and reports any breach as a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Without a list the model has no rows, and data for any index is invalid.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), OrganizationListModel::NameRole).isValid());
        // The roles are Qt::UserRole + 1 and + 2 (256 + 1 = 257 for name, 258 for id).
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "name"}, {258, "id"}}));

        auto list = std::make_unique<OrganizationList>();
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Setting the list through the property resets the model once, and the "All" row appears
        // at once.
        model.setProperty("list", QVariant::fromValue(list.get()));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), 257), QVariant(QStringLiteral("All")));
        QCOMPARE(model.data(model.index(0), 258), QVariant(0));
        // DisplayRole is not served; only the two named roles return data.
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // The model is flat: no row has children.
        QCOMPARE(model.rowCount(model.index(0)), 0);

        QSignalSpy loaded(list.get(), &OrganizationList::dataLoaded);
        QVERIFY(tokenArrives(QStringLiteral("t1")) >= 0);
        QVERIFY(loaded.wait());
        // Each dataLoaded is turned into one more model reset.
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1), 257), QVariant(QStringLiteral("Alpha")));
        // Alpha (11) sorts before Beta, so row 2 is Beta with id 12.
        QCOMPARE(model.data(model.index(2), 258), QVariant(12));
        // An index past the last row gives no data.
        QVERIFY(!model.data(model.index(3), 257).isValid());

        // The model outlives the list it shows.
        list.reset();
        // Once the list is destroyed, the model reports no rows rather than reading the deleted
        // list.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), 257).isValid());
    }

    // A view may still ask with an index it took before a reload that left fewer rows.
    void indexOfAShrunkListGivesNoData()
    {
        service.route("GET", organizationsPath,
                      FakeService::Reply::json(R"([{"id":12,"name":"Beta"},{"id":11,"name":"Alpha"}])"));
        OrganizationList list;
        OrganizationListModel model;
        model.setList(&list);
        QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
        QVERIFY(tokenArrives(QStringLiteral("t1")) >= 0);
        QVERIFY(loaded.wait());
        // The index is taken while there are three rows: All, Alpha and Beta.
        const QModelIndex last = model.index(2);
        QCOMPARE(model.data(last, OrganizationListModel::NameRole), QVariant(QStringLiteral("Beta")));

        service.route("GET", organizationsPath, FakeService::Reply::json(R"([{"id":11,"name":"Alpha"}])"));
        list.reload();
        QVERIFY(loaded.wait());
        QCOMPARE(model.rowCount(), 2);
        // After the reload there are only two rows, so row 2 is out of range and both roles return
        // invalid values.
        QVERIFY(!model.data(last, OrganizationListModel::NameRole).isValid());
        QVERIFY(!model.data(last, OrganizationListModel::IdRole).isValid());
    }
};

// A QCoreApplication provides the event loop that the signal waits and network replies need, and
// the moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestOrganizationList)
#include "tst_organizationlist.moc"
