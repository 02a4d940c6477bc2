// The program from its start-up through a technician's day and back: sign in, choose an
// organization, search, start Remote Desktop from a row, sign out. In this process so that
// the browser and the shell can be played: the same application object, start-up steps and
// main scene as the entry point, against the local fake service. The cases run in order,
// each going on from where the one before left the program.
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "fakeauthorizationserver.h"
#include "fakebrowser.h"
#include "fakeservice.h"
#include "login.h"
#include "oxplatformdetails.h"
#include "oxusersettings.h"
#include "quicktextures.h"
#include "rdpwindow.h"
#include "recordingdialogs.h"
#include "rootapplicationtest.h"
#include "shellstandin.h"
#include "startup.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTranslator>
#include <QtQuickTest/quicktest.h>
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

// Items of menus and popups are found through their content items, list rows through
// their views: neither are object children of the window.
QQuickItem *findItem(QQuickItem *t_root, const QString &t_name)
{
    if (!t_root)
        return nullptr;
    if (t_root->objectName() == t_name)
        return t_root;
    for (QQuickItem *child : t_root->childItems()) {
        if (QQuickItem *found = findItem(child, t_name))
            return found;
    }
    return nullptr;
}

QQuickItem *contentOf(QObject *t_popupOrWindow)
{
    return t_popupOrWindow ? t_popupOrWindow->property("contentItem").value<QQuickItem *>() : nullptr;
}

// Scrolls a list view until its row is wholly inside the view.
void bringIntoView(QQuickItem *t_view, int t_row)
{
    const QMetaObject *type = t_view->metaObject();
    const int contain = type->enumerator(type->indexOfEnumerator("PositionMode")).keyToValue("Contain");
    QMetaObject::invokeMethod(t_view, "positionViewAtIndex", Q_ARG(int, t_row), Q_ARG(int, contain));
}

QQuickItem *rowOf(QQuickItem *t_view, int t_row)
{
    if (!t_view)
        return nullptr;
    bringIntoView(t_view, t_row);
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(t_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, t_row));
    return row;
}

QPoint centreOf(const QQuickItem *t_item)
{
    return t_item->mapToScene(QPointF(t_item->width() / 2, t_item->height() / 2)).toPoint();
}

// The devices of an organization, as the service sends them with their options.
QByteArray devicesJson(const QList<QPair<int, QString>> &t_devices)
{
    QJsonArray devices;
    for (const auto &device : t_devices)
        devices.append(QJsonObject{{"id", device.first},
                                   {"displayName", device.second},
                                   {"nodeClass", "WINDOWS_SERVER"},
                                   {"offline", false},
                                   {"managementOptions", QJsonArray{"rdp"}}});
    return QJsonDocument(devices).toJson(QJsonDocument::Compact);
}

