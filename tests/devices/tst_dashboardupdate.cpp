#include "dashboard.h"
#include "fakeplatformprobe.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "recordingdialogs.h"
#include "shellstandin.h"
#include "testsession.h"
#include "urlopener.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// An installer and its SHA-256 digest (sha256sum of the same bytes).
const QByteArray installer("orvex installer fixture");
const QString installerDigest = QStringLiteral("c30e86c600567d1c5dbfac5fe91ca82ea4f5155e65c45cd814c9d2d636401e6e");
const QByteArray otherBuild("another build");
const QString otherBuildDigest = QStringLiteral("db45811d226b12d0521bc4af42bb9b0167446da3f240e3c704475ba1cecb3288");

const QString runningVersion = QStringLiteral("3.1.0-beta");
const QString componentsPath = QStringLiteral("/ws/api/v2/components");

// The version reply for one product code with the given resources.
FakeService::Reply versionReply(const QVariantMap &t_resources, const QString &t_code = "ORVEX_DESKTOP_WINDOWS")
{
    const QJsonObject component{{QStringLiteral("name"), t_code},
                                {QStringLiteral("resources"), QJsonObject::fromVariantMap(t_resources)}};
    return FakeService::Reply::json(QJsonDocument(QJsonObject{{t_code, component}}).toJson());
}

// Records, from the kernel's own notices, every name created in or moved into a folder
// while it lives: a file there even for a moment is seen, however soon it went again.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &t_folder)
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor >= 0)
            watching =
                inotify_add_watch(descriptor, QFile::encodeName(t_folder).constData(), IN_CREATE | IN_MOVED_TO) >= 0;
    }
    ~FolderWatch()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    bool isValid() const { return watching; }
    // The names noticed so far; the kernel queues a notice as the name appears, so every
    // file made before this call is in it.
    QStringList created()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(descriptor, buffer, sizeof(buffer));
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int descriptor = -1;
    bool watching = false;
    QStringList names;
};

// The update window's view of the controller: every signal that moves it.
struct WindowSignals
{
    explicit WindowSignals(Dashboard *t_dashboard)
        : spinner(t_dashboard, &Dashboard::showCheckUpdatesSpinner),
          completed(t_dashboard, &Dashboard::checkUpdatesCompleted),
          downloading(t_dashboard, &Dashboard::downloadingNewAppVersion),
          progress(t_dashboard, &Dashboard::downloadProgress),
          downloaded(t_dashboard, &Dashboard::downloadingNewAppVersionCompleted),
          close(t_dashboard, &Dashboard::forceCheckUpdatesSpinnerClose)
    {}
    QSignalSpy spinner;
    QSignalSpy completed;
    QSignalSpy downloading;
    QSignalSpy progress;
    QSignalSpy downloaded;
    QSignalSpy close;
};

} // namespace

class TestDashboardUpdate : public QObject
{
    Q_OBJECT

    FakeService service;
    // Requests before this index belong to earlier tests.
    int firstRequest = 0;
    QString downloads;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<ShellStandIn> shell;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<WindowSignals> window;

    void playPlatform(PlatformProbe::OperatingSystem t_os, int t_bits = 64)
    {
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = t_os;
        probe->bits = t_bits;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
    }

    // A token arrives as after a sign-in; the controller asks for the profile.
    void signIn(const QString &t_access)
    {
        setSession(t_access, QStringLiteral("refresh"));
        Q_EMIT OXUserSession::instance()->tokenReceived(false);
    }

    // The requests for the latest version, in order.
    QList<FakeService::Request> versionRequests() const
    {
        return service.requestsTo(componentsPath.toUtf8(), firstRequest);
    }

    // A check that the service answers with the resources given.
    bool checkAnswered(const QVariantMap &t_resources)
    {
        service.route("GET", componentsPath.toUtf8(), versionReply(t_resources));
        dashboard->checkForUpdates();
        return QTest::qWaitFor([this] { return window->completed.count() + window->close.count() > 0; }, 10000);
    }

