/*
 * Supports the QML scene tests. QtQuickTest calls SceneTestSupport as its setup object, and the
 * object is published to QML as sceneTest. applicationAvailable installs the translator and
 * registers types. It also sets a fake platform probe, captures URL opening and starts a local
 * FakeService. qmlEngineAvailable then publishes the platform flags and builds fresh Dashboard,
 * RdpWindow and Login objects. Between tests, reset and resetMain clear the session state and
 * replace those objects. Request and dialog counts are measured from bases recorded by resetMain,
 * so each test sees only its own traffic.
 */
#include "scenetestsupport.h"

#include "fakeplatformprobe.h"
#include "oxplatformdetails.h"

#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "fakeservice.h"
#include "login.h"
#include "orvexconfig.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "quicktextures.h"
#include "rdpwindow.h"
#include "recordingdialogs.h"
#include "startup.h"
#include "urlopener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>

SceneTestSupport::SceneTestSupport() = default;

SceneTestSupport::~SceneTestSupport() = default;

void SceneTestSupport::applicationAvailable()
{
    // As at start-up: the en_US catalogue gives the environments their names.
    translator = std::make_unique<QTranslator>();
    // If loading fails, no translator is installed and the scenes run with untranslated text.
    if (translator->load(QStringLiteral(":/translations/OrvexDesktop_en_US.qm")))
        QCoreApplication::installTranslator(translator.get());
    Startup::registerSignInTypes();
    Startup::registerDeviceTypes();
    Startup::registerOrganizationTypes();
    // The update window belongs to platforms with an installer of their own; Linux has none.
    OXPlatformDetails::instance()->setProbe(std::make_unique<FakePlatformProbe>());
    // The sign-in plays the browser here instead of starting one, and nothing that the
    // scenes hand to the system (pages, session links, downloaded files) leaves the test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    // Both web schemes go to openUrl, which records the URL instead of opening a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    // Returning true reports the URL as handled to every caller of UrlOpener.
    UrlOpener::setOpener([this](const QUrl &t_url) {
        openUrl(t_url);
        return true;
    });
    dialogs = std::make_unique<RecordingDialogs>();
    service = std::make_unique<FakeService>();
    // Without a listening service no scene can run, so the run stops here.
    if (!service->start())
        qFatal("the local service could not listen");
    // Every request re-emits requestCountChanged, so QML bindings on the count are re-read.
    connect(service.get(), &FakeService::requestReceived, this, &SceneTestSupport::requestCountChanged);
}

void SceneTestSupport::qmlEngineAvailable(QQmlEngine *t_engine)
{
    engine = t_engine;
    engine->rootContext()->setContextProperty(QStringLiteral("sceneTest"), this);
    engine->rootContext()->setContextProperty(QStringLiteral("userSettings"), OXUserSettings::instance());
    engine->rootContext()->setContextProperty(QStringLiteral("IS_MAC"), OXPlatformDetails::instance()->isMac());
    engine->rootContext()->setContextProperty(QStringLiteral("IS_WIN"), OXPlatformDetails::instance()->isWindows());
    // Published through publishUpdateCheck, which can later change the same context property.
    publishUpdateCheck(OXPlatformDetails::instance()->hasUpdateCheck());
    resetMain();
    // reset runs second, so its environment, built-in host row 0, replaces the local service URL
    // that resetMain gave the session.
    reset(false, {}, builtinHost(0), true);
}

void SceneTestSupport::publishUpdateCheck(bool t_offered)
{
    engine->rootContext()->setContextProperty(QStringLiteral("HAS_UPDATE_CHECK"), t_offered);
}

void SceneTestSupport::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Context properties are set to null before their objects are destroyed, so no binding reads a
    // deleted object. engine stays null if no engine was ever made available.
    if (engine) {
        QQmlContext *context = engine->rootContext();
        for (const char *name : {"loginObject", "dashboard", "organizationList", "rdpWindowObject"})
            context->setContextProperty(QLatin1String(name), nullptr);
    }
    login.reset();
    launcher.reset();
    dashboard.reset();
    UrlOpener::setOpener(nullptr);
    dialogs.reset();
    service.reset();
    QuickTextures::release();
    // translator is null when applicationAvailable never ran.
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
}

