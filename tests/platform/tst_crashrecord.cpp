// What the next start makes of a crash record: the functions its frames are named by, the
// time of the crash and how many frames are read.
#include "crasheventreader.h"
#include "crashrecord.h"
#include "crashreporter.h"
#include "fakeingest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <dlfcn.h>

// Checks what a later start makes of a crash record, whether the crashing helper left it or the
// test wrote it by hand into the database folder. The first test lets the helper crash inside a
// private copy of the helper library. It may then rename another build over that copy and load the
// library again, and it checks the innermost frame of the event. That frame keeps the library's
// path but names a function only when the file on disk is still the one that was mapped. The
// second test writes records with varied time lines and frame counts, sets the file's modification
// time, and starts the reporter against FakeIngest to read the timestamp and frames of the
// delivered event. cleanup closes the reporter singleton after every row, so the next init starts
// it again with that row's own options.
class TestCrashRecord : public QObject
{
    Q_OBJECT

    // A blank in the path: the module map holds it as it stands.
    QTemporaryDir scratch{QDir::tempPath() + QStringLiteral("/crash record-XXXXXX")};

    // The child and the reporter share this folder under the scratch directory. init creates it,
    // so a hand-written record can be put straight into it.
    QString folder() const { return scratch.filePath(QStringLiteral("data/.sentry.native")); }

private Q_SLOTS:
    // Runs before every row, so storedCrashRecords sees only the current row's record.
    void init()
    {
        QVERIFY(scratch.isValid());
        QDir(scratch.path()).removeRecursively();
        // Removing the scratch directory also removes the nested database folder, so it is
        // recreated here, not only its parent.
        QDir().mkpath(folder());
    }

    // Without this, the next row's init would find the reporter running with the previous row's
    // DSN and FakeIngest.
    void cleanup() { CrashReporter::instance()->close(); }

