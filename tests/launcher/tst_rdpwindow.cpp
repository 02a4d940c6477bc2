/*
 * Drives RdpWindow against a FakeService over HTTP and checks what it sends for each session
 * action, which returned links it opens or refuses, how it refreshes tokens or signs out, and the
 * RDP files it saves. One FakeService lives for the whole run; init clears its routes, records in
 * first where this case's requests begin, and installs a FakeAuthorizationServer whose token
 * replies come from tokenReplies. Shell takes the place of the desktop URL handlers, so what the
 * launcher hands over is recorded in opened instead of being started. RecordingDialogs collects
 * boxes as "kind|title|text" strings. Held replies let a case release answers in the order it
 * wants, and LogCapture lets it check what reached the log.
 */
#include "OXHttpRequestWorker.h"
#include "OXLink.h"
#include "credentiallistmodel.h"
#include "fakeauthorizationserver.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "oxusersession.h"
#include "rdpfilestore.h"
#include "rdpwindow.h"
#include "recordingdialogs.h"
#include "testfiles.h"
#include "testsession.h"
#include "urlopener.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Plays the operating system's shell: the URL handlers of the schemes that have an
// application record what is handed over; any other scheme has no application.
class Shell : public QObject
{
    Q_OBJECT
public:
    // Registers this object's open slot for each handled scheme, then lets UrlOpener go through
    // QDesktopServices only for those schemes. Any other scheme returns false, which the launcher
    // reports as having no application (the "no application" row of receivedUrls).
    Shell()
    {
        for (const QString &scheme : handled)
            QDesktopServices::setUrlHandler(scheme, this, "open");
        UrlOpener::setOpener(
            [this](const QUrl &t_url) { return handled.contains(t_url.scheme()) && QDesktopServices::openUrl(t_url); });
    }
    // Undoes both registrations, so later cases get the default opener and the default handlers
    // back.
    ~Shell() override
    {
        UrlOpener::setOpener(nullptr);
        for (const QString &scheme : handled)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // file, http and https cover the saved RDP file and web pages; the rest are tool schemes. A
    // scheme being listed only means the shell could open it: the launcher still decides per
    // action whether it may.
    const QStringList handled{
        QStringLiteral("file"),         QStringLiteral("http"),        QStringLiteral("https"),
        QStringLiteral("teamviewer10"), QStringLiteral("teamviewer8"), QStringLiteral("tvcontrol1"),
        QStringLiteral("tvjoinv8"),     QStringLiteral("splashtop"),   QStringLiteral("st-business")};
    QStringList opened;
public Q_SLOTS:
    // Stores the URL as text, so cases compare against QUrl(...).toString() forms.
    void open(const QUrl &url) { opened << url.toString(); }
};

QJsonObject bodyOf(const FakeService::Request &t_request)
{
    // A body that does not parse, or is not an object, gives an empty object, so a comparison with
    // the expected body fails instead of crashing.
    return QJsonDocument::fromJson(t_request.body).object();
}

// The session type a request asks for, the last segment of its path.
QByteArray typeOf(const FakeService::Request &t_request)
{
    // lastIndexOf gives -1 when there is no slash, and mid(0) is then the whole path;
    // ".../session/TEAMVIEWER" gives TEAMVIEWER.
    return t_request.path.mid(t_request.path.lastIndexOf('/') + 1);
}

// A session or dashboard link answer. (Kept out of raw strings: moc reads "//" in them
// as a comment.)
FakeService::Reply linkReply(const QString &t_url)
{
    // Built through QJsonObject so the URL is escaped as JSON; an empty t_url still gives a url
    // key holding an empty string.
    return FakeService::Reply::json(QJsonDocument(QJsonObject{{"url", t_url}}).toJson());
}

// Paired with status 401, this body makes the launcher treat the access token as expired and
// either refresh or sign out.
const QByteArray expiredToken = R"({"error": "not_authenticated"})";

} // namespace

// Cases share the singleton OXUserSession; each one starts signed in as access-1/refresh-1 and
// ends signed out, so no token passes from one case to the next.
class TestRdpWindow : public QObject
{
    Q_OBJECT

    QTranslator translator;
    // Started once in initTestCase; its request log keeps growing across cases, which is why
    // helpers count from first.
    FakeService service;
    // Recreated on each routeSessions call, and it copies tokenReplies at that moment, so a case
    // must set tokenReplies before it routes sessions.
    std::unique_ptr<FakeAuthorizationServer> authorization;
    // Replies the token endpoint gives, in order; init sets one successful refresh to
    // access-2/refresh-2.
    QList<FakeService::Reply> tokenReplies;
    // The service lives for every case; a case sees the requests from this index on.
    int first = 0;

    // With 10 requests logged before the case (first = 10), waitSent(2) waits until 12 requests
    // have arrived in all.
    bool waitSent(int t_count) { return service.waitForRequests(first + t_count); }
    // Relative to the case: sent(0) is the first request this case caused.
    FakeService::Request sent(int t_index) const { return service.request(first + t_index); }
    // Absolute: the newest request of the whole run, not counted from first.
    FakeService::Request lastSent() const { return service.request(service.requestCount() - 1); }

    // Counts this case's calls to the token endpoint; 0 means the launcher never tried to refresh.
    int tokenRequests() const
    {
        int count = 0;
        // The bool adds 1 for a match and 0 otherwise.
        for (const FakeService::Request &request : service.requests())
            count += request.index >= first && request.path == "/ws/oauth/token";
        return count;
    }

    // Routes every other POST; the token endpoint's route goes on top again.
    void routeSessions(FakeService::Handler t_handler)
    {
        // The wildcard catches every POST path, the token path included, until the authorization
        // server below registers its own route.
        service.route("POST", "*", std::move(t_handler));
        authorization = std::make_unique<FakeAuthorizationServer>(service, "/ws/oauth");
        authorization->tokenReplies = tokenReplies;
    }
    void routeSessions(const FakeService::Reply &t_reply)
    {
        // Every POST gets the same reply, copied into the handler.
        routeSessions([t_reply](const FakeService::Request &) { return t_reply; });
    }

    QString deviceUrl(int t_nodeId, const QString &t_rest) const
    {
        // Node 42 with "scripting/options" gives /ws/api/v2/device/42/scripting/options.
        return QStringLiteral("/ws/api/v2/device/%1/%2").arg(t_nodeId).arg(t_rest);
    }

    QList<FakeService::Request> requestsTo(const QByteArray &t_type) const
    {
        // Keeps only this case's POSTs to a session path whose last segment is t_type, so repeats
        // after a refresh can be counted per type.
        QList<FakeService::Request> found;
        for (const FakeService::Request &request : service.requests()) {
            if (request.index >= first && request.method == "POST" && request.path.contains("/session/")
                && typeOf(request) == t_type)
                found << request;
        }
        return found;
    }

    // Every session request is answered with a link named after its type.
    void answerSessionsWithLinks(FakeService::Delivery t_delivery = FakeService::Delivery::Immediately)
    {
        routeSessions([t_delivery](const FakeService::Request &request) {
            FakeService::Reply reply =
                FakeService::Reply::json("{\"url\": \"https://tools.example/" + typeOf(request) + "\"}");
            // A held reply waits until the case calls service.release, so the request can be
            // checked while the action is still pending.
            reply.delivery = t_delivery;
            return reply;
        });
    }

