/*
 * Holds the process's one signed-in session. It keeps the environment and the URLs and client id
 * derived from it, the access and refresh tokens with their expiry, and the OAuth 2
 * authorization-code flow that obtains them. requestToken always builds a new flow with a fresh
 * state and a loopback listener, opens the browser and exchanges the code from the first matching
 * callback. refreshToken reuses the current flow or builds one. Tokens from either path go through
 * saveSession into the settings, the keychain and the members, and outcomes leave as tokenReceived
 * or onAuthError. The clock can be replaced, and both the expiry and the refresh throttle read it.
 */
#include "oxusersession.h"
#include "settingskeys.h"
#include "urlopener.h"

#include "crashreportendpoint.h"
#include "crashreporter.h"
#include "keychainmanager.h"
#include "orvexconfig.h"
#include "oxusersettings.h"

#include "orvexoauth2flow.h"
#include "orvexoauthreplyhandler.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>

namespace {
// Below this many milliseconds after a refresh attempt no new one is tried.
constexpr qint64 refreshIntervalMs = 10000;

// Space-separated scope list given to every flow through setScope; it is the same in production
// and in other environments.
const QString scope = QStringLiteral("monitoring management control offline_access");

// Default time source; setClock falls back to it when handed an empty function.
qint64 systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The state and the code verifier travel in the query: URLs are logged without it.
QUrl withoutQuery(const QUrl &t_url)
{
    return t_url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// Form-body value that reaches the service unchanged whatever characters it holds.
QString formValue(const QString &t_value)
{
    // toPercentEncoding leaves only A-Z, a-z, 0-9 and -._~ as they are, so "a+b/c" becomes
    // "a%2Bb%2Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(t_value));
}

// The reporting endpoint of the build. ORVEXDESKTOP_CRASH_REPORT_DSN replaces it so that
// tests can receive the reports, but only by one on this machine (reports hold the user's
// id and server answers) or by nothing at all: empty keeps reports without sending them.
QString crashReportDsn()
{
    const char *const variable = "ORVEXDESKTOP_CRASH_REPORT_DSN";
    const QString built = QString::fromUtf8(OrvexConfig::crashReportDsn);
    if (!qEnvironmentVariableIsSet(variable))
        return built;
    const QString replacement = qEnvironmentVariable(variable);
    // An empty replacement is returned before any parsing, so it never has to be a valid endpoint.
    if (replacement.isEmpty() || CrashReportEndpoint::fromDsn(replacement).isLoopback())
        return replacement;
    qWarning() << "[SENTRY]" << variable << "ignored: it must name this machine";
    return built;
}

// The filter that was installed before this one, kept so that its decisions still apply; null when
// there was none.
QLoggingCategory::CategoryFilter previousCategoryFilter = nullptr;

// Qt NetworkAuth logs the whole authorization URL, with the state and the code verifier,
// at debug level: keep its debug output off whatever the logging rules say.
void quietNetworkAuthDebug(QLoggingCategory *t_category)
{
    // The earlier filter runs first, so the debug switch-off below overrides whatever it set.
    if (previousCategoryFilter)
        previousCategoryFilter(t_category);
    // Comparing the first 14 characters, the length of "qt.networkauth", also catches every
    // category whose name starts with that prefix.
    if (qstrncmp(t_category->categoryName(), "qt.networkauth", 14) == 0)
        t_category->setEnabled(QtDebugMsg, false);
}

// Status text for the log; "Unknown" covers any value outside the four listed.
const char *statusName(QAbstractOAuth::Status t_status)
{
    switch (t_status) {
    case QAbstractOAuth::Status::NotAuthenticated:
        return "NotAuthenticated";
    case QAbstractOAuth::Status::TemporaryCredentialsReceived:
        return "TemporaryCredentialsReceived";
    case QAbstractOAuth::Status::Granted:
        return "Granted";
    case QAbstractOAuth::Status::RefreshingToken:
        return "RefreshingToken";
    }
    return "Unknown";
}
} // namespace

// Built on the first call and destroyed at program exit; every caller shares this one object.
OXUserSession *OXUserSession::instance()
{
    static OXUserSession session;
    return &session;
}

OXUserSession::OXUserSession()
    : clock(systemClock)
{
    // Starts as now so that the expiry holds a valid time before any token is saved; with an empty
    // token isTokenAlive is false anyway.
    tokenExpiry = currentDateTime();
    // installFilter returns the filter it replaces; storing it lets quietNetworkAuthDebug chain to
    // it.
    previousCategoryFilter = QLoggingCategory::installFilter(quietNetworkAuthDebug);
    // The reporter must outlive the session, whose destructor stops it: function-local
    // statics are destroyed in the reverse order of their construction.
    CrashReporter::instance();
}

OXUserSession::~OXUserSession()
{
    CrashReporter::instance()->close();
}

QString OXUserSession::tokenKey()
{
    return QStringLiteral("Orvex Desktop Token");
}

QString OXUserSession::refreshTokenKey()
{
    return QStringLiteral("Orvex Desktop Refresh Token");
}

void OXUserSession::setClock(Clock t_clock)
{
    // Example: setClock([]{ return 1000; }) makes currentDateTime() one second after the epoch;
    // setClock({}) brings back systemClock.
    clock = t_clock ? std::move(t_clock) : Clock(systemClock);
}

qint64 OXUserSession::currentMSecsSinceEpoch() const
{
    return clock();
}

QDateTime OXUserSession::currentDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(clock());
}

