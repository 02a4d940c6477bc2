/*
 * Unit tests for Startup's two helpers: buildSwitchValue, given the full argument list with the
 * program name first, and the text of startBanner.
 */
#include "startup.h"

#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the argument right after the program name counts, and only in exact lower case. Later
    // arguments are ignored, and any other case must give a null string rather than an empty one.
    void buildSwitchValue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version") << QStringList{"app", "-app-version"} << "0.1.237";
        QTest::newRow("hash with more arguments") << QStringList{"app", "-git-hash", "x", "-app-version"} << "7392b1c";
        QTest::newRow("branch") << QStringList{"app", "-git-branch"} << "master";
        QTest::newRow("build time") << QStringList{"app", "-app-buildts"} << "unknown";
        QTest::newRow("second argument only") << QStringList{"app", "x", "-git-hash"} << QString();
        QTest::newRow("other letter case") << QStringList{"app", "-GIT-HASH"} << QString();
        QTest::newRow("no arguments") << QStringList{"app"} << QString();
    }

    void buildSwitchValue()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const QString value = Startup::buildSwitchValue(arguments);
        // Two QStrings compare equal when one is null and the other empty, so isNull is compared
        // on its own to tell the two apart.
        QCOMPARE(value.isNull(), expected.isNull());
        QCOMPARE(value, expected);
    }

    void startBannerIsEightyOneCharacters()
    {
        const QString banner = Startup::startBanner();
        // 81 = 1 + 26 + 1 + 10 + 5 + 10 + 1 + 26 + 1: the leading newline, the dashes, the padded
        // START line and the closing dashes, each followed by a newline.
        QCOMPARE(banner.size(), 81);
        QCOMPARE(banner, QString("\n" + QString(26, '-') + "\n" + QString(10, ' ') + "START" + QString(10, ' ') + "\n"
                                 + QString(26, '-') + "\n"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
