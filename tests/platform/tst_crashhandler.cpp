// The crash handler in processes that crash on purpose (crashreporterchild): where and how
// it writes its record, on which threads it is caught, and which scope the record carries.
#include "crasheventreader.h"
#include "crashrecord.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything a FIFO brings until its writer closes it (or half a minute passes in silence).
QByteArray drain(int t_fd)
{
    QByteArray all;
    char buffer[16384];
    for (;;) {
        pollfd waiting{t_fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t got = ::read(t_fd, buffer, sizeof(buffer));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        all.append(buffer, static_cast<int>(got));
    }
    return all;
}

int pendingBytes(int t_fd)
{
    int pending = 0;
    return ::ioctl(t_fd, FIONREAD, &pending) == 0 ? pending : -1;
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

    QString folder() const { return scratch.filePath(QStringLiteral("data/.sentry.native")); }

    static QString child() { return qEnvironmentVariable("ORVEX_CRASH_CHILD"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(child()).isExecutable(), "ORVEX_CRASH_CHILD names the crashing helper");
        // The usual one: a file the handler made readable to others would show.
        ::umask(022);
    }

    void init()
    {
        QVERIFY(scratch.isValid());
        QDir(scratch.path()).removeRecursively();
        QDir().mkpath(scratch.path());
    }

    void recordIsANewFileOfTheUserAlone_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::newRow("nothing at its name") << "nothing";
        QTest::newRow("a symbolic link at its name") << "link";
        QTest::newRow("a file at its name") << "file";
    }

    void recordIsANewFileOfTheUserAlone()
    {
        QFETCH(QString, standing);
        const QString record = scratch.filePath(QStringLiteral("crash-0000000000001-1.record"));
        const QString other = scratch.filePath(QStringLiteral("someone else's file"));
        QVERIFY(writeFile(other, "kept\n"));
        if (standing == QLatin1String("link"))
            QVERIFY(QFile::link(other, record));
        else if (standing == QLatin1String("file"))
            QVERIFY(writeFile(record, "kept\n"));

        QProcess crashing;
        crashing.setProcessEnvironment(crashingChildEnvironment());
        crashing.start(child(), {folder(), QStringLiteral("null-write-to"), record});
        QVERIFY(crashing.waitForFinished(30000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        QCOMPARE(crashing.exitCode(), int(SIGSEGV));

        QCOMPARE(fileContent(other), QByteArray("kept\n"));
        if (standing == QLatin1String("nothing")) {
            QVERIFY(fileContent(record).startsWith("signal=11\n"));
            struct stat status
            {};
            QCOMPARE(::lstat(QFile::encodeName(record).constData(), &status), 0);
            QVERIFY(S_ISREG(status.st_mode));
            QCOMPARE(status.st_mode & 0777, mode_t(0600));
        } else if (standing == QLatin1String("link")) {
            QCOMPARE(QFileInfo(record).symLinkTarget(), QFileInfo(other).absoluteFilePath());
        } else {
            QCOMPARE(fileContent(record), QByteArray("kept\n"));
        }
    }

    void stackOverflowOnASecondThreadLeavesARecord()
    {
        QProcess crashing;
        crashing.setProcessEnvironment(crashingChildEnvironment());
        crashing.start(child(), {folder(), QStringLiteral("thread-stack-overflow")});
        QVERIFY(crashing.waitForFinished(30000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        QCOMPARE(crashing.exitCode(), int(SIGSEGV));
        const QStringList records = storedCrashRecords(folder());
        QCOMPARE(records.size(), 1);
        const CrashRecord record = CrashRecord::fromBytes(records.first().toLocal8Bit(), QDateTime());
        QCOMPARE(record.signalNumber(), int(SIGSEGV));
        QVERIFY(records.first().contains(QStringLiteral("\nframe=0x")));
        QVERIFY(records.first().contains(QStringLiteral("\nmaps\n")));
    }

    void scopeChangedWhileAHandlerWritesIt()
    {
        // The record goes into a FIFO that is read only after the scope changed twice; the
        // scope is too large for the FIFO, so the handler is held in the middle of it.
        const QString fifo = scratch.filePath(QStringLiteral("held.record"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([reader] { ::close(reader); });
        const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
        QVERIFY(capacity > 0);

        // Memory freed in the child is overwritten at once, so that a scope written from it
        // cannot pass for the real one.
        QProcessEnvironment environment = crashingChildEnvironment();
        environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS"))
                                                               + QStringLiteral(":max_free_fill_size=1048576"));
        QProcess crashing;
        crashing.setProcessEnvironment(environment);
        crashing.start(child(), {folder(), QStringLiteral("held-scope"), fifo});
        // Half the FIFO lies well past the lines before the scope.
        QTRY_VERIFY_WITH_TIMEOUT(pendingBytes(reader) >= capacity / 2, 30000);
        QCOMPARE(crashing.state(), QProcess::Running);

        crashing.write("change\n");
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += crashing.readAllStandardOutput()).contains("changed\n"), 30000);
        const QByteArray bytes = drain(reader);
        QVERIFY(crashing.waitForFinished(30000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        QCOMPARE(crashing.exitCode(), int(SIGSEGV));

        // The scope of the moment of the crash, whole.
        const CrashRecord record = CrashRecord::fromBytes(bytes, QDateTime::currentDateTimeUtc());
        QCOMPARE(record.signalNumber(), int(SIGSEGV));
        const QJsonObject event = record.toEvent(QJsonObject());
        QVERIFY2(event.contains("user"), "the scope line parses");
        QCOMPARE(event.value("user").toObject(), (QJsonObject{{"userId", 7}, {"userType", "TECHNICIAN"}}));
        QCOMPARE(event.value("tags").toObject().value("os").toString(), QSysInfo::productType());
        const QJsonObject extra = event.value("extra").toObject();
        QCOMPARE(extra.value("OS").toObject().value("productType").toString(), QSysInfo::productType());
        QCOMPARE(extra.value("padding").toString().size(), 100 * 1024);
        QCOMPARE(event.value("environment").toString(), QString("child.example.com"));
    }
};

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