QString OXUserSession::randomString(int t_length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    constexpr quint32 alphabetSize = sizeof(alphabet) - 1;
    static_assert(alphabetSize == 63, "63 characters");
    // Rejected draws mean the loop can take more than t_length rounds; a t_length of 0 or less
    // gives an empty string at once.
    QString result;
    result.reserve(t_length);
    while (result.size() < t_length) {
        // Six random bits give 0..63; dropping 63 keeps every character equally likely.
        const quint32 index = QRandomGenerator::system()->generate() & 63u;
        if (index < alphabetSize)
            result += QLatin1Char(alphabet[index]);
    }
    return result;
}

void OXUserSession::setEnvironment(const QString &t_environment, const bool &t_isProd)
{
    // Names that are equal apart from case return here, before isProd is assigned, so the reporter
    // is not restarted and the earlier isProd stays.
    if (environment.compare(t_environment, Qt::CaseInsensitive) == 0)
        return;
    environment = t_environment;
    isProd = t_isProd;
    qDebug() << "Set environment" << environment << ", isProd =" << isProd;
    // The reporter is started again for each new environment, with the user id and type as they
    // stand at this moment.
    initSentry();
}

QString OXUserSession::baseUrl() const
{
    return environment.startsWith(QLatin1String("http")) ? environment : QStringLiteral("https://") + environment;
}

QString OXUserSession::apiBasePath() const
{
    // Production serves the API at the host root and other environments under /ws/api, matching
    // the /ws prefix in oauthPath.
    return isProd ? QString() : QStringLiteral("/ws/api");
}

QString OXUserSession::oauthPath() const
{
    return isProd ? QStringLiteral("/oauth") : QStringLiteral("/ws/oauth");
}

QString OXUserSession::clientId() const
{
    return isProd ? OrvexConfig::oauthClientIdBuiltin() : OrvexConfig::oauthClientIdCustom();
}

QString OXUserSession::authorizationValue() const
{
    // Header value such as "Bearer abc"; an empty tokenType still leaves the leading blank.
    return tokenType + QLatin1Char(' ') + accessToken;
}

bool OXUserSession::canRefreshToken() const
{
    // The interval test is strict: with lastRefreshMs at 5000, 15000 is refused and 15001 is
    // allowed. With the system clock, the initial 0 lets the first refresh through.
    const bool can = !refreshTokenValue.isEmpty() && currentMSecsSinceEpoch() - lastRefreshMs > refreshIntervalMs;
    qDebug() << (can ? "App can refresh token" : "App can't refresh token");
    return can;
}

