#include "crasheventreader.h"
#include "crashreporter.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

class TestCrashReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    CrashReporterOptions options(const QString &environment = QStringLiteral("eu.example.com")) const
    {
        CrashReporterOptions result;
        result.dsn = QStringLiteral("https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/1234567");
        result.environment = environment;
        result.release = QStringLiteral("0.1.237");
        result.databasePath = scratch.filePath(QStringLiteral("data/.sentry.native"));
        return result;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(scratch.isValid());
        QDir(scratch.path()).removeRecursively();
        QDir().mkpath(scratch.path());
    }

    void cleanup() { CrashReporter::instance()->close(); }

    void eventCarriesScopeAndOptions()
    {
        CrashReporter *reporter = CrashReporter::instance();
        QVERIFY(!reporter->isRunning());
        QVERIFY(reporter->init(options()));
        QVERIFY(reporter->isRunning());
        QVERIFY(QDir(options().databasePath).exists());
        QCOMPARE(reporter->options().dsn, options().dsn);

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
};

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crashreporter.moc"
