#include "crasheventreader.h"
#include "crashreporter.h"
#include "fakeingest.h"
#include "logcapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port on 127.0.0.1 that refuses connections until listen is called on the socket,
// then accepts them on the same port.
struct ReservedPort
{
    int descriptor = -1;
    quint16 port = 0;

    ReservedPort()
    {
        descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
            && ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~ReservedPort()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    // Hands the listening socket over (to FakeService::start).
    qintptr listen()
    {
        const int result = ::listen(descriptor, 16) == 0 ? descriptor : -1;
        descriptor = -1;
        return result;
    }
};

int failedDeliveries()
{
    int failures = 0;
    for (const QString &message : LogCapture::messages())
        failures += message.startsWith("[sentry] event not sent (") ? 1 : 0;
    return failures;
}

QList<QJsonObject> framesOf(const QJsonObject &t_event)
{
    QList<QJsonObject> frames;
    const QJsonObject exception = t_event.value("exception").toObject().value("values").toArray().first().toObject();
    for (const QJsonValue &frame : exception.value("stacktrace").toObject().value("frames").toArray())
        frames << frame.toObject();
    return frames;
}

} // namespace

class TestCrashReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    CrashReporterOptions options(const QString &environment = QStringLiteral("eu.example.com")) const
    {
        // Without a DSN reports stay in the folder.
        CrashReporterOptions result;
        result.environment = environment;
        result.release = QStringLiteral("0.1.237");
        result.databasePath = scratch.filePath(QStringLiteral("data/.sentry.native"));
        return result;
    }

    // Delivery with short timings: the first delay after a failure and its limit.
    CrashReporterOptions deliveringTo(const QString &t_dsn, int t_retryDelayMs = 20, int t_maxRetryDelayMs = 20) const
    {
        CrashReporterOptions result = options();
        result.dsn = t_dsn;
        result.debug = true;
        result.transferTimeoutMs = 300;
        result.retryDelayMs = t_retryDelayMs;
        result.maxRetryDelayMs = t_maxRetryDelayMs;
        return result;
    }

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }

    void init()
    {
        QVERIFY(scratch.isValid());
        QDir(scratch.path()).removeRecursively();
        QDir().mkpath(scratch.path());
    }

    void cleanup() { CrashReporter::instance()->close(); }

    void eventCarriesScopeAndOptions()
    {
        // An endpoint that refuses: the event stays in the folder.
        ReservedPort refusing;
        CrashReporterOptions started = options();
        started.dsn = FakeIngest::dsnFor(refusing.port);
        started.retryDelayMs = 600000;
        started.maxRetryDelayMs = 600000;
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(!reporter->isRunning());
        QVERIFY(reporter->init(started));
        QVERIFY(reporter->isRunning());
        QVERIFY(QDir(options().databasePath).exists());
        QCOMPARE(reporter->options().dsn, started.dsn);
        QCOMPARE(reporter->options().retryDelayMs, 600000);

        reporter->setUser({{"userId", 7}, {"userType", "TECHNICIAN"}});
        reporter->setExtra("OS", QJsonObject{{"productType", "debian"}});
        reporter->setExtra("dropped", 1);
        reporter->removeExtra("dropped");
        reporter->setExtra("kept", "scope");
        reporter->setTag("os", "debian");
        reporter->captureEvent({{"level", "error"},
                                {"logger", "request"},
                                {"message", "Server error"},
                                {"extra", QJsonObject{{"kept", "event"}, {"url", "/v2/x"}}}});

        const QList<QJsonObject> events = storedCrashEvents(options().databasePath);
        QCOMPARE(events.size(), 1);
        const QJsonObject event = events.first();
        QCOMPARE(event.value("level").toString(), QString("error"));
        QCOMPARE(event.value("logger").toString(), QString("request"));
        QCOMPARE(event.value("message").toString(), QString("Server error"));
        QCOMPARE(event.value("environment").toString(), QString("eu.example.com"));
        QCOMPARE(event.value("release").toString(), QString("0.1.237"));
        QCOMPARE(event.value("user").toObject(), (QJsonObject{{"userId", 7}, {"userType", "TECHNICIAN"}}));
        const QJsonObject extra = event.value("extra").toObject();
        QCOMPARE(extra.value("OS").toObject().value("productType").toString(), QString("debian"));
        QCOMPARE(extra.value("kept").toString(), QString("event"));
        QCOMPARE(extra.value("url").toString(), QString("/v2/x"));
        QVERIFY(!extra.contains("dropped"));
        QCOMPARE(event.value("tags").toObject(), (QJsonObject{{"os", "debian"}}));
        QCOMPARE(event.value("event_id").toString().size(), 32);
        QVERIFY(QDateTime::fromString(event.value("timestamp").toString(), Qt::ISODateWithMs).isValid());
    }

    void nothingIsStoredWhileNotRunning()
    {
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(options()));
        reporter->close();
        reporter->captureEvent({{"message", "lost"}});
        QVERIFY(storedCrashEvents(options().databasePath).isEmpty());
    }

    void restartDropsScopeAndTakesNewEnvironment()
    {
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(options("first.example.com")));
        reporter->setUser({{"userId", 1}});
        reporter->setTag("os", "x");
        QVERIFY(reporter->init(options("second.example.com")));
        reporter->captureEvent({{"message", "after restart"}});
        const QList<QJsonObject> events = storedCrashEvents(options().databasePath);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value("environment").toString(), QString("second.example.com"));
        QVERIFY(!events.first().contains("user"));
        QVERIFY(events.first().value("tags").toObject().isEmpty());
    }

    void keepsTheNewestHundred()
    {
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(options()));
        const int total = CrashReporter::maxStoredEvents + 5;
        for (int i = 0; i < total; ++i)
            reporter->captureEvent({{"message", QString::number(i)}});
        const QList<QJsonObject> events = storedCrashEvents(options().databasePath);
        QCOMPARE(events.size(), CrashReporter::maxStoredEvents);
        QCOMPARE(events.first().value("message").toString(), QString("5"));
        QCOMPARE(events.last().value("message").toString(), QString::number(total - 1));
    }

    void unusableDatabaseFolder()
    {
        // A file stands where the folder would be created.
        CrashReporterOptions blocked = options();
        QFile blocker(scratch.filePath("data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(!reporter->init(blocked));
        QVERIFY(!reporter->isRunning());
        reporter->captureEvent({{"message", "lost"}});
        QVERIFY(!QDir(blocked.databasePath).exists());
    }

    void crashLeavesARecordThatTheNextStartDelivers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("libraryFunction");
        QTest::newRow("null write") << "null-write" << int(SIGSEGV) << QString();
        QTest::newRow("abort") << "abort" << int(SIGABRT) << QString("abort");
        // Caught on the alternate stack: the thread's own is used up.
        QTest::newRow("stack overflow") << "stack-overflow" << int(SIGSEGV) << QString();
    }

    void crashLeavesARecordThatTheNextStartDelivers()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, libraryFunction);
        const QString child = qEnvironmentVariable("ORVEX_CRASH_CHILD");
        QVERIFY2(QFileInfo(child).isExecutable(), "ORVEX_CRASH_CHILD names the crashing helper");
        const QString folder = options().databasePath;

        QProcess crashing;
        crashing.setProcessEnvironment(crashingChildEnvironment());
        crashing.start(child, {folder, how});
        QVERIFY(crashing.waitForFinished(30000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        QCOMPARE(crashing.exitCode(), signal); // the signal that ended it
        QVERIFY2(crashing.readAllStandardError().contains("[sentry] crash handler installed"), "the child was started");
        const QStringList records = storedCrashRecords(folder);
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().startsWith(QStringLiteral("signal=%1\n").arg(signal)));
        QVERIFY(records.first().contains("\nframe=0x"));
        QVERIFY(storedCrashEvents(folder).isEmpty());

        // The next start, with another environment, sends the crash as it happened.
        FakeIngest ingest;
        QVERIFY(ingest.start());
        CrashReporterOptions next = deliveringTo(ingest.dsn());
        next.environment = "next.example.com";
        QVERIFY(CrashReporter::instance()->init(next));
        QTRY_COMPARE_WITH_TIMEOUT(ingest.envelopes().size(), 1, 10000);
        QTRY_VERIFY(storedCrashRecords(folder).isEmpty());
        QTRY_VERIFY(storedCrashEvents(folder).isEmpty());

        const FakeIngest::Envelope envelope = ingest.envelopes().first();
        QCOMPARE(envelope.contentType, QByteArray("application/x-sentry-envelope"));
        QCOMPARE(envelope.auth.value("sentry_key"), QString(FakeIngest::publicKey));
        QCOMPARE(envelope.auth.value("sentry_version"), QString("7"));
        QVERIFY(!envelope.auth.value("sentry_client").isEmpty());
        QCOMPARE(envelope.itemHeader.value("type").toString(), QString("event"));
        QVERIFY(envelope.lengthMatches);
        const QJsonObject event = envelope.event;
        QCOMPARE(envelope.header.value("event_id").toString(), event.value("event_id").toString());
        QCOMPARE(event.value("event_id").toString().size(), 32);
        QCOMPARE(event.value("release").toString(), QString("0.1.237"));
        QCOMPARE(event.value("environment").toString(), QString("child.example.com"));
        QCOMPARE(event.value("user").toObject(), (QJsonObject{{"userId", 7}, {"userType", "TECHNICIAN"}}));
        QCOMPARE(event.value("tags").toObject().value("os").toString(), QSysInfo::productType());
        QCOMPARE(event.value("extra").toObject().value("OS").toObject().value("productType").toString(),
                 QSysInfo::productType());
        QCOMPARE(event.value("level").toString(), QString("fatal"));
        const QJsonObject exception = event.value("exception").toObject().value("values").toArray().first().toObject();
        QCOMPARE(exception.value("mechanism").toObject().value("handled"), QJsonValue(false));
        QCOMPARE(
            exception.value("mechanism").toObject().value("meta").toObject().value("signal").toObject().value("number"),
            QJsonValue(signal));
        QCOMPARE(exception.value("type").toString(), signal == SIGSEGV ? QString("SIGSEGV") : QString("SIGABRT"));
        const QDateTime crashed = QDateTime::fromString(event.value("timestamp").toString(), Qt::ISODateWithMs);
        QVERIFY(qAbs(crashed.secsTo(QDateTime::currentDateTimeUtc())) < 600);

        const QList<QJsonObject> frames = framesOf(event);
        QVERIFY(frames.size() >= 2);
        QStringList functions;
        bool inChild = false;
        for (const QJsonObject &frame : frames) {
            QVERIFY(frame.value("instruction_addr").toString().startsWith("0x"));
            functions << frame.value("function").toString();
            inChild = inChild || frame.value("package").toString() == QFileInfo(child).canonicalFilePath();
        }
        QVERIFY2(inChild, "a frame lies in the crashed program");
        // The handler's own frames are left out: the innermost frame is where it crashed.
        const QString pc = records.first().section("\npc=", 1).section('\n', 0, 0);
        QVERIFY(!pc.isEmpty());
        QCOMPARE(frames.last().value("instruction_addr").toString(), pc);
        if (!libraryFunction.isEmpty())
            QVERIFY2(functions.contains(libraryFunction), qPrintable(functions.join(", ")));
        const QJsonArray images = event.value("debug_meta").toObject().value("images").toArray();
        QVERIFY(!images.isEmpty());
    }

    void failedDeliveryKeepsTheEvent_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("server error") << "500";
        QTest::newRow("no answer within the timeout") << "never";
        QTest::newRow("connection refused") << "refused";
    }

    void failedDeliveryKeepsTheEvent()
    {
        QFETCH(QString, failure);
        FakeIngest ingest;
        ReservedPort port;
        QVERIFY(port.port != 0);
        if (failure == "500")
            ingest.answer(FakeService::Reply::json(R"({"detail":"down"})", 500));
        else if (failure == "never")
            ingest.answer(FakeService::Reply::never());
        if (failure != "refused")
            QVERIFY(ingest.start(port.listen()));

        LogCapture::clear();
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(deliveringTo(FakeIngest::dsnFor(port.port))));
        reporter->captureEvent({{"message", "kept"}});
        const QString id = storedCrashEvents(options().databasePath).first().value("event_id").toString();

        // Tried, failed and tried again: still there.
        QTRY_VERIFY_WITH_TIMEOUT(failedDeliveries() >= 2, 10000);
        QCOMPARE(storedCrashEvents(options().databasePath).size(), 1);
        if (failure == "refused") {
            QCOMPARE(ingest.envelopes().size(), 0);
            QVERIFY(ingest.start(port.listen()));
        } else {
            QVERIFY(ingest.envelopes().size() >= 2);
            for (const FakeIngest::Envelope &envelope : ingest.envelopes())
                QCOMPARE(envelope.event.value("event_id").toString(), id);
        }

        // A later 200 takes it.
        const int before = ingest.envelopes().size();
        ingest.answer(FakeService::Reply(200));
        QTRY_VERIFY_WITH_TIMEOUT(storedCrashEvents(options().databasePath).isEmpty(), 10000);
        QVERIFY(ingest.envelopes().size() > before);
        QCOMPARE(ingest.envelopes().last().event.value("event_id").toString(), id);
        QCOMPARE(ingest.envelopes().last().event.value("message").toString(), QString("kept"));
    }

    void failuresInARowBackOff()
    {
        FakeIngest ingest;
        ingest.answer(FakeService::Reply(503));
        QVERIFY(ingest.start());
        LogCapture::clear();
        QVERIFY(CrashReporter::instance()->init(deliveringTo(ingest.dsn(), 10, 40)));
        CrashReporter::instance()->captureEvent({{"message", "m"}});
        QTRY_VERIFY_WITH_TIMEOUT(ingest.envelopes().size() >= 5, 10000);
        QStringList delays;
        for (const QString &message : LogCapture::messages()) {
            if (message.startsWith("[sentry] event not sent (HTTP 503)"))
                delays << message.section(QStringLiteral("next try in "), 1);
        }
        QVERIFY(delays.size() >= 4);
        QCOMPARE(delays.mid(0, 4), (QStringList{"10 ms", "20 ms", "40 ms", "40 ms"}));
    }

    void refusedEventDoesNotHoldBackTheNext()
    {
        FakeIngest ingest;
        ingest.answer([](const FakeService::Request &t_request) {
            return FakeIngest::parse(t_request).event.value("message").toString() == "refused"
                       ? FakeService::Reply(400)
                       : FakeService::Reply(200);
        });
        QVERIFY(ingest.start());
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(deliveringTo(ingest.dsn(), 600000, 600000)));
        reporter->captureEvent({{"message", "refused"}});
        reporter->captureEvent({{"message", "accepted"}});
        QTRY_VERIFY_WITH_TIMEOUT(ingest.envelopes().size() >= 2, 10000);
        QTRY_COMPARE(storedCrashEvents(options().databasePath).size(), 1);
        QCOMPARE(storedCrashEvents(options().databasePath).first().value("message").toString(), QString("refused"));
    }

    void closeSendsWhatWaitsDespiteTheDelay()
    {
        FakeIngest ingest;
        ingest.answer(FakeService::Reply(500));
        QVERIFY(ingest.start());
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(deliveringTo(ingest.dsn(), 600000, 600000)));
        LogCapture::clear();
        reporter->captureEvent({{"message", "first"}});
        QTRY_VERIFY(LogCapture::contains("next try in 600000 ms"));
        ingest.answer(FakeService::Reply(200));
        reporter->captureEvent({{"message", "second"}});
        // A delay of ten minutes runs: only close sends them now. Its wait blocks this
        // thread, so the local endpoint answers from a thread of its own.
        QThread serving;
        ingest.service().moveToThread(&serving);
        serving.start();
        reporter->close();
        QMetaObject::invokeMethod(
            &ingest.service(), [&] { ingest.service().moveToThread(thread()); }, Qt::BlockingQueuedConnection);
        serving.quit();
        QVERIFY(serving.wait());
        QVERIFY(storedCrashEvents(options().databasePath).isEmpty());
        QCOMPARE(ingest.envelopes().size(), 3);
    }

    void closeIsBoundedWhenTheEndpointHangs()
    {
        FakeIngest ingest;
        ingest.answer(FakeService::Reply::never());
        QVERIFY(ingest.start());
        CrashReporterOptions hanging = deliveringTo(ingest.dsn());
        hanging.transferTimeoutMs = 120000;
        hanging.closeTimeoutMs = 200;
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(hanging));
        reporter->captureEvent({{"message", "kept"}});
        QVERIFY(ingest.service().waitForRequests(1));
        QElapsedTimer closing;
        closing.start();
        reporter->close();
        // Well short of the transfer timeout: close gave the request up.
        QVERIFY2(closing.elapsed() < 60000, qPrintable(QString::number(closing.elapsed())));
        QCOMPARE(storedCrashEvents(options().databasePath).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crashreporter.moc"