bool OXUserSession::isSessionInvalid() const
{
    // Expiry is not checked here: an expired token still counts as a valid session as long as a
    // refresh may be tried.
    if (accessToken.isEmpty()) {
        qDebug() << "Session is invalid. Saved token is empty";
        return true;
    }
    // A token with no refresh token, or one within the throttle interval of the last refresh
    // attempt, counts as invalid here.
    if (canRefreshToken())
        return false;
    qDebug() << "Session is invalid. Refresh token is empty";
    return true;
}

bool OXUserSession::isTokenAlive() const
{
    // An expiry equal to the current instant still counts as alive.
    return !accessToken.isEmpty() && tokenExpiry >= currentDateTime();
}

bool OXUserSession::isRefreshInProgress() const
{
    // False when no flow exists yet, as after startup or after abandonAuthorization.
    return authFlow && authFlow->status() == QAbstractOAuth::Status::RefreshingToken;
}

void OXUserSession::setToken(const QString &t_token)
{
    accessToken = t_token;
    qDebug() << "Set token";
}

void OXUserSession::setRefreshToken(const QString &t_token)
{
    refreshTokenValue = t_token;
    qDebug() << "Set refresh token";
}

void OXUserSession::clearToken()
{
    qDebug() << "Start clear session";
    OXUserSettings *settings = OXUserSettings::instance();
    settings->remove(SettingsKeys::sessionGroup, SettingsKeys::token);
    // The stored expiry becomes 0 seconds since the epoch, long past, instead of being removed.
    settings->setValue(SettingsKeys::sessionGroup, SettingsKeys::expiresIn, qint64(0));
    KeychainManager::instance()->removeValue(tokenKey());
    // The refresh token, in memory and in storage, is left in place so that a later refresh can
    // still run.
    setToken(QString());
    tokenExpiry = currentDateTime();
    // Emitted after memory and storage are cleared, so handlers already see the empty token.
    Q_EMIT tokenInvalidated();
    qDebug() << "End clear session";
}

void OXUserSession::clearRefreshToken()
{
    OXUserSettings::instance()->remove(SettingsKeys::sessionGroup, SettingsKeys::refreshToken);
    KeychainManager::instance()->removeValue(refreshTokenKey());
    // Unlike clearToken, this emits no signal.
    setRefreshToken(QString());
}

void OXUserSession::saveSession(const QVariantMap &t_response)
{
    const QString token = t_response.value(QStringLiteral("access_token")).toString();
    // Without an access token the answer changes nothing, not even the refresh token or the
    // expiry.
    if (token.isEmpty()) {
        qDebug() << "Token is empty";
        return;
    }
    const QString type = t_response.value(QStringLiteral("token_type")).toString();
    QString refresh = t_response.value(QStringLiteral("refresh_token")).toString();
    // A refresh answered without a new refresh token leaves the old one valid.
    if (refresh.isEmpty() && isRefreshing)
        refresh = refreshTokenValue;
    bool isNumber = false;
    // QVariant converts numbers and numeric strings alike; anything else gives 0, so the expiry
    // becomes now. Example: expires_in 3600 at 12:00 gives 13:00, stored as seconds since the
    // epoch.
    qint64 lifetime = t_response.value(QStringLiteral("expires_in")).toLongLong(&isNumber);
    if (!isNumber)
        lifetime = 0;
    const QDateTime expiry = currentDateTime().addSecs(lifetime);

    OXUserSettings *settings = OXUserSettings::instance();
    // The type goes into the settings even when it is empty, while the member below keeps the
    // previous type in that case.
    settings->setValue(SettingsKeys::sessionGroup, SettingsKeys::tokenType, type);
    settings->setValue(SettingsKeys::sessionGroup, SettingsKeys::expiresIn, expiry.toSecsSinceEpoch());

    KeychainManager::instance()->setValue(tokenKey(), token);
    // A sign-in answered without a refresh token stores an empty value here.
    KeychainManager::instance()->setValue(refreshTokenKey(), refresh);

    setToken(token);
    setRefreshToken(refresh);
    if (!type.isEmpty())
        tokenType = type;
    tokenExpiry = expiry;
    qDebug() << "Token saved";
}

