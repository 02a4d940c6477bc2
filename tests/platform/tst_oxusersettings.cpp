/*
 * Tests OXUserSettings. It keeps UI and session values in native per-user QSettings under one
 * organisation name, and keeps the start-at-login command in a separate store. windowsFixture
 * gives the settings a FakeStartAtLoginStore whose State is shared through a shared_ptr. The test
 * can therefore preset and inspect what the store holds after the settings object has taken
 * ownership of it. Properties are driven through the meta-object, so one row checks setter,
 * getter, notify signal and persisted key together. cleanup wipes the organisation's settings and
 * the real autostart file after every case, so values never carry over.
 */
#include "fakestartatloginstore.h"
#include "oxusersettings.h"
#include "xdgautostartstore.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TestOXUserSettings : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Shared with the store that the settings own, so it stays readable after the store's
        // unique_ptr has been moved away.
        std::shared_ptr<FakeStartAtLoginStore::State> store;
        std::unique_ptr<OXUserSettings> settings;
    };

    // Settings over a fake store that follows the Windows rules.
    static Fixture windowsFixture(const QString &storedValue = QString(), bool hasValue = false)
    {
        auto store = std::make_unique<FakeStartAtLoginStore>();
        // The state pointer is copied here, before the store itself is moved into the settings
        // below.
        Fixture fixture{store->state, nullptr};
        fixture.store->executablePath = QStringLiteral("C:\\Program Files\\Orvex\\OrvexDesktop.exe");
        // Windows paths compare without regard to letter case; linuxComparesPathsExactly keeps the
        // fake's own setting and expects an upper-cased path not to match.
        fixture.store->caseSensitivity = Qt::CaseInsensitive;
        fixture.store->value = storedValue;
        fixture.store->hasValue = hasValue;
        fixture.settings = std::make_unique<OXUserSettings>(std::move(store));
        return fixture;
    }