void SceneTestSupport::openUrl(const QUrl &t_url)
{
    // Every call is appended, duplicates included, so scenes can count browser openings.
    openedUrls << t_url;
    Q_EMIT browserOpenCountChanged();
}

void SceneTestSupport::reset(bool t_qaMode, const QStringList &t_customEnvs, const QString &t_environment,
                             bool t_isProd)
{
    OXUserSettings *settings = OXUserSettings::instance();
    const QString session = QStringLiteral("Session");
    // Clearing the session keys keeps one test's environment choice from leaking into the next.
    for (const QString &key : {"selectedEnv", "selectedEnvIsProd", "customEnv"})
        settings->remove(session, key);
    settings->setValue(QStringLiteral("UI"), QStringLiteral("isQAMode"), t_qaMode);
    if (!t_customEnvs.isEmpty())
        settings->setValue(session, QStringLiteral("customEnv"), t_customEnvs);
    // The session ignores an environment that differs only in letter case.
    OXUserSession::instance()->setEnvironment(QStringLiteral("reset.invalid"), true);
    OXUserSession::instance()->setEnvironment(t_environment, t_isProd);

    // The old Login stays alive until the function returns, after its replacement has been
    // published.
    std::unique_ptr<Login> previous = std::move(login);
    login = std::make_unique<Login>();
    if (engine)
        engine->rootContext()->setContextProperty(QStringLiteral("loginObject"), login.get());
    openedUrls.clear();
    Q_EMIT browserOpenCountChanged();
}

QString SceneTestSupport::builtinHost(int t_row) const
{
    // An out-of-range row, e.g. -1, gives an empty string.
    return OrvexConfig::builtinHosts().value(t_row);
}

QString SceneTestSupport::sessionEnvironment() const
{
    return OXUserSession::instance()->environment;
}

bool SceneTestSupport::sessionIsProd() const
{
    return OXUserSession::instance()->isProd;
}

QVariant SceneTestSupport::storedValue(const QString &t_group, const QString &t_key) const
{
    return OXUserSettings::instance()->value(t_group, t_key, QVariant());
}

void SceneTestSupport::emitTokenReceived(bool t_isRefreshToken)
{
    // Emits the session's own signal, as if a real sign-in had delivered a token.
    Q_EMIT OXUserSession::instance()->tokenReceived(t_isRefreshToken);
}

void SceneTestSupport::emitAuthError(const QString &t_error)
{
    Q_EMIT OXUserSession::instance()->onAuthError(t_error);
}

void SceneTestSupport::resetMain()
{
    OXUserSession *session = OXUserSession::instance();
    // Both tokens are cleared, so each test starts signed out.
    session->setToken(QString());
    session->setRefreshToken(QString());
    session->setEnvironment(QStringLiteral("reset.invalid"), true);
    // The session is pointed at the local service, so its requests reach FakeService.
    session->setEnvironment(service->baseUrl(), true);
    service->clearRoutes();
    // Counts from here on are relative: requestCount and shownDialogs subtract these bases.
    requestBase = service->requestCount();
    shownBase = dialogs->shown.size();

    // The new objects are published before the old ones go, so that no binding of a scene
    // still open meets a deleted object.
    std::unique_ptr<Dashboard> previousDashboard = std::move(dashboard);
    std::unique_ptr<RdpWindow> previousLauncher = std::move(launcher);
    dashboard = std::make_unique<Dashboard>();
    launcher = std::make_unique<RdpWindow>();
    Startup::connectLauncher(*launcher, *dashboard);
    if (engine) {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("dashboard"), dashboard.get());
        context->setContextProperty(QStringLiteral("organizationList"), &dashboard->organizationList);
        context->setContextProperty(QStringLiteral("rdpWindowObject"), launcher.get());
    }
    // The old objects are destroyed only now, after their replacements are published.
    previousDashboard.reset();
    previousLauncher.reset();
    // The cached device lists belong to the process, not to the controller, and outlive a
    // test's sign-out: kept, a scene would show the rows of an earlier test's devices at once,
    // under the same ids, until its own list arrives.
    CachedDevicesManager::instance()->clear();
    openedUrls.clear();
    Q_EMIT browserOpenCountChanged();
    Q_EMIT requestCountChanged();
    Q_EMIT shownDialogsChanged();
}