void OXUserSession::initSentry()
{
    CrashReporterOptions options;
    options.dsn = crashReportDsn();
    options.environment = environment;
    options.release = QString::fromUtf8(OrvexConfig::appVersion);
    options.debug = true;
    // The folder is created before the reporter starts, so that its database path exists.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dataFolder);
    options.databasePath = dataFolder + QStringLiteral("/.sentry.native");

    qInfo() << "[SENTRY] version" << CrashReporter::version;
    CrashReporter *reporter = CrashReporter::instance();
    if (reporter->init(options))
        qInfo() << "[SENTRY] init successfully";
    else
        qWarning() << "[SENTRY] init with error";

    // User and extras are set whether init succeeded or not.
    reporter->setUser(QJsonObject{{QStringLiteral("userId"), userId}, {QStringLiteral("userType"), userType}});
    reporter->setExtra(QStringLiteral("OS"),
                       QJsonObject{{QStringLiteral("productName"), QSysInfo::prettyProductName()},
                                   {QStringLiteral("productType"), QSysInfo::productType()},
                                   {QStringLiteral("productVersion"), QSysInfo::productVersion()},
                                   {QStringLiteral("currentCpuArchitecture"), QSysInfo::currentCpuArchitecture()},
                                   {QStringLiteral("buildCpuArchitecture"), QSysInfo::buildCpuArchitecture()}});
    reporter->setTag(QStringLiteral("os"), QSysInfo::productType());
}

