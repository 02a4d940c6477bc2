#include "OXHttpRequestWorker.h"
#include "fakeservice.h"
#include "httpdownload.h"
#include "logcapture.h"
#include "oxusersession.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QStringList filesIn(const QString &t_folder)
{
    return QDir(t_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The file's own mode; the "User" flags tell what this process may do, which for root is
// everything.
constexpr QFileDevice::Permissions writeBits =
    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

// A folder of the program's own inside t_parent, as its owner prepares it: the user's
// only (0700). Empty when it cannot be made.
QString privateFolder(const QTemporaryDir &t_parent, const QString &t_name = QStringLiteral("sessions"))
{
    const QString path = t_parent.filePath(t_name);
    const bool made =
        QDir().mkpath(path)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return made ? path : QString();
}

// One downloader with its three signals recorded.
struct Watched
{
    HttpDownload download;
    QSignalSpy ready{&download, &HttpDownload::onReady};
    QSignalSpy error{&download, &HttpDownload::onError};
    QSignalSpy progress{&download, &HttpDownload::onDownloadProgress};
    QSignalSpy rejected{&download, &HttpDownload::onRejected};

    explicit Watched(const QString &t_folder = QString())
    {
        download.name = QStringLiteral("Test");
        download.setTargetFolder(t_folder);
    }
    // Waits until the download has reported; true when exactly one result came.
    bool finished()
    {
        return QTest::qWaitFor([this] { return ready.count() + error.count() + rejected.count() > 0; }, 10000)
               && ready.count() + error.count() + rejected.count() == 1;
    }
    QString readyPath() const { return ready.isEmpty() ? QString() : ready.first().first().toString(); }
    QString errorText() const { return error.isEmpty() ? QString() : error.first().first().toString(); }
};

// Makes writes of this process fail beyond a size, as a full disk does, while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t t_bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = t_bytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    bool active = false;

private:
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;
};

} // namespace

Q_DECLARE_METATYPE(FakeService::Reply)

class TestHttpDownload : public QObject
{
    Q_OBJECT

    // Fresh for every test, so request indexes count from 0.
    std::unique_ptr<FakeService> ownService;
    std::unique_ptr<FakeService> otherService; // another origin
    QString downloads;

    FakeService &service() { return *ownService; }
    FakeService &elsewhere() { return *otherService; }
    QString url(const QString &t_pathAndQuery) { return service().url(t_pathAndQuery); }

    // Answers the held request while writes beyond 16 KB fail, as on a full disk; true when
    // the download then reports that it could not write its file.
    bool failsOnAFullDisk(Watched &t_watched, int t_request)
    {
        if (!service().waitForRequests(t_request + 1))
            return false;
        FileSizeLimit limit(16 * 1024);
        return limit.active && service().release(t_request) && t_watched.finished()
               && t_watched.errorText() == QStringLiteral("Error on writing file");
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Never the developer's own folder: the test runs in a throwaway home.
        QVERIFY(downloads.startsWith(QDir::homePath()));
        QVERIFY(!qEnvironmentVariableIsEmpty("ORVEX_TEST_SCRATCH"));
    }

    void init()
    {
        ownService = std::make_unique<FakeService>();
        otherService = std::make_unique<FakeService>();
        QVERIFY(service().start());
        QVERIFY(elsewhere().start());
        // A fresh account has no Downloads folder at all.
        QDir(downloads).removeRecursively();
        OXUserSession *session = OXUserSession::instance();
        session->setEnvironment(service().baseUrl(), false);
        session->tokenType = QStringLiteral("Bearer");
        session->accessToken = QStringLiteral("tok");
        LogCapture::clear();
    }

    void cleanup()
    {
        Orvex::OXHttpRequestWorker::setTransferTimeoutMs(60000);
        ownService.reset();
        otherService.reset();
    }

    // The file lands directly in Downloads (created when missing) under the decoded last
    // segment of the path, readable by the user only; the address is logged without the
    // query that may sign it.
    void savesIntoDownloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("savedName");

