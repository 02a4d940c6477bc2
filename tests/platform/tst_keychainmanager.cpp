/*
 * Tests the keychain singleton against a live Secret Service on the session bus. Each case writes
 * or removes entries through KeychainManager, then reads them back through the separate
 * readKeychainEntry helper. It also checks the log held by LogCapture. The log is cleared before
 * the calls under test, so message counts cover only those calls, and the log must never contain a
 * stored value or a key. Entries stay in the shared service from case to case, so each case works
 * on keys of its own.
 */
#include "keychainmanager.h"
#include "keychainreader.h"
#include "logcapture.h"

#include <QTimer>
#include <QtTest>

// Runs against the real Secret Service that the test command starts for the run.
class TestKeychainManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Capture is installed before any case logs anything. The check fails early when there is no
    // session bus, since every keychain call needs one, and its message names the wrapper the
    // tests must run through.
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run the tests through tests/support/with-secret-service");
    }

    // Each row is a sequence of writes to one key; only the last value may be read back.
    void writesAndOverwrites_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("one value") << QStringList{"first+secret/=%"};
        QTest::newRow("second write replaces the first") << QStringList{"old", "new value"};
        QTest::newRow("empty value") << QStringList{"something", ""};
        QTest::newRow("non-ASCII") << QStringList{QString::fromUtf8("t\xc3\xb6ken \xe2\x82\xac")};
    }

    void writesAndOverwrites()
    {
        QFETCH(QStringList, values);
        // The key carries the data tag, e.g. "test entry one value", so rows never read each
        // other's entries.
        const QString key = QStringLiteral("test entry %1").arg(QTest::currentDataTag());
        LogCapture::clear();
        for (const QString &value : values)
            KeychainManager::instance()->setValue(key, value);
        // Reads go through a separate reader rather than KeychainManager, so the check does not
        // rest on the class under test.
        const KeychainEntry entry = readKeychainEntry(key);
        QVERIFY2(entry.found, qPrintable(entry.error));
        QCOMPARE(entry.value, values.last());
        // One success message per setValue call: the row "second write replaces the first" expects
        // 2.
        QCOMPARE(LogCapture::messages().count("Key stored successfully in keychain"), values.size());
        for (const QString &value : values) {
            // An empty value is skipped, because any log contains the empty string.
            if (!value.isEmpty())
                QVERIFY(!LogCapture::contains(value));
        }
        QVERIFY(!LogCapture::contains(key));
    }

    void removesEntry()
    {
        const QString key = QStringLiteral("entry to remove");
        KeychainManager::instance()->setValue(key, QStringLiteral("value"));
        QVERIFY(readKeychainEntry(key).found);
        LogCapture::clear();
        KeychainManager::instance()->removeValue(key);
        QVERIFY(!readKeychainEntry(key).found);
        // Exactly one message: removal logs nothing besides its success line.
        QCOMPARE(LogCapture::messages(), QStringList{"Key removed successfully in keychain"});
    }

    void removingMissingEntry()
    {
        // The Secret Service removes nothing and reports no error (unlike Windows, whose
        // credential store answers "entry not found").
        const QString key = QStringLiteral("entry that never existed");
        LogCapture::clear();
        KeychainManager::instance()->removeValue(key);
        KeychainManager::instance()->removeValue(key);
        // Both calls report success, so the second call, on an entry already absent, still logs.
        QCOMPARE(LogCapture::messages().count("Key removed successfully in keychain"), 2);
        QVERIFY(!readKeychainEntry(key).found);
    }

    void entriesAreKeptApart()
    {
        KeychainManager::instance()->setValue(QStringLiteral("entry a"), QStringLiteral("value a"));
        KeychainManager::instance()->setValue(QStringLiteral("entry b"), QStringLiteral("value b"));
        KeychainManager::instance()->removeValue(QStringLiteral("entry a"));
        QVERIFY(!readKeychainEntry(QStringLiteral("entry a")).found);
        QCOMPARE(readKeychainEntry(QStringLiteral("entry b")).value, QStringLiteral("value b"));
    }

    void nestedCallDuringWait()
    {
        // A handler that runs while a write waits makes its own write; both must land.
        const QString outer = QStringLiteral("outer entry");
        const QString inner = QStringLiteral("inner entry");
        bool innerRan = false;
        // A zero-delay single shot is queued on the event loop. It runs inside the outer setValue
        // if that call waits on an event loop, and otherwise at the latest in QTRY_VERIFY, which
        // processes events until innerRan is set.
        QTimer::singleShot(0, this, [&] {
            KeychainManager::instance()->setValue(inner, QStringLiteral("inner value"));
            KeychainManager::instance()->removeValue(QStringLiteral("entry b"));
            innerRan = true;
        });
        KeychainManager::instance()->setValue(outer, QStringLiteral("outer value"));
        QTRY_VERIFY(innerRan);
        QCOMPARE(readKeychainEntry(outer).value, QStringLiteral("outer value"));
        QCOMPARE(readKeychainEntry(inner).value, QStringLiteral("inner value"));
        // The removal made inside the handler must also have taken effect.
        QVERIFY(!readKeychainEntry(QStringLiteral("entry b")).found);
    }
};

QTEST_GUILESS_MAIN(TestKeychainManager)
#include "tst_keychainmanager.moc"
