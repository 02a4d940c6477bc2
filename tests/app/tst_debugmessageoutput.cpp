/*
 * Tests the message handler that writes each log line both to standard error and to a per-day file
 * in the application's local data folder. Each case fixes the handler's clock and installs the
 * handler. It then emits messages through Qt's logging layer, or calls the handler directly.
 * Finally it compares what reached standard error, captured by redirecting the descriptor into a
 * temporary file, with the file contents. Every case starts from a removed folder. Other cases
 * cover the pruning of files ten days old and a log file that cannot be opened.
 */
#include "debugmessageoutput.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Redirects the process's standard error into a temporary file for as long as it lives.
class StderrCapture
{
public:
    // Standard error is flushed before the swap, so output buffered earlier is not written into
    // the capture. The real descriptor is duplicated first so restore can put it back.
    StderrCapture()
    {
        // If the file cannot be opened, QVERIFY returns before the swap, and saved stays -1, so
        // restore does nothing.
        QVERIFY(file.open());
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        ::dup2(file.handle(), STDERR_FILENO);
    }
    // Restores standard error when text() was never called.
    ~StderrCapture() { restore(); }

    // Restores first, which flushes everything the handler wrote into the file. The temporary file
    // shares its offset with the redirected descriptor, and that offset ends up past the written
    // text, so it must be rewound before reading.
    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    void restore()
    {
        // Makes restore idempotent: text() and then the destructor both call it, and only the
        // first call acts.
        if (saved < 0)
            return;
        // Flushes while the descriptor still points at the file, so buffered text lands in the
        // capture rather than on the terminal.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }

    QTemporaryFile file;
    // -1 means nothing to restore, either before redirection or after it is undone.
    int saved = -1;
};

// Builds a local-time QDateTime with millisecond precision for the handler's clock and the file
// times.
QDateTime at(int year, int month, int day, int h, int m, int s, int ms)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms));
}

// Its date part names the day's file, 20240115, and the whole value appears in each line as
// 2024-01-15 09:30:12.345.
const QDateTime messageTime = at(2024, 1, 15, 9, 30, 12, 345);

} // namespace

class TestDebugMessageOutput : public QObject
{
    Q_OBJECT

    QString folder;

    // Builds the day's log path as the folder, a slash, the yyyyMMdd date, a space and the
    // application's log name.
    QString logFile(const QString &date) const
    {
        return folder + QLatin1Char('/') + date + QStringLiteral(" Orvex Desktop.log");
    }

    // A recognisable marker stands in for a missing file, so a comparison fails visibly instead of
    // matching empty content.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }

    // Installs the handler as the program does, sends the messages through Qt's message
    // layer (so that its recursion guard applies) and returns what reached standard error.
    static QByteArray throughHandler(const QDateTime &now, const std::function<void()> &emitMessages)
    {
        // A fixed clock makes both the timestamp and the chosen day file predictable. Passing an
        // empty function afterwards hands the handler back its default clock.
        setDebugMessageClock([now] { return now; });
        // Capture begins before the handler is installed, and the previous handler is reinstalled
        // before the capture is read. As a result, QtTest's own output neither reaches the log
        // file nor mixes into the result.
        StderrCapture capture;
        const QtMessageHandler previous = qInstallMessageHandler(debugMessageOutput);
        emitMessages();
        qInstallMessageHandler(previous);
        setDebugMessageClock({});
        return capture.text();
    }