    // A check that offers the test's installer at /dl/setup.exe, with its digest.
    bool installerOffered()
    {
        return checkAnswered(
            {{"version", "3.2.0"}, {"url_64", service.url("/dl/setup.exe")}, {"sha256", installerDigest}});
    }

    // The offered installer's download under way, its reply held at the service: the
    // index of the download request, or -1 when the offer or the request did not come.
    int heldDownloadStarted()
    {
        service.route("GET", "/dl/setup.exe", FakeService::Reply::held(FakeService::Reply(200, installer)));
        if (!installerOffered())
            return -1;
        const int index = service.requestCount();
        dashboard->downloadUpdate();
        return service.waitForRequests(index + 1) ? index : -1;
    }

    QStringList downloadedFiles() const { return QDir(downloads).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QCoreApplication::setApplicationVersion(runningVersion);
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(downloads.startsWith(QDir::homePath()));
        QVERIFY(!qEnvironmentVariableIsEmpty("ORVEX_TEST_SCRATCH"));
        QVERIFY(service.start());
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
    }

    void init()
    {
        service.clearRoutes();
        service.route("GET", "/ws/api/v2/me", FakeService::Reply::json(R"({"id": 42, "userType": "TECHNICIAN"})"));
        service.route("POST", "/ws/oauth/token", FakeService::Reply::json(R"({"error": "invalid_grant"})", 400));
        // Every token also loads the organizations and their devices: no reply, no boxes.
        service.route("GET", "/ws/api/v2/organizations", FakeService::Reply::json("[]"));
        service.route("GET", "/ws/api/v2/devices-detailed", FakeService::Reply::never());
        QDir(downloads).removeRecursively();
        firstRequest = service.requestCount();
        playPlatform(PlatformProbe::OperatingSystem::Windows);
        dialogs = std::make_unique<RecordingDialogs>();
        shell = std::make_unique<ShellStandIn>();
        dashboard = std::make_unique<Dashboard>();
        window = std::make_unique<WindowSignals>(dashboard.get());
        signIn(QStringLiteral("a"));
        LogCapture::clear();
    }

    void cleanup()
    {
        window.reset();
        dashboard.reset();
        shell.reset();
        dialogs.reset();
        OXPlatformDetails::instance()->setProbe(nullptr);
        OXUserSession *session = OXUserSession::instance();
        session->accessToken.clear();
        session->refreshTokenValue.clear();
    }