        QTest::newRow("plain") << "/files/setup.exe"
                               << "setup.exe";
        QTest::newRow("encoded blank") << "/files/Orvex%20Setup.exe"
                                       << "Orvex Setup.exe";
        QTest::newRow("signed query") << "/files/setup.exe?sig=s3cr3t&exp=1"
                                      << "setup.exe";
        QTest::newRow("encoded slashes end at the last one") << "/files/..%2F..%2Fpasswd"
                                                             << "passwd";
    }

    void savesIntoDownloads()
    {
        QFETCH(QString, path);
        QFETCH(QString, savedName);
        const QByteArray body(100000, 'x');
        service().route("GET", "*", FakeService::Reply(200, body));

        Watched watched;
        watched.download.getData(url(path));
        QVERIFY(watched.finished());
        QCOMPARE(watched.errorText(), QString());
        const QString saved = downloads + QLatin1Char('/') + savedName;
        QCOMPARE(watched.readyPath(), saved);
        QCOMPARE(fileContent(saved), body);
        QCOMPARE(filesIn(downloads), QStringList{savedName});
        const QFileDevice::Permissions permissions = QFile::permissions(saved);
        QVERIFY(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        QCOMPARE(permissions & others, QFileDevice::Permissions());
        QVERIFY(!watched.progress.isEmpty());
        QCOMPARE(watched.progress.last().first().toInt(), 100);
        for (const QList<QVariant> &report : watched.progress)
            QVERIFY(report.first().toInt() >= 0 && report.first().toInt() <= 100);

        QCOMPARE(service().requestCount(), 1);
        const FakeService::Request request = service().request(0);
        QCOMPARE(request.header("User-Agent"), QByteArray("OpenAPI-Generator/1.0.0/cpp-qt5"));
        QVERIFY(LogCapture::contains(QStringLiteral("Start download")));
        QVERIFY(!LogCapture::contains(QStringLiteral("s3cr3t")));
    }

    // A caller may name the file itself; the name stays inside the folder it chose.
    void savesUnderTheCallersName()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("sessions"));
        service().route("GET", "/link/abc", FakeService::Reply(200, "full address:s:host"));

        Watched watched(target);
        watched.download.getDataAs(url(QStringLiteral("/link/abc")), QStringLiteral("42.rdp"));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), target + QStringLiteral("/42.rdp"));
        QCOMPARE(fileContent(watched.readyPath()), QByteArray("full address:s:host"));

        // The next file of that name does not replace the one the user may still use.
        Watched again(target);
        again.download.getDataAs(url(QStringLiteral("/link/abc")), QStringLiteral("42.rdp"));
        QVERIFY(again.finished());
        QCOMPARE(again.readyPath(), target + QStringLiteral("/42 (1).rdp"));
        QVERIFY(!QDir(downloads).exists());
    }

    // In a folder of the program's own the file of that name is replaced in one step, by a
    // file readable by the user only; a save that fails leaves the earlier one as it was.
    void replaceModeReplacesTheFileOfThatName()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = privateFolder(folder);
        QVERIFY(!target.isEmpty());
        const QString path = target + QStringLiteral("/42.rdp");
        QVERIFY(writeFile(path, "earlier"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        service().route("GET", "/link/small", FakeService::Reply(200, "later"));
        service().route("GET", "/link/big",
                        FakeService::Reply::held(FakeService::Reply(200, QByteArray(256 * 1024, 'w'))));
        {
            Watched watched(target);
            watched.download.setSaveMode(HttpDownload::SaveMode::Replace);
            watched.download.getDataAs(url(QStringLiteral("/link/small")), QStringLiteral("42.rdp"));
            QVERIFY(watched.finished());
            QCOMPARE(watched.readyPath(), path);
            QCOMPARE(fileContent(path), QByteArray("later"));
            QCOMPARE(filesIn(target), QStringList{"42.rdp"});
            QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        {
            Watched watched(target);
            watched.download.setSaveMode(HttpDownload::SaveMode::Replace);
            watched.download.getDataAs(url(QStringLiteral("/link/big")), QStringLiteral("42.rdp"));
            QVERIFY(failsOnAFullDisk(watched, 1));
        }
        QCOMPARE(fileContent(path), QByteArray("later"));
        QCOMPARE(filesIn(target), QStringList{"42.rdp"});
    }

    // A link at the name in the program's own folder is replaced by the new file, never
    // written through: what it pointed to stays as it was.
    void replaceModeReplacesALinkAtTheName()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = privateFolder(folder);
        QVERIFY(!target.isEmpty());
        const QString outside = folder.filePath(QStringLiteral("outside.txt"));
        QVERIFY(writeFile(outside, "someone else's"));
        const QString path = target + QStringLiteral("/42.rdp");
        QVERIFY(QFile::link(outside, path));
        service().route("GET", "/link/abc", FakeService::Reply(200, "full address:s:host"));

        Watched watched(target);
        watched.download.setSaveMode(HttpDownload::SaveMode::Replace);
        watched.download.getDataAs(url(QStringLiteral("/link/abc")), QStringLiteral("42.rdp"));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), path);
        QCOMPARE(fileContent(outside), QByteArray("someone else's"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(fileContent(path), QByteArray("full address:s:host"));
        QCOMPARE(filesIn(target), QStringList{"42.rdp"});
    }

    // The folder is checked again when the file is saved: one that has become a link or
    // has been opened to others since it was prepared takes no file.
    void replaceModeNeedsAPrivateFolder_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("mode");
        QTest::newRow("open to others") << false << 0755;
        QTest::newRow("readable by the group") << false << 0740;
        QTest::newRow("link to a private folder") << true << 0700;
    }

    void replaceModeNeedsAPrivateFolder()
    {
        QFETCH(bool, link);
        QFETCH(int, mode);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString real = privateFolder(folder, QStringLiteral("real"));
        QVERIFY(!real.isEmpty());
        QVERIFY(::chmod(QFile::encodeName(real).constData(), static_cast<mode_t>(mode)) == 0);
        QString target = real;
        if (link) {
            target = folder.filePath(QStringLiteral("sessions"));
            QVERIFY(QFile::link(real, target));
        }
        service().route("GET", "/link/abc", FakeService::Reply(200, "full address:s:host"));

        Watched watched(target);
        watched.download.setSaveMode(HttpDownload::SaveMode::Replace);
        watched.download.getDataAs(url(QStringLiteral("/link/abc")), QStringLiteral("42.rdp"));
        QVERIFY(watched.finished());
        QCOMPARE(watched.errorText(), QStringLiteral("Error on writing file"));
        QCOMPARE(filesIn(real), QStringList());
    }

    // Where the folder refuses to change permissions (vfat, exFAT, some shares), a file of
    // the user's folder is saved anyway; a file of the program's own folder, which must
    // be private, is not, and the earlier one stays.
    void permissionsRefused_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("new name in Downloads") << false;
        QTest::newRow("replace in the program's folder") << true;
    }

    void permissionsRefused()
    {
        QFETCH(bool, replace);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = replace ? privateFolder(folder) : downloads;
        QVERIFY(!target.isEmpty());
        if (replace)
            QVERIFY(writeFile(target + QStringLiteral("/setup.exe"), "earlier"));
        service().route("GET", "/files/setup.exe", FakeService::Reply(200, "downloaded"));

        Watched watched(replace ? target : QString());
        int refusals = 0;
        watched.download.setPermissionSetter([&refusals](QFileDevice &, QFileDevice::Permissions) {
            ++refusals;
            return false;
        });
        if (replace)
            watched.download.setSaveMode(HttpDownload::SaveMode::Replace);
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QVERIFY(watched.finished());
        QVERIFY(refusals > 0);
        if (replace) {
            QCOMPARE(watched.errorText(), QStringLiteral("Error on writing file"));
            QCOMPARE(fileContent(target + QStringLiteral("/setup.exe")), QByteArray("earlier"));
            QCOMPARE(filesIn(target), QStringList{"setup.exe"});
        } else {
            QCOMPARE(watched.errorText(), QString());
            QCOMPARE(watched.readyPath(), downloads + QStringLiteral("/setup.exe"));
            QCOMPARE(fileContent(watched.readyPath()), QByteArray("downloaded"));
            QCOMPARE(filesIn(downloads), QStringList{"setup.exe"});
        }
    }

    // A body check sees the bytes received before anything is written: a refused body
    // reports onRejected and creates no file at all; a file saved read-only has no write
    // permission from the moment it is there.
    void bodyCheckAndReadOnly_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("refused") << false << true;
        QTest::newRow("accepted, read-only") << true << true;
        QTest::newRow("accepted, writable") << true << false;
    }

    void bodyCheckAndReadOnly()
    {
        QFETCH(bool, accepted);
        QFETCH(bool, readOnly);
        service().route("GET", "/files/setup.exe", FakeService::Reply(200, "installer bytes"));
        Watched watched;
        QByteArray checked;
        watched.download.setBodyCheck([&checked, accepted](const QByteArray &t_body) {
            checked = t_body;
            return accepted;
        });
        watched.download.setReadOnly(readOnly);
        QFileDevice::Permissions atReady;
        QObject::connect(&watched.download, &HttpDownload::onReady, &watched.download,
                         [&atReady](const QString &t_path) { atReady = QFile::permissions(t_path); });
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QVERIFY(watched.finished());
        QCOMPARE(checked, QByteArray("installer bytes"));
        QCOMPARE(watched.error.count(), 0);
        QCOMPARE(watched.rejected.count(), accepted ? 0 : 1);
        if (!accepted) {
            QCOMPARE(watched.ready.count(), 0);
            QVERIFY(!QDir(downloads).exists());
            return;
        }
        QCOMPARE(fileContent(watched.readyPath()), QByteArray("installer bytes"));
        QVERIFY(atReady.testFlag(QFileDevice::ReadOwner));
        QCOMPARE(bool(atReady & writeBits), !readOnly);
    }

    // A file that cannot be completed and then cannot be removed either is left behind:
    // the error says so and names it.
    void failedRemovalIsAnError()
    {
        service().route("GET", "*", FakeService::Reply::held(FakeService::Reply(200, QByteArray(256 * 1024, 'w'))));
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString target = scratch.filePath(QStringLiteral("full"));
        Watched watched(target);
        QStringList removals;
        watched.download.setFileRemover([&removals](const QString &t_path) {
            removals << t_path;
            return false;
        });
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QVERIFY(service().waitForRequests(1));
        {
            FileSizeLimit limit(16 * 1024);
            QVERIFY(limit.active);
            QVERIFY(service().release(0));
            QVERIFY(watched.finished());
        }
        const QString leftover = target + QStringLiteral("/setup.exe");
        QCOMPARE(removals, QStringList{leftover});
        QCOMPARE(watched.errorText(),
                 QStringLiteral("Error on writing file; the incomplete file %1 could not be removed.").arg(leftover));
        QVERIFY(LogCapture::contains(QStringLiteral("could not be removed")));
    }

    // The body is held in memory until it is saved: one larger than the bound, announced
    // or streamed without a length, ends the transfer with an error and saves nothing.
    void bodiesOverTheBoundEndWithAnError_data()
    {
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::addColumn<bool>("saved");
        QTest::newRow("announced larger") << FakeService::Reply(200, QByteArray(5000, 'a')) << false;
        QTest::newRow("streamed larger") << FakeService::Reply::chunked(FakeService::Reply(200, QByteArray(5000, 'b')))
                                         << false;
        // Ended at once, not only by the transfer timeout long after.
        QTest::newRow("announced larger, sent in part")
            << FakeService::Reply::stalled(FakeService::Reply(200, QByteArray(5000, 'c')), 10) << false;
        QTest::newRow("exactly the bound") << FakeService::Reply(200, QByteArray(900, 'd')) << true;
    }

    void bodiesOverTheBoundEndWithAnError()
    {
        QFETCH(FakeService::Reply, reply);
        QFETCH(bool, saved);
        service().route("GET", "/files/setup.exe", reply);
        Watched watched;
        QCOMPARE(watched.download.maxBytes(), qint64(1024) * 1024 * 1024);
        watched.download.setMaxBytes(900);
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QVERIFY(watched.finished());
        if (saved) {
            QCOMPARE(fileContent(watched.readyPath()).size(), 900);
            return;
        }
        QCOMPARE(watched.errorText(), QStringLiteral("The download is larger than 900 bytes."));
        QCOMPARE(filesIn(downloads), QStringList());
    }

    // The credential goes only to the environment's own scheme, host and port.
    void authorizationOnlyForTheOwnOrigin_data()
    {
        // The environment's %1 is the service's port plus portDelta; the downloads always
        // come from http://127.0.0.1:<port>.
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("portDelta");
        QTest::addColumn<bool>("sent");

        QTest::newRow("own origin") << "http://127.0.0.1:%1" << 0 << true;
        QTest::newRow("other port") << "http://127.0.0.1:%1" << 1 << false;
        QTest::newRow("other scheme") << "https://127.0.0.1:%1" << 0 << false;
        QTest::newRow("other host") << "https://app.example.invalid:%1" << 0 << false;
    }

    void authorizationOnlyForTheOwnOrigin()
    {
        QFETCH(QString, environment);
        QFETCH(int, portDelta);
        QFETCH(bool, sent);
        OXUserSession::instance()->setEnvironment(environment.arg(service().port() + portDelta), false);
        service().route("GET", "/files/a.bin", FakeService::Reply(200, "a"));

        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/a.bin")));
        QVERIFY(watched.finished());
        QVERIFY(!watched.ready.isEmpty());
        const FakeService::Request request = service().request(0);
        QCOMPARE(request.hasHeader("Authorization"), sent);
        if (sent)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    }

    // Redirects are followed within bounds; the credential never leaves the own origin and
    // the final answer must be a 200.
    void redirects()
    {
        const QString away = elsewhere().url(QStringLiteral("/cdn/setup.exe?token=cdn-secret"));
        service().route("GET", "/files/setup.exe",
                        FakeService::Reply::redirect(url(QStringLiteral("/moved/setup.exe"))));
        service().route("GET", "/moved/setup.exe", FakeService::Reply::redirect(away, 307));
        elsewhere().route("GET", "/cdn/setup.exe", FakeService::Reply(200, "installer"));

        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), downloads + QStringLiteral("/setup.exe"));
        QCOMPARE(fileContent(watched.readyPath()), QByteArray("installer"));
        QCOMPARE(service().requestCount(), 2);
        QCOMPARE(service().request(0).header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(service().request(1).header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(elsewhere().requestCount(), 1);
        QVERIFY(!elsewhere().request(0).hasHeader("Authorization"));
        QVERIFY(!LogCapture::contains(QStringLiteral("cdn-secret")));
    }

    // Every way a transfer fails reports once, with nothing saved.
    void failuresSaveNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");

        QTest::newRow("404") << "/files/setup.exe" << FakeService::Reply::text("missing", 404) << "Not Found" << 1;
        QTest::newRow("500") << "/files/setup.exe" << FakeService::Reply(500) << "Internal Server Error" << 1;
        QTest::newRow("success without content")
            << "/files/setup.exe" << FakeService::Reply(204) << "The server answered with status 204." << 1;
        QTest::newRow("partial content") << "/files/setup.exe" << FakeService::Reply(206, "part")
                                         << "The server answered with status 206." << 1;
        QTest::newRow("redirect without target")
            << "/files/setup.exe" << FakeService::Reply(302, "moved") << "without a target" << 1;
        QTest::newRow("redirect loop") << "/files/setup.exe"
                                       << FakeService::Reply::redirect(QStringLiteral("/files/setup.exe"))
                                       << "too many times" << HttpDownload::maxRedirects + 1;
        QTest::newRow("redirect to a local file")
            << "/files/setup.exe" << FakeService::Reply::redirect(QStringLiteral("file:///etc/hostname"))
            << "insecure address" << 1;
        // The network layer may try a closed connection again: any number of requests.
        QTest::newRow("connection closed") << "/files/setup.exe" << FakeService::Reply::close() << "closed" << -1;
        // Names that could only be saved outside the folder: nothing is even fetched.
        QTest::newRow("no file name") << "/files/" << FakeService::Reply(200, "x") << "Error on writing file" << 0;
        QTest::newRow("dot dot") << "/files/%2E%2E" << FakeService::Reply(200, "x") << "Error on writing file" << 0;
        QTest::newRow("one dot") << "/files/." << FakeService::Reply(200, "x") << "Error on writing file" << 0;
        QTest::newRow("backslash") << "/files/..%5C..%5Cevil.exe" << FakeService::Reply(200, "x")
                                   << "Error on writing file" << 0;
    }

    void failuresSaveNothing()
    {
        QFETCH(QString, path);
        QFETCH(FakeService::Reply, reply);
        QFETCH(QString, error);
        QFETCH(int, requests);
        service().route("GET", "*", reply);

        Watched watched;
        watched.download.getData(url(path));
        QVERIFY(watched.finished());
        QVERIFY2(watched.errorText().contains(error), qPrintable(watched.errorText()));
        QVERIFY(watched.ready.isEmpty());
        if (requests >= 0)
            QCOMPARE(service().requestCount(), requests);
        else
            QVERIFY(service().requestCount() > 0);
        QCOMPARE(filesIn(downloads), QStringList());
        QCOMPARE(filesIn(downloads + QStringLiteral("/..")).contains(QStringLiteral("evil.exe")), false);
    }

    void onlyWebAddressesAreFetched()
    {
        Watched watched;
        watched.download.getData(QStringLiteral("file:///etc/hostname"));
        QVERIFY(watched.finished());
        QCOMPARE(watched.errorText(), QStringLiteral("The download address is not supported."));
        QVERIFY(!QFileInfo::exists(downloads + QStringLiteral("/hostname")));
    }

    void sameUrlTwiceKeepsTheRunningTransfer()
    {
        service().route("GET", "/files/a.bin", FakeService::Reply::held(FakeService::Reply(200, "a")));
        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/a.bin")));
        QVERIFY(service().waitForRequests(1));
        QTest::ignoreMessage(QtDebugMsg, "\"Test\" is already downloading");
        watched.download.getData(url(QStringLiteral("/files/a.bin")));
        QVERIFY(service().release(0));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), downloads + QStringLiteral("/a.bin"));
        QCOMPARE(service().requestCount(), 1);
    }

    // Another URL closes the running transfer, which then reports nothing at all.
    void anotherUrlReplacesTheRunningTransfer()
    {
        service().route("GET", "/files/a.bin", FakeService::Reply::held(FakeService::Reply(200, "a")));
        elsewhere().route("GET", "/files/b.bin", FakeService::Reply::held(FakeService::Reply(200, "b")));
        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/a.bin")));
        QVERIFY(service().waitForRequests(1));
        watched.download.getData(elsewhere().url(QStringLiteral("/files/b.bin")));
        QVERIFY(elsewhere().waitForRequests(1));
        service().release(0);
        QVERIFY(elsewhere().release(0));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), downloads + QStringLiteral("/b.bin"));
        QTRY_COMPARE(service().openConnectionCount(), 0);
        QCOMPARE(watched.ready.count() + watched.error.count(), 1);
        QCOMPARE(filesIn(downloads), QStringList{QStringLiteral("b.bin")});
    }

    // A cancelled transfer reports nothing; cancelling when nothing runs (never started,
    // or after a finished download whose reply is gone) is harmless; the object stays
    // usable.
    void cancelDownload()
    {
        Watched watched;
        watched.download.cancelDownload();

        service().route("GET", "/files/a.bin", FakeService::Reply::held(FakeService::Reply(200, "a")));
        watched.download.getData(url(QStringLiteral("/files/a.bin")));
        QVERIFY(service().waitForRequests(1));
        watched.download.cancelDownload();
        service().release(0);
        QTRY_COMPARE(service().openConnectionCount(), 0);
        QCOMPARE(watched.ready.count() + watched.error.count(), 0);

        service().route("GET", "/files/a.bin", FakeService::Reply(200, "again"));
        watched.download.getData(url(QStringLiteral("/files/a.bin")));
        QVERIFY(watched.finished());
        QCOMPARE(fileContent(watched.readyPath()), QByteArray("again"));
        // The finished reply has been released by now; cancelling must not reach it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        watched.download.cancelDownload();
        QCOMPARE(watched.ready.count(), 1);
        QCOMPARE(watched.error.count(), 0);
    }

    void unknownLengthCompletesWithoutPercent()
    {
        const QByteArray body(50000, 'c');
        service().route("GET", "/files/stream.bin", FakeService::Reply::chunked(FakeService::Reply(200, body)));
        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/stream.bin")));
        QVERIFY(watched.finished());
        QCOMPARE(fileContent(watched.readyPath()), body);
        // Reports without a total give no percentage; only the last one, when the size
        // has become known, may say 100.
        QVERIFY(watched.progress.count() <= 1);
        for (const QList<QVariant> &report : watched.progress)
            QCOMPARE(report.first().toInt(), 100);
    }

    // The percentage follows what has arrived while the transfer still runs: a burst of
    // data followed by a pause (a slow line, a server that holds the rest) shows the bytes
    // of the burst, not the figure from before it. Each percentage is told once.
    void progressFollowsTheBytesReceived_data()
    {
        QTest::addColumn<int>("sentBytes");
        QTest::addColumn<int>("percent");
        QTest::newRow("a third") << 3700 << 37;
        QTest::newRow("nearly all") << 9990 << 99;
    }

    void progressFollowsTheBytesReceived()
    {
        QFETCH(int, sentBytes);
        QFETCH(int, percent);
        service().route("GET", "/files/setup.exe",
                        FakeService::Reply::stalled(FakeService::Reply(200, QByteArray(10000, 'p')), sentBytes));
        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QTRY_VERIFY(!watched.progress.isEmpty() && watched.progress.last().first().toInt() == percent);
        for (int i = 1; i < watched.progress.count(); ++i)
            QVERIFY(watched.progress.at(i).first().toInt() > watched.progress.at(i - 1).first().toInt());
        QCOMPARE(watched.ready.count() + watched.error.count(), 0);
        watched.download.cancelDownload();
    }

    // Files already there, the user's own, are neither opened nor replaced.
    void existingFilesStayUntouched_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("savedName");

        QTest::newRow("one copy") << QStringList{"setup.exe"} << "/files/setup.exe"
                                  << "setup (1).exe";
        QTest::newRow("two copies") << QStringList{"setup.exe", "setup (1).exe"} << "/files/setup.exe"
                                    << "setup (2).exe";
        QTest::newRow("no extension") << QStringList{"README"} << "/files/README"
                                      << "README (1)";
        QTest::newRow("dot file") << QStringList{".profile"} << "/files/.profile"
                                  << ".profile (1)";
    }

    void existingFilesStayUntouched()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, path);
        QFETCH(QString, savedName);
        QVERIFY(QDir().mkpath(downloads));
        for (const QString &name : existing)
            QVERIFY(writeFile(downloads + QLatin1Char('/') + name, "users own " + name.toUtf8()));
        service().route("GET", "*", FakeService::Reply(200, "downloaded"));

        Watched watched;
        watched.download.getData(url(path));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), downloads + QLatin1Char('/') + savedName);
        QCOMPARE(fileContent(watched.readyPath()), QByteArray("downloaded"));
        for (const QString &name : existing)
            QCOMPARE(fileContent(downloads + QLatin1Char('/') + name), "users own " + name.toUtf8());
        QCOMPARE(filesIn(downloads).size(), existing.size() + 1);
    }

    void existingSymlinkIsNotFollowed()
    {
        QTemporaryDir elsewhereOnDisk;
        QVERIFY(elsewhereOnDisk.isValid());
        const QString victim = elsewhereOnDisk.filePath(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(downloads));
        // A dangling link: writing through it would create a file outside Downloads.
        QVERIFY(QFile::link(victim, downloads + QStringLiteral("/setup.exe")));
        service().route("GET", "*", FakeService::Reply(200, "downloaded"));

        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/setup.exe")));
        QVERIFY(watched.finished());
        QCOMPARE(watched.readyPath(), downloads + QStringLiteral("/setup (1).exe"));
        QVERIFY(!QFileInfo::exists(victim));
    }

    // A folder that cannot be made, or a write that fails midway (a full disk), is an error
    // and leaves no partial file behind.
    void writeFailures()
    {
        service().route("GET", "*", FakeService::Reply::held(FakeService::Reply(200, QByteArray(256 * 1024, 'w'))));
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QVERIFY(writeFile(scratch.filePath(QStringLiteral("plain-file")), "x"));
        {
            Watched watched(scratch.filePath(QStringLiteral("plain-file/Downloads")));
            watched.download.getData(url(QStringLiteral("/files/big.bin")));
            QVERIFY(service().waitForRequests(1));
            QVERIFY(service().release(0));
            QVERIFY(watched.finished());
            QCOMPARE(watched.errorText(), QStringLiteral("Error on writing file"));
        }
        {
            const QString target = scratch.filePath(QStringLiteral("full"));
            Watched watched(target);
            watched.download.getData(url(QStringLiteral("/files/big.bin")));
            QVERIFY(failsOnAFullDisk(watched, 1));
            QCOMPARE(filesIn(target), QStringList());
        }
    }

    void stalledTransferEndsWithAnError()
    {
        Orvex::OXHttpRequestWorker::setTransferTimeoutMs(300);
        service().route("GET", "/files/big.bin",
                        FakeService::Reply::stalled(FakeService::Reply(200, QByteArray(10000, 's')), 1000));
        Watched watched;
        watched.download.getData(url(QStringLiteral("/files/big.bin")));
        QVERIFY(watched.finished());
        QVERIFY2(watched.errorText().startsWith(QStringLiteral("The download stalled")),
                 qPrintable(watched.errorText()));
        QCOMPARE(filesIn(downloads), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHttpDownload)
#include "tst_httpdownload.moc"
