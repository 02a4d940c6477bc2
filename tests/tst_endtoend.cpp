// The program from its start-up to a signed-in main window, in this process so that the
// browser can be played: the same application object, start-up steps and main scene as
// the entry point, against the local fake service.
#include "devicefiltermodel.h"
#include "fakeauthorizationserver.h"
#include "fakebrowser.h"
#include "fakeservice.h"
#include "login.h"
#include "oxplatformdetails.h"
#include "quicktextures.h"
#include "rdpwindow.h"
#include "recordingdialogs.h"
#include "rootapplicationtest.h"
#include "startup.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// The service must be reachable before the application object exists, since its
// constructor restores the stored environment; a socket listens on it from then on.
struct EarlyListener
{
    int descriptor = -1;
    quint16 port = 0;
};
EarlyListener earlyListener;

EarlyListener listenOnLoopback()
{
    EarlyListener listener;
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    if (descriptor < 0)
        return listener;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(descriptor, 16) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(descriptor);
        return listener;
    }
    listener.descriptor = descriptor;
    listener.port = ntohs(address.sin_port);
    return listener;
}

QString serviceAddress(quint16 t_port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(t_port);
}

QAction *entry(QMenu *t_menu, const QString &t_text)
{
    for (QAction *action : t_menu->actions()) {
        if (action->text() == t_text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestEndToEnd : public RootApplicationTest
{
    Q_OBJECT
public:
    explicit TestEndToEnd(OXRootApplication &t_app)
        : RootApplicationTest(t_app)
    {}

private:
    FakeService service;
    FakeAuthorizationServer authorization{service, "/oauth"};

    QList<QAction *> sessionEntries() const
    {
        QMenu *applicationMenu = app.applicationMenuBar()->actions().value(0)->menu();
        return {entry(app.trayMenu(), QStringLiteral("Sign Out")),
                entry(app.trayMenu(), QStringLiteral("Check for Updates")),
                entry(applicationMenu, QStringLiteral("Check for Updates"))};
    }
    // "Sign Out" follows the session; the update entries too, but only where the build has
    // an installer to look for (by default none on Linux, where this runs).
    bool sessionEntriesAre(bool t_enabled) const
    {
        const QList<QAction *> entries = sessionEntries();
        const bool updates = t_enabled && OXPlatformDetails::instance()->hasUpdateCheck();
        for (int i = 0; i < entries.size(); ++i) {
            if (!entries.at(i) || entries.at(i)->isEnabled() != (i == 0 ? t_enabled : updates))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    // The scenes and images of the run are gone: let Qt Quick free their textures.
    void cleanupTestCase() { QuickTextures::release(); }

    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(earlyListener.descriptor >= 0, "no loopback socket could listen");
        QVERIFY(service.start(earlyListener.descriptor));
        QCOMPARE(service.baseUrl(), serviceAddress(earlyListener.port));
        // What the main-window controller asks for once signed in.
        service.route("GET", "/v2/me", FakeService::Reply::json(R"({"id":7,"userType":"ADMIN"})"));
        service.route("GET", "/v2/organizations", FakeService::Reply::json(R"([{"id":3,"name":"Main office"}])"));
        service.route("GET", "/v2/devices-detailed", FakeService::Reply::json(R"([{"id":11,"displayName":"PC-11"}])"));
        service.route("POST", "/oauth/revoke", FakeService::Reply(200));
    }

    void signsInFromTheStartUp()
    {
        // The environment chosen in an earlier run, as the constructor restored it.
        QCOMPARE(restoredEnvironment, service.baseUrl());
        QVERIFY(restoredIsProd);
        QVERIFY(session->isSessionInvalid());

        FakeBrowser browser;
        QTranslator translator;
        Startup::prepareApplication(app, translator);
        QQmlApplicationEngine engine;
        Login login;
        std::unique_ptr<RdpWindow> rdpWindow;
        Startup::publishAndRegister(engine, login, rdpWindow, app);
        QVERIFY2(!LogCapture::contains(QStringLiteral("Tray is unavailable")), "the tray was not built");
        QVERIFY(!app.quitOnLastWindowClosed());
        QVERIFY(app.trayIcon());
        QVERIFY(sessionEntriesAre(false));

        Startup::loadMainScene(engine, app, Startup::mainSceneUrl());
        QTRY_COMPARE(LogCapture::count(QStringLiteral("QML is loaded")), 1);
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *mainWindow = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(mainWindow);
        QQuickWindow *loginWindow = mainWindow->findChild<QQuickWindow *>(QStringLiteral("loginWindow"));
        QVERIFY(loginWindow);
        QTRY_VERIFY(loginWindow->isVisible());
        QVERIFY(!mainWindow->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(loginWindow));
        // The translated sign-in window of the real scene.
        QCOMPARE(loginWindow->title(), QStringLiteral("Authorization"));

        auto *signInButton = loginWindow->findChild<QQuickItem *>(QStringLiteral("signInButton"));
        QVERIFY(signInButton);
        QCOMPARE(signInButton->property("text").toString(), QStringLiteral("Sign In"));
        const QPoint centre =
            signInButton->mapToScene(QPointF(signInButton->width() / 2, signInButton->height() / 2)).toPoint();
        QTest::mouseClick(loginWindow, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(LogCapture::count(QStringLiteral("Start sign in request")), 1);
        QVERIFY(login.isLoading());

        // The browser is sent to the restored environment's authorization page, which
        // returns it to the program with a code; the program exchanges it for the tokens.
        QVERIFY(browser.waitForVisits(1));
        QCOMPARE(browser.openedUrls().size(), 1);
        const QUrl opened = browser.openedUrls().first();
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery).toString(),
                 service.url(QString::fromLatin1(authorization.authorizePath())));
        QCOMPARE(browser.lastError(), QNetworkReply::NoError);
        QTRY_COMPARE(authorization.tokenRequests().size(), 1);
        QCOMPARE(FakeAuthorizationServer::form(authorization.tokenRequests().first()).value(QStringLiteral("code")),
                 QString::fromUtf8(authorization.code));

        QTRY_VERIFY(!loginWindow->isVisible());
        QTRY_VERIFY(mainWindow->isVisible());
        QVERIFY(!login.isLoading());
        QCOMPARE(login.errorMessage(), QString());
        QVERIFY(!session->isSessionInvalid());
        QCOMPARE(session->accessToken, QStringLiteral("access-1"));
        QVERIFY(app.idleTimer.isActive());
        QTRY_VERIFY(sessionEntriesAre(true));
        // The main window's lists were loaded with the new token.
        QTRY_COMPARE(app.dashboard.organizationList.items().size(), 2);
        QCOMPARE(app.dashboard.organizationList.items().at(1).name, QStringLiteral("Main office"));
        QTRY_VERIFY(app.dashboard.property("filterList").value<DeviceFilterModel *>());
        QTRY_COMPARE(app.dashboard.property("filterList").value<DeviceFilterModel *>()->rowCount(), 1);

        // Whatever else the program asked for must have had its answer here.
        QTest::qWait(200);
        QStringList unanswered;
        for (const FakeService::Request &request : service.requests()) {
            if (request.path != authorization.authorizePath() && request.path != authorization.tokenPath()
                && request.path != "/v2/me" && request.path != "/v2/organizations"
                && request.path != "/v2/devices-detailed")
                unanswered << QString::fromLatin1(request.method + ' ' + request.path);
        }
        QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join(QStringLiteral(", "))));
        QCOMPARE(LogCapture::count(QStringLiteral("Main.qml unable to load")), 0);
    }
};

int main(int argc, char **argv)
{
    // The application object signs out as it goes, after the service has gone; the box
    // that offers a retry must not wait for a user.
    RecordingDialogs dialogs;
    dialogs.signOutAnswer = UserDialogs::SignOutFailureChoice::SignOutLocally;
    return rootApplicationTestMain<TestEndToEnd>(argc, argv, true, []() {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QCoreApplication::setApplicationName(QObject::tr("Orvex Desktop"));
        earlyListener = listenOnLoopback();
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("OrvexHub"));
        settings.setValue(QStringLiteral("Session/selectedEnv"), serviceAddress(earlyListener.port));
        settings.setValue(QStringLiteral("Session/selectedEnvIsProd"), true);
        settings.sync();
    });
}

#include "tst_endtoend.moc"