int SceneTestSupport::requestCount() const
{
    // Zero once the service is gone, e.g. after cleanupTestCase.
    return service ? service->requestCount() - requestBase : 0;
}

QStringList SceneTestSupport::shownDialogs() const
{
    // Only the dialogs shown since the last base, e.g. base 3 with 5 shown gives the last 2.
    return dialogs ? dialogs->shown.mid(shownBase) : QStringList();
}

void SceneTestSupport::clearShownDialogs()
{
    // The record is kept; only the base moves forward.
    shownBase = dialogs->shown.size();
    Q_EMIT shownDialogsChanged();
}

QStringList SceneTestSupport::openedUrlTexts() const
{
    QStringList texts;
    for (const QUrl &url : openedUrls)
        texts << url.toString();
    return texts;
}

void SceneTestSupport::route(const QString &t_method, const QString &t_path, int t_status, const QString &t_body,
                             bool t_held)
{
    // Every routed reply is sent with a JSON content type.
    FakeService::Reply reply(t_status, t_body.toUtf8(),
                             {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}});
    // A held reply waits until releaseHeld lets it go.
    service->route(t_method.toUtf8(), t_path.toUtf8(), t_held ? FakeService::Reply::held(reply) : reply);
}

void SceneTestSupport::routeUnderWay(const QString &t_path, int t_size, int t_sentBytes)
{
    // Always a GET with status 200; the body is t_size filler bytes, e.g. 1000 gives 1000 bytes.
    service->route("GET", t_path.toUtf8(),
                   FakeService::Reply::stalled(FakeService::Reply(200, QByteArray(t_size, 'u')), t_sentBytes));
}

bool SceneTestSupport::releaseHeld()
{
    const QList<int> held = service->heldRequests();
    // Releases the first listed held request; gives false, without calling release, when none is
    // held.
    return !held.isEmpty() && service->release(held.first());
}

QVariantMap SceneTestSupport::request(int t_index) const
{
    // t_index counts from requestBase: 0 is the first request since the last resetMain.
    const FakeService::Request request = service->request(requestBase + t_index);
    return {{QStringLiteral("method"), QString::fromUtf8(request.method)},
            {QStringLiteral("path"), QString::fromUtf8(request.path)},
            {QStringLiteral("query"), request.query().toString(QUrl::FullyDecoded)},
            {QStringLiteral("body"), QString::fromUtf8(request.body)},
            {QStringLiteral("authorization"), QString::fromUtf8(request.header("Authorization"))}};
}

int SceneTestSupport::requestsTo(const QString &t_path) const
{
    int count = 0;
    const QList<FakeService::Request> requests = service->requests();
    // Starts at requestBase, so earlier tests' requests are not counted; the path must match
    // exactly.
    for (int i = requestBase; i < requests.size(); ++i) {
        if (QString::fromUtf8(requests.at(i).path) == t_path)
            ++count;
    }
    return count;
}

void SceneTestSupport::signIn(const QString &t_accessToken)
{
    OXUserSession *session = OXUserSession::instance();
    session->tokenType = QStringLiteral("Bearer");
    session->setToken(t_accessToken);
    session->setRefreshToken(QStringLiteral("refresh-") + t_accessToken);
    // Expiry is one hour ahead on the session's own clock.
    session->tokenExpiry = session->currentDateTime().addSecs(3600);
    // false marks this as a fresh token, not a refreshed one.
    Q_EMIT session->tokenReceived(false);
}

void SceneTestSupport::dropRefreshToken()
{
    OXUserSession::instance()->setRefreshToken(QString());
}