    // Any difference from the running version is an update, an older one too; letter case
    // is no difference.
    void versionDecidesTheOffer_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("hasUpdates");
        QTest::newRow("same") << runningVersion << false;
        QTest::newRow("same in other case") << runningVersion.toUpper() << false;
        QTest::newRow("newer") << "3.2.0" << true;
        QTest::newRow("older") << "3.0.9" << true;
    }

    void versionDecidesTheOffer()
    {
        QFETCH(QString, offered);
        QFETCH(bool, hasUpdates);
        QVERIFY(checkAnswered({{"version", offered}}));
        QCOMPARE(window->spinner.count(), 1);
        QCOMPARE(window->completed.count(), 1);
        QCOMPARE(window->completed.first().first().toBool(), hasUpdates);
        QCOMPARE(dashboard->property("newAppVersion").toString(), offered);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(dialogs->shown, QStringList());
        const QList<FakeService::Request> requests = versionRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query().queryItemValue("codes"), QStringLiteral("ORVEX_DESKTOP_WINDOWS"));
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer a"));
    }

    // The product code follows the platform; without one (Linux by default) there is no
    // check at all: no window, no request.
    void productCodeFollowsThePlatform_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("code");
        QTest::newRow("windows") << int(PlatformProbe::OperatingSystem::Windows) << "ORVEX_DESKTOP_WINDOWS";
        QTest::newRow("mac") << int(PlatformProbe::OperatingSystem::Mac) << "ORVEX_DESKTOP_MAC";
        QTest::newRow("linux") << int(PlatformProbe::OperatingSystem::Other) << "";
    }

    void productCodeFollowsThePlatform()
    {
        QFETCH(int, os);
        QFETCH(QString, code);
        playPlatform(PlatformProbe::OperatingSystem(os));
        service.route("GET", componentsPath.toUtf8(), FakeService::Reply::never());
        dashboard->checkForUpdates();
        if (code.isEmpty()) {
            QCOMPARE(window->spinner.count(), 0);
            QVERIFY(LogCapture::contains(QStringLiteral("this build has no installer of its own")));
            QCoreApplication::processEvents();
            QCOMPARE(versionRequests().size(), 0);
            return;
        }
        QCOMPARE(window->spinner.count(), 1);
        QTRY_COMPARE(versionRequests().size(), 1);
        QCOMPARE(versionRequests().first().query().queryItemValue("codes"), code);
    }

    // Nothing to offer is a failed check, not "up to date".
    void unusableRepliesFailTheCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no component") << QByteArray("{}");
        QTest::newRow("no version") << versionReply({{"url_64", "https://x/setup.exe"}}).body;
        QTest::newRow("empty version") << versionReply({{"version", ""}}).body;
    }

    void unusableRepliesFailTheCheck()
    {
        QFETCH(QByteArray, body);
        dashboard->setNewAppVersion(QStringLiteral("earlier"));
        service.route("GET", componentsPath.toUtf8(), FakeService::Reply::json(body));
        dashboard->checkForUpdates();
        QTRY_COMPARE(window->close.count(), 1);
        QCOMPARE(window->completed.count(), 0);
        QCOMPARE(dialogs->shown, QStringList{"critical|Error|Error occurred. Please try again later."});
        if (body != "{}")
            QCOMPARE(dashboard->property("newAppVersion").toString(), QString());
        dashboard->downloadUpdate();
        QCOMPARE(window->downloading.count(), 0);
    }

    // The user closed the window before the service answered and asked again: the late
    // reply of the first check neither shows its failure nor answers the second check.
    void replyOfAClosedCheckIsDropped()
    {
        service.route("GET", componentsPath.toUtf8(), FakeService::Reply::held(versionReply({{"version", "9.9"}})));
        dashboard->checkForUpdates();
        QTRY_COMPARE(service.heldRequests().size(), 1);
        const int first = service.heldRequests().first();
        dashboard->checkForUpdatesSpinnerClosed();
        dashboard->checkForUpdates();
        QTRY_COMPARE(service.heldRequests().size(), 2);
        const int second = service.heldRequests().last();

        QVERIFY(service.release(first, FakeService::Reply::json(R"({"error_description": "Late failure"})", 503)));
        QTRY_VERIFY(LogCapture::contains(QStringLiteral("reply of a closed check is dropped")));
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(window->completed.count(), 0);
        QCOMPARE(dialogs->shown, QStringList());

        QVERIFY(service.release(second));
        QTRY_COMPARE(window->completed.count(), 1);
        QCOMPARE(window->completed.first().first().toBool(), true);
        QCOMPARE(dashboard->property("newAppVersion").toString(), QStringLiteral("9.9"));

        // Once closed with nothing outstanding, nothing is dropped that a later check sends.
        dashboard->checkForUpdatesSpinnerClosed();
        service.route("GET", componentsPath.toUtf8(), versionReply({{"version", runningVersion}}));
        dashboard->checkForUpdates();
        QTRY_COMPARE(window->completed.count(), 2);
        QCOMPARE(window->completed.last().first().toBool(), false);
        QCOMPARE(dialogs->shown, QStringList());
    }

    // A failed check closes the window and shows the service's message.
    void failedCheckShowsTheMessage()
    {
        service.route("GET", componentsPath.toUtf8(),
                      FakeService::Reply::json(R"({"error_description": "Service is down"})", 503));
        dashboard->checkForUpdates();
        QTRY_COMPARE(window->close.count(), 1);
        QCOMPARE(dialogs->shown, QStringList{"critical|Error|Service is down"});
        QCOMPARE(dashboard->property("errorMessage").toString(), QString());
    }

    // Check, download, verify and hand-over, with the resource keys of each build: the
    // URL key carries the bit width unless it is 0, the digest key unless it is 0 or 64.
    // The digest may be given in either letter case.
    void downloadsVerifiesAndStartsTheInstaller_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("upperCaseDigest");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("64 bit") << 64 << false << "/dl/64/Orvex Setup #1%.exe";
        QTest::newRow("32 bit") << 32 << false << "/dl/32/Orvex Setup #1%.exe";
        QTest::newRow("no width") << 0 << false << "/dl/any/Orvex Setup #1%.exe";
        QTest::newRow("upper-case digest") << 64 << true << "/dl/64/Orvex Setup #1%.exe";
    }

    void downloadsVerifiesAndStartsTheInstaller()
    {
        QFETCH(int, bits);
        QFETCH(bool, upperCaseDigest);
        QFETCH(QString, expectedPath);
        playPlatform(PlatformProbe::OperatingSystem::Windows, bits);
        const QString name = QStringLiteral("Orvex%20Setup%20%231%25.exe?sig=very-secret");
        // Every key holds another file; only the right URL and digest fit together.
        for (const QByteArray &folder : {QByteArray("64"), QByteArray("32"), QByteArray("any")})
            service.route("GET", "/dl/" + folder + "/Orvex%20Setup%20%231%25.exe",
                          FakeService::Reply(200, folder == "64" ? installer : otherBuild));
        const QString digest64 = upperCaseDigest ? installerDigest.toUpper() : installerDigest;
        QVERIFY(checkAnswered({{"version", "3.2.0"},
                               {"url_64", service.url("/dl/64/" + name)},
                               {"url_32", service.url("/dl/32/" + name)},
                               {"url", service.url("/dl/any/" + name)},
                               {"sha256", bits == 0 ? otherBuildDigest : digest64},
                               {"sha256_32", otherBuildDigest}}));
        QCOMPARE(window->completed.first().first().toBool(), true);

        dashboard->downloadUpdate();
        QCOMPARE(window->downloading.count(), 1);
        QTRY_COMPARE(shell->opened.size(), 1);
        const QString saved = downloads + QStringLiteral("/Orvex Setup #1%.exe");
        QCOMPARE(shell->opened.first(), QUrl::fromLocalFile(saved));
        QCOMPARE(shell->opened.first().toLocalFile(), saved);
        QVERIFY(QFile::exists(saved));
        // Read-only when handed over: what was verified is what the shell gets to run.
        const QFileDevice::Permissions writeBits =
            QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        QVERIFY(shell->permissions.first().testFlag(QFileDevice::ReadOwner));
        QCOMPARE(shell->permissions.first() & writeBits, QFileDevice::Permissions());
        QCOMPARE(QUrl::fromPercentEncoding(service.request(service.requestCount() - 1).path), expectedPath);
        QCOMPARE(window->downloaded.count(), 1);
        QCOMPARE(window->progress.last().first().toInt(), 100);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(dialogs->shown, QStringList());
        QVERIFY(!LogCapture::contains(QStringLiteral("very-secret")));
    }

    // A verified installer that the system cannot open stays where it is, and the user is
    // told where.
    void handOverFailureIsReported()
    {
        UrlOpener::setOpener([](const QUrl &) { return false; });
        const auto restoreOpener = qScopeGuard([] { UrlOpener::setOpener(nullptr); });
        service.route("GET", "/dl/setup.exe", FakeService::Reply(200, installer));
        QVERIFY(installerOffered());
        dashboard->downloadUpdate();
        QTRY_COMPARE(dialogs->shown.size(), 1);
        const QString saved = downloads + QStringLiteral("/setup.exe");
        QCOMPARE(dialogs->shown.first(),
                 QStringLiteral("critical|Error|The update was saved as %1 but could not be started.").arg(saved));
        QCOMPARE(window->downloaded.count(), 1);
        QVERIFY(QFile::exists(saved));
    }

    // A download that does not match its digest never reaches the disk, not even for a
    // moment, and nothing is started; the user's own file of that name stays as it was.
    void unverifiedDownloadsAreNeverWritten_data()
    {
        QTest::addColumn<QString>("digest"); // "-" leaves the key out
        QTest::newRow("wrong digest") << otherBuildDigest;
        QTest::newRow("no digest") << "-";
        QTest::newRow("empty digest") << "";
        QTest::newRow("digest cut short") << installerDigest.left(63);
        QTest::newRow("digest with more") << installerDigest + "0";
    }

    void unverifiedDownloadsAreNeverWritten()
    {
        QFETCH(QString, digest);
        QVERIFY(QDir().mkpath(downloads));
        QFile own(downloads + QStringLiteral("/setup.exe"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("the user's own file");
        own.close();
        FolderWatch watch(downloads);
        QVERIFY(watch.isValid());
        service.route("GET", "/dl/setup.exe", FakeService::Reply(200, installer));
        QVariantMap resources{{"version", "3.2.0"}, {"url_64", service.url("/dl/setup.exe")}};
        if (digest != "-")
            resources.insert("sha256", digest);
        QVERIFY(checkAnswered(resources));

        dashboard->downloadUpdate();
        QTRY_COMPARE(window->close.count(), 1);
        QCOMPARE(dialogs->shown, QStringList{"critical|Error|Incorrect file was downloaded. Please try again."});
        QCOMPARE(window->downloaded.count(), 0);
        QCOMPARE(shell->opened, QList<QUrl>());
        QCOMPARE(downloadedFiles(), QStringList{"setup.exe"});
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("the user's own file"));
        QCOMPARE(watch.created(), QStringList());
    }

    void downloadFailureClosesWithTheDownloadersText()
    {
        service.route("GET", "/dl/setup.exe", FakeService::Reply::text("gone", 404));
        QVERIFY(installerOffered());
        dashboard->downloadUpdate();
        QTRY_COMPARE(window->close.count(), 1);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->shown.first().startsWith("critical|Error|") && dialogs->shown.first().contains("Not Found"),
                 qPrintable(dialogs->shown.first()));
        QCOMPARE(shell->opened, QList<QUrl>());
    }

    void noDownloadUrlKeepsTheOffer()
    {
        QVERIFY(checkAnswered({{"version", "3.2.0"}, {"url_32", service.url("/dl/setup.exe")}}));
        const int requests = service.requestCount();
        QTest::ignoreMessage(QtWarningMsg, "Url is empty");
        dashboard->downloadUpdate();
        QCOMPARE(dialogs->shown, QStringList{"critical|Error|Error occurred. Please try again later."});
        QCOMPARE(window->downloading.count(), 0);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(service.requestCount(), requests);
    }

    // Closing the window stops the download silently; the next check downloads afresh.
    void closingTheWindowStopsTheDownload()
    {
        const int before = heldDownloadStarted();
        QVERIFY(before >= 0);
        dashboard->checkForUpdatesSpinnerClosed();
        // The transfer has ended once its connection is gone: the answer finds no one.
        QTRY_VERIFY(!service.heldRequests().contains(before));
        QCoreApplication::processEvents();
        QCOMPARE(window->downloaded.count(), 0);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(dialogs->shown, QStringList());
        QCOMPARE(shell->opened, QList<QUrl>());
        QCOMPARE(downloadedFiles(), QStringList());

        service.route("GET", "/dl/setup.exe", FakeService::Reply(200, installer));
        window->completed.clear();
        QVERIFY(installerOffered());
        dashboard->downloadUpdate();
        QTRY_COMPARE(shell->opened.size(), 1);
    }

    // A new token while the check waits for its answer asks again with the new token; the
    // answer still on its way with the old one is not taken.
    void tokenChangeAsksAgainForAnUnansweredCheck()
    {
        service.route("GET", componentsPath.toUtf8(), FakeService::Reply::held(versionReply({{"version", "9.0"}})));
        dashboard->checkForUpdates();
        QTRY_COMPARE(service.heldRequests().size(), 1);
        const int first = service.heldRequests().first();

        signIn(QStringLiteral("b"));
        QCOMPARE(window->spinner.count(), 2);
        QTRY_COMPARE(versionRequests().size(), 2);
        QCOMPARE(versionRequests().last().header("Authorization"), QByteArray("Bearer b"));
        QTRY_COMPARE(service.heldRequests().size(), 2);
        QVERIFY(service.release(first, FakeService::Reply::json(R"({"error_description": "Old token"})", 401)));
        QVERIFY(service.release(service.heldRequests().first()));
        QTRY_COMPARE(window->completed.count(), 1);
        QCOMPARE(window->completed.first().first().toBool(), true);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(dialogs->shown, QStringList());
    }

    // An answered check stands across a token change (a refresh, most often): the window
    // is not sent back to the offer, the running download goes on and its installer starts
    // when it has arrived.
    void tokenChangeLetsTheDownloadFinish_data()
    {
        QTest::addColumn<bool>("isRefresh");
        QTest::newRow("refresh") << true;
        QTest::newRow("sign-in") << false;
    }

    void tokenChangeLetsTheDownloadFinish()
    {
        QFETCH(bool, isRefresh);
        const int download = heldDownloadStarted();
        QVERIFY(download >= 0);
        QCOMPARE(window->downloading.count(), 1);

        setSession(QStringLiteral("b"), QStringLiteral("refresh-b"));
        Q_EMIT OXUserSession::instance()->tokenReceived(isRefresh);
        QCOMPARE(window->spinner.count(), 1);
        QTRY_COMPARE(service.requestsTo("/ws/api/v2/me", firstRequest).size(), 2);
        QCOMPARE(service.requestsTo("/ws/api/v2/me", firstRequest).last().header("Authorization"),
                 QByteArray("Bearer b"));
        QVERIFY(service.heldRequests().contains(download));
        QVERIFY(service.release(download));
        QTRY_COMPARE(shell->opened.size(), 1);
        QCOMPARE(shell->opened.first(), QUrl::fromLocalFile(downloads + QStringLiteral("/setup.exe")));
        QCOMPARE(window->downloaded.count(), 1);
        QCOMPARE(window->completed.count(), 1);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(versionRequests().size(), 1);
        QCOMPARE(dialogs->shown, QStringList());
    }

    // However the user leaves (the sign-out, or the account ending as when a refresh is
    // refused), the update window closes at once, the download stops and the check is
    // forgotten: nothing is started afterwards, and the next sign-in brings no window back.
    void leavingAbandonsTheUpdate_data()
    {
        QTest::addColumn<bool>("signOut"); // else the access token is cleared
        QTest::addColumn<QString>("stage");
        for (const bool signOut : {true, false}) {
            for (const char *stage : {"checking", "offered", "downloading"}) {
                QTest::addRow("%s while %s", signOut ? "sign-out" : "account ends", stage)
                    << signOut << QString::fromLatin1(stage);
            }
        }
    }

    void leavingAbandonsTheUpdate()
    {
        QFETCH(bool, signOut);
        QFETCH(QString, stage);
        service.route("POST", "/ws/oauth/revoke", FakeService::Reply(200));
        int held = -1;
        if (stage == QLatin1String("checking")) {
            service.route(
                "GET", componentsPath.toUtf8(),
                FakeService::Reply::held(versionReply(
                    {{"version", "3.2.0"}, {"url_64", service.url("/dl/setup.exe")}, {"sha256", installerDigest}})));
            dashboard->checkForUpdates();
            QTRY_COMPARE(service.heldRequests().size(), 1);
            held = service.heldRequests().first();
        } else if (stage == QLatin1String("offered")) {
            QVERIFY(installerOffered());
        } else {
            held = heldDownloadStarted();
            QVERIFY(held >= 0);
        }
        OXUserSession *session = OXUserSession::instance();
        if (signOut)
            dashboard->signOut();
        else
            session->clearToken();
        // The window goes as soon as the user leaves, before the service has heard of it.
        QCOMPARE(window->close.count(), 1);
        QTRY_VERIFY(session->accessToken.isEmpty() && !dashboard->property("isSigningOut").toBool());
        if (stage == QLatin1String("downloading"))
            QTRY_VERIFY(!service.heldRequests().contains(held));
        else if (held >= 0)
            QVERIFY(service.release(held));
        // What an offer was left is not downloaded any more.
        QTest::ignoreMessage(QtWarningMsg, "Url is empty");
        dashboard->downloadUpdate();
        QCOMPARE(window->downloading.count(), stage == QLatin1String("downloading") ? 1 : 0);

        // The next sign-in opens no window by itself, and a check of its own starts afresh.
        service.route("GET", "/dl/setup.exe", FakeService::Reply(200, installer));
        signIn(QStringLiteral("b"));
        QCOMPARE(window->spinner.count(), 1);
        QCOMPARE(downloadedFiles(), QStringList());
        QCOMPARE(shell->opened, QList<QUrl>());
        QCOMPARE(dialogs->shown, QStringList{"critical|Error|Error occurred. Please try again later."});
        window->completed.clear();
        window->close.clear();
        QVERIFY(installerOffered());
        QCOMPARE(window->spinner.count(), 2);
        QCOMPARE(window->completed.count(), 1);
        QCOMPARE(window->close.count(), 0);
        QCOMPARE(versionRequests().last().header("Authorization"), QByteArray("Bearer b"));
        dashboard->downloadUpdate();
        QTRY_COMPARE(shell->opened.size(), 1);
        QCOMPARE(downloadedFiles(), QStringList{"setup.exe"});
    }

    // The check's own authentication failure refreshes the token and asks again with the
    // new one, keeping the window open; when the refresh fails the window closes.
    void authenticationFailureRefreshesAndAsksAgain_data()
    {
        QTest::addColumn<bool>("refreshWorks");
        QTest::newRow("refreshed") << true;
        QTest::newRow("refresh fails") << false;
    }

    void authenticationFailureRefreshesAndAsksAgain()
    {
        QFETCH(bool, refreshWorks);
        if (refreshWorks) {
            service.route("POST", "/ws/oauth/token",
                          FakeService::Reply::json(R"({"access_token": "fresh", "token_type": "Bearer",)"
                                                   R"( "refresh_token": "r2", "expires_in": 3600})"));
        }
        service.route("GET", componentsPath.toUtf8(), [](const FakeService::Request &t_request) {
            if (t_request.header("Authorization") == "Bearer fresh")
                return versionReply({{"version", "3.2.0"}});
            return FakeService::Reply::json(R"({"error": "not_authenticated"})", 401);
        });
        dashboard->checkForUpdates();
        if (refreshWorks) {
            QTRY_COMPARE(window->completed.count(), 1);
            QCOMPARE(window->completed.first().first().toBool(), true);
            QCOMPARE(versionRequests().size(), 2);
            QCOMPARE(window->close.count(), 0);
        } else {
            QTRY_COMPARE(window->close.count(), 1);
            QCOMPARE(window->completed.count(), 0);
            QCOMPARE(versionRequests().size(), 1);
        }
        QCOMPARE(dialogs->shown, QStringList());
    }
};

QTEST_MAIN(TestDashboardUpdate)
#include "tst_dashboardupdate.moc"
