/*
 * Tests that OXTerminalSessionRequest writes its user and shell as a fixed JSON text under a
 * "terminal" key, that this text reaches a local fake service unchanged through
 * OXHttpRequestWorker, and how setters, loadJson and hasAnyValue deal with set flags and zero
 * values. The data-driven pair feeds user codes and shell strings through the anonymous helper,
 * which calls each setter only when its argument is given. The network test starts the fake
 * service and registers the route before the worker runs, then waits on the finished signal. The
 * model factory is also checked not to build this class by name.
 */
#include "OXHttpRequestWorker.h"
#include "OXModelFactory.h"
#include "OXTerminalSessionRequest.h"

#include "fakeservice.h"
#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;

namespace {

// The three shapes a launcher builds: the user it runs as, and optionally PowerShell.
std::unique_ptr<OXTerminalSessionRequest> request(int user, const char *shell)
{
    auto made = std::make_unique<OXTerminalSessionRequest>();
    // A user of -1 skips setUser; any other int is cast to the enumeration unchecked, so 7 still
    // reaches setUser.
    if (user >= 0)
        made->setUser(static_cast<OXTerminalSessionUser>(user));
    // A null pointer skips setShell, but an empty string still calls it.
    if (shell != nullptr)
        made->setShell(new QString(QString::fromLatin1(shell)));
    return made;
}

} // namespace

class TestOXTerminalSessionRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The body texts byte for byte: keys in ascending order, four-space indent, no line
    // end after the last brace.
    void bodyText_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("expected");
        // Even with no setter called, the shell is written as DEFAULT, so a new request already
        // holds a shell value.
        QTest::newRow("no setter") << -1 << QString() << "{\"terminal\": {\n    \"shell\": \"DEFAULT\"\n}\n}";
        QTest::newRow("terminal as user")
            << 0 << QString() << "{\"terminal\": {\n    \"shell\": \"DEFAULT\",\n    \"user\": \"USER\"\n}\n}";
        QTest::newRow("terminal as system")
            << 1 << QString() << "{\"terminal\": {\n    \"shell\": \"DEFAULT\",\n    \"user\": \"SYSTEM\"\n}\n}";
        QTest::newRow("PowerShell as user")
            << 0 << "POWERSHELL"
            << "{\"terminal\": {\n    \"shell\": \"POWERSHELL\",\n    \"user\": \"USER\"\n}\n}";
        QTest::newRow("PowerShell as system")
            << 1 << "POWERSHELL"
            << "{\"terminal\": {\n    \"shell\": \"POWERSHELL\",\n    \"user\": \"SYSTEM\"\n}\n}";
        // Code 7 goes through setUser yet gives the same text as "no setter": no user key and no
        // user flag.
        QTest::newRow("user outside the enumeration")
            << 7 << QString() << "{\"terminal\": {\n    \"shell\": \"DEFAULT\"\n}\n}";
        // Setting an empty shell drops the shell key entirely, DEFAULT included.
        QTest::newRow("empty shell") << 0 << ""
                                     << "{\"terminal\": {\n    \"user\": \"USER\"\n}\n}";
    }

    void bodyText()
    {
        QFETCH(int, user);
        QFETCH(QString, shell);
        QFETCH(QString, expected);
        // The byte array is kept in a local so the pointer from constData stays valid while the
        // helper reads it.
        const QByteArray shellText = shell.toLatin1();
        const auto made = request(user, shell.isNull() ? nullptr : shellText.constData());
        QCOMPARE(made->toJsonText(), expected);
        // Only codes 0 and 1 leave the user flag set.
        QCOMPARE(made->userIsSet, user == 0 || user == 1);
        QCOMPARE(made->shellIsSet, !shell.isNull());
    }

    // What the service receives when the body goes out as the session request.
    void serviceReceivesTheBody()
    {
        FakeService service;
        QVERIFY(service.start());
        // The route must be registered before the worker posts, or the request would not get this
        // JSON reply.
        service.route("POST", "/v2/device/5/session/TERMINAL_WEB", FakeService::Reply::json(R"({"url":"u"})"));
        const auto made = request(1, "POWERSHELL");
        OXHttpRequestInput input(service.url(QStringLiteral("/v2/device/5/session/TERMINAL_WEB")),
                                 QStringLiteral("POST"));
        input.body = made->toJsonText().toUtf8();
        // Nothing else owns the worker, so the finished handler deletes it with deleteLater.
        auto *worker = new OXHttpRequestWorker;
        bool finished = false;
        connect(worker, &OXHttpRequestWorker::on_execution_finished, this, [&finished](OXHttpRequestWorker *done) {
            finished = true;
            done->deleteLater();
        });
        worker->execute(&input);
        // qWaitFor runs the event loop until the flag turns true, failing after 5000 ms.
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 5000));
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(service.request(0).body, QByteArray("{\"terminal\": {\n"
                                                     "    \"shell\": \"POWERSHELL\",\n"
                                                     "    \"user\": \"SYSTEM\"\n"
                                                     "}\n"
                                                     "}"));
    }

    void laterSettersReplaceEarlier()
    {
        OXTerminalSessionRequest made;
        made.setUser(OXTerminalSessionUser::System);
        made.setUser(OXTerminalSessionUser::User);
        made.setShell(new QString(QStringLiteral("POWERSHELL")));
        made.setShell(new QString(QStringLiteral("DEFAULT")));
        // For both user and shell, the last setter call wins.
        QCOMPARE(made.toJsonText(),
                 QStringLiteral("{\"terminal\": {\n    \"shell\": \"DEFAULT\",\n    \"user\": \"USER\"\n}\n}"));
        // A user outside the enumeration clears the earlier one and its flag.
        made.setUser(static_cast<OXTerminalSessionUser>(2));
        QVERIFY(made.user->isEmpty());
        QVERIFY(!made.userIsSet);
    }

    void integersCountByValue()
    {
        OXTerminalSessionRequest made;
        // A new request already has a value: its shell.
        QVERIFY(made.hasAnyValue());
        // Only width and region appear afterwards: width 800 is written although its flag stays
        // false, and height 0 is left out.
        made.loadJson(QStringLiteral(R"({"width": 800, "height": 0, "region": "eu"})"));
        // Loading empties the missing shell; width is written although its flag is false.
        QVERIFY(!made.widthIsSet);
        QCOMPARE(ModelTest::compact(made.toJsonObject()), QStringLiteral(R"({"region":"eu","width":800})"));
        // Setting height to 0 still leaves it out, because integers are written by value, not by
        // flag.
        made.setHeight(0);
        QVERIFY(!made.toJsonObject().contains(QStringLiteral("height")));
        made.loadJson(QStringLiteral("{}"));
        QVERIFY(!made.hasAnyValue());
        // Loading an empty object clears everything, leaving an empty terminal object.
        QCOMPARE(made.toJsonText(), QStringLiteral("{\"terminal\": {\n}\n}"));
        made.loadJson(QStringLiteral(R"({"height": 2})"));
        QVERIFY(made.hasAnyValue());
    }

    // The factory returns nullptr for this class name.
    void notCreatedByName() { QCOMPARE(createModel(QStringLiteral("OXTerminalSessionRequest")), nullptr); }
};

QTEST_GUILESS_MAIN(TestOXTerminalSessionRequest)
#include "tst_oxterminalsessionrequest.moc"