    // Writes one byte and flushes before setting the time, because data written later, when the
    // file closes, would move the modification time forward again.
    static void touch(const QString &path, const QDateTime &modified)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // QFile cannot open a folder to set its time.
    static void setFolderTime(const QString &path, const QDateTime &modified)
    {
        // Splits milliseconds into seconds and nanoseconds. For example, 1500 ms becomes {1,
        // 500000000}. The same value is used for both access and modification time.
        const qint64 ms = modified.toMSecsSinceEpoch();
        const struct timespec times[2] = {{time_t(ms / 1000), long(ms % 1000) * 1000000},
                                          {time_t(ms / 1000), long(ms % 1000) * 1000000}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        // Reading the time back confirms it was stored to the millisecond, since the pruning cases
        // depend on one-millisecond differences.
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The application name decides both the AppLocalDataLocation folder and the log file name.
        QCoreApplication::setApplicationName(QStringLiteral("Orvex Desktop"));
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(!folder.isEmpty());
    }

    // Removes the folder, or a plain file left in its place by the unopenable-file case, so each
    // test sees no log files beforehand.
    void init()
    {
        QFileInfo info(folder);
        if (info.isDir())
            QVERIFY(QDir(folder).removeRecursively());
        else if (info.exists())
            QVERIFY(QFile::remove(folder));
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("Debug");
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("Info");
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("Warning");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("Critical");
    }

    // The same line must reach standard error and the day's file. It follows the form "date
    // time.ms Level: message (file:line)", and exactly one file is created.
    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, level);
        const QByteArray err = throughHandler(messageTime, [type] {
            // The logger's file and line fill the parentheses. The function name does not appear
            // in the expected line.
            QMessageLogger logger("src/oxrootapplication.cpp", 77, "openApp");
            switch (type) {
            case QtDebugMsg:
                logger.debug() << "Open App";
                break;
            case QtInfoMsg:
                logger.info() << "Open App";
                break;
            case QtWarningMsg:
                logger.warning() << "Open App";
                break;
            default:
                logger.critical() << "Open App";
                break;
            }
        });
        const QByteArray line = "2024-01-15 09:30:12.345 " + level + ": Open App (src/oxrootapplication.cpp:77)\n";
        QCOMPARE(err, line);
        QCOMPARE(readFile(logFile(QStringLiteral("20240115"))), line);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("20240115 Orvex Desktop.log")});
    }

    // Fatal cannot go through Qt's layer without ending the process, and no Qt value
    // outside the five message types exists: both are handed to the handler directly.
    void levelsOutsideTheMessageLayer_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("2024-01-15 09:30:12.345 Fatal: gone (a.cpp:3)\n");
        QTest::newRow("unknown") << 7 << QByteArray("2024-01-15 09:30:12.345 : gone (a.cpp:3)\n");
    }

    // Calls the handler directly but inside throughHandler, so the fixed clock and the capture
    // still apply. The value 7 yields an empty level word, as in ": gone".
    void levelsOutsideTheMessageLayer()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, line);
        const QByteArray err = throughHandler(messageTime, [type] {
            // A context with a file, line, function and category, as Qt's layer would pass it.
            const QMessageLogContext context("a.cpp", 3, "f", "default");
            debugMessageOutput(static_cast<QtMsgType>(type), context, QStringLiteral("gone"));
        });
        QCOMPARE(err, line);
        QCOMPARE(readFile(logFile(QStringLiteral("20240115"))), line);
    }

    void messagesOfLibrariesHaveNoLocation()
    {
        const QByteArray err = throughHandler(messageTime, [] { QMessageLogger().warning("from a library"); });
        const QByteArray line = "2024-01-15 09:30:12.345 Warning: from a library (:0)\n";
        QCOMPARE(err, line);
        QCOMPARE(readFile(logFile(QStringLiteral("20240115"))), line);
    }

    void lineFeedsInTheMessageStayUnchanged()
    {
        // The message's own line feeds, including its trailing one, are written as they are,
        // before the location.
        throughHandler(messageTime, [] { QMessageLogger("b.cpp", 9, "f").debug("one\ntwo\n"); });
        QCOMPARE(readFile(logFile(QStringLiteral("20240115"))),
                 QByteArray("2024-01-15 09:30:12.345 Debug: one\ntwo\n (b.cpp:9)\n"));
    }

    void messagesAppendToTheFileOfTheirDay()
    {
        // The day comes from the clock. 23:59:59.999 on the 15th goes to 20240115, and
        // 00:00:00.000 on the 16th starts 20240116. The second message is appended rather than
        // replacing the first.
        throughHandler(at(2024, 1, 15, 23, 59, 59, 999), [] { QMessageLogger("c.cpp", 1, "f").debug("late"); });
        throughHandler(at(2024, 1, 15, 23, 59, 59, 999), [] { QMessageLogger("c.cpp", 2, "f").debug("later"); });
        throughHandler(at(2024, 1, 16, 0, 0, 0, 0), [] { QMessageLogger("c.cpp", 3, "f").debug("early"); });
        QCOMPARE(readFile(logFile(QStringLiteral("20240115"))),
                 QByteArray("2024-01-15 23:59:59.999 Debug: late (c.cpp:1)\n"
                            "2024-01-15 23:59:59.999 Debug: later (c.cpp:2)\n"));
        QCOMPARE(readFile(logFile(QStringLiteral("20240116"))),
                 QByteArray("2024-01-16 00:00:00.000 Debug: early (c.cpp:3)\n"));
    }

    void filesTenDaysOldGo()
    {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/.sentry.native")));
        // The threshold is messageTime minus exactly ten days. A file with exactly this age is
        // removed, while one a millisecond younger stays.
        const QDateTime threshold = at(2024, 1, 5, 9, 30, 12, 345);
        touch(folder + QStringLiteral("/exactly ten days.log"), threshold);
        // A non-.log name thirty days old is removed too, so the extension plays no part in
        // pruning.
        touch(folder + QStringLiteral("/notes.txt"), threshold.addDays(-30));
        touch(folder + QStringLiteral("/a millisecond younger.log"), threshold.addMSecs(1));
        touch(folder + QStringLiteral("/.hidden"), threshold.addDays(-30));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/.hidden folder")));
        touch(folder + QStringLiteral("/.sentry.native/report"), threshold.addDays(-30));
        // The folder times are set after the report is created inside, because adding an entry
        // moves a folder's modification time.
        setFolderTime(folder + QStringLiteral("/.sentry.native"), threshold.addDays(-30));
        setFolderTime(folder + QStringLiteral("/.hidden folder"), threshold.addDays(-30));

        const QByteArray err = throughHandler(messageTime, [] { QMessageLogger("d.cpp", 4, "f").debug("tidy"); });

        // The removal results are logged from inside the handler and so arrive bare.
        QCOMPARE(err, QByteArray("2024-01-15 09:30:12.345 Debug: tidy (d.cpp:4)\ntrue\ntrue\n"));
        QDir dir(folder);
        QCOMPARE(
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{QStringLiteral(".hidden"), QStringLiteral(".hidden folder"), QStringLiteral(".sentry.native"),
                         QStringLiteral("20240115 Orvex Desktop.log"), QStringLiteral("a millisecond younger.log")}));
        // The hidden folder's content is left untouched, even though it is old enough.
        QVERIFY(QFile::exists(folder + QStringLiteral("/.sentry.native/report")));
    }

    // The program runs on while a file ages past the line, or while an outside hand sets a
    // file's time back: the file goes with the first message of the next listing, without
    // a restart.
    void aFileCrossingTheLineWhileRunningGoes_data()
    {
        QTest::addColumn<QDateTime>("firstTime");
        QTest::addColumn<QDateTime>("secondTime");
        QTest::addColumn<bool>("madeOldBetween");
        QTest::newRow("ten days reached a millisecond later")
            << messageTime.addDays(-10).addMSecs(1) << messageTime.addMSecs(1) << false;
        QTest::newRow("time set back from outside, a minute later")
            << messageTime.addDays(-1) << messageTime.addSecs(60) << true;
    }

    // In the first row the file is 10 days minus 1 ms old at the first message and stays. At the
    // second message, 1 ms later, it is exactly 10 days old and goes. In the second row a
    // one-day-old file stays, is then dated back thirty days, and goes with the message a minute
    // later.
    void aFileCrossingTheLineWhileRunningGoes()
    {
        QFETCH(QDateTime, firstTime);
        QFETCH(QDateTime, secondTime);
        QFETCH(bool, madeOldBetween);
        QVERIFY(QDir().mkpath(folder));
        const QString ageing = folder + QStringLiteral("/ageing.log");
        touch(ageing, firstTime);

        QByteArray err = throughHandler(messageTime, [] { QMessageLogger("f.cpp", 7, "f").debug("before"); });
        QCOMPARE(err, QByteArray("2024-01-15 09:30:12.345 Debug: before (f.cpp:7)\n"));
        QVERIFY(QFile::exists(ageing));

        if (madeOldBetween)
            touch(ageing, messageTime.addDays(-30));
        err = throughHandler(secondTime, [] { QMessageLogger("f.cpp", 8, "f").debug("after"); });
        // The expected timestamp is formatted from secondTime in the same pattern. A single "true"
        // line reports the one removal.
        QCOMPARE(err, secondTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLocal8Bit()
                          + " Debug: after (f.cpp:8)\ntrue\n");
        QVERIFY(!QFile::exists(ageing));
        // secondTime still falls on 2024-01-15, so only that day's log remains.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("20240115 Orvex Desktop.log")});
    }

    void unopenableFileStillReachesStandardError()
    {
        // Tests run as root, for whom a read-only folder is writable: a plain file where
        // the folder belongs makes both the folder and the log file impossible.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        // Creates the parent path, then a plain file where the folder belongs.
        touch(folder, QDateTime::currentDateTime());

        const QByteArray err = throughHandler(messageTime, [] { QMessageLogger("e.cpp", 5, "f").critical("lost?"); });

        // The message still reaches standard error, followed by a line naming the path that could
        // not be opened.
        const QByteArray expected = "2024-01-15 09:30:12.345 Critical: lost? (e.cpp:5)\nCan't open log file: \""
                                    + logFile(QStringLiteral("20240115")).toLocal8Bit() + "\"\n";
        QCOMPARE(err, expected);
        // The handler leaves the blocking file in place.
        QVERIFY(QFileInfo(folder).isFile());

        // The next message tries again and succeeds once the way is clear.
        QVERIFY(QFile::remove(folder));
        // With the file gone, the folder is made again and the log holds only the new message, not
        // the lost one.
        throughHandler(messageTime, [] { QMessageLogger("e.cpp", 6, "f").debug("back"); });
        QCOMPARE(readFile(logFile(QStringLiteral("20240115"))),
                 QByteArray("2024-01-15 09:30:12.345 Debug: back (e.cpp:6)\n"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDebugMessageOutput)
#include "tst_debugmessageoutput.moc"
