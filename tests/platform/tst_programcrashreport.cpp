// A crash of the real program, as the user would meet it: the program dies of the signal,
// and its next start sends the report to the reporting endpoint (here a local one).
#include "crasheventreader.h"
#include "fakeingest.h"
#include "programprocess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

// The first run is killed with SIGSEGV and must leave exactly one stored crash record without
// sending anything. The second run against the same database must send that record to the local
// ingest and empty the database while staying alive.
class TestProgramCrashReport : public QObject
{
    Q_OBJECT

    static QString databaseFolder() { return ProgramProcess::logFolder() + QStringLiteral("/.sentry.native"); }

private Q_SLOTS:
    // Removes files the program left behind, so no stored crash from this case reaches a later
    // one.
    void cleanup() { ProgramProcess::clearLeftovers(); }

    void crashIsSentByTheNextStart()
    {
        FakeIngest ingest;
        QVERIFY(ingest.start());
        // The ingest's base URL doubles as the selected environment, which is expected back in the
        // event's "environment" field.
        const QString environment = ingest.service().baseUrl();
        {
            // Only an organisation name is given, matching the native store that the program reads
            // its session selection from.
            QSettings settings(QStringLiteral("OrvexHub"));
            settings.setValue(QStringLiteral("Session/selectedEnv"), environment);
            settings.setValue(QStringLiteral("Session/selectedEnvIsProd"), true);
        }
        QProcessEnvironment processEnvironment = crashingChildEnvironment();
        // The DSN sends the child's crash reports to the local ingest.
        processEnvironment.insert(QStringLiteral("ORVEXDESKTOP_CRASH_REPORT_DSN"), ingest.dsn());

        ProgramProcess crashing({}, processEnvironment);
        crashing.start();
        // Waiting for the init line makes sure crash handling is set up before the signal; a kill
        // sent earlier could end the process before anything is recorded.
        QVERIFY2(crashing.waitForLog("[SENTRY] init successfully"), crashing.standardError().constData());
        // The signal a fault of the program would raise.
        QCOMPARE(::kill(static_cast<pid_t>(crashing.processId()), SIGSEGV), 0);
        QVERIFY(crashing.waitForExit());
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        // For a crash exit on Unix, QProcess reports the terminating signal number as the exit
        // code.
        QCOMPARE(crashing.exitCode(), int(SIGSEGV));
        QCOMPARE(storedCrashRecords(databaseFolder()).size(), 1);
        // The report stays on disk until a later start; nothing is sent at crash time.
        QCOMPARE(ingest.envelopes().size(), 0);

        ProgramProcess next({}, processEnvironment);
        next.start();
        // Sending happens after start-up, so this wait allows up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(ingest.envelopes().size() >= 1, 30000);
        QTRY_VERIFY(storedCrashRecords(databaseFolder()).isEmpty());
        QTRY_VERIFY(storedCrashEvents(databaseFolder()).isEmpty());
        QVERIFY(next.isRunning());
        next.kill();

        // Still exactly one envelope after all waits: the stored crash was not sent twice.
        QCOMPARE(ingest.envelopes().size(), 1);
        const FakeIngest::Envelope envelope = ingest.envelopes().first();
        QCOMPARE(envelope.auth.value("sentry_key"), QString(FakeIngest::publicKey));
        QVERIFY(envelope.lengthMatches);
        const QJsonObject event = envelope.event;
        QCOMPARE(envelope.header.value("event_id").toString(), event.value("event_id").toString());
        QCOMPARE(event.value("level").toString(), QString("fatal"));
        QCOMPARE(event.value("release").toString(), QString("0.1.237"));
        QCOMPARE(event.value("environment").toString(), environment);
        // No one signed in before the crash, so the user carries id 0 and an empty type.
        QCOMPARE(event.value("user").toObject(), (QJsonObject{{"userId", 0}, {"userType", ""}}));
        QCOMPARE(event.value("tags").toObject().value("os").toString(), QSysInfo::productType());
        QCOMPARE(event.value("extra").toObject().value("OS").toObject().value("productName").toString(),
                 QSysInfo::prettyProductName());
        const QJsonObject exception = event.value("exception").toObject().value("values").toArray().first().toObject();
        QCOMPARE(exception.value("type").toString(), QString("SIGSEGV"));
        const QJsonArray frames = exception.value("stacktrace").toObject().value("frames").toArray();
        QVERIFY(frames.size() >= 2);
        // The program's libraries are loaded by the next start as well: their frames are named.
        QStringList functions;
        for (const QJsonValue &frame : frames) {
            if (!frame.toObject().value("function").toString().isEmpty())
                functions << frame.toObject().value("function").toString();
        }
        QVERIFY2(!functions.isEmpty(), qPrintable(QJsonDocument(frames).toJson()));
    }
};

QTEST_GUILESS_MAIN(TestProgramCrashReport)
#include "tst_programcrashreport.moc"