const QByteArray rdpFileContent("full address:s:pc-42.corp.example\nusername:s:CORP\\ann\n");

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

    // The program as the entry point builds it; it lives through every case.
    FakeBrowser browser;
    ShellStandIn shell;
    QTranslator translator;
    Login login;
    std::unique_ptr<RdpWindow> rdpWindow;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *mainWindow = nullptr;
    QQuickWindow *loginWindow = nullptr;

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

    QQuickItem *mainItem(const QString &t_name) const { return findItem(mainWindow->contentItem(), t_name); }
    QQuickItem *mainView(const char *t_property) const
    {
        return mainWindow->property(t_property).value<QQuickItem *>();
    }
    DeviceFilterModel *deviceRows() const { return app.dashboard.property("filterList").value<DeviceFilterModel *>(); }
    QString deviceName(int t_row) const
    {
        DeviceFilterModel *rows = deviceRows();
        return rows ? rows->data(rows->index(t_row, 0), DeviceListModel::DisplayNameRole).toString() : QString();
    }

    // A click where a user would click: in the middle of the item, in its own window, once
    // the window has laid the item out and shows that point of it. Lists, rows and columns
    // place their items, and popups and menus fit themselves into the window, only when the
    // window polishes them before a frame; a popup just opened, or an entry that changed its
    // height, is elsewhere until then. False (with the reason) when the point is not shown.
    static bool click(QQuickWindow *t_window, QQuickItem *t_item)
    {
        if (!t_item || !QTest::qWaitFor([t_item]() { return isLaidOut(t_item); })) {
            qWarning("the item to click was not laid out");
            return false;
        }
        if (!isShown(t_item, true))
            return false;
        QTest::mouseClick(t_window, Qt::LeftButton, Qt::NoModifier, centreOf(t_item));
        return true;
    }
    static bool isLaidOut(const QQuickItem *t_item)
    {
        for (const QQuickItem *item = t_item; item; item = item->parentItem()) {
            if (QQuickTest::qIsPolishScheduled(item))
                return false;
        }
        return true;
    }
    // The middle of the item lies inside the item, every clipping item above it and the window.
    static bool isShown(const QQuickItem *t_item, bool t_isTold)
    {
        const QPoint centre = centreOf(t_item);
        for (const QQuickItem *item = t_item; item; item = item->parentItem()) {
            const bool isVisibleArea = !item->parentItem() || item == t_item || item->clip();
            if (isVisibleArea && !item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).contains(centre)) {
                if (t_isTold)
                    qWarning() << "the middle of" << t_item << "at" << centre << "is outside what" << item << "shows";
                return false;
            }
        }
        return true;
    }
    // A menu taller than the window scrolls its entries; the entry is brought into view as a
    // user would before clicking it, once the menu has its place and height in the window.
    static QQuickItem *shownEntry(QObject *t_menu, const QString &t_name)
    {
        QQuickItem *list = contentOf(t_menu);
        QQuickItem *wanted = findItem(list, t_name);
        if (!wanted)
            return nullptr;
        int index = -1;
        for (int i = 0; i < t_menu->property("count").toInt() && index < 0; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(t_menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            if (entry == wanted)
                index = i;
        }
        const bool isShownInList = index >= 0 && QTest::qWaitFor([list, wanted, index]() {
                                       if (!isLaidOut(wanted))
                                           return false;
                                       bringIntoView(list, index);
                                       return isLaidOut(wanted) && isShown(wanted, false);
                                   });
        return isShownInList ? wanted : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(earlyListener.descriptor >= 0, "no loopback socket could listen");
        QVERIFY(service.start(earlyListener.descriptor));
        QCOMPARE(service.baseUrl(), serviceAddress(earlyListener.port));
        // What the main window asks for once signed in: a technician with two organizations,
        // each with devices of its own; "All" has one more.
        service.route("GET", "/v2/me", FakeService::Reply::json(R"({"id":7,"userType":"TECHNICIAN"})"));
        service.route("GET", "/v2/organizations",
                      FakeService::Reply::json(R"([{"id":3,"name":"Main office"},{"id":5,"name":"Branch"}])"));
        service.route("GET", "/v2/devices-detailed", [](const FakeService::Request &t_request) {
            const QString filter = t_request.query().queryItemValue(QStringLiteral("df"), QUrl::FullyDecoded);
            if (filter.contains(QLatin1String("org=3")))
                return FakeService::Reply::json(devicesJson({{42, "PC-42"}, {43, "Laptop-43"}}));
            if (filter.contains(QLatin1String("org=")))
                return FakeService::Reply::json("[]");
            return FakeService::Reply::json(devicesJson({{11, "PC-11"}, {42, "PC-42"}, {43, "Laptop-43"}}));
        });
        service.route("GET", "/v2/devices/search", [](const FakeService::Request &t_request) {
            const QString text = t_request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            const QJsonObject match{{"id", 42},
                                    {"displayName", "PC-42"},
                                    {"nodeClass", "WINDOWS_SERVER"},
                                    {"offline", false},
                                    {"managementOptions", QJsonArray{"rdp"}},
                                    {"matchAttr", "name"},
                                    {"matchAttrValue", "PC-42"}};
            return FakeService::Reply::json(
                QJsonDocument(QJsonObject{{"query", text}, {"devices", QJsonArray{match}}}).toJson());
        });
        // The Remote Desktop dialog's credential choices, the session's file link and the file.
        service.route("GET", "/v2/device/42/scripting/options",
                      FakeService::Reply::json(
                          R"({"credentials":{"roles":["SR_RDP_ACCESS"],"credentials":[{"id":9,"name":"Admin"}]}})"));
        service.route(
            "POST", "/v2/device/42/session/RDP_FILE",
            FakeService::Reply::json(
                QJsonDocument(QJsonObject{{"url", service.url(QStringLiteral("/files/session-777"))}}).toJson()));
        service.route("GET", "/files/session-777", FakeService::Reply(200, rdpFileContent));
        service.route("POST", "/oauth/revoke", FakeService::Reply(200));
        // Double-clicking a row opens what the settings name.
        OXUserSettings::instance()->setDefaultRemoteApp(QStringLiteral("rdp"));
    }

    // The scenes and images of the run are gone: let Qt Quick free their textures.
    void cleanupTestCase()
    {
        engine.reset();
        rdpWindow.reset();
        QuickTextures::release();
    }

    void signsInFromTheStartUp()
    {
        // The environment chosen in an earlier run, as the constructor restored it.
        QCOMPARE(restoredEnvironment, service.baseUrl());
        QVERIFY(restoredIsProd);
        QVERIFY(session->isSessionInvalid());

        Startup::prepareApplication(app, translator);
        engine = std::make_unique<QQmlApplicationEngine>();
        Startup::publishAndRegister(*engine, login, rdpWindow, app);
        QVERIFY2(!LogCapture::contains(QStringLiteral("Tray is unavailable")), "the tray was not built");
        QVERIFY(!app.quitOnLastWindowClosed());
        QVERIFY(app.trayIcon());
        QVERIFY(sessionEntriesAre(false));

        Startup::loadMainScene(*engine, app, Startup::mainSceneUrl());
        QTRY_COMPARE(LogCapture::count(QStringLiteral("QML is loaded")), 1);
        QCOMPARE(engine->rootObjects().size(), 1);
        mainWindow = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(mainWindow);
        loginWindow = mainWindow->findChild<QQuickWindow *>(QStringLiteral("loginWindow"));
        QVERIFY(loginWindow);
        QTRY_VERIFY(loginWindow->isVisible());
        QVERIFY(!mainWindow->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(loginWindow));
        // Its controls come once the window is on the screen.
        QTRY_VERIFY(loginWindow->property("isContentReady").toBool());
        // The translated sign-in window of the real scene.
        QCOMPARE(loginWindow->title(), QStringLiteral("Authorization"));

        auto *signInButton = loginWindow->findChild<QQuickItem *>(QStringLiteral("signInButton"));
        QVERIFY(signInButton);
        QCOMPARE(signInButton->property("text").toString(), QStringLiteral("Sign In"));
        QVERIFY(click(loginWindow, signInButton));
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
        // The main window's lists were loaded with the new token: "All" first, the rest by name.
        QTRY_COMPARE(app.dashboard.organizationList.items().size(), 3);
        QCOMPARE(app.dashboard.organizationList.items().at(1).name, QStringLiteral("Branch"));
        QCOMPARE(app.dashboard.organizationList.items().at(2).name, QStringLiteral("Main office"));
        QTRY_VERIFY(deviceRows());
        QTRY_COMPARE(deviceRows()->rowCount(), 3);
        QVERIFY(!app.dashboard.property("isSmallMode").toBool());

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

    void choosingAnOrganizationShowsItsDevices()
    {
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
        const int before = service.requestsTo("/v2/devices-detailed").size();
        QQuickItem *mainOffice = rowOf(mainView("organizationListView"), 2);
        QVERIFY(mainOffice);
        QVERIFY(click(mainWindow, mainOffice));

        QTRY_COMPARE(service.requestsTo("/v2/devices-detailed").size(), before + 1);
        const FakeService::Request asked = service.requestsTo("/v2/devices-detailed").last();
        QCOMPARE(asked.query().queryItemValue(QStringLiteral("df"), QUrl::FullyDecoded),
                 QStringLiteral("type=AGENT AND org=3"));
        QCOMPARE(asked.header("Authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(app.dashboard.property("selectedOrgId").toLongLong(), 3);
        QTRY_COMPARE(deviceRows()->rowCount(), 2);
        QCOMPARE(QStringList({deviceName(0), deviceName(1)}), QStringList({"Laptop-43", "PC-42"}));
    }

    void searchingAsksTheService()
    {
        QQuickItem *searchField = mainItem(QStringLiteral("searchField"));
        QVERIFY(searchField);
        QVERIFY(click(mainWindow, searchField));
        QTRY_VERIFY(searchField->hasActiveFocus());
        QTest::keyClick(mainWindow, 'P');
        QTest::keyClick(mainWindow, 'C');
        QCOMPARE(searchField->property("text").toString(), QStringLiteral("PC"));

        // One request for the whole text once typing pauses.
        QTRY_COMPARE(service.requestsTo("/v2/devices/search").size(), 1);
        QCOMPARE(service.requestsTo("/v2/devices/search").first().query().queryItemValue(QStringLiteral("q")),
                 QStringLiteral("PC"));
        QTRY_COMPARE(deviceRows()->rowCount(), 1);
        QCOMPARE(deviceName(0), QStringLiteral("PC-42"));
        QQuickItem *count = mainItem(QStringLiteral("searchResultCount"));
        QVERIFY(count);
        QTRY_VERIFY(count->isVisible());
        QVERIFY2(count->property("text").toString().contains(QLatin1Char('1')),
                 qPrintable(count->property("text").toString()));
    }

    void remoteDesktopFromARowHandsOverTheFile()
    {
        QQuickItem *row = rowOf(mainView("deviceListView"), 0);
        QVERIFY(row);
        QTRY_VERIFY(isLaidOut(row));
        QVERIFY(isShown(row, true));
        const QPoint centre = centreOf(row);
        QTest::mouseMove(mainWindow, centre);
        QTRY_COMPARE(mainView("deviceListView")->property("currentIndex").toInt(), 0);
        QTest::mouseDClick(mainWindow, Qt::LeftButton, Qt::NoModifier, centre);

        // The dialog of the row's device, with the device's credential choices.
        QTRY_VERIFY(mainWindow->property("rdpDialog").value<QObject *>());
        auto *dialog = qobject_cast<QQuickWindow *>(mainWindow->property("rdpDialog").value<QObject *>());
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->title(), QStringLiteral("Remote Desktop"));
        QTRY_COMPARE(service.requestsTo("/v2/device/42/scripting/options").size(), 1);
        QQuickItem *credentials = findItem(dialog->contentItem(), QStringLiteral("credentialCombo"));
        QVERIFY(credentials);
        QTRY_COMPARE(credentials->property("count").toInt(), 3);
        QCOMPARE(credentials->property("displayText").toString(), QStringLiteral("Default RDP access credential"));

        QQuickItem *connect = findItem(dialog->contentItem(), QStringLiteral("connectButton"));
        QVERIFY(connect);
        QVERIFY(click(dialog, connect));
        QTRY_COMPARE(service.requestsTo("/v2/device/42/session/RDP_FILE").size(), 1);
        const FakeService::Request sessionRequest = service.requestsTo("/v2/device/42/session/RDP_FILE").first();
        QCOMPARE(sessionRequest.method, QByteArray("POST"));
        const QJsonObject body = QJsonDocument::fromJson(sessionRequest.body).object();
        QCOMPARE(body.value("rdp").toObject().value("credentialId").toString(), QStringLiteral("SR_RDP_ACCESS"));

        // The file the link names is saved under the device's own name and handed over.
        QTRY_COMPARE(shell.opened.size(), 1);
        const QUrl handedOver = shell.opened.first();
        QVERIFY2(handedOver.isLocalFile(), qPrintable(handedOver.toString()));
        QCOMPARE(handedOver.fileName(), QStringLiteral("42.rdp"));
        QFile saved(handedOver.toLocalFile());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), rdpFileContent);
        QCOMPARE(service.requestsTo("/files/session-777").size(), 1);
        QCOMPARE(service.requestsTo("/files/session-777").first().header("Authorization"),
                 QByteArray("Bearer access-1"));
        QTRY_VERIFY(!rdpWindow->property("isRDPRequesting").toBool());
        saved.remove();
        if (mainWindow->property("rdpDialog").value<QObject *>())
            dialog->close();
        QTRY_VERIFY(!mainWindow->property("rdpDialog").value<QObject *>());
    }

    void signingOutRevokesBothTokensAndShowsTheSignIn()
    {
        QObject *topBar = mainWindow->property("topBar").value<QObject *>();
        QVERIFY(topBar);
        QObject *settingsMenu = topBar->property("settingsMenu").value<QObject *>();
        QVERIFY(settingsMenu);
        QVERIFY(click(mainWindow, mainItem(QStringLiteral("settingsButton"))));
        QTRY_VERIFY(settingsMenu->property("opened").toBool());
        // The window here is half the offscreen screen, 400x300, and the menu is taller: its
        // last entries are below the window's edge until the menu scrolls.
        QQuickItem *signOut = shownEntry(settingsMenu, QStringLiteral("signOutItem"));
        QVERIFY(signOut);
        QVERIFY(click(mainWindow, signOut));

        QObject *confirmation = topBar->property("signOutPopup").value<QObject *>();
        QVERIFY(confirmation);
        QTRY_VERIFY(confirmation->property("opened").toBool());
        QCOMPARE(service.requestsTo("/oauth/revoke").size(), 0);
        QQuickItem *yes = findItem(contentOf(confirmation), QStringLiteral("signOutYesButton"));
        QVERIFY(yes);
        QVERIFY(click(mainWindow, yes));

        QTRY_COMPARE(service.requestsTo("/oauth/revoke").size(), 2);
        QStringList revoked;
        for (const FakeService::Request &request : service.requestsTo("/oauth/revoke")) {
            QCOMPARE(request.method, QByteArray("POST"));
            revoked << QString::fromUtf8(request.body);
        }
        QVERIFY2(revoked.filter(QStringLiteral("access-1")).size() == 1, qPrintable(revoked.join(" | ")));
        QVERIFY2(revoked.filter(QStringLiteral("refresh-1")).size() == 1, qPrintable(revoked.join(" | ")));

        QTRY_VERIFY(loginWindow->isVisible());
        QTRY_VERIFY(!mainWindow->isVisible());
        QVERIFY(session->accessToken.isEmpty());
        QVERIFY(session->isSessionInvalid());
        QTRY_VERIFY(sessionEntriesAre(false));
        QVERIFY(!app.dashboard.property("isSigningOut").toBool());
        QVERIFY(!login.isLoading());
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
