#include "programprocess.h"
#include "singleinstanceguard.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// A key of the instance-key form that no other run uses, for guards inside this process.
QString freshKey()
{
    return QStringLiteral("T_") + QUuid::createUuid().toString(QUuid::Id128).left(18);
}

// How many copies have started logging in this test's HOME.
int startBanners()
{
    int count = 0;
    for (const QFileInfo &info : QDir(ProgramProcess::logFolder()).entryInfoList(QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            count += file.readAll().count("START");
    }
    return count;
}

// Another user cannot be expected to reach into this checkout, which may lie in a folder
// only its owner can enter: the binary and the files that the sanitizers' options name
// (their suppression lists) are copied into that user's folder, and the options point there.
bool giveReadableCopies(const QString &t_folder, QString &t_binary, QProcessEnvironment &t_environment)
{
    t_binary = t_folder + QStringLiteral("/OrvexDesktop");
    if (!QFile::copy(ProgramProcess::binaryPath(), t_binary))
        return false;
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(t_binary, readable))
        return false;
    for (const QString &variable :
         {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        if (!t_environment.contains(variable))
            continue;
        QStringList options = t_environment.value(variable).split(QLatin1Char(':'));
        for (QString &option : options) {
            const QString key = QStringLiteral("suppressions=");
            if (!option.startsWith(key))
                continue;
            const QString copy = t_folder + QLatin1Char('/') + variable.toLower() + QStringLiteral(".supp");
            if (!QFile::copy(option.mid(key.size()), copy) || !QFile::setPermissions(copy, readable))
                return false;
            option = key + copy;
        }
        t_environment.insert(variable, options.join(QLatin1Char(':')));
    }
    return true;
}

} // namespace

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QDir(ProgramProcess::logFolder()).removeRecursively(); }
    void cleanup() { ProgramProcess::clearLeftovers(); }

    void namesAreDistinctSha1Texts()
    {
        const QString key = freshKey();
        SingleInstanceGuard guard(key);
        const QRegularExpression sha1(QStringLiteral("^[0-9a-f]{40}$"));
        QVERIFY2(sha1.match(guard.lockName()).hasMatch(), qPrintable(guard.lockName()));
        QVERIFY2(sha1.match(guard.segmentName()).hasMatch(), qPrintable(guard.segmentName()));
        QVERIFY(guard.lockName() != guard.segmentName());

        // Stable for one key, so that every launch meets the same objects.
        SingleInstanceGuard again(key);
        QCOMPARE(again.lockName(), guard.lockName());
        QCOMPARE(again.segmentName(), guard.segmentName());
        QVERIFY(SingleInstanceGuard(freshKey()).segmentName() != guard.segmentName());
    }

    void onlyOneHolderPerKey()
    {
        const QString key = freshKey();
        auto first = std::make_unique<SingleInstanceGuard>(key);
        QVERIFY(first->claim());
        {
            SingleInstanceGuard second(key);
            QVERIFY(!second.claim());
        }
        // A refused guard gives up nothing that belongs to the holder.
        SingleInstanceGuard third(key);
        QVERIFY(!third.claim());

        first.reset();
        SingleInstanceGuard fourth(key);
        QVERIFY(fourth.claim());
    }

    void aSecondLaunchExitsSilently()
    {
        ProgramProcess first;
        first.start();
        // The start-up ends with the sign-in window; then the copy waits quietly.
        QVERIFY2(first.waitForLog("onShowLogin"), first.standardError().constData());
        QTRY_COMPARE(startBanners(), 1);
        const QByteArray firstLog = first.standardError();

        ProgramProcess second;
        second.start();
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.standardOutput(), QByteArray());
        QCOMPARE(second.standardError(), QByteArray());

        // The running copy is neither told nor disturbed: the second copy has gone without
        // opening any channel to it.
        QVERIFY(first.isRunning());
        QCOMPARE(first.standardError(), firstLog);
        QCOMPARE(startBanners(), 1);
    }

    void aKilledCopyDoesNotBlockTheNext()
    {
        {
            ProgramProcess first;
            first.start();
            QVERIFY2(first.waitForLog("QML is loaded"), first.standardError().constData());
            first.kill();
        }
        ProgramProcess next;
        next.start();
        QVERIFY2(next.waitForLog("QML is loaded"), next.standardError().constData());
        next.kill();
    }

    void simultaneousLaunchesLeaveExactlyOne()
    {
        std::vector<std::unique_ptr<ProgramProcess>> copies;
        for (int i = 0; i < 6; ++i)
            copies.push_back(std::make_unique<ProgramProcess>());
        for (auto &copy : copies)
            copy->start();

        const auto running = [&copies] {
            return std::count_if(copies.begin(), copies.end(), [](const auto &copy) { return copy->isRunning(); });
        };
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1L, 30000);
        for (auto &copy : copies) {
            if (copy->isRunning()) {
                QVERIFY2(copy->waitForLog("QML is loaded"), copy->standardError().constData());
            } else {
                QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
                QCOMPARE(copy->exitCode(), 0);
                QCOMPARE(copy->standardError(), QByteArray());
            }
        }
        // The losers are gone and the winner has loaded its scene, so this is the final state.
        QCOMPARE(running(), 1L);
        QCOMPARE(startBanners(), 1);
    }

    void anotherUserRunsACopyOfTheirOwn()
    {
        if (::getuid() != 0)
            QSKIP("switching to another user needs root");
        ProgramProcess mine;
        mine.start();
        QVERIFY2(mine.waitForLog("QML is loaded"), mine.standardError().constData());

        // The other user gets folders of their own, outside this test's private scratch folder.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
        const QByteArray path = QFile::encodeName(home.path());
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        QCOMPARE(::chown((path + "/runtime").constData(), 65534, 65534), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));

        // Their copy gets past the guard and on to the main scene, which is made unloadable so
        // that the copy ends by itself and gives its guard objects back.
        environment.insert(QStringLiteral("ORVEXDESKTOP_MAIN_QML"), QStringLiteral("qrc:/no-such-scene.qml"));
        QString binary;
        QVERIFY(giveReadableCopies(home.path(), binary, environment));
        ProgramProcess theirs({}, environment);
        theirs.setProgram(binary);
        theirs.setLauncher({QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral("--")});
        theirs.start();
        QVERIFY(theirs.waitForExit());
        QVERIFY2(theirs.standardError().contains("Main.qml unable to load"),
                 (QByteArray::number(theirs.exitCode()) + "\n" + theirs.standardError()).constData());
        QCOMPARE(theirs.exitCode(), 255);
        QVERIFY(mine.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "tst_singleinstanceguard.moc"