void OXUserSession::initAuthFlow()
{
    // An existing flow is reused as it is, with its state, listener and client; requestToken
    // discards it first to get fresh ones.
    if (authFlow)
        return;
    // One state per flow: the same value goes to the flow and to the listener's expected state
    // below.
    state = randomString();
    const QUrl authorizationUrl(
        baseUrl() + (isProd ? QStringLiteral("/oauth/authorize") : QStringLiteral("/ws/oauth/authorize")));
    qDebug() << "Auth URL" << withoutQuery(authorizationUrl);

    OrvexOAuth2Flow *flow = new OrvexOAuth2Flow(this);
    authFlow = flow;
    flow->setScope(scope);
    flow->setAuthorizationUrl(authorizationUrl);
    flow->setClientIdentifier(clientId());
    flow->setAccessTokenUrl(
        QUrl(baseUrl() + (isProd ? QStringLiteral("/oauth/token") : QStringLiteral("/ws/oauth/token"))));
    flow->setState(state);
    flow->setRefreshToken(refreshTokenValue);

    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl &t_url) {
        // A failed browser launch leaves the flow and its listener in place; only the error is
        // reported.
        if (UrlOpener::openUrl(t_url))
            return;
        qWarning() << "Unable to open the browser for sign-in";
        Q_EMIT onAuthError(tr("The web browser could not be opened for sign-in. Please check that a default browser is "
                              "set and try again."));
    });

    flow->setModifyParametersFunction([this, flow](QAbstractOAuth::Stage t_stage, QVariantMap *t_parameters) {
        switch (t_stage) {
        case QAbstractOAuth::Stage::RequestingAuthorization:
            // Each authorization request gets a new verifier, and the token request of the same
            // flow sends it back, so a second authorization replaces the first one's.
            codeVerifier = randomString(codeVerifierLength);
            // With the method "plain" the challenge is the verifier itself.
            t_parameters->insert(QStringLiteral("code_challenge"), codeVerifier);
            t_parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("plain"));
            break;
        case QAbstractOAuth::Stage::RequestingAccessToken:
            t_parameters->insert(QStringLiteral("code_verifier"), codeVerifier);
            break;
        case QAbstractOAuth::Stage::RefreshingAccessToken:
            // The library would send the refresh token unencoded, and "+" would arrive
            // as a blank. The client is the one the flow was created for.
            t_parameters->insert(QStringLiteral("refresh_token"),
                                 formValue(t_parameters->value(QStringLiteral("refresh_token")).toString()));
            t_parameters->insert(QStringLiteral("client_id"), formValue(flow->clientIdentifier()));
            break;
        case QAbstractOAuth::Stage::RequestingTemporaryCredentials:
            break;
        }
    });

    // The probe takes a free loopback port from the system and releases it when the block ends, so
    // that the handler can bind it. port stays 0 if the probe could not listen.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
            port = probe.serverPort();
    }
    // A child of the flow: a discarded flow takes its listener with it.
    auto *handler = new OrvexOAuthReplyHandler(port, flow);
    // If binding the probed port failed, any free port is taken instead.
    if (!handler->isListening())
        handler->listen(0);
    handler->setCallbackText(tr("Please return to the app."));
    // Redirects with any other state (an older tab, a page that found the port) are
    // answered and dropped by the listener itself.
    handler->setExpectedState(state);
    flow->setReplyHandler(handler);

    // Token answers from both the code exchange and a refresh are saved through this one path.
    connect(handler, &QAbstractOAuthReplyHandler::tokensReceived, this, [this](const QVariantMap &t_tokens) {
        qDebug() << "replyHandler.tokensReceived";
        saveSession(t_tokens);
    });
    connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            [] { qDebug() << "replyHandler.callbackReceived"; });
    // Token request failures are sorted by flow status in onTokenRequestError.
    connect(handler, &OrvexOAuthReplyHandler::onRequestError, this, &OXUserSession::onTokenRequestError);
    connect(flow, &QAbstractOAuth2::stateChanged, this, [] { qDebug() << "authFlow.stateChanged"; });
    connect(flow, &QAbstractOAuth::statusChanged, this, [](QAbstractOAuth::Status t_status) {
        qDebug().noquote() << QStringLiteral("authFlow.statusChanged: ") + QLatin1String(statusName(t_status));
    });
    connect(flow, &QAbstractOAuth2::authorizationCallbackReceived, this, &OXUserSession::onAuthorizationCallback);
    connect(flow, &QAbstractOAuth::granted, this, [this] {
        qDebug() << "authFlow.granted";
        // isRefreshing tells listeners whether the grant came from a refresh or from a sign-in.
        Q_EMIT tokenReceived(isRefreshing);
    });
    connect(flow, &QAbstractOAuth::tokenChanged, this, [] { qDebug() << "authFlow.tokenChanged"; });
    connect(flow, &QAbstractOAuth::finished, this, [] { qDebug() << "authFlow.finished"; });
    connect(flow, &QAbstractOAuth::authorizationUrlChanged, this,
            [](const QUrl &t_url) { qDebug() << "authFlow.authorizationUrlChanged" << withoutQuery(t_url); });
}

void OXUserSession::discardAuthFlow()
{
    if (!authFlow)
        return;
    OrvexOAuth2Flow *flow = authFlow;
    // Cleared first, so that nothing run during the teardown below finds the old flow through the
    // session.
    authFlow = nullptr;
    // Nothing of the old flow may reach the session any more, and its browser tab must
    // find the listener closed.
    QAbstractOAuthReplyHandler *handler = flow->replyHandler();
    if (handler)
        handler->disconnect(this);
    if (auto *server = qobject_cast<OrvexOAuthReplyHandler *>(handler))
        server->close();
    flow->disconnect(this);
    // deleteLater puts off deletion until control returns to the event loop; the handler, a child
    // of the flow, goes with it.
    flow->deleteLater();
}