private Q_SLOTS:
    void cleanup()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "OrvexHub").clear();
        // Removes the real autostart file that realAutostartEntry creates through the platform
        // store.
        QFile::remove(XdgAutostartStore::entryPath());
    }

    void storeIsOrganizationScopedNativeSettings()
    {
        // A missing key returns the caller's default, here 17.
        QCOMPARE(OXUserSettings::instance()->value("UI", "missing", 17).toInt(), 17);
        OXUserSettings::instance()->setValue("Session", "selectedEnv", "eu.example.com");
        // A raw QSettings with the same format, scope and organisation proves that group and key
        // are joined as "Session/selectedEnv".
        const QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "OrvexHub");
        QCOMPARE(raw.value("Session/selectedEnv").toString(), QString("eu.example.com"));
        OXUserSettings::instance()->remove("Session", "selectedEnv");
        QVERIFY(!QSettings(QSettings::NativeFormat, QSettings::UserScope, "OrvexHub").contains("Session/selectedEnv"));
    }

    void constructionReadsStoreAndDropsOldKey()
    {
        {
            QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "OrvexHub");
            raw.setValue("UI/open_at_start", true);
            raw.setValue("UI/open_minimized_at_start", true);
            raw.setValue("UI/check_updates_at_start", true);
            raw.setValue("UI/default_remote_app", "teamviewer");
        }
        Fixture fixture = windowsFixture();
        QVERIFY(fixture.settings->isOpenMinimizedAtStart());
        QVERIFY(fixture.settings->isCheckUpdateAtStart());
        QCOMPARE(fixture.settings->defaultRemoteApp(), QString("teamviewer"));
        // The stored open_at_start is not used: start-at-login comes from the store, which holds
        // nothing here, and construction deletes that old key.
        QVERIFY(!fixture.settings->isOpenAtStart());
        QVERIFY(!QSettings(QSettings::NativeFormat, QSettings::UserScope, "OrvexHub").contains("UI/open_at_start"));
    }

    void defaultsWhenNothingIsStored()
    {
        Fixture fixture = windowsFixture();
        QVERIFY(!fixture.settings->isOpenMinimizedAtStart());
        QVERIFY(!fixture.settings->isCheckUpdateAtStart());
        QCOMPARE(fixture.settings->defaultRemoteApp(), QString(""));
    }

    void everyWriteEmitsAndPersists_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("check updates") << QByteArray("isCheckUpdateAtStart") << QVariant(true)
                                       << "check_updates_at_start";
        QTest::newRow("check updates off")
            << QByteArray("isCheckUpdateAtStart") << QVariant(false) << "check_updates_at_start";
        QTest::newRow("minimized") << QByteArray("isOpenMinimizedAtStart") << QVariant(true)
                                   << "open_minimized_at_start";
        QTest::newRow("minimized off") << QByteArray("isOpenMinimizedAtStart") << QVariant(false)
                                       << "open_minimized_at_start";
        QTest::newRow("remote app") << QByteArray("defaultRemoteApp") << QVariant("rdp") << "default_remote_app";
        QTest::newRow("remote app empty") << QByteArray("defaultRemoteApp") << QVariant("") << "default_remote_app";
    }

    void everyWriteEmitsAndPersists()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        Fixture fixture = windowsFixture();
        OXUserSettings &settings = *fixture.settings;
        // The property is looked up by the row's name; an unknown name gives index -1, an invalid
        // property, which the next check catches.
        const QMetaProperty meta = settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
        QVERIFY(meta.isValid() && meta.isWritable() && meta.hasNotifySignal());
        QSignalSpy spy(&settings, meta.notifySignal());
        // The same value twice: both writes emit.
        QVERIFY(meta.write(&settings, value));
        QVERIFY(meta.write(&settings, value));
        // Two signals for the same value: the setters do not skip a write that changes nothing.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(meta.read(&settings), value);
        // Stored under group "UI" with the row's key. The comparison is done as strings, so true
        // compares as "true".
        QCOMPARE(settings.value("UI", key, QVariant()).toString(), value.toString());
        // A new settings object reads what was written.
        QCOMPARE(meta.read(windowsFixture().settings.get()), value);
    }

    void startAtLoginFollowsTheStore_data()
    {
        // Stored commands against the fake's executable path. The path counts as registered when
        // it is quoted, unquoted, has only a leading quote, or differs in letter case (this
        // fixture compares case-insensitively). Another path, added arguments, an empty value or
        // empty quotes all read as off.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isOn");
        const QString exe = "C:\\Program Files\\Orvex\\OrvexDesktop.exe";
        QTest::newRow("quoted path") << '"' + exe + '"' << true;
        QTest::newRow("path without quotes") << exe << true;
        QTest::newRow("other letter case") << '"' + exe.toUpper() + '"' << true;
        QTest::newRow("leading quote only") << '"' + exe << true;
        QTest::newRow("another path") << "\"C:\\Other\\OrvexDesktop.exe\"" << false;
        QTest::newRow("path with arguments") << '"' + exe + "\" -x" << false;
        QTest::newRow("empty value") << QString("") << false;
        QTest::newRow("quotes only") << QString("\"\"") << false;
    }

    void startAtLoginFollowsTheStore()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isOn);
        Fixture fixture = windowsFixture(stored, true);
        QCOMPARE(fixture.settings->isOpenAtStart(), isOn);
    }

    void turningStartAtLoginOnAndOff()
    {
        // Starts with another executable registered, so turning on must overwrite it with this
        // program's quoted path.
        Fixture fixture = windowsFixture("\"C:\\Other\\OrvexDesktop.exe\"", true);
        QSignalSpy spy(fixture.settings.get(), &OXUserSettings::isOpenAtStartChanged);
        QVERIFY(!fixture.settings->isOpenAtStart());

        fixture.settings->setIsOpenAtStart(true);
        QCOMPARE(fixture.store->value, QString("\"C:\\Program Files\\Orvex\\OrvexDesktop.exe\""));
        QVERIFY(fixture.settings->isOpenAtStart());
        // Enabling again with nothing to change still emits, which brings the count to 2.
        fixture.settings->setIsOpenAtStart(true);
        QCOMPARE(spy.count(), 2);

        fixture.settings->setIsOpenAtStart(false);
        // Turning off removes the stored value instead of writing an empty one.
        QVERIFY(!fixture.store->hasValue);
        QVERIFY(!fixture.settings->isOpenAtStart());
        QCOMPARE(spy.count(), 3);
    }

    void failedWriteShowsWhatTheStoreHolds()
    {
        Fixture fixture = windowsFixture();
        // The store refuses writes. The setter still emits once, makes exactly one write attempt,
        // and the getter then reports what the store holds: nothing.
        fixture.store->failWrites = true;
        QSignalSpy spy(fixture.settings.get(), &OXUserSettings::isOpenAtStartChanged);
        fixture.settings->setIsOpenAtStart(true);
        QVERIFY(!fixture.settings->isOpenAtStart());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(fixture.store->writes, 1);
    }

    void linuxComparesPathsExactly()
    {
        auto store = std::make_unique<FakeStartAtLoginStore>();
        auto state = store->state;
        // The same path, upper-cased and quoted, does not count as on under the fake's default
        // case setting.
        state->value = '"' + state->executablePath.toUpper() + '"';
        state->hasValue = true;
        OXUserSettings settings(std::move(store));
        QVERIFY(!settings.isOpenAtStart());
    }

    void realAutostartEntry()
    {
        // The platform's own store: an autostart entry in the test's XDG_CONFIG_HOME.
        OXUserSettings settings;
        QVERIFY(!settings.isOpenAtStart());
        settings.setIsOpenAtStart(true);
        QVERIFY(settings.isOpenAtStart());
        QFile entry(XdgAutostartStore::entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The newlines on both sides make the match cover the whole Exec line, holding the running
        // test binary's path in quotes.
        QVERIFY(entry.readAll().contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));
        entry.close();
        // A fresh object reads the entry back from disk.
        QVERIFY(OXUserSettings().isOpenAtStart());
        settings.setIsOpenAtStart(false);
        QVERIFY(!QFile::exists(XdgAutostartStore::entryPath()));
        QVERIFY(!settings.isOpenAtStart());
    }
};

QTEST_GUILESS_MAIN(TestOXUserSettings)
#include "tst_oxusersettings.moc"
