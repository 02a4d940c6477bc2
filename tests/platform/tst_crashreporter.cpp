/*
 * Checks CrashReporter end to end. It covers the scope and options carried into stored events, the
 * cap on stored events and which kind of event survives it, and the permissions of the folder and
 * its files. It also covers crash records left by the crashing helper becoming fatal events.
 * Delivery to FakeIngest is tested too: retries, back-off, Retry-After, a next try kept in the
 * "next-try" file across restarts, and what close does with waiting events. Every test starts from
 * an empty scratch directory and ends by closing the singleton. LogCapture gathers the reporter's
 * "[sentry]" messages, so failures and delays are read from the log. ReservedPort supplies a local
 * port that refuses connections until it is handed to the fake service.
 */
#include "crasheventfolder.h"
#include "crasheventreader.h"
#include "crashreporter.h"
#include "crashreportsender.h"
#include "fakeingest.h"
#include "logcapture.h"
#include "testfiles.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A port on 127.0.0.1 that refuses connections until listen is called on the socket,
// then accepts them on the same port.
struct ReservedPort
{
    // The bound socket. It is -1 when socket creation failed, and again once listen has handed it
    // over.
    int descriptor = -1;
    // Stays 0 when bind or getsockname failed. failedDeliveryKeepsTheEvent checks it before using
    // the port.
    quint16 port = 0;