void OXUserSession::requestToken()
{
    discardAuthFlow();
    // Reset before the new flow exists, so that the flow's first valid callback is accepted.
    callbackAccepted = false;
    initAuthFlow();
    qDebug() << "Start request token";
    // Set after initAuthFlow, so a grant from this flow reports false.
    isRefreshing = false;
    // A listener that could not bind any port ends the attempt before the browser is opened.
    const auto *handler = qobject_cast<OrvexOAuthReplyHandler *>(authFlow->replyHandler());
    if (!handler || !handler->isListening()) {
        qWarning() << "Unable to listen for the sign-in redirect";
        Q_EMIT onAuthError(tr("Error occurred during authorization"));
        return;
    }
    // grant() leads to authorizeWithBrowser, which opens the sign-in page.
    authFlow->grant();
}

void OXUserSession::abandonAuthorization()
{
    // Without a flow there is nothing to drop, and the flags are left as they are.
    if (!authFlow)
        return;
    qDebug() << "Abandon authorization flow";
    discardAuthFlow();
    callbackAccepted = false;
    isRefreshing = false;
}

void OXUserSession::onAuthorizationCallback(const QVariantMap &t_parameters)
{
    qDebug() << "authFlow.authorizationCallbackReceived";
    // Once a callback is accepted, later callbacks of this flow are ignored, even with a valid
    // code.
    if (callbackAccepted) {
        // A second use of a code can make the service revoke what it issued for it.
        qDebug() << "Callback already handled";
        return;
    }
    // The listener hands the parameters on fully decoded, as the service sent them.
    const QString code = t_parameters.value(QStringLiteral("code")).toString();
    const QString receivedState = t_parameters.value(QStringLiteral("state")).toString();
    // Example: a redirect with the expected state and a code starts the exchange; one with another
    // state or no code, such as a refused consent, falls through to the check below.
    if (!code.isEmpty() && receivedState == state) {
        callbackAccepted = true;
        qDebug() << "Start request token with code";
        authFlow->requestAccessToken(code);
        return;
    }
    // Reported only while the flow is not authenticated; in Granted or RefreshingToken status a
    // bad redirect is dropped without a signal.
    if (authFlow->status() == QAbstractOAuth::Status::NotAuthenticated)
        Q_EMIT onAuthError(tr("Error occurred during authorization"));
}

void OXUserSession::onTokenRequestError(const QString &t_error)
{
    // discardAuthFlow disconnects older handlers, so only the current flow's handler reaches this
    // slot and authFlow is set whenever it runs.
    switch (authFlow->status()) {
    case QAbstractOAuth::Status::RefreshingToken:
        // Left in this status the flow would refuse every later refresh.
        authFlow->restoreStatus(statusBeforeRefresh);
        Q_EMIT onAuthError(t_error);
        break;
    case QAbstractOAuth::Status::NotAuthenticated:
        Q_EMIT onAuthError(t_error);
        break;
    // In Granted or TemporaryCredentialsReceived status nothing is reported.
    default:
        break;
    }
}

void OXUserSession::refreshToken()
{
    // Unlike requestToken, this keeps the current flow and creates one only when there is none.
    initAuthFlow();
    qDebug() << "Start refresh token";
    isRefreshing = true;
    // The throttle restarts on every call, including one that finds a refresh already under way.
    lastRefreshMs = currentMSecsSinceEpoch();
    if (authFlow->status() == QAbstractOAuth::Status::RefreshingToken) {
        // The refresh under way reports its own outcome.
        qDebug() << "Refresh already in progress";
        return;
    }
    // Remembered so that onTokenRequestError can put the flow back after a failed refresh.
    statusBeforeRefresh = authFlow->status();
    // The refresh token is set again on each call, since it may have changed after the flow was
    // built.
    authFlow->setRefreshToken(refreshTokenValue);
    authFlow->refreshAccessToken();
    // A refresh that the flow did not start leaves its status unchanged; that failure is reported
    // at once instead of being waited for.
    if (authFlow->status() != QAbstractOAuth::Status::RefreshingToken) {
        qWarning() << "Refresh was not sent";
        Q_EMIT onAuthError(tr("Error occurred during authorization"));
    }
}