    void framesAreNamedOnlyFromTheFileThatWasMapped_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("function");
        // The same library is still in place when the record is read, so the faulting frame is
        // named crash_here.
        QTest::newRow("the same library") << false << "crash_here";
        // An empty expected name becomes, further down, a check that the frame has no "function"
        // key at all.
        QTest::newRow("another build put in its place") << true << QString();
    }

    void framesAreNamedOnlyFromTheFileThatWasMapped()
    {
        QFETCH(bool, replaced);
        QFETCH(QString, function);
        const QString child = qEnvironmentVariable("ORVEX_CRASH_CHILD");
        const QString built = qEnvironmentVariable("ORVEX_CRASH_LIBRARY");
        const QString update = qEnvironmentVariable("ORVEX_CRASH_LIBRARY_UPDATE");
        QVERIFY2(QFileInfo(child).isExecutable(), "ORVEX_CRASH_CHILD names the crashing helper");
        QVERIFY2(QFileInfo(built).isFile() && QFileInfo(update).isFile(), "the helper libraries are named");
        // A name of its own per row: a process loads a library of a name it has loaded once.
        const QString library =
            scratch.filePath(QStringLiteral("libhelper-%1.so").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
        // The child crashes in this copy, not in the built file, so the rename below replaces only
        // this row's file.
        QVERIFY(QFile::copy(built, library));

        QProcess crashing;
        crashing.setProcessEnvironment(crashingChildEnvironment());
        // The child dlopens the copy and calls its crash_here, so the record's module map lists
        // the copy's path, blank included.
        crashing.start(child, {folder(), QStringLiteral("library"), library});
        QVERIFY(crashing.waitForFinished(30000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        QCOMPARE(crashing.exitCode(), int(SIGSEGV));
        // Exactly one record, because init emptied the folder.
        const QStringList records = storedCrashRecords(folder());
        QCOMPARE(records.size(), 1);

        // An update between the crash and the next start, written beside the library and
        // renamed over it as installers do; that start has the library loaded.
        if (replaced) {
            const QString written = library + QStringLiteral(".new");
            QVERIFY(QFile::copy(update, written));
            // The rename replaces the directory entry in one step. The path now names a new file,
            // while the record still describes the mapping of the old one.
            QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(library).constData()), 0);
        }
        // With the update in place, crash_here lies at another offset in the loaded file. The old
        // offset falls inside helper_one.
        void *loaded = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW);
        QVERIFY2(loaded, ::dlerror());
        const auto unload = qScopeGuard([loaded] { ::dlclose(loaded); });
        // The update exports crash_here too, so the replaced row cannot pass merely because the
        // symbol is missing.
        QVERIFY(::dlsym(loaded, "crash_here"));

        // No file time is passed: this row checks only the frames.
        const CrashRecord record = CrashRecord::fromBytes(records.first().toLocal8Bit(), QDateTime());
        const QList<QJsonObject> frames = crashEventFrames(record.toEvent(QJsonObject()));
        QVERIFY(!frames.isEmpty());
        // The innermost frame is where it faulted: in the library, named or not, never by
        // another function that lies at its offset now.
        const QJsonObject faulted = frames.last();
        // canonicalFilePath gives the real path with its blank, which is the form the module map
        // keeps.
        QCOMPARE(faulted.value("package").toString(), QFileInfo(library).canonicalFilePath());
        QVERIFY(faulted.value("instruction_addr").toString().startsWith("0x"));
        QCOMPARE(faulted.value("function").toString(), function);
        // Together with the check above: for the same library the name is crash_here, and for the
        // replaced build the key is absent, not merely empty.
        QCOMPARE(faulted.contains("function"), !function.isEmpty());
    }

    // timeLine is the record's "time=" line, empty for none. expectedTime is the crash time when
    // that line is believable, otherwise fileTime(), the modification time set on the record file.
    void timeAndFramesOfHandWrittenRecords_data()
    {
        QTest::addColumn<QByteArray>("timeLine");
        QTest::addColumn<int>("frameLines");
        QTest::addColumn<QDateTime>("expectedTime");
        QTest::addColumn<int>("expectedFrames");
        const QDateTime crashed(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
        const QDateTime written = fileTime();
        // The crash time as seconds since the epoch. The event's timestamp must equal it.
        QTest::newRow("a time") << QByteArray("time=" + QByteArray::number(crashed.toSecsSinceEpoch())) << 3 << crashed
                                << 3;
        QTest::newRow("no time") << QByteArray() << 3 << written << 3;
        // Zero, a negative value, text and a number past 64 bits all fall back to the file's time.
        QTest::newRow("zero") << QByteArray("time=0") << 3 << written << 3;
        QTest::newRow("before the epoch") << QByteArray("time=-5") << 3 << written << 3;
        QTest::newRow("not a number") << QByteArray("time=soon") << 3 << written << 3;
        QTest::newRow("beyond 64 bits") << QByteArray("time=99999999999999999999") << 3 << written << 3;
        // Two days after the file was written cannot be when the crash happened, so the file time
        // is used.
        QTest::newRow("after its file was written")
            << QByteArray("time=" + QByteArray::number(written.addDays(2).toSecsSinceEpoch())) << 3 << written << 3;
        QTest::newRow("far in the future") << QByteArray("time=999999999999") << 3 << written << 3;
        // 200 frame lines are cut down to CrashRecord::maxFrames frames in the event.
        QTest::newRow("more frames than the handler writes")
            << QByteArray("time=" + QByteArray::number(crashed.toSecsSinceEpoch())) << 200 << crashed
            << CrashRecord::maxFrames;
    }

    void timeAndFramesOfHandWrittenRecords()
    {
        QFETCH(QByteArray, timeLine);
        QFETCH(int, frameLines);
        QFETCH(QDateTime, expectedTime);
        QFETCH(int, expectedFrames);
        // Builds a record in the handler's line format: signal, code, address, the optional time
        // line, frame lines, then the "maps" header with no mappings after it.
        QByteArray text = "signal=11\ncode=1\naddress=0x0\n";
        if (!timeLine.isEmpty())
            text += timeLine + '\n';
        for (int i = 0; i < frameLines; ++i)
            text += "frame=0x" + QByteArray::number(0x1000 + i, 16) + '\n';
        text += "maps\n";
        QFile record(QDir(folder()).filePath(QStringLiteral("crash-0000000000001-1.record")));
        QVERIFY(record.open(QIODevice::WriteOnly));
        QCOMPARE(record.write(text), text.size());
        record.close();
        // The file is reopened only to set its modification time. The write above would otherwise
        // have left it at the current time.
        QVERIFY(record.open(QIODevice::ReadWrite));
        QVERIFY(record.setFileTime(fileTime(), QFileDevice::FileModificationTime));
        record.close();

        // The next start sends it.
        FakeIngest ingest;
        QVERIFY(ingest.start());
        CrashReporterOptions options;
        options.dsn = ingest.dsn();
        options.environment = QStringLiteral("next.example.com");
        options.release = QStringLiteral("0.1.237");
        options.databasePath = folder();
        options.transferTimeoutMs = 5000;
        QVERIFY(CrashReporter::instance()->init(options));
        // The record is picked up at init and arrives as exactly one envelope.
        QTRY_COMPARE_WITH_TIMEOUT(ingest.envelopes().size(), 1, 10000);
        const QJsonObject event = ingest.envelopes().first().event;
        QCOMPARE(event.value("timestamp").toString(), expectedTime.toString(Qt::ISODateWithMs));
        QCOMPARE(crashEventFrames(event).size(), expectedFrames);
        // The last event frame is the first frame line, 0x1000, so the event lists frames in the
        // reverse of record order. Even with 200 lines the innermost frame survives the cut.
        QCOMPARE(crashEventFrames(event).last().value("instruction_addr").toString(), QString("0x1000"));
    }

private:
    // When the hand-written records were written, as their files say.
    static QDateTime fileTime() { return QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC); }
};

QTEST_GUILESS_MAIN(TestCrashRecord)
#include "tst_crashrecord.moc"