    ReservedPort()
    {
        // Binding to port 0 lets the kernel choose a free port. Until listen, connections to it
        // are refused, yet no other socket can take the port.
        descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // getsockname reads back which port the kernel chose.
        if (descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
            && ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~ReservedPort()
    {
        // Closed only while still owned. After listen, the receiver of the descriptor owns it.
        if (descriptor >= 0)
            ::close(descriptor);
    }
    // Hands the listening socket over (to FakeService::start).
    qintptr listen()
    {
        // Backlog of 16. The descriptor is cleared, so the destructor leaves the socket open for
        // FakeService.
        const int result = ::listen(descriptor, 16) == 0 ? descriptor : -1;
        descriptor = -1;
        return result;
    }
};

// Counts captured messages that report a failed send. Tests poll this to know that a delivery
// round has ended.
int failedDeliveries()
{
    int failures = 0;
    for (const QString &message : LogCapture::messages())
        failures += message.startsWith("[sentry] event not sent (") ? 1 : 0;
    return failures;
}

// The delay of the last "next try in <n> ms" among the messages that start so; -1 when none.
qint64 loggedDelay(const QString &t_start)
{
    // Later matches overwrite earlier ones, so the last logged delay wins. For example, "... next
    // try in 600000 ms" yields the text after the marker up to the first blank: 600000.
    qint64 delay = -1;
    for (const QString &message : LogCapture::messages()) {
        if (message.startsWith(t_start) && message.contains(QStringLiteral("next try in ")))
            delay = message.section(QStringLiteral("next try in "), 1).section(' ', 0, 0).toLongLong();
    }
    return delay;
}

// Crash records become events of level "fatal". The events captured in these tests are "error" or
// have no level, so this counts crash events.
int fatalEvents(const QList<QJsonObject> &t_events)
{
    int fatal = 0;
    for (const QJsonObject &event : t_events)
        fatal += event.value("level").toString() == "fatal" ? 1 : 0;
    return fatal;
}

// The permission bits of the path, without following a symbolic link.
int modeOf(const QString &t_path)
{
    // lstat, so a symbolic link reports its own mode, not its target's.
    struct stat status = {};
    if (::lstat(QFile::encodeName(t_path).constData(), &status) != 0)
        return -1;
    // 07777 keeps setuid, setgid and sticky bits, so a check for 0700 or 0600 fails if any of them
    // is set.
    return static_cast<int>(status.st_mode & 07777);
}

// Sets the process's umask for the life of the object.
struct UmaskGuard
{
    // umask returns the mask it replaces. The destructor puts that mask back.
    mode_t previous;
    // explicit stops a bare mode_t from turning into a guard by accident.
    explicit UmaskGuard(mode_t t_mask)
        : previous(::umask(t_mask))
    {}
    // Restored even when a QVERIFY returns early from the test.
    ~UmaskGuard() { ::umask(previous); }
};

} // namespace

class TestCrashReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    // Every call names the same databasePath, so options().databasePath finds the folder of
    // whichever options a test started with.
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
        // Built on options(), so the database path and release match the folder that the checks
        // read.
        CrashReporterOptions result = options();
        result.dsn = t_dsn;
        // debug makes the reporter log the "[sentry]" messages that LogCapture reads.
        result.debug = true;
        // A 300 ms transfer timeout lets a server that never answers count as a failure quickly.
        result.transferTimeoutMs = 300;
        result.retryDelayMs = t_retryDelayMs;
        result.maxRetryDelayMs = t_maxRetryDelayMs;
        return result;
    }

    // Lets the crashing helper leave one crash record (of SIGABRT) in the folder.
    static void leaveACrashRecord(const QString &t_folder)
    {
        // QVERIFY inside this helper returns only from the helper. The calling test goes on and
        // fails on its own checks.
        const QString child = qEnvironmentVariable("ORVEX_CRASH_CHILD");
        QVERIFY2(QFileInfo(child).isExecutable(), "ORVEX_CRASH_CHILD names the crashing helper");
        QProcess crashing;
        crashing.setProcessEnvironment(crashingChildEnvironment());
        // "abort" makes the child call std::abort after setting up its scope, so the record
        // carries the child's environment, user and tags.
        crashing.start(child, {t_folder, "abort"});
        QVERIFY(crashing.waitForFinished(30000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        // Exactly one record, because init emptied the scratch directory.
        QCOMPARE(storedCrashRecords(t_folder).size(), 1);
    }

    // Closes the reporter, whose last round blocks this thread: the local endpoint answers
    // from a thread of its own meanwhile.
    void closeServedElsewhere(FakeIngest &t_ingest)
    {
        // Owned by this frame. The service lives on it only while close runs.
        QThread serving;
        // From now on the service's sockets are served by the event loop of `serving`, while close
        // blocks this thread.
        t_ingest.service().moveToThread(&serving);
        serving.start();
        CrashReporter::instance()->close();
        // moveToThread may only be called from the object's current thread. So the move back runs
        // inside the service's thread, and this thread waits until it is done. thread() is the
        // test object's thread.
        QMetaObject::invokeMethod(
            &t_ingest.service(), [&] { t_ingest.service().moveToThread(thread()); }, Qt::BlockingQueuedConnection);
        // quit and wait: the thread must have stopped before it goes out of scope.
        serving.quit();
        QVERIFY(serving.wait());
    }

private Q_SLOTS:
    // Installed once for the whole run. Tests call LogCapture::clear before the messages they
    // read.
    void initTestCase() { LogCapture::install(); }

    void init()
    {
        QVERIFY(scratch.isValid());
        // Removing and recreating the scratch directory leaves the database folder for the
        // reporter's init to create.
        QDir(scratch.path()).removeRecursively();
        QDir().mkpath(scratch.path());
    }

    // Each test may leave the reporter running, so the next init always starts from a closed one.
    void cleanup() { CrashReporter::instance()->close(); }

    void eventCarriesScopeAndOptions()
    {
        // An endpoint that refuses: the event stays in the folder.
        ReservedPort refusing;
        CrashReporterOptions started = options();
        started.dsn = FakeIngest::dsnFor(refusing.port);
        // A ten-minute delay keeps the refused event from being sent again during the test.
        started.retryDelayMs = 600000;
        started.maxRetryDelayMs = 600000;
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(!reporter->isRunning());
        QVERIFY(reporter->init(started));
        QVERIFY(reporter->isRunning());
        // init created the database folder.
        QVERIFY(QDir(options().databasePath).exists());
        QCOMPARE(reporter->options().dsn, started.dsn);
        QCOMPARE(reporter->options().retryDelayMs, 600000);

        reporter->setUser({{"userId", 7}, {"userType", "TECHNICIAN"}});
        reporter->setExtra("OS", QJsonObject{{"productType", "debian"}});
        reporter->setExtra("dropped", 1);
        // A key removed from the scope must not reach the event.
        reporter->removeExtra("dropped");
        reporter->setExtra("kept", "scope");
        reporter->setTag("os", "debian");
        // The event's own "kept" overrides the scope's "kept", while the scope's "OS" is still
        // merged into "extra".
        reporter->captureEvent({{"level", "error"},
                                {"logger", "request"},
                                {"message", "Server error"},
                                {"extra", QJsonObject{{"kept", "event"}, {"url", "/v2/x"}}}});

        // The refused delivery leaves the event in the folder, where it can be read right after
        // captureEvent.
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
        // An event_id of 32 characters and a parseable ISO timestamp are added to every event
        // here.
        QCOMPARE(event.value("event_id").toString().size(), 32);
        QVERIFY(QDateTime::fromString(event.value("timestamp").toString(), Qt::ISODateWithMs).isValid());
    }

    void nothingIsStoredWhileNotRunning()
    {
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(options()));
        reporter->close();
        // After close, captureEvent stores nothing.
        reporter->captureEvent({{"message", "lost"}});
        QVERIFY(storedCrashEvents(options().databasePath).isEmpty());
    }

    void restartDropsScopeAndTakesNewEnvironment()
    {
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(options("first.example.com")));
        reporter->setUser({{"userId", 1}});
        reporter->setTag("os", "x");
        // A second init while running restarts the reporter. The scope set under the first init is
        // dropped, and the new environment applies.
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
        // Five more than the cap. The five oldest, messages "0" to "4", are dropped, so "5" comes
        // first and total - 1 last.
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
        // A plain file named "data" makes creating data/.sentry.native fail, so init must report
        // failure.
        QFile blocker(scratch.filePath("data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(!reporter->init(blocked));
        QVERIFY(!reporter->isRunning());
        reporter->captureEvent({{"message", "lost"}});
        // A reporter whose init failed neither stores events nor creates the folder.
        QVERIFY(!QDir(blocked.databasePath).exists());
    }

    void folderAndFilesAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("earlierRun");
        QTest::newRow("new folder") << false;
        // Left open to others by an earlier version.
        QTest::newRow("folder of an earlier run") << true;
    }

    void folderAndFilesAreTheUsersAlone()
    {
        QFETCH(bool, earlierRun);
        // With umask 022, new files would come out 0644. The 0600 and 0700 checks below therefore
        // show that the reporter sets the modes itself.
        const UmaskGuard usualUmask(022);
        const QString folder = options().databasePath;
        const QString earlierEvent = QDir(folder).filePath("event-0000000000001-00000000-earlier.json");
        if (earlierRun) {
            QVERIFY(QDir().mkpath(folder));
            // Gives the folder mode 0755. The earlier event gets 0644 from the umask, and the
            // reporter must narrow both.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                      | QFile::ExeOther));
            QFile earlier(earlierEvent);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(R"({"message":"earlier"})");
            earlier.close();
            QCOMPARE(modeOf(earlierEvent), 0644);
        }
        // An endpoint that refuses: the time of the next try is kept beside the event.
        ReservedPort refusing;
        LogCapture::clear();
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(deliveringTo(FakeIngest::dsnFor(refusing.port), 600000, 600000)));
        reporter->captureEvent({{"message", "user and server answer"}});
        // Waits for one failed delivery, so the file holding the next try has been written before
        // the modes are read.
        QTRY_VERIFY_WITH_TIMEOUT(failedDeliveries() >= 1, 10000);

        QCOMPARE(modeOf(folder), 0700);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The new event and the next-try file, plus the earlier event when there is one.
        QCOMPARE(files.size(), earlierRun ? 3 : 2);
        for (const QFileInfo &file : files)
            QVERIFY2(modeOf(file.filePath()) == 0600, qPrintable(file.fileName()));
    }

    // An event is kept only when it is a crash and the newer ones are routine. A routine event, or
    // a crash among crashes, loses to newer events.
    void storeSaysWhetherItsEventSurvived_data()
    {
        QTest::addColumn<bool>("newerAreCrashes");
        QTest::addColumn<bool>("storedIsCrash");
        QTest::addColumn<bool>("kept");
        QTest::newRow("older routine event, newer routine ones") << false << false << false;
        QTest::newRow("older crash event, newer routine ones") << false << true << true;
        QTest::newRow("older routine event, newer crash events") << true << false << false;
        QTest::newRow("older crash event, newer crash events") << true << true << false;
    }

    void storeSaysWhetherItsEventSurvived()
    {
        QFETCH(bool, newerAreCrashes);
        QFETCH(bool, storedIsCrash);
        QFETCH(bool, kept);
        const CrashEventFolder folder(options().databasePath);
        // prepare creates the folder before the first store.
        QVERIFY(folder.prepare());
        const auto kind = [](bool t_crash) {
            return t_crash ? CrashEventFolder::Kind::Crash : CrashEventFolder::Kind::Routine;
        };
        // Fills the folder up to its cap with events at times 2000 + i, all newer than the one
        // stored next.
        for (int i = 0; i < CrashEventFolder::maxStoredEvents; ++i) {
            QVERIFY(folder.store({{"event_id", QString::number(i)}, {"message", "newer"}}, 2000 + i,
                                 kind(newerAreCrashes)));
        }
        // Storing one more, at the older time 1000, returns whether that event is still there
        // afterwards.
        QCOMPARE(folder.store({{"event_id", "older"}, {"message", "older"}}, 1000, kind(storedIsCrash)), kept);
        const QList<QJsonObject> events = storedCrashEvents(folder.path());
        QCOMPARE(events.size(), CrashEventFolder::maxStoredEvents);
        // Events come back oldest first, so a kept older event stands first.
        QCOMPARE(events.first().value("message").toString(), kept ? QString("older") : QString("newer"));
        // What went instead was the oldest of the others.
        QCOMPARE(events.at(kept ? 1 : 0).value("event_id").toString(), kept ? QString("1") : QString("0"));
    }

    void crashEventOutlivesNewerRoutineEvents()
    {
        const QString folder = options().databasePath;
        // The record is left before any reporter has started in this folder.
        leaveACrashRecord(folder);
        CrashReporter *reporter = CrashReporter::instance();
        // Without a DSN, this init turns the record into a fatal event that stays in the folder.
        QVERIFY(reporter->init(options()));
        // A run of server errors while the endpoint cannot be reached.
        for (int i = 0; i < CrashReporter::maxStoredEvents; ++i)
            reporter->captureEvent({{"message", "Server error"}});
        // Enough routine events are stored to reach the cap. Restarting against a refusing
        // endpoint then adds one more.
        reporter->close();
        ReservedPort refusing;
        QVERIFY(reporter->init(deliveringTo(FakeIngest::dsnFor(refusing.port), 600000, 600000)));
        reporter->captureEvent({{"message", "Server error"}});

        // No record is left, so the crash went through conversion and was not dropped.
        QTRY_VERIFY_WITH_TIMEOUT(storedCrashRecords(folder).isEmpty(), 10000);
        const QList<QJsonObject> events = storedCrashEvents(folder);
        QCOMPARE(events.size(), CrashReporter::maxStoredEvents);
        // The cap holds, and the one crash event outlived the newer routine ones.
        QCOMPARE(fatalEvents(events), 1);
    }

    void recordsBecomeEventsWithoutADsn_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("no DSN") << QString();
        // A DSN that cannot be read, and a plain-http DSN naming a remote host, are both handled
        // like no DSN: nothing is sent.
        QTest::newRow("unusable DSN") << QString("not a DSN");
        QTest::newRow("plain http to another machine")
            << QString("http://%1@example.com/%2").arg(FakeIngest::publicKey, FakeIngest::projectId);
    }

    void recordsBecomeEventsWithoutADsn()
    {
        QFETCH(QString, dsn);
        const QString folder = options().databasePath;
        leaveACrashRecord(folder);
        CrashReporterOptions started = options();
        // The crash record is still converted when the DSN is empty or is not used.
        started.dsn = dsn;
        QVERIFY(CrashReporter::instance()->init(started));
        // Conversion happens within init: the record is gone as soon as it returns.
        QVERIFY(storedCrashRecords(folder).isEmpty());
        const QList<QJsonObject> events = storedCrashEvents(folder);
        QCOMPARE(events.size(), 1);
        QCOMPARE(fatalEvents(events), 1);
        // The event keeps the environment of the process that crashed, not this run's.
        QCOMPARE(events.first().value("environment").toString(), QString("child.example.com"));
    }

    void crashLeavesARecordThatTheNextStartDelivers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("libraryFunction");
        QTest::newRow("null write") << "null-write" << int(SIGSEGV) << QString();
        // For abort, the frames must include abort itself. For the other rows no particular name
        // is expected.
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
        // The child ran with debug on, so its standard error shows that the handler was installed
        // before the crash.
        QVERIFY2(crashing.readAllStandardError().contains("[sentry] crash handler installed"), "the child was started");
        const QStringList records = storedCrashRecords(folder);
        QCOMPARE(records.size(), 1);
        // The record opens with the signal number. For example, SIGSEGV gives "signal=11".
        QVERIFY(records.first().startsWith(QStringLiteral("signal=%1\n").arg(signal)));
        QVERIFY(records.first().contains("\nframe=0x"));
        // The crashing process wrote only the record. The event is made by the next start.
        QVERIFY(storedCrashEvents(folder).isEmpty());

        // The next start, with another environment, sends the crash as it happened.
        FakeIngest ingest;
        QVERIFY(ingest.start());
        CrashReporterOptions next = deliveringTo(ingest.dsn());
        next.environment = "next.example.com";
        // This init converts the record and sends it with a 20 ms retry delay.
        QVERIFY(CrashReporter::instance()->init(next));
        QTRY_COMPARE_WITH_TIMEOUT(ingest.envelopes().size(), 1, 10000);
        // After delivery, neither the record nor the event is left.
        QTRY_VERIFY(storedCrashRecords(folder).isEmpty());
        QTRY_VERIFY(storedCrashEvents(folder).isEmpty());

        const FakeIngest::Envelope envelope = ingest.envelopes().first();
        QCOMPARE(envelope.contentType, QByteArray("application/x-sentry-envelope"));
        QCOMPARE(envelope.auth.value("sentry_key"), QString(FakeIngest::publicKey));
        // Envelope auth must carry the DSN's public key and protocol version 7.
        QCOMPARE(envelope.auth.value("sentry_version"), QString("7"));
        QVERIFY(!envelope.auth.value("sentry_client").isEmpty());
        QCOMPARE(envelope.itemHeader.value("type").toString(), QString("event"));
        // The item's declared length matched its payload.
        QVERIFY(envelope.lengthMatches);
        const QJsonObject event = envelope.event;
        QCOMPARE(envelope.header.value("event_id").toString(), event.value("event_id").toString());
        QCOMPARE(event.value("event_id").toString().size(), 32);
        QCOMPARE(event.value("release").toString(), QString("0.1.237"));
        QCOMPARE(event.value("environment").toString(), QString("child.example.com"));
        // User, tags and extra are the child's scope at the moment it crashed.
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
        // The timestamp is the crash time, so it lies within ten minutes of now.
        QVERIFY(qAbs(crashed.secsTo(QDateTime::currentDateTimeUtc())) < 600);

        const QList<QJsonObject> frames = crashEventFrames(event);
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
        // The innermost frame must be that address, so no frame of the handler itself sits inside
        // it.
        QCOMPARE(frames.last().value("instruction_addr").toString(), pc);
        if (!libraryFunction.isEmpty())
            QVERIFY2(functions.contains(libraryFunction), qPrintable(functions.join(", ")));
        // The record's module map becomes debug_meta images.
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
        // For "500" and "never" the fake ingest listens on this port. For "refused" nothing
        // listens until the event has failed twice.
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
        // The event is stored at once. Its id is kept to match later envelopes against.
        const QString id = storedCrashEvents(options().databasePath).first().value("event_id").toString();

        // Tried, failed and tried again: still there.
        QTRY_VERIFY_WITH_TIMEOUT(failedDeliveries() >= 2, 10000);
        QCOMPARE(storedCrashEvents(options().databasePath).size(), 1);
        if (failure == "refused") {
            QCOMPARE(ingest.envelopes().size(), 0);
            // The port now accepts connections, so the next retry reaches the ingest.
            QVERIFY(ingest.start(port.listen()));
        } else {
            // Every attempt sent the same stored event, not a copy with a new id.
            QVERIFY(ingest.envelopes().size() >= 2);
            for (const FakeIngest::Envelope &envelope : ingest.envelopes())
                QCOMPARE(envelope.event.value("event_id").toString(), id);
        }

        // A later 200 takes it.
        const int before = ingest.envelopes().size();
        // From now on the ingest answers 200. The next retry must deliver and remove the event.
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
        // The first delay is 10 ms and the limit is 40 ms.
        QVERIFY(CrashReporter::instance()->init(deliveringTo(ingest.dsn(), 10, 40)));
        CrashReporter::instance()->captureEvent({{"message", "m"}});
        QTRY_VERIFY_WITH_TIMEOUT(ingest.envelopes().size() >= 5, 10000);
        QStringList delays;
        for (const QString &message : LogCapture::messages()) {
            if (message.startsWith("[sentry] event not sent (HTTP 503)"))
                delays << message.section(QStringLiteral("next try in "), 1);
        }
        QVERIFY(delays.size() >= 4);
        // The delay doubles after each failure in a row until it reaches the limit: 10, 20, 40,
        // then 40 again.
        QCOMPARE(delays.mid(0, 4), (QStringList{"10 ms", "20 ms", "40 ms", "40 ms"}));
    }

    void eventTheEndpointWillNeverTakeIsRemoved_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("413") << 413;
        QTest::newRow("403") << 403;
    }

    void eventTheEndpointWillNeverTakeIsRemoved()
    {
        QFETCH(int, status);
        FakeIngest ingest;
        // Only the event with message "refused" gets the row's status. Any other event gets 200.
        ingest.answer([status](const FakeService::Request &t_request) {
            return FakeIngest::parse(t_request).event.value("message").toString() == "refused"
                       ? FakeService::Reply(status)
                       : FakeService::Reply(200);
        });
        QVERIFY(ingest.start());
        LogCapture::clear();
        CrashReporter *reporter = CrashReporter::instance();
        // With a ten-minute delay, a kept event would hold back the next one. Two envelopes in all
        // show that the refused event was removed and "accepted" went out without waiting.
        QVERIFY(reporter->init(deliveringTo(ingest.dsn(), 600000, 600000)));
        reporter->captureEvent({{"message", "refused"}});
        reporter->captureEvent({{"message", "accepted"}});
        // Removed, and the next one is not held back.
        QTRY_VERIFY_WITH_TIMEOUT(storedCrashEvents(options().databasePath).isEmpty(), 10000);
        // The refusal is logged with its status.
        QVERIFY(LogCapture::contains(QStringLiteral("[sentry] event refused with HTTP %1, removed: ").arg(status)));
        QCOMPARE(ingest.envelopes().size(), 2);
        QCOMPARE(ingest.envelopes().first().event.value("message").toString(), QString("refused"));
        QCOMPARE(ingest.envelopes().last().event.value("message").toString(), QString("accepted"));
    }

    void redirectedEventIsKept_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("308") << 308;
    }

    void redirectedEventIsKept()
    {
        // A redirect says where the endpoint went, not that it will never take the event.
        QFETCH(int, status);
        FakeIngest ingest;
        // A redirect with a Location header. The event must not be removed as if it had been
        // refused.
        ingest.answer(FakeService::Reply(status, {}, {FakeService::Header("Location", "https://example.com/")}));
        QVERIFY(ingest.start());
        LogCapture::clear();
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(deliveringTo(ingest.dsn(), 600000, 600000)));
        reporter->captureEvent({{"message", "redirected"}});
        QTRY_VERIFY_WITH_TIMEOUT(
            LogCapture::contains(QStringLiteral("[sentry] event not sent (HTTP %1), kept: ").arg(status)), 10000);
        // The ten-minute delay allows only one try during the test.
        QCOMPARE(ingest.envelopes().size(), 1);
        const QList<QJsonObject> events = storedCrashEvents(options().databasePath);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value("message").toString(), QString("redirected"));
    }

    void nextTryIsKeptAcrossARestart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        // The delay of its own after the first failure, and the one that limits the doubling.
        QTest::addColumn<int>("backoff");
        QTest::addColumn<qint64>("shortest");
        QTest::addColumn<qint64>("longest");
        // Whether the wait is one the endpoint named, which not even quitting cuts short.
        QTest::addColumn<bool>("endpointAsked");
        // C locale, so day and month names come out in English as HTTP dates need. For example,
        // 120 gives a time two minutes from now.
        const auto httpDate = [](qint64 t_seconds) {
            return QLocale::c()
                .toString(QDateTime::currentDateTimeUtc().addSecs(t_seconds),
                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                .toLatin1();
        };
        // An endpoint's 120 seconds outweighs the own delay of 20 ms, so the logged delay is
        // exactly 120000 ms.
        QTest::newRow("429, seconds") << 429 << QByteArray("120") << 20 << qint64(120000) << qint64(120000) << true;
        QTest::newRow("503, seconds") << 503 << QByteArray("120") << 20 << qint64(120000) << qint64(120000) << true;
        // A date has whole-second precision and is made when the rows are built, so less than 120
        // s may be left when the reply arrives.
        QTest::newRow("429, HTTP date") << 429 << httpDate(120) << 20 << qint64(90000) << qint64(120000) << true;
        // No Retry-After: the own delay of 120000 ms applies, and close is free to send anyway.
        QTest::newRow("500") << 500 << QByteArray() << 120000 << qint64(120000) << qint64(120000) << false;
        // "Retry-After" only ever lengthens the delay of its own: what asks for less, for
        // nothing, or for a time the clock here has passed already keeps it.
        QTest::newRow("429, shorter than its own delay")
            << 429 << QByteArray("5") << 120000 << qint64(120000) << qint64(120000) << true;
        // Zero asks for nothing, so it does not count as the endpoint asking.
        QTest::newRow("429, zero") << 429 << QByteArray("0") << 120000 << qint64(120000) << qint64(120000) << false;
        QTest::newRow("503, zero") << 503 << QByteArray("0") << 120000 << qint64(120000) << qint64(120000) << false;
        QTest::newRow("429, HTTP date in the past")
            << 429 << httpDate(-3600) << 120000 << qint64(120000) << qint64(120000) << false;
        QTest::newRow("429, negative") << 429 << QByteArray("-5") << 120000 << qint64(120000) << qint64(120000)
                                       << false;
        QTest::newRow("503, unreadable") << 503 << QByteArray("soon") << 120000 << qint64(120000) << qint64(120000)
                                         << false;
    }

    void nextTryIsKeptAcrossARestart()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, backoff);
        QFETCH(qint64, shortest);
        QFETCH(qint64, longest);
        QFETCH(bool, endpointAsked);
        FakeIngest ingest;
        QList<FakeService::Header> headers;
        if (!retryAfter.isEmpty())
            headers << FakeService::Header("Retry-After", retryAfter);
        ingest.answer(FakeService::Reply(status, {}, headers));
        QVERIFY(ingest.start());
        // backoff serves as both the first delay and its limit, so the logged delay is fixed.
        const CrashReporterOptions started = deliveringTo(ingest.dsn(), backoff, backoff);
        LogCapture::clear();
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(started));
        reporter->captureEvent({{"message", "kept"}});
        const QString failed = QStringLiteral("[sentry] event not sent (HTTP %1)").arg(status);
        // Waits for the failure line, which carries the chosen delay.
        QTRY_VERIFY_WITH_TIMEOUT(loggedDelay(failed) >= 0, 10000);
        QVERIFY2(loggedDelay(failed) >= shortest && loggedDelay(failed) <= longest,
                 qPrintable(QString::number(loggedDelay(failed))));
        // The delay keeps a second try from happening.
        QCOMPARE(ingest.envelopes().size(), 1);

        // The next start waits for the rest of that time, though the endpoint would take it.
        ingest.answer(FakeService::Reply(200));
        LogCapture::clear();
        const QString waiting = QStringLiteral("[sentry] an earlier run failed to deliver");
        QVERIFY(reporter->init(started)); // stops the running one without a last round
        // The new run logs how much of the stored wait is left.
        QTRY_VERIFY_WITH_TIMEOUT(loggedDelay(waiting) >= 0, 10000);
        // The wait still left is positive and no longer than the delay first logged.
        QVERIFY2(loggedDelay(waiting) > 0 && loggedDelay(waiting) <= longest,
                 qPrintable(QString::number(loggedDelay(waiting))));
        reporter->captureEvent({{"message", "new"}});
        // The new event waits beside the old one: nothing is sent before the stored time.
        QCOMPARE(storedCrashEvents(options().databasePath).size(), 2);
        QCOMPARE(ingest.envelopes().size(), 1);
        // Not even quitting sends before the time the endpoint named; a delay of its own it
        // does cut short.
        closeServedElsewhere(ingest);
        // Whether close refused to send because of the endpoint's wait.
        QCOMPARE(LogCapture::contains("[sentry] the endpoint asked to wait"), endpointAsked);
        QCOMPARE(storedCrashEvents(options().databasePath).size(), endpointAsked ? 2 : 0);
        // When the endpoint asked, both events stay and no further envelope arrives. Otherwise
        // close sends both, for 1 + 2 = 3 envelopes.
        QCOMPARE(ingest.envelopes().size(), endpointAsked ? 1 : 3);
    }

    void storedNextTryIsBounded_data()
    {
        // What "next-try" held when the program started: after the clock was set back, or a
        // damaged file. Longest: the longest wait of that kind, -1 when the file is dropped.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qint64>("longest");
        // Ten days in milliseconds, far beyond any delay either side would choose.
        const qint64 tenDays = 10LL * 24 * 60 * 60 * 1000;
        const QByteArray tenDaysAhead = QByteArray::number(QDateTime::currentMSecsSinceEpoch() + tenDays);
        // The "server" marker says the endpoint named the time. A wait of that kind is capped at
        // CrashReportSender::maxRetryAfterMs.
        QTest::newRow("ten days ahead, named by the endpoint") << tenDaysAhead + " server\n"
                                                               << qint64(CrashReportSender::maxRetryAfterMs);
        // The longest delay of its own is the ten minutes the test starts the sender with.
        QTest::newRow("ten days ahead, a delay of its own") << tenDaysAhead + "\n" << qint64(600000);
        // Text, trailing garbage after the number, and an empty file are dropped: the event goes
        // out at once.
        QTest::newRow("not a number") << QByteArray("soon server\n") << qint64(-1);
        QTest::newRow("a number and more") << tenDaysAhead + "x server\n" << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void storedNextTryIsBounded()
    {
        QFETCH(QByteArray, stored);
        QFETCH(qint64, longest);
        FakeIngest ingest;
        ingest.answer(FakeService::Reply(200));
        QVERIFY(ingest.start());
        const QString nextTry = QDir(options().databasePath).filePath("next-try");
        QVERIFY(QDir().mkpath(options().databasePath));
        // The damaged or distant next try is written before init, as if an earlier run had left
        // it.
        QVERIFY(writeFile(nextTry, stored));
        // A waiting event is stored directly in the folder, so the first delivery round finds it.
        QVERIFY(CrashEventFolder(options().databasePath)
                    .store({{"event_id", "waiting"}}, QDateTime::currentMSecsSinceEpoch()));

        LogCapture::clear();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // The own delay of 600000 ms passed here is the limit the row without a marker expects.
        QVERIFY(CrashReporter::instance()->init(deliveringTo(ingest.dsn(), 600000, 600000)));
        if (longest < 0) {
            // Read as no time at all: sent at once, and the file is gone.
            QTRY_VERIFY_WITH_TIMEOUT(storedCrashEvents(options().databasePath).isEmpty(), 10000);
            QCOMPARE(ingest.envelopes().size(), 1);
            QVERIFY(!QFileInfo::exists(nextTry));
            return;
        }
        const QString waiting = QStringLiteral("[sentry] an earlier run failed to deliver");
        QTRY_VERIFY_WITH_TIMEOUT(loggedDelay(waiting) >= 0, 10000);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        // The wait is cut down to the row's limit.
        QVERIFY2(loggedDelay(waiting) <= longest, qPrintable(QString::number(loggedDelay(waiting))));
        // Stored so: the next start waits no longer either.
        const QList<QByteArray> fields = fileContent(nextTry).trimmed().split(' ');
        const qint64 time = fields.first().toLongLong();
        // The time was computed between `before` and `after`. For example, a limit of 600000 puts
        // it between before + 600000 and after + 600000.
        QVERIFY2(time >= before + longest && time <= after + longest, fields.first().constData());
        // Whatever followed the time, such as the "server" marker, is written back unchanged.
        QCOMPARE(fields.mid(1), stored.trimmed().split(' ').mid(1));
        // The ingest would accept, but nothing is sent during the wait.
        QCOMPARE(ingest.envelopes().size(), 0);
    }

    void closeSendsWhatWaitsDespiteTheDelay()
    {
        FakeIngest ingest;
        // The first try fails, and a delay of ten minutes starts.
        ingest.answer(FakeService::Reply(500));
        QVERIFY(ingest.start());
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(deliveringTo(ingest.dsn(), 600000, 600000)));
        LogCapture::clear();
        reporter->captureEvent({{"message", "first"}});
        // The first failure is logged with the full delay, so the second event waits behind it.
        QTRY_VERIFY(LogCapture::contains("next try in 600000 ms"));
        ingest.answer(FakeService::Reply(200));
        reporter->captureEvent({{"message", "second"}});
        // A delay of ten minutes runs: only close sends them now.
        closeServedElsewhere(ingest);
        QVERIFY(storedCrashEvents(options().databasePath).isEmpty());
        // Three envelopes: the failed first try, then the first and second events sent together at
        // close.
        QCOMPARE(ingest.envelopes().size(), 3);
    }

    void closeIsBoundedWhenTheEndpointHangs()
    {
        FakeIngest ingest;
        ingest.answer(FakeService::Reply::never());
        QVERIFY(ingest.start());
        CrashReporterOptions hanging = deliveringTo(ingest.dsn());
        // A two-minute transfer timeout, but close gives up after 200 ms.
        hanging.transferTimeoutMs = 120000;
        hanging.closeTimeoutMs = 200;
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(reporter->init(hanging));
        reporter->captureEvent({{"message", "kept"}});
        // The request has reached the server, which never answers, so close meets a transfer in
        // flight.
        QVERIFY(ingest.service().waitForRequests(1));
        QElapsedTimer closing;
        closing.start();
        reporter->close();
        // Well short of the transfer timeout: close gave the request up.
        QVERIFY2(closing.elapsed() < 60000, qPrintable(QString::number(closing.elapsed())));
        // The event given up at close stays in the folder for a later start.
        QCOMPARE(storedCrashEvents(options().databasePath).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crashreporter.moc"