    // The credential choices of device 42 as the service answers them.
    void answerCredentials(const QByteArray &t_options)
    {
        // The options go under a credentials key, and every GET, whatever its path, gets this
        // answer.
        service.route("GET", "*", FakeService::Reply::json(R"({"credentials": )" + t_options + "}"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed first, so every later message can be looked for.
        LogCapture::install();
        // Role names come from the program's own catalogue.
        QVERIFY(translator.load(QStringLiteral(":/translations/OrvexDesktop_en_US.qm")));
        // The role names expected in credentialChoices, such as "Default RDP access credential",
        // come from this catalogue.
        QCoreApplication::installTranslator(&translator);
        QVERIFY(service.start());
        // From here on every request the launcher makes goes to the fake service's base URL.
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
    }

    void init()
    {
        // Handlers from the previous case go first, so they never answer this case's requests.
        service.clearRoutes();
        // Requests already logged belong to earlier cases; the helpers count from here.
        first = service.requestCount();
        tokenReplies = {FakeAuthorizationServer::tokenJson("access-2", "refresh-2")};
        // Session POSTs get 404 until a case routes them, and this call also puts the token route
        // in place with tokenReplies just set.
        routeSessions(FakeService::Reply(404));
        // Cases check for this bearer, access-1, on the first request they send.
        setSession(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }

    void cleanup()
    {
        // Leaves the singleton session signed out, so no token reaches the next case.
        setSession(QString(), QString());
        // Objects given to deleteLater during the case, such as replaced models, are destroyed now
        // and not inside the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startsWithItsCredentialModel()
    {
        RdpWindow launcher;
        // A new launcher holds a model with only the None row, selects row 0, is not busy and has
        // no pending action.
        QVERIFY(launcher.credentialListModel);
        QAbstractItemModelTester tester(launcher.credentialListModel,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(launcher.credentialListModel->rowCount(), 1);
        QCOMPARE(launcher.property("selectedCredential").toInt(), 0);
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        QCOMPARE(launcher.pendingAction, 0);
    }

    // Writing a property's current value still emits its change signal once: 0, false and a new
    // model each give exactly one emission.
    void propertiesAnnounceEveryWrite()
    {
        RdpWindow launcher;
        QSignalSpy selected(&launcher, &RdpWindow::selectedCredentialChanged);
        QSignalSpy requesting(&launcher, &RdpWindow::isRDPRequestingChanged);
        QSignalSpy model(&launcher, &RdpWindow::credentialListModelChanged);
        QVERIFY(launcher.setProperty("selectedCredential", 0));
        QVERIFY(launcher.setProperty("isRDPRequesting", false));
        CredentialListModel other;
        // setProperty returns true only when the property exists and the value converts to its
        // type.
        QVERIFY(launcher.setProperty("credentialListModel", QVariant::fromValue(&other)));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(requesting.count(), 1);
        QCOMPARE(model.count(), 1);
        // The launcher keeps the given model pointer itself.
        QCOMPARE(launcher.credentialListModel, &other);
    }

    // With an action pending (3 here), an auth error shows a warning carrying the error text and
    // clears the pending action.
    void failedSignInIsShownAndForgetsTheAction()
    {
        RecordingDialogs dialogs;
        RdpWindow launcher;
        launcher.pendingAction = 3;
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("The refresh token has expired"));
        QCOMPARE(dialogs.shown,
                 QStringList{QStringLiteral("warning|Authentication error|The refresh token has expired")});
        QCOMPARE(launcher.pendingAction, 0);
    }

    // With pendingAction still 0, the same kind of error shows no box.
    void failedSignInWithNothingWaitingShowsNoBox()
    {
        RecordingDialogs dialogs;
        RdpWindow launcher;
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("Error occurred during authorization"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // ignoreMessage requires the launcher to log this debug line on tokenReceived; the case fails
    // if it does not.
    void followsEveryToken()
    {
        RdpWindow launcher;
        QTest::ignoreMessage(QtDebugMsg, "RDPWindow.tokenReceived");
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
    }

    // The launcher is destroyed with action 2 pending; if its connection outlived it, the later
    // error would show a box.
    void aDestroyedLauncherNoLongerListens()
    {
        RecordingDialogs dialogs;
        {
            RdpWindow launcher;
            launcher.pendingAction = 2;
        }
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("late"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void credentialChoices_data()
    {
        // rows lists each row as role|credId|displayName. Roles the catalogue does not name show
        // the role itself, as SR_CUSTOM and the lowercase sr_rdp_access do. selected is the row of
        // the last access role, row 3 in the third case after the lowercase one at row 1, or 0,
        // the None row, when there is none.
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("selected");
        QTest::newRow("roles and a credential")
            << QByteArray(
                   R"({"roles": ["SR_MAC_SCRIPT", "SR_RDP_ACCESS"], "credentials": [{"id": 7, "name": "Admin"}]})")
            << QStringList{"null|0|None", "SR_MAC_SCRIPT|0|Preferred Mac Credential",
                           "SR_RDP_ACCESS|0|Default RDP access credential", "|7|Admin"}
            << 2;
        QTest::newRow("no access role: None")
            << QByteArray(R"({"roles": ["SR_LOCAL_ADMINISTRATOR", "SR_CUSTOM"], "credentials": []})")
            << QStringList{"null|0|None", "SR_LOCAL_ADMINISTRATOR|0|Preferred Windows Local Admin",
                           "SR_CUSTOM|0|SR_CUSTOM"}
            << 0;
        QTest::newRow("last access role, any letter case")
            << QByteArray(R"({"roles": ["sr_rdp_access", "SR_LINUX_SCRIPT", "SR_RDP_ACCESS"]})")
            << QStringList{"null|0|None", "sr_rdp_access|0|sr_rdp_access",
                           "SR_LINUX_SCRIPT|0|Preferred Linux Credential",
                           "SR_RDP_ACCESS|0|Default RDP access credential"}
            << 3;
        // A credential without a name gets an empty name, and with no roles the selection stays on
        // None.
        QTest::newRow("credentials only") << QByteArray(R"({"credentials": [{"id": 3, "name": "a"}, {"id": 4}]})")
                                          << QStringList{"null|0|None", "|3|a", "|4|"} << 0;
    }

    void credentialChoices()
    {
        QFETCH(QByteArray, options);
        QFETCH(QStringList, rows);
        QFETCH(int, selected);
        answerCredentials(options);
        RdpWindow launcher;
        // QPointer turns null once the model is deleted, which the last check waits for.
        QPointer<CredentialListModel> first = launcher.credentialListModel;
        QSignalSpy published(&launcher, &RdpWindow::credentialListModelChanged);

        // requestCredentials sets pendingAction 1 until the answer is in.
        launcher.requestCredentials(42);
        QCOMPARE(launcher.pendingAction, 1);
        // The previous choices are gone at once; the service's arrive later.
        QCOMPARE(published.count(), 1);
        QCOMPARE(launcher.credentialListModel->rowCount(), 1);
        // The second announcement is the model built from the service's answer.
        QTRY_COMPARE(published.count(), 2);

        CredentialListModel *model = launcher.credentialListModel;
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList seen;
        for (int row = 0; row < model->rowCount(); ++row) {
            const CredentialRowItem item = model->atIndex(row);
            seen << QStringLiteral("%1|%2|%3").arg(item.role).arg(item.credId).arg(item.displayName);
        }
        QCOMPARE(seen, rows);
        QCOMPARE(launcher.property("selectedCredential").toInt(), selected);
        QCOMPARE(launcher.pendingAction, 0);

        // The options GET is the newest request, so it is read from the end of the log.
        const FakeService::Request request = lastSent();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(QString::fromUtf8(request.path), deviceUrl(42, "scripting/options"));
        // The lang query value is the default locale's name, for example en_US.
        QCOMPARE(request.query().queryItemValue("lang"), QLocale().name());
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-1"));
        // Replaced models go once the new one is announced.
        QTRY_VERIFY(!first);
    }

    void rdpRequestBody_data()
    {
        // credential is the credentialId expected in the body: absent for the None row and for an
        // index past the rows, the role string for a role row, the id for a credential row.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("autoProvision");
        QTest::addColumn<QJsonValue>("credential");
        QTest::newRow("none") << 0 << "eu-1" << false << true << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("role") << 1 << "" << true << false << QJsonValue("SR_RDP_ACCESS");
        QTest::newRow("credential") << 2 << "us" << false << false << QJsonValue(7);
        QTest::newRow("index outside the rows") << 3 << "us" << true << true << QJsonValue(QJsonValue::Undefined);
        // The gateway text contains JSON syntax; the body must still parse to a single
        // gatewayRegion string holding it, with no extra credentialId key.
        QTest::newRow("quote and backslash stay in the gateway")
            << 0 << R"(a", "credentialId": 9, "x": "\)" << false << false << QJsonValue(QJsonValue::Undefined);
    }

    void rdpRequestBody()
    {
        QFETCH(int, index);
        QFETCH(QString, gateway);
        QFETCH(bool, admin);
        QFETCH(bool, autoProvision);
        QFETCH(QJsonValue, credential);
        answerCredentials(R"({"roles": ["SR_RDP_ACCESS"], "credentials": [{"id": 7, "name": "Admin"}]})");
        // The RDP session reply is held, so no file download follows within the case.
        routeSessions(FakeService::Reply::held(FakeService::Reply::json("{}")));
        RdpWindow launcher;
        QSignalSpy published(&launcher, &RdpWindow::credentialListModelChanged);
        launcher.requestCredentials(42);
        QTRY_COMPARE(published.count(), 2);

        // After the answer the rows are None, SR_RDP_ACCESS and Admin, so index 3 is past the end
        // and logs the warning.
        if (index >= launcher.credentialListModel->rowCount())
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Can't find credential with index = %1").arg(index)));
        const int before = service.requestCount();
        // connectRDP takes no node id; the path shows it uses 42, the node that requestCredentials
        // was given.
        launcher.connectRDP(index, admin, gateway, autoProvision);
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), true);
        // connectRDP sets pendingAction 5 together with the busy flag.
        QCOMPARE(launcher.pendingAction, 5);
        // Only the session request counts: a late request of the case before may come in too.
        const QByteArray sessionPath = deviceUrl(42, "session/RDP_FILE").toUtf8();
        // requestsTo(path, before) on the service counts requests to that path from index before
        // on.
        QTRY_COMPARE(service.requestsTo(sessionPath, before).size(), 1);
        const FakeService::Request request = service.requestsTo(sessionPath, before).first();
        // gatewayRegion, autoProvision and connectionSettings.administrative_session are always in
        // the body; credentialId is added only when the chosen row supplies one.
        QJsonObject rdp{{"gatewayRegion", gateway},
                        {"autoProvision", autoProvision},
                        {"connectionSettings", QJsonObject{{"administrative_session", admin}}}};
        if (!credential.isUndefined())
            rdp.insert("credentialId", credential);
        QCOMPARE(bodyOf(request), (QJsonObject{{"rdp", rdp}}));
    }

    void sessionActions_data()
    {
        // code is the pendingAction each action sets. The four terminal actions share TERMINAL_WEB
        // and differ only in the shell and user in their body.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("TeamViewer") << "openTeamViewer" << 2 << QByteArray("TEAMVIEWER") << QByteArray("{}");
        QTest::newRow("Splashtop") << "openSplashtop" << 3 << QByteArray("SPLASHTOP") << QByteArray("{}");
        QTest::newRow("remote tool") << "openOrvexConnect" << 10 << QByteArray("ORVEX") << QByteArray(R"({"nc":{}})");
        QTest::newRow("terminal") << "openTerminal" << 6 << QByteArray("TERMINAL_WEB")
                                  << QByteArray(R"({"terminal":{"shell":"DEFAULT","user":"USER"}})");
        QTest::newRow("system terminal") << "openSystemTerminal" << 7 << QByteArray("TERMINAL_WEB")
                                         << QByteArray(R"({"terminal":{"shell":"DEFAULT","user":"SYSTEM"}})");
        QTest::newRow("PowerShell") << "openPowershell" << 8 << QByteArray("TERMINAL_WEB")
                                    << QByteArray(R"({"terminal":{"shell":"POWERSHELL","user":"USER"}})");
        QTest::newRow("system PowerShell") << "openSystemPowershell" << 9 << QByteArray("TERMINAL_WEB")
                                           << QByteArray(R"({"terminal":{"shell":"POWERSHELL","user":"SYSTEM"}})");
    }

    void sessionActions()
    {
        QFETCH(QString, action);
        QFETCH(int, code);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        Shell shell;
        RecordingDialogs dialogs;
        answerSessionsWithLinks(FakeService::Delivery::Held);
        RdpWindow launcher;
        // invokeMethod finds the action by name, so each one must be a slot or Q_INVOKABLE taking
        // an int.
        QVERIFY(QMetaObject::invokeMethod(&launcher, action.toLatin1().constData(), Q_ARG(int, 42)));
        QCOMPARE(launcher.pendingAction, code);
        // The reply is held, so the request can be checked while the action is still pending.
        QVERIFY(waitSent(1));

        const FakeService::Request request = sent(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(QString::fromUtf8(request.path), deviceUrl(42, "session/" + type));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(bodyOf(request), QJsonDocument::fromJson(body).object());

        // Releasing the held link lets the launcher hand it to the shell and then clear the
        // pending action.
        QVERIFY(service.release(request.index));
        QTRY_COMPARE(shell.opened, QStringList{"https://tools.example/" + type});
        QCOMPARE(launcher.pendingAction, 0);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void dashboardLink()
    {
        Shell shell;
        service.route("GET", "*", linkReply("https://dashboard.example/device/42"));
        RdpWindow launcher;
        // openInOrvex sets pendingAction 4 and asks for the dashboard link with redirect=false;
        // the returned URL goes to the shell as it is.
        launcher.openInOrvex(42);
        QCOMPARE(launcher.pendingAction, 4);
        QTRY_COMPARE(shell.opened, QStringList{"https://dashboard.example/device/42"});
        const FakeService::Request request = sent(0);
        QCOMPARE(QString::fromUtf8(request.path), deviceUrl(42, "dashboard-url"));
        QCOMPARE(request.query().queryItemValue("redirect"), QStringLiteral("false"));
        QCOMPARE(launcher.pendingAction, 0);
    }

    // What the service sends back is opened only when it fits the action.
    void receivedUrls_data()
    {
        // box is the expected "title|text" after "warning", or empty when the URL should open.
        // Every row uses node 5.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("box");
        const QString none;
        QTest::newRow("tool scheme") << "openTeamViewer"
                                     << "teamviewer10://control?device=1" << none;
        QTest::newRow("https for a tool") << "openSplashtop"
                                          << "https://my.example/st" << none;
        // service.url gives an http link on the fake service's own host, which a page action
        // accepts.
        QTest::newRow("environment's http for a page") << "openTerminal" << service.url("/terminal") << none;
        // orvexconnect is not in Shell::handled, so the opener fails and the launcher reports that
        // no application is set.
        QTest::newRow("no application") << "openOrvexConnect"
                                        << "orvexconnect://start"
                                        << "Unable to handle url|There is no application set to open the URL";
        // The trailing space in both texts is part of the expected message.
        QTest::newRow("empty") << "openTeamViewer"
                               << ""
                               << "Unable to handle url|Received URL is empty ";
        // Each of these is refused for a tool action whatever its letter case; the last entry
        // repeats search-ms in capitals.
        const QStringList refusedForTools{"file:///C:/Windows/System32/calc.exe",
                                          "smb://host/share/run.exe",
                                          "nfs://host/x",
                                          "ftp://host/x",
                                          "data:text/html,hi",
                                          "javascript:alert(1)",
                                          "vbscript:msgbox",
                                          "qrc:/main.qml",
                                          "search-ms:query=x&crumb=location:\\\\host\\share",
                                          "ms-msdt:/id PCWDiagnostic",
                                          "SEARCH-MS:query=x"};
        // The refused URL is shown in full in the box text.
        for (const QString &url : refusedForTools)
            QTest::newRow(qPrintable("tool refuses " + url))
                << "openTeamViewer" << url << "Unable to handle url|Received URL is not allowed " + url;
        // TeamViewer's own schemes are known: https or one of them, nothing else.
        for (const QString &url : {"teamviewer8://remotecontrol?connectcc=1", "tvcontrol1://control?device=1",
                                   "tvjoinv8://go.teamviewer.com/m1"})
            QTest::newRow(qPrintable("TeamViewer opens " + url)) << "openTeamViewer" << url << none;
        // splashtop and orvexconnect belong to other actions, and teamviewer10x only adds a suffix
        // to a known scheme, so the whole scheme must match, not a prefix.
        for (const QString &url : {"splashtop://session/1", "orvexconnect://start", "mailto:a@example.com",
                                   "teamviewer10x://control", "hcp://system/sysinfo"})
            QTest::newRow(qPrintable("TeamViewer refuses " + url))
                << "openTeamViewer" << url << "Unable to handle url|Received URL is not allowed " + url;
        // The other tools have schemes of their own; what reaches local or network
        // resources, runs code or hands a local path to a browser is refused (every scheme
        // is held in tst_sessionlinkpolicy).
        for (const QString &url : {"hcp://system/DFS/uplddrvinfo.htm", "jnlp://host/app.jnlp",
                                   "microsoft-edge:file:///C:/Users/Public/x.html", "calculator:", "cifs://host/share",
                                   "afp://host/share", "ldap://host/dc=x", "telnet://host:23"})
            QTest::newRow(qPrintable("Splashtop refuses " + url))
                << "openSplashtop" << url << "Unable to handle url|Received URL is not allowed " + url;
        // The orvexconnect scheme on its own passes the launcher (it reaches the opener in the "no
        // application" row), but a file URL inside the link is refused.
        QTest::newRow("remote tool refuses a local path inside its link")
            << "openOrvexConnect"
            << "orvexconnect:file:///C:/Windows/System32/calc.exe"
            << "Unable to handle url|Received URL is not allowed orvexconnect:file:///C:/Windows/System32/calc.exe";
        // st-business is in Shell::handled, so being accepted here means it is actually opened.
        QTest::newRow("Splashtop opens its scheme") << "openSplashtop"
                                                    << "st-business://com.splashtop.business?account=1" << none;
        // A page action refuses a tool scheme even though the shell could open it.
        QTest::newRow("page refuses a tool scheme") << "openPowershell"
                                                    << "teamviewer10://control"
                                                    << "Unable to handle url|Received URL is not allowed "
                                                       "teamviewer10://control";
        // A relative path has no scheme and is refused instead of being resolved against the
        // service.
        QTest::newRow("page refuses a relative link") << "openSystemTerminal"
                                                      << "/terminal"
                                                      << "Unable to handle url|Received URL is not allowed /terminal";
    }

    void receivedUrls()
    {
        QFETCH(QString, action);
        QFETCH(QString, url);
        QFETCH(QString, box);
        Shell shell;
        RecordingDialogs dialogs;
        // Every session POST answers with the row's URL, escaped as JSON.
        routeSessions(FakeService::Reply::json(QJsonDocument(QJsonObject{{"url", url}}).toJson()));
        RdpWindow launcher;
        // Node 5 is arbitrary, since the route answers whatever node is in the path.
        QVERIFY(QMetaObject::invokeMethod(&launcher, action.toLatin1().constData(), Q_ARG(int, 5)));
        if (box.isEmpty()) {
            // Compared in the QUrl(url).toString() form that Shell records.
            QTRY_COMPARE(shell.opened, QStringList{QUrl(url).toString()});
            QVERIFY(dialogs.shown.isEmpty());
        } else {
            // A refused or unopened link shows exactly one warning and reaches no handler.
            QTRY_COMPARE(dialogs.shown, QStringList{"warning|" + box});
            QVERIFY(shell.opened.isEmpty());
        }
        QCOMPARE(launcher.pendingAction, 0);
    }

    // A session link may carry a one-time token in its query or fragment: a refused one is
    // named in the log and the box without them.
    void refusedLinkIsNamedWithoutItsQuery_data()
    {
        // shown is the URL cut at its ? or #, which is how the box must name it.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tool") << "openSplashtop"
                              << "smb://host/share?access_token=s3cr3t&x=1#s3cr3t"
                              << "smb://host/share";
        QTest::newRow("TeamViewer") << "openTeamViewer"
                                    << "splashtop://session/1?token=s3cr3t"
                                    << "splashtop://session/1";
        QTest::newRow("page") << "openTerminal"
                              << "teamviewer10://control#s3cr3t"
                              << "teamviewer10://control";
        QTest::newRow("Remote Desktop file") << "connectRDP"
                                             << "file:///etc/passwd?sig=s3cr3t"
                                             << "file:///etc/passwd";
    }

    void refusedLinkIsNamedWithoutItsQuery()
    {
        QFETCH(QString, action);
        QFETCH(QString, url);
        QFETCH(QString, shown);
        Shell shell;
        RecordingDialogs dialogs;
        routeSessions(FakeService::Reply::json(QJsonDocument(QJsonObject{{"url", url}}).toJson()));
        RdpWindow launcher;
        // Messages from constructing the launcher are dropped, so the check covers only this
        // action.
        LogCapture::clear();
        if (action == QLatin1String("connectRDP")) {
            // connectRDP takes no node, so the node is set first; the other actions get node 5
            // through invokeMethod.
            launcher.setNodeId(42);
            launcher.connectRDP(0, false, QString(), false);
        } else {
            QVERIFY(QMetaObject::invokeMethod(&launcher, action.toLatin1().constData(), Q_ARG(int, 5)));
        }
        QTRY_COMPARE(dialogs.shown, QStringList{"warning|Unable to handle url|Received URL is not allowed " + shown});
        QVERIFY(shell.opened.isEmpty());
        // Neither the log nor the box may contain the query or fragment text.
        QVERIFY(!LogCapture::contains(QStringLiteral("s3cr3t")));
    }

    // Against a service over https, a plain http link is opened for nothing.
    void plainHttpLinkOfAnHttpsServiceIsRefused()
    {
        Shell shell;
        RecordingDialogs dialogs;
        // Switched to an https base only for this call, and switched back before the checks, so a
        // failing QCOMPARE cannot leave it set for later cases.
        OXUserSession::instance()->setEnvironment(QStringLiteral("https://secure.example"), false);
        RdpWindow launcher;
        Orvex::OXLink link;
        link.setUrl(new QString(QStringLiteral("http://secure.example/terminal")));
        // The link goes straight to the slot without a network request, so only the launcher's
        // check of http against an https service is exercised.
        launcher.onRequestDeviceSessionSignal(&link);
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
        QCOMPARE(
            dialogs.shown,
            QStringList{"warning|Unable to handle url|Received URL is not allowed http://secure.example/terminal"});
        QVERIFY(shell.opened.isEmpty());
    }

    void serviceErrorIsShownAndForgotten()
    {
        RecordingDialogs dialogs;
        // The 409 body's errorMessage and incidentId are both shown, joined by a newline and an
        // "Incident ID:" label.
        routeSessions(FakeService::Reply::json(R"({"errorMessage": "Device is offline", "incidentId": "i-9"})", 409));
        RdpWindow launcher;
        launcher.openSplashtop(42);
        QTRY_COMPARE(dialogs.shown, QStringList{"warning|Error|Device is offline\nIncident ID: i-9"});
        QCOMPARE(launcher.pendingAction, 0);
    }

    void failingRdpRequestEndsTheBusyStateBeforeTheBox()
    {
        RecordingDialogs dialogs;
        routeSessions(FakeService::Reply::json(R"({"errorMessage": "No gateway"})", 500));
        RdpWindow launcher;
        // Changes of the busy flag are written into the same list as the boxes, so their order is
        // checked: busy ends before the error box appears.
        connect(&launcher, &RdpWindow::isRDPRequestingChanged, this, [&] {
            dialogs.shown << (launcher.property("isRDPRequesting").toBool() ? QStringLiteral("busy|true")
                                                                            : QStringLiteral("busy|false"));
        });
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QStringLiteral("eu"), false);
        QTRY_COMPARE(dialogs.shown, (QStringList{"busy|true", "busy|false", "warning|Error|No gateway"}));
        QCOMPARE(launcher.pendingAction, 0);
    }

    void expiredTokenRefreshesOnceAndRepeatsTheActionOnce()
    {
        Shell shell;
        RecordingDialogs dialogs;
        int splashtop = 0;
        // The first SPLASHTOP request gets 401 and every later one a link; TEAMVIEWER always gets
        // a link. splashtop is captured by reference and outlives every request of the case.
        routeSessions([&splashtop](const FakeService::Request &request) {
            if (typeOf(request) == "TEAMVIEWER")
                return linkReply("teamviewer10://control");
            return ++splashtop == 1 ? FakeService::Reply::json(expiredToken, 401) : linkReply("splashtop://session/1");
        });
        RdpWindow launcher;
        QSignalSpy login(&launcher, &RdpWindow::showLogin);
        launcher.openSplashtop(42);
        QTRY_COMPARE(shell.opened, QStringList{"splashtop://session/1"});

        // One refresh: refresh-1 was exchanged for access-2, and the action was then sent again
        // with that token.
        QCOMPARE(tokenRequests(), 1);
        const QList<FakeService::Request> sent = requestsTo("SPLASHTOP");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer access-2"));
        QCOMPARE(QString::fromUtf8(sent.at(1).path), deviceUrl(42, "session/SPLASHTOP"));
        QCOMPARE(launcher.pendingAction, 0);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(login.count(), 0);

        // A later token, from anywhere, repeats nothing.
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
        // A second action still works; the SPLASHTOP count staying at 2 shows the earlier
        // tokenReceived did not resend the finished action.
        launcher.openTeamViewer(42);
        QTRY_COMPARE(shell.opened.size(), 2);
        QCOMPARE(requestsTo("SPLASHTOP").size(), 2);
    }

    void expiredTokenWithoutRefreshSignsOut_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("TeamViewer") << "openTeamViewer";
        QTest::newRow("Remote Desktop") << "connectRDP";
    }

    // Without a refresh token the 401 cannot be refreshed: the launcher clears the token and emits
    // showLogin, with no box, no token request and no busy state left.
    void expiredTokenWithoutRefreshSignsOut()
    {
        QFETCH(QString, action);
        RecordingDialogs dialogs;
        setSession(QStringLiteral("access-1"), QString());
        routeSessions(FakeService::Reply::json(expiredToken, 401));
        RdpWindow launcher;
        QSignalSpy login(&launcher, &RdpWindow::showLogin);
        if (action == "connectRDP") {
            launcher.setNodeId(42);
            launcher.connectRDP(0, false, QString(), false);
        } else {
            launcher.openTeamViewer(42);
        }
        QTRY_COMPARE(login.count(), 1);
        QCOMPARE(OXUserSession::instance()->accessToken, QString());
        QCOMPARE(launcher.pendingAction, 0);
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(tokenRequests(), 0);
    }

    void failedRefreshEndsAWaitingRemoteDesktopRequest()
    {
        RecordingDialogs dialogs;
        // The refresh is refused with invalid_grant; set before routeSessions so the new
        // authorization server takes it.
        tokenReplies = {FakeService::Reply::json(R"({"error": "invalid_grant"})", 400)};
        routeSessions(FakeService::Reply::json(expiredToken, 401));
        RdpWindow launcher;
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QString(), false);
        QTRY_COMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().startsWith("warning|Authentication error|"));
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        QCOMPARE(launcher.pendingAction, 0);
        // The auth error box ends the request: the RDP session is not sent a second time.
        QCOMPARE(requestsTo("RDP_FILE").size(), 1);
    }

    void refreshElsewhereDoesNotRepeatARequestInFlight()
    {
        Shell shell;
        // The TEAMVIEWER reply is held, so it is still in flight when the token changes.
        answerSessionsWithLinks(FakeService::Delivery::Held);
        RdpWindow launcher;
        launcher.openTeamViewer(42);
        QVERIFY(waitSent(1));

        // Another part of the program refreshed the token meanwhile.
        setSession(QStringLiteral("access-2"), QStringLiteral("refresh-2"));
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
        // Routes again without holding, so the next action is answered at once, while the
        // TEAMVIEWER reply already held waits for its release.
        answerSessionsWithLinks();
        launcher.openSplashtop(42);
        QTRY_COMPARE(shell.opened, QStringList{"https://tools.example/SPLASHTOP"});
        // The in-flight request went out with access-1 but still opens once released, and a token
        // arriving meanwhile does not resend it.
        QVERIFY(service.release(requestsTo("TEAMVIEWER").first().index));
        QTRY_COMPARE(shell.opened.size(), 2);
        QCOMPARE(shell.opened.last(), QStringLiteral("https://tools.example/TEAMVIEWER"));
        QCOMPARE(requestsTo("TEAMVIEWER").size(), 1);
        QCOMPARE(requestsTo("SPLASHTOP").first().header("Authorization"), QByteArray("Bearer access-2"));
    }

    // The request went out with the token that another part has replaced since: it is sent
    // again with the new one, without another refresh or a sign-out.
    void failureWithAReplacedTokenRepeatsWithTheNewOne()
    {
        Shell shell;
        RecordingDialogs dialogs;
        routeSessions([](const FakeService::Request &request) {
            // Only requests bearing access-1 fail, and those 401s are held, so the token can be
            // replaced before the failure lands.
            return request.header("Authorization") == "Bearer access-1"
                       ? FakeService::Reply::held(FakeService::Reply::json(expiredToken, 401))
                       : linkReply("teamviewer10://control");
        });
        RdpWindow launcher;
        QSignalSpy login(&launcher, &RdpWindow::showLogin);
        launcher.openTeamViewer(42);
        QVERIFY(waitSent(1));
        setSession(QStringLiteral("access-2"), QStringLiteral("refresh-2"));
        // The session is made to look freshly refreshed elsewhere: new tokens, lastRefreshMs set
        // to now and tokenReceived emitted.
        OXUserSession::instance()->lastRefreshMs = QDateTime::currentMSecsSinceEpoch();
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
        QVERIFY(service.release(sent(0).index));
        QTRY_COMPARE(shell.opened, QStringList{"teamviewer10://control"});
        // Two TEAMVIEWER requests: the failed one with access-1 and the repeat with access-2, with
        // no refresh of the launcher's own.
        QCOMPARE(requestsTo("TEAMVIEWER").size(), 2);
        QCOMPARE(tokenRequests(), 0);
        QCOMPARE(login.count(), 0);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(OXUserSession::instance()->accessToken, QStringLiteral("access-2"));
    }

    // Another part's request met the expired token first and its refresh is under way: the
    // launcher's own failure waits for that refresh rather than signing out.
    void failureDuringARefreshWaitsForIt()
    {
        Shell shell;
        RecordingDialogs dialogs;
        // The token reply is held, so the refresh started below stays in progress until it is
        // released.
        tokenReplies = {FakeService::Reply::held(FakeAuthorizationServer::tokenJson("access-2", "refresh-2"))};
        routeSessions([](const FakeService::Request &request) {
            return request.header("Authorization") == "Bearer access-1" ? FakeService::Reply::json(expiredToken, 401)
                                                                        : linkReply("teamviewer10://control");
        });
        RdpWindow launcher;
        QSignalSpy login(&launcher, &RdpWindow::showLogin);
        // A refresh started straight on the session stands for another part's; its token request
        // is sent(0).
        OXUserSession::instance()->refreshToken();
        QVERIFY(waitSent(1));
        QVERIFY(OXUserSession::instance()->isRefreshInProgress());
        LogCapture::clear();
        launcher.openTeamViewer(42);
        // The launcher's 401 is logged once while the session keeps access-1: it neither signs out
        // nor starts its own refresh.
        QTRY_COMPARE(LogCapture::count(QStringLiteral("On authentication required error")), 1);
        QCOMPARE(OXUserSession::instance()->accessToken, QStringLiteral("access-1"));
        // openTeamViewer's code 2 stays pending while the launcher waits for the refresh.
        QCOMPARE(launcher.pendingAction, 2);

        // Releasing the token reply completes the refresh, after which the launcher repeats its
        // request with access-2.
        QVERIFY(service.release(sent(0).index));
        QTRY_COMPARE(shell.opened, QStringList{"teamviewer10://control"});
        QCOMPARE(tokenRequests(), 1);
        QCOMPARE(login.count(), 0);
        QVERIFY(dialogs.shown.isEmpty());
        const QList<FakeService::Request> sentRequests = requestsTo("TEAMVIEWER");
        QCOMPARE(sentRequests.size(), 2);
        QCOMPARE(sentRequests.at(1).header("Authorization"), QByteArray("Bearer access-2"));
    }

    void credentialsOfAnotherDeviceAreDropped()
    {
        // Answers are held and named after the device in the path, so the case can release them
        // out of order and tell which one was applied.
        service.route("GET", "*", [](const FakeService::Request &request) {
            const QByteArray name = request.path.contains("/1/") ? "of one" : "of two";
            return FakeService::Reply::held(FakeService::Reply::json(
                "{\"credentials\": {\"credentials\": [{\"id\": 5, \"name\": \"" + name + "\"}]}}"));
        });
        RdpWindow launcher;
        QSignalSpy published(&launcher, &RdpWindow::credentialListModelChanged);
        // Each request first announces a cleared model, so published is 2 before any answer
        // arrives.
        launcher.requestCredentials(1);
        launcher.requestCredentials(2);
        QVERIFY(waitSent(2));
        // The two GETs may arrive in either order, so their indexes are picked by path.
        const int two = sent(0).path.contains("/2/") ? sent(0).index : sent(1).index;
        const int one = sent(0).path.contains("/2/") ? sent(1).index : sent(0).index;
        QVERIFY(service.release(two));
        // Device 2's answer is the third announcement, and its credential is at row 1.
        QTRY_COMPARE(published.count(), 3);
        QCOMPARE(launcher.credentialListModel->atIndex(1).displayName, QStringLiteral("of two"));

        // The first device's late answer, then a dialog for a third device.
        QVERIFY(service.release(one));
        // setNodeId announces a cleared model once (4 in all); device 1's late answer adds none.
        launcher.setNodeId(3);
        QCOMPARE(published.count(), 4);
        service.route("GET", "*", FakeService::Reply::json(R"({"credentials": {"roles": ["SR_RDP_ACCESS"]}})"));
        // One clear and one answer bring the count to 6, and 2 rows (None and the role) show
        // device 1's late answer was not applied on top.
        launcher.requestCredentials(3);
        QTRY_COMPARE(published.count(), 6);
        QCOMPARE(launcher.credentialListModel->rowCount(), 2);
        QCOMPARE(launcher.credentialListModel->atIndex(1).role, QStringLiteral("SR_RDP_ACCESS"));
    }

    void nothingOfOneAccountReachesTheNext()
    {
        Shell shell;
        answerCredentials(R"({"roles": ["SR_RDP_ACCESS"], "credentials": [{"id": 7, "name": "Admin"}]})");
        RdpWindow launcher;
        QSignalSpy published(&launcher, &RdpWindow::credentialListModelChanged);
        launcher.requestCredentials(42);
        QTRY_COMPARE(published.count(), 2);
        // Row 1, the SR_RDP_ACCESS row, is selected from the answer.
        QCOMPARE(launcher.property("selectedCredential").toInt(), 1);
        answerSessionsWithLinks(FakeService::Delivery::Held);
        launcher.openTeamViewer(42);
        // This case's requests so far are the options GET and the held TEAMVIEWER POST, sent(1).
        QVERIFY(waitSent(2));

        // Sign-out at once empties the model to the None row, resets the selection and forgets the
        // pending action.
        OXUserSession::instance()->clearToken();
        QCOMPARE(launcher.credentialListModel->rowCount(), 1);
        QCOMPARE(launcher.property("selectedCredential").toInt(), 0);
        QCOMPARE(launcher.pendingAction, 0);

        // The previous account's answer is cut off; the next account's dialog sends the
        // hidden combo's index without the previous credential.
        QVERIFY(service.release(sent(1).index));
        setSession(QStringLiteral("other-account"), QStringLiteral("other-refresh"));
        // tokenReceived(false) is emitted with the next account's tokens.
        Q_EMIT OXUserSession::instance()->tokenReceived(false);
        routeSessions([](const FakeService::Request &request) {
            return typeOf(request) == "RDP_FILE"
                       ? FakeService::Reply::held(FakeService::Reply::json("{}"))
                       : FakeService::Reply::json("{\"url\": \"https://tools.example/" + typeOf(request) + "\"}");
        });
        // Index 2 was the previous account's Admin row; the model now has one row, so atIndex
        // warns and no credentialId goes out.
        QTest::ignoreMessage(QtWarningMsg, "Can't find credential with index = 2");
        launcher.connectRDP(2, false, QStringLiteral("eu"), false);
        QTRY_COMPARE(requestsTo("RDP_FILE").size(), 1);
        const FakeService::Request rdp = requestsTo("RDP_FILE").first();
        QCOMPARE(rdp.header("Authorization"), QByteArray("Bearer other-account"));
        QVERIFY(!bodyOf(rdp).value("rdp").toObject().contains("credentialId"));
        launcher.openSplashtop(42);
        // The previous account's TEAMVIEWER link never opened: the only URL opened is the next
        // account's SPLASHTOP.
        QTRY_COMPARE(shell.opened, QStringList{"https://tools.example/SPLASHTOP"});
    }

    // Where Remote Desktop files go; emptied for every case that saves one.
    QString downloads() const { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }

    // Deletes nothing unless Downloads lies inside the home folder and under ORVEX_TEST_SCRATCH,
    // so only the run's scratch home is removed.
    void clearDownloads()
    {
        // Only ever the throwaway home's own folder.
        QVERIFY2(downloads().startsWith(QDir::homePath() + QLatin1Char('/')), qPrintable(downloads()));
        QVERIFY(qEnvironmentVariableIsSet("ORVEX_TEST_SCRATCH"));
        QVERIFY(downloads().startsWith(qEnvironmentVariable("ORVEX_TEST_SCRATCH")));
        QDir folder(downloads());
        if (folder.exists())
            QVERIFY(folder.removeRecursively());
    }

    // Where the launcher keeps its Remote Desktop files; emptied for every case that saves one.
    QString rdpFolder() const { return RdpFileStore::folder(); }
    // Hidden and system files are listed too, so a leftover temporary file would show up in the
    // comparisons.
    QStringList rdpFiles() const { return QDir(rdpFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // Same guard as clearDownloads, but only the scratch prefix is required.
    void clearRdpFolder()
    {
        QVERIFY2(rdpFolder().startsWith(qEnvironmentVariable("ORVEX_TEST_SCRATCH")), qPrintable(rdpFolder()));
        QDir folder(rdpFolder());
        if (folder.exists())
            QVERIFY(folder.removeRecursively());
    }

    // The file link is named like a program; what is saved and handed over is the device's
    // own Remote Desktop file in the program's folder, replacing the one an earlier Connect
    // left there. The user's Downloads folder, and a file of that name in it, stay as they
    // were.
    void rdpFileIsTheDevicesOwn_data()
    {
        // earlierFile puts a 42.rdp with other content in the program's folder before the launcher
        // is made.
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("first Connect") << false;
        QTest::newRow("earlier file replaced") << true;
    }

    void rdpFileIsTheDevicesOwn()
    {
        QFETCH(bool, earlierFile);
        clearDownloads();
        clearRdpFolder();
        // A 42.rdp of the user's own in Downloads must come through untouched.
        QVERIFY(QDir().mkpath(downloads()));
        {
            QFile mine(downloads() + "/42.rdp");
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("the user's own");
        }
        if (earlierFile) {
            QVERIFY(QDir().mkpath(rdpFolder()));
            QFile earlier(rdpFolder() + "/42.rdp");
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("full address:s:10.0.0.1");
        }
        Shell shell;
        RecordingDialogs dialogs;
        // The session link ends in .exe, yet the content is saved as 42.rdp, named after the node.
        routeSessions(linkReply(service.url("/files/x.exe")));
        service.route("GET", "/files/x.exe", FakeService::Reply(200, "full address:s:10.0.0.4"));
        RdpWindow launcher;
        QSignalSpy busy(&launcher, &RdpWindow::isRDPRequestingChanged);
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QStringLiteral("eu"), false);

        const QString path = rdpFolder() + "/42.rdp";
        // The shell receives a file URL to the saved 42.rdp.
        QTRY_COMPARE(shell.opened, QStringList{QUrl::fromLocalFile(path).toString()});
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        // Two changes: busy on at Connect, off once the file is handed over.
        QCOMPARE(busy.count(), 2);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(fileContent(path), QByteArray("full address:s:10.0.0.4"));
        // The User bits follow the current user and are masked out; what remains must be exactly
        // owner read and write, so group and others get nothing.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The folder likewise: owner read, write and execute only.
        QCOMPARE(QFile::permissions(rdpFolder()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Just the one file, with nothing left beside it.
        QCOMPARE(rdpFiles(), QStringList{"42.rdp"});
        QCOMPARE(QDir(downloads()).entryList(QDir::Files), QStringList{"42.rdp"});
        QCOMPARE(fileContent(downloads() + "/42.rdp"), QByteArray("the user's own"));
        clearDownloads();
    }

    // A link left at the device's file name is replaced by the file, never written
    // through: what it pointed to stays as it was, and the shell gets a plain file.
    void linkAtTheFileNameIsReplaced()
    {
        clearDownloads();
        clearRdpFolder();
        // The folder is made first so the link can be placed in it.
        QVERIFY(RdpFileStore::prepareFolder());
        const QString outside = downloads() + "/outside.txt";
        QVERIFY(QDir().mkpath(downloads()));
        {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not the program's");
        }
        Shell shell;
        RecordingDialogs dialogs;
        routeSessions(linkReply(service.url("/files/session.rdp")));
        service.route("GET", "/files/session.rdp", FakeService::Reply(200, "full address:s:10.0.0.4"));
        // Made once the launcher has cleared the folder at its start.
        RdpWindow launcher;
        const QString path = rdpFolder() + "/42.rdp";
        // path now links to outside.txt in Downloads, which must not be written.
        QVERIFY(QFile::link(outside, path));
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QStringLiteral("eu"), false);

        QTRY_COMPARE(shell.opened, QStringList{QUrl::fromLocalFile(path).toString()});
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(fileContent(outside), QByteArray("not the program's"));
        // The saved file took the link's place instead of writing through it.
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(fileContent(path), QByteArray("full address:s:10.0.0.4"));
        QCOMPARE(rdpFiles(), QStringList{"42.rdp"});
        clearDownloads();
    }

    // Connecting again and again to one device keeps one file, the last one served, and
    // every Connect starts Remote Desktop.
    void manyConnectsLeaveOneFile()
    {
        clearDownloads();
        clearRdpFolder();
        Shell shell;
        RecordingDialogs dialogs;
        routeSessions(linkReply(service.url("/files/session.rdp")));
        int served = 0;
        service.route("GET", "/files/session.rdp", [&served](const FakeService::Request &) {
            return FakeService::Reply(200, "full address:s:10.0.0." + QByteArray::number(++served));
        });
        RdpWindow launcher;
        QSignalSpy busy(&launcher, &RdpWindow::isRDPRequestingChanged);
        launcher.setNodeId(42);
        // 1001 Connects in one launcher; each must leave exactly one file.
        const int connects = 1001;
        for (int connect = 1; connect <= connects; ++connect) {
            launcher.connectRDP(0, false, QStringLiteral("eu"), false);
            // Busy, then done: two announcements per Connect.
            while (busy.count() < 2 * connect)
                QVERIFY2(busy.wait(10000), qPrintable(QStringLiteral("Connect %1").arg(connect)));
            // Any box fails the case at once with its Connect number, instead of waiting for a
            // later timeout.
            if (!dialogs.shown.isEmpty())
                QFAIL(qPrintable(QStringLiteral("Connect %1: %2").arg(connect).arg(dialogs.shown.first())));
        }
        // served counts file GETs, one per Connect.
        QCOMPARE(served, connects);
        QCOMPARE(shell.opened.size(), connects);
        // Every opened URL is the same file URL.
        QCOMPARE(QSet<QString>(shell.opened.cbegin(), shell.opened.cend()).size(), 1);
        QCOMPARE(shell.opened.last(), QUrl::fromLocalFile(rdpFolder() + "/42.rdp").toString());
        QCOMPARE(rdpFiles(), QStringList{"42.rdp"});
        // The file holds the last content served: with 1001 Connects, "full
        // address:s:10.0.0.1001".
        QCOMPARE(fileContent(rdpFolder() + "/42.rdp"), "full address:s:10.0.0." + QByteArray::number(connects));
        // Nothing was saved to Downloads.
        QCOMPARE(QDir(downloads()).entryList(QDir::Files), QStringList());
    }

    // Every launch starts signed out: what a run that ended abruptly left goes at the start.
    void rdpFilesOfAnEarlierRunGoAtTheStart()
    {
        // A file with an extra suffix after .rdp goes too: constructing the launcher empties the
        // folder.
        clearRdpFolder();
        QVERIFY(QDir().mkpath(rdpFolder()));
        for (const QString &name : {QStringLiteral("42.rdp"), QStringLiteral("42.rdp.a1B2c3")}) {
            QFile left(rdpFolder() + QLatin1Char('/') + name);
            QVERIFY(left.open(QIODevice::WriteOnly));
            left.write("full address:s:10.0.0.4");
        }
        RdpWindow launcher;
        QCOMPARE(rdpFiles(), QStringList());
    }

    // The files hold an account's connection settings: they go when its token is cleared
    // (sign-out) and when the launcher ends with the program.
    void rdpFilesGoAtSignOutAndAtExit_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("sign-out") << true;
        QTest::newRow("exit") << false;
    }

    void rdpFilesGoAtSignOutAndAtExit()
    {
        QFETCH(bool, signOut);
        clearRdpFolder();
        Shell shell;
        RecordingDialogs dialogs;
        routeSessions(linkReply(service.url("/files/session.rdp")));
        service.route("GET", "/files/session.rdp", FakeService::Reply(200, "rdp"));
        {
            RdpWindow launcher;
            // Two devices give two files, one per node.
            for (int node : {42, 43}) {
                launcher.setNodeId(node);
                launcher.connectRDP(0, false, QString(), false);
                // Waiting for busy to end between Connects keeps the two requests from
                // overlapping.
                QTRY_COMPARE(launcher.property("isRDPRequesting").toBool(), false);
            }
            QTRY_COMPARE(shell.opened.size(), 2);
            QCOMPARE(rdpFiles(), (QStringList{"42.rdp", "43.rdp"}));
            if (signOut) {
                // clearToken removes the files at once, while the launcher still lives.
                OXUserSession::instance()->clearToken();
                QCOMPARE(rdpFiles(), QStringList());
            }
        }
        // Once the launcher is destroyed, the folder is empty in both rows.
        QCOMPARE(rdpFiles(), QStringList());
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The dialog closes while its request runs: what comes back later downloads nothing,
    // opens nothing and shows nothing, and the next Connect works as usual.
    void closingTheDialogDropsWhatTheRequestBrings_data()
    {
        // link holds the session reply, error holds a 500, expired holds a 401, file holds the
        // download, and token answers 401 at once while the refresh reply is held.
        QTest::addColumn<QString>("stage");
        QTest::newRow("link not yet received") << "link";
        QTest::newRow("request fails later") << "error";
        QTest::newRow("expired token answered later") << "expired";
        QTest::newRow("file downloading") << "file";
        QTest::newRow("waiting for a refreshed token") << "token";
    }

    void closingTheDialogDropsWhatTheRequestBrings()
    {
        QFETCH(QString, stage);
        clearRdpFolder();
        Shell shell;
        RecordingDialogs dialogs;
        // In the token stage the refresh is held, so the launcher is still waiting on it when the
        // dialog closes.
        if (stage == "token")
            tokenReplies = {FakeService::Reply::held(FakeAuthorizationServer::tokenJson("access-2", "refresh-2"))};
        const QString firstLink = service.url("/files/42.rdp");
        const QString nextLink = service.url("/files/43.rdp");
        routeSessions([stage, firstLink, nextLink](const FakeService::Request &request) {
            // Requests for any other node, here 43, get the next link at once.
            if (!request.path.contains("/42/"))
                return linkReply(nextLink);
            if (stage == "error")
                return FakeService::Reply::held(FakeService::Reply::json(R"({"errorMessage": "No gateway"})", 500));
            if (stage == "expired")
                return FakeService::Reply::held(FakeService::Reply::json(expiredToken, 401));
            if (stage == "token")
                return FakeService::Reply::json(expiredToken, 401);
            return stage == "link" ? FakeService::Reply::held(linkReply(firstLink)) : linkReply(firstLink);
        });
        // Counts GETs of the first file; only the file stage reaches it, once.
        int firstFileRequests = 0;
        service.route("GET", "/files/42.rdp", [stage, &firstFileRequests](const FakeService::Request &) {
            ++firstFileRequests;
            return stage == "file" ? FakeService::Reply::held(FakeService::Reply(200, "first"))
                                   : FakeService::Reply(200, "first");
        });
        service.route("GET", "/files/43.rdp", FakeService::Reply(200, "next"));
        RdpWindow launcher;
        QSignalSpy login(&launcher, &RdpWindow::showLogin);
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QString(), false);
        // The token stage waits for the refresh request; the others wait until a held reply
        // exists.
        if (stage == "token")
            QTRY_COMPARE(tokenRequests(), 1);
        else
            QTRY_VERIFY(!service.heldRequests().isEmpty());
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), true);

        LogCapture::clear();
        // cancelRDP ends the busy state and the pending action at once, before any answer.
        launcher.cancelRDP();
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        QCOMPARE(launcher.pendingAction, 0);
        // A closed download's connection is gone; its release reaches nobody.
        for (int held : service.heldRequests())
            service.release(held);
        // Each stage waits until the first answer has reached the launcher: the new token, the log
        // line for a received link, or the session error line. The file stage has nothing further
        // to wait for.
        if (stage == "token")
            QTRY_COMPARE(OXUserSession::instance()->accessToken, QStringLiteral("access-2"));
        else if (stage == "link")
            QTRY_COMPARE(LogCapture::count(QStringLiteral("Device session url received")), 1);
        else if (stage != "file")
            QTRY_VERIFY(LogCapture::contains(QStringLiteral("Device session error")));

        // Another dialog, another device: its Connect goes through, and by the time its
        // file is open whatever the first answer could have started has come back.
        launcher.setNodeId(43);
        // Node 43's Connect must open only its own file; had the first answer gone on, 42.rdp
        // would appear in rdpFiles or opened.
        launcher.connectRDP(0, false, QString(), false);
        QTRY_VERIFY(!shell.opened.isEmpty());
        QCOMPARE(shell.opened, QStringList{QUrl::fromLocalFile(rdpFolder() + "/43.rdp").toString()});
        QCOMPARE(fileContent(rdpFolder() + "/43.rdp"), QByteArray("next"));
        QCOMPARE(rdpFiles(), QStringList{"43.rdp"});
        QCOMPARE(firstFileRequests, stage == "file" ? 1 : 0);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(login.count(), 0);
        // Two RDP_FILE requests: the first is not retried after the cancel.
        QCOMPARE(requestsTo("RDP_FILE").size(), 2);
        // Only the token stage made a token request, the one started before the cancel.
        QCOMPARE(tokenRequests(), stage == "token" ? 1 : 0);
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
    }

    // Each answer is taken for what its own request asked, whichever comes first.
    void sessionAnswersInReverseOrder_data()
    {
        QTest::addColumn<bool>("rdpFirst");
        QTest::newRow("TeamViewer, then Remote Desktop") << false;
        QTest::newRow("Remote Desktop, then TeamViewer") << true;
    }

    void sessionAnswersInReverseOrder()
    {
        QFETCH(bool, rdpFirst);
        clearDownloads();
        clearRdpFolder();
        Shell shell;
        RecordingDialogs dialogs;
        const QString fileLink = service.url("/files/session.rdp");
        // Both replies are held, so the case can release them against the order they were sent.
        routeSessions([fileLink](const FakeService::Request &request) {
            return FakeService::Reply::held(typeOf(request) == "RDP_FILE" ? linkReply(fileLink)
                                                                          : linkReply("teamviewer10://control?s=1"));
        });
        service.route("GET", "/files/session.rdp", FakeService::Reply(200, "rdp"));
        RdpWindow launcher;
        launcher.setNodeId(42);
        if (rdpFirst) {
            launcher.connectRDP(0, false, QString(), false);
            launcher.openTeamViewer(42);
        } else {
            launcher.openTeamViewer(42);
            launcher.connectRDP(0, false, QString(), false);
        }
        QVERIFY(waitSent(2));
        // later is the position in the log of the action started second; its answer is released
        // first.
        const int later = typeOf(sent(0)) == (rdpFirst ? "RDP_FILE" : "TEAMVIEWER") ? 1 : 0;
        QVERIFY(service.release(sent(later).index));
        QTRY_COMPARE(shell.opened.size(), 1);
        QVERIFY(service.release(sent(1 - later).index));
        QTRY_COMPARE(shell.opened.size(), 2);

        QVERIFY(shell.opened.contains("teamviewer10://control?s=1"));
        QVERIFY(shell.opened.contains(QUrl::fromLocalFile(rdpFolder() + "/42.rdp").toString()));
        // A single GET, for the RDP file: the TEAMVIEWER link is not downloaded.
        int fileRequests = 0;
        for (const FakeService::Request &request : service.requests())
            fileRequests += request.index >= first && request.method == "GET";
        QCOMPARE(fileRequests, 1);
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        QVERIFY(dialogs.shown.isEmpty());
        clearDownloads();
    }

    // Every way the Remote Desktop request can end leaves the dialog usable, before any box.
    void rdpRequestEnds_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("box");
        QTest::newRow("empty link") << "" << 0 << "warning|Unable to handle url|Received URL is empty ";
        QTest::newRow("local file link")
            << "file:///etc/passwd" << 0
            << "warning|Unable to handle url|Received URL is not allowed file:///etc/passwd";
        // A 404 on the file shows an error box; the case checks only its title.
        QTest::newRow("file not found") << "/files/missing.rdp" << 0 << "warning|Error|";
        // This row shortens the transfer timeout to 300 ms, and the box reports it as 1 second(s).
        QTest::newRow("download stalls") << "/files/stalled.rdp" << 300
                                         << "warning|Error|The download stalled for more than 1 second(s).";
    }

    void rdpRequestEnds()
    {
        QFETCH(QString, link);
        QFETCH(int, timeoutMs);
        QFETCH(QString, box);
        clearDownloads();
        clearRdpFolder();
        Shell shell;
        RecordingDialogs dialogs;
        const int usualTimeoutMs = Orvex::OXHttpRequestWorker::transferTimeoutMs();
        // The setter is static, so the guard restores the usual timeout when the case returns,
        // even after a failing check.
        const auto restoreTimeout =
            qScopeGuard([usualTimeoutMs] { Orvex::OXHttpRequestWorker::setTransferTimeoutMs(usualTimeoutMs); });
        if (timeoutMs > 0)
            Orvex::OXHttpRequestWorker::setTransferTimeoutMs(timeoutMs);
        // Links starting with / are made absolute on the fake service; the others are sent as they
        // are.
        routeSessions(linkReply(link.startsWith('/') ? service.url(link) : link));
        service.route("GET", "/files/missing.rdp", FakeService::Reply(404));
        service.route("GET", "/files/stalled.rdp",
                      FakeService::Reply::stalled(FakeService::Reply(200, QByteArray(10000, 's')), 100));
        RdpWindow launcher;
        connect(&launcher, &RdpWindow::isRDPRequestingChanged, this, [&] {
            dialogs.shown << (launcher.property("isRDPRequesting").toBool() ? QStringLiteral("busy|true")
                                                                            : QStringLiteral("busy|false"));
        });
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QString(), false);
        // Three entries in this order: busy on, busy off, then the box.
        QTRY_COMPARE(dialogs.shown.size(), 3);
        QCOMPARE(dialogs.shown.mid(0, 2), (QStringList{"busy|true", "busy|false"}));
        QVERIFY2(dialogs.shown.at(2).startsWith(box), qPrintable(dialogs.shown.at(2)));
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(QDir(downloads()).entryList(QDir::Files), QStringList());
        QCOMPARE(rdpFiles(), QStringList());
    }

    void signOutStopsTheRdpDownload()
    {
        clearDownloads();
        clearRdpFolder();
        Shell shell;
        RecordingDialogs dialogs;
        routeSessions(linkReply(service.url("/files/held.rdp")));
        service.route("GET", "/files/held.rdp", FakeService::Reply::held(FakeService::Reply(200, "rdp")));
        RdpWindow launcher;
        launcher.setNodeId(42);
        launcher.connectRDP(0, false, QString(), false);
        // Two requests: the session POST and the held file GET, sent(1).
        QVERIFY(waitSent(2));
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), true);
        OXUserSession::instance()->clearToken();
        // clearToken ends the busy state at once, without waiting for the download.
        QCOMPARE(launcher.property("isRDPRequesting").toBool(), false);
        // The released file arrives after sign-out and must be neither saved nor opened.
        QVERIFY(service.release(sent(1).index));
        // The next account's action is handed over; the ended one's file never is.
        setSession(QStringLiteral("other-account"), QStringLiteral("other-refresh"));
        routeSessions(linkReply("https://tools.example/next"));
        launcher.openSplashtop(42);
        QTRY_COMPARE(shell.opened, QStringList{"https://tools.example/next"});
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(QDir(downloads()).entryList(QDir::Files), QStringList());
        QCOMPARE(rdpFiles(), QStringList());
    }
};

// QTEST_MAIN creates a GUI application object, which QDesktopServices and the dialogs need.
QTEST_MAIN(TestRdpWindow)
#include "tst_rdpwindow.moc"
