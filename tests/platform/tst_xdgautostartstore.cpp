/*
 * Tests the XDG autostart store directly against the file under XDG_CONFIG_HOME. It covers the
 * file path, the desktop entry it writes, and the two-level escaping of the Exec command in both
 * directions. It also checks how entries written by other tools are read, and what happens when
 * the autostart folder cannot be created. Each case starts and ends without the entry file,
 * because cleanup removes it.
 */
#include "xdgautostartstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

class TestXdgAutostartStore : public QObject
{
    Q_OBJECT

    static QString readEntry()
    {
        // An absent or unreadable file reads as empty text.
        QFile file(XdgAutostartStore::entryPath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    static void writeEntry(const QByteArray &text)
    {
        // Parent folders are created first, so the helper also works on a fresh config home.
        QDir().mkpath(QFileInfo(XdgAutostartStore::entryPath()).absolutePath());
        QFile file(XdgAutostartStore::entryPath());
        // QVERIFY inside a helper only returns from the helper; the failure is still recorded for
        // the running case.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private Q_SLOTS:
    void cleanup() { QFile::remove(XdgAutostartStore::entryPath()); }

    void entryLivesUnderXdgConfigHome()
    {
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!configHome.isEmpty());
        // The entry path is fixed under the config home, so other tools find it at a known place.
        QCOMPARE(XdgAutostartStore::entryPath(), configHome + "/autostart/OrvexDesktop.desktop");
    }

    void writesDesktopEntryWithQuotedExecutable()
    {
        XdgAutostartStore store;
        QCOMPARE(store.executablePath(), QCoreApplication::applicationFilePath());
        // Paths on this platform compare with letter case.
        QCOMPARE(store.pathCaseSensitivity(), Qt::CaseSensitive);
        // With no file, the stored value is empty.
        QCOMPARE(store.value(), QString());

        const QString command = '"' + store.executablePath() + '"';
        QVERIFY(store.setValue(command));
        const QString text = readEntry();
        QVERIFY2(text.startsWith("[Desktop Entry]\n"), qPrintable(text));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY2(text.contains("\nExec=" + command + "\n"), qPrintable(text));
        QCOMPARE(store.value(), command);

        store.removeValue();
        QVERIFY(!QFile::exists(XdgAutostartStore::entryPath()));
        QCOMPARE(store.value(), QString());
    }

    void commandRoundTrips_data()
    {
        // Each row pairs a command as the settings keep it with the Exec text written to the file.
        // A percent sign is doubled. $, backtick, quote and backslash inside quotes get a
        // backslash, and the string-level escape of desktop entries then doubles every backslash.
        // For example, the backslash in /opt/a\b becomes four backslashes. An unquoted command is
        // written unchanged.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("exec");
        QTest::newRow("blank") << R"("/opt/Orvex Desktop/OrvexDesktop")"
                               << R"("/opt/Orvex Desktop/OrvexDesktop")";
        QTest::newRow("percent") << R"("/opt/100%/OrvexDesktop")"
                                 << R"("/opt/100%%/OrvexDesktop")";
        QTest::newRow("dollar and backtick") << R"("/opt/$HOME/`x`")"
                                             << R"("/opt/\\$HOME/\\`x\\`")";
        QTest::newRow("quote inside") << "\"/opt/a\"b/OrvexDesktop\""
                                      << "\"/opt/a\\\\\"b/OrvexDesktop\"";
        QTest::newRow("backslash") << R"("/opt/a\b")"
                                   << R"("/opt/a\\\\b")";
        QTest::newRow("unquoted") << "/opt/OrvexDesktop"
                                  << "/opt/OrvexDesktop";
    }

    void commandRoundTrips()
    {
        QFETCH(QString, command);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartStore::encodeExec(command), exec);
        // decodeExec must invert encodeExec for every row.
        QCOMPARE(XdgAutostartStore::decodeExec(exec), command);
        XdgAutostartStore store;
        // Then the full round trip through the file on disk.
        QVERIFY(store.setValue(command));
        QCOMPARE(store.value(), command);
    }

    void readsEntriesWrittenElsewhere_data()
    {
        // Rows mimic entries made by other tools. Spaces around '=', comments and other keys are
        // tolerated, and Exec in another group is ignored. Hidden=true reads as no entry, "\s"
        // decodes to a blank, and a missing Exec gives an empty value.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("spaces around the equals sign, other keys first")
            << QByteArray("# comment\n[Desktop Entry]\nName=X\nExec = \"/a b/c\"\n") << R"("/a b/c")";
        QTest::newRow("Exec of another group is ignored")
            << QByteArray("[Desktop Action x]\nExec=/other\n[Desktop Entry]\nType=Application\n") << QString();
        QTest::newRow("hidden entry counts as deleted")
            << QByteArray("[Desktop Entry]\nExec=/a\nHidden=true\n") << QString();
        QTest::newRow("escaped blank") << QByteArray("[Desktop Entry]\nExec=/a\\sb\n") << "/a b";
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << QString();
    }

    void readsEntriesWrittenElsewhere()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, value);
        writeEntry(text);
        // A new store reads the file written just before.
        QCOMPARE(XdgAutostartStore().value(), value);
    }

    void writeFailsWhenFolderCannotBeCreated()
    {
        // A file where the autostart folder should be.
        const QString folder = QFileInfo(XdgAutostartStore::entryPath()).absolutePath();
        // The folder is removed and replaced by a plain file with its name, so creating the folder
        // must fail.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostartStore store;
        QVERIFY(!store.setValue("\"/x\""));
        // A failed write leaves no value behind.
        QCOMPARE(store.value(), QString());
        // The blocker is removed so that cleanup and later cases meet a normal folder layout
        // again.
        QVERIFY(QFile::remove(folder));
    }
};

QTEST_GUILESS_MAIN(TestXdgAutostartStore)
#include "tst_xdgautostartstore.moc"
