// The entry point as the user meets it: every case runs the real binary.
#include "programprocess.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the whole system environment with one variable added or overwritten, so the child
// program still finds everything else it needs.
QProcessEnvironment environmentWith(const QString &name, const QString &value)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(name, value);
    return environment;
}

} // namespace

// Each case launches the built program through ProgramProcess and judges it only from outside:
// exit status and code, standard output, standard error and the log folder.
class TestMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removes the log folder before every case, so the checks for "no log folder" and "exactly one
    // log file" start from nothing.
    void init() { QDir(ProgramProcess::logFolder()).removeRecursively(); }
    // QtTest calls cleanup after every case, whether that case passed or failed.
    void cleanup() { ProgramProcess::clearLeftovers(); }

    // Each switch, given as the first argument, prints its value and a newline. The second row
    // shows that any later arguments, even another switch, are ignored.
    void buildSwitchesPrintTheirValueAndLeaveNoTrace_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("app-version") << QStringList{"-app-version"} << QByteArray("0.1.237\n");
        QTest::newRow("git-hash, more arguments")
            << QStringList{"-git-hash", "ignored", "-app-version"} << QByteArray("7392b1c\n");
        QTest::newRow("git-branch") << QStringList{"-git-branch"} << QByteArray("master\n");
        QTest::newRow("app-buildts") << QStringList{"-app-buildts"} << QByteArray("unknown\n");
    }

    // A build switch must end normally with code 0, print only its value on standard output, write
    // nothing to standard error and create no log folder.
    void buildSwitchesPrintTheirValueAndLeaveNoTrace()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, output);
        ProgramProcess program(arguments);
        program.start();
        QVERIFY(program.waitForExit());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.standardOutput(), output);
        QCOMPARE(program.standardError(), QByteArray());
        // init removed the folder, so if it exists here the switch path reached the logging setup.
        QVERIFY2(!QFileInfo::exists(ProgramProcess::logFolder()), "a build switch must not start logging");
    }

    // Arguments that must not count as build switches: a switch that is not first, a switch in
    // upper case, and a name that only starts like a switch.
    void otherArgumentsStartTheProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("switch as second argument") << QStringList{"x", "-git-hash"};
        QTest::newRow("switch in other letter case") << QStringList{"-GIT-HASH"};
        QTest::newRow("unknown switch") << QStringList{"-app-version2"};
    }

    // These arguments start the program normally. The "QML is loaded" log line proves it got
    // through start-up; on failure, standard error becomes the failure text. Standard output must
    // stay empty.
    void otherArgumentsStartTheProgram()
    {
        QFETCH(QStringList, arguments);
        ProgramProcess program(arguments);
        program.start();
        QVERIFY2(program.waitForLog("QML is loaded"), program.standardError().constData());
        QCOMPARE(program.standardOutput(), QByteArray());
    }

    void startUpLogsInOrder()
    {
        ProgramProcess program;
        program.start();
        QVERIFY2(program.waitForLog("QML is loaded"), program.standardError().constData());
        const QByteArray err = program.standardError();

        // The expected text is the "Debug: " prefix, then the start banner (a newline, 26 dashes,
        // 10 spaces, START, 10 spaces, 26 dashes, with newlines between), then the " (" that
        // follows the banner on the same log record.
        const QByteArray banner = "Debug: \n" + QByteArray(26, '-') + "\n" + QByteArray(10, ' ') + "START"
                                  + QByteArray(10, ' ') + "\n" + QByteArray(26, '-') + "\n (";
        const QList<QByteArray> inOrder{banner,
                                        "Debug: Restored environment \"",
                                        "Debug: Device \"",
                                        "Debug: App version \"0.1.237\"",
                                        "Debug: System locale: \"",
                                        "Debug: QML is loaded ("};
        // Each search starts just past the previous match, so a line that is missing and a line
        // that comes before its predecessor both give -1. For example, a "Device" line written
        // before "Restored environment" is not found after it.
        int from = 0;
        for (const QByteArray &text : inOrder) {
            const int at = err.indexOf(text, from);
            QVERIFY2(at >= 0, (text + " missing or out of order in:\n" + err).constData());
            from = at + text.size();
        }
        // Nothing precedes the banner but its own time stamp ("yyyy-MM-dd HH:mm:ss.zzz ").
        QCOMPARE(err.indexOf(banner), 24);
        // Start-up must report neither a failed translation nor a failed main scene.
        QVERIFY(!err.contains("Unable to load translation"));
        QVERIFY(!err.contains("Main.qml unable to load"));

        // The same lines went to the daily log file.
        const QDir folder(ProgramProcess::logFolder());
        // Polled with QTRY_VERIFY rather than checked once, because the file may not be on disk at
        // the moment the line reached standard error; the folder must hold exactly one file.
        QTRY_VERIFY(folder.entryList(QDir::Files).size() == 1);
        const QString logFile = folder.filePath(folder.entryList(QDir::Files).first());
        // Only the end of the file name is checked; the part before " Orvex Desktop.log" is left
        // unchecked.
        QVERIFY(logFile.endsWith(QStringLiteral(" Orvex Desktop.log")));
        // Re-reads the whole file on every call so the polling below sees new content. A file that
        // cannot be opened gives an empty array, and the poll simply tries again.
        const auto logText = [&logFile] {
            QFile file(logFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(logText().contains("Debug: QML is loaded ("));
        QVERIFY(logText().contains(banner));
        // Finishing start-up does not end the process; it is still running when the case ends.
        QVERIFY(program.isRunning());
    }

    // LC_ALL and LANG are both set to German. The log must report the de_DE locale, and yet no
    // translation error may appear.
    void theEnglishCatalogueLoadsWhateverTheLocale()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        ProgramProcess program({}, environment);
        program.start();
        QVERIFY2(program.waitForLog("QML is loaded"), program.standardError().constData());
        QVERIFY(program.standardError().contains("Debug: System locale: \"de_DE\""));
        QVERIFY(!program.standardError().contains("Unable to load translation"));
    }

    // ORVEXDESKTOP_MAIN_QML replaces the main scene; here it names a resource path that does not
    // exist.
    void aMainSceneThatCannotLoadEndsWithMinusOne()
    {
        ProgramProcess program(
            {}, environmentWith(QStringLiteral("ORVEXDESKTOP_MAIN_QML"), QStringLiteral("qrc:/no-such-scene.qml")));
        program.start();
        QVERIFY(program.waitForExit());
        const QByteArray err = program.standardError();
        // The exit must be a normal one with a code, not a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 255); // -1 as the system reports it
        QVERIFY2(err.contains("Critical: Main.qml unable to load ("), err.constData());
        QVERIFY2(!err.contains("QML is loaded"), err.constData());
    }

    void closingTheLastWindowWithoutATrayQuits()
    {
        // The offscreen platform has no system tray. With nothing left to reopen a window
        // from (and every relaunch ending at once on the single-instance guard), closing the
        // last window ends the program; with a tray it keeps running, which the tests of the
        // application object show in-process.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile scene(dir.filePath(QStringLiteral("closing.qml")));
        QVERIFY(scene.open(QIODevice::WriteOnly));
        // The scene closes its only window 50 ms after it loads and logs "window closed". The test
        // waits for that line before it waits for the exit.
        scene.write(
            "import QtQuick 2.12\n"
            "import QtQuick.Window 2.12\n"
            "Window {\n"
            "    id: window\n"
            "    visible: true\n"
            "    Timer { interval: 50; running: true; onTriggered: { window.close(); console.log('window closed') } }\n"
            "}\n");
        scene.close();

        // fromLocalFile turns the temporary path into a file: URL, the same URL form as the qrc:
        // value in the previous case.
        ProgramProcess program({}, environmentWith(QStringLiteral("ORVEXDESKTOP_MAIN_QML"),
                                                   QUrl::fromLocalFile(scene.fileName()).toString()));
        program.start();
        QVERIFY2(program.waitForLog("window closed"), program.standardError().constData());
        // A 10000 ms limit is passed explicitly for the exit that should follow the close.
        QVERIFY2(program.waitForExit(10000), program.standardError().constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray err = program.standardError();
        // The critical tray message confirms the program ran without a tray, which is the
        // condition under which closing the last window ends it.
        QVERIFY2(err.contains("Critical: Tray is unavailable ("), err.constData());
    }
};

// The test itself needs only a core application; the GUI runs in the child process.
QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
