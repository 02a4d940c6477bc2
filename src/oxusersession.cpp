/*
 * Holds the state of the single user session. The environment and its production flag select the
 * base URL, the API and OAuth paths and the client id. The access and refresh tokens and the
 * token's expiry are written to the settings store and the keychain by saveSession, and removed by
 * clearToken and clearRefreshToken. Every time check reads a replaceable clock. A change of
 * environment re-initializes the crash reporter with the new one.
 */
#include "oxusersession.h"

#include "crashreporter.h"
#include "keychainmanager.h"
#include "orvexconfig.h"
#include "oxusersettings.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>

namespace {
const QString sessionGroup = QStringLiteral("Session");
// Below this many milliseconds after a refresh attempt no new one is tried.
constexpr qint64 refreshIntervalMs = 10000;

qint64 systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

OXUserSession *OXUserSession::instance()
{
    static OXUserSession session;
    return &session;
}

OXUserSession::OXUserSession()
    : clock(systemClock)
{
    // Expiry starts at construction time, so a session with no token saved reads as expired.
    tokenExpiry = currentDateTime();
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
    // An empty clock falls back to the system clock, so currentMSecsSinceEpoch and currentDateTime
    // always have a function to call.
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

void OXUserSession::setEnvironment(const QString &t_environment, const bool &t_isProd)
{
    // The comparison ignores case. Setting "Host" after "host" therefore changes nothing, not even
    // isProd, and does not re-initialize the crash reporter.
    if (environment.compare(t_environment, Qt::CaseInsensitive) == 0)
        return;
    environment = t_environment;
    isProd = t_isProd;
    qDebug() << "Set environment" << environment << ", isProd =" << isProd;
    initSentry();
}

QString OXUserSession::baseUrl() const
{
    return environment.startsWith(QLatin1String("http")) ? environment : QStringLiteral("https://") + environment;
}

QString OXUserSession::apiBasePath() const
{
    // Production serves the API at the root and everything else under "/ws/api"; oauthPath adds
    // the same "/ws" prefix outside production.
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
    // With type "Bearer" and token "abc", this gives "Bearer abc".
    return tokenType + QLatin1Char(' ') + accessToken;
}

bool OXUserSession::canRefreshToken() const
{
    // A refresh needs a refresh token and more than refreshIntervalMs since lastRefreshMs. With
    // lastRefreshMs at 1000, the clock must read above 11000.
    const bool can = !refreshTokenValue.isEmpty() && currentMSecsSinceEpoch() - lastRefreshMs > refreshIntervalMs;
    qDebug() << (can ? "App can refresh token" : "App can't refresh token");
    return can;
}

bool OXUserSession::isSessionInvalid() const
{
    if (accessToken.isEmpty()) {
        qDebug() << "Session is invalid. Saved token is empty";
        return true;
    }
    // The token's expiry is not consulted here: a non-empty access token counts as valid exactly
    // when canRefreshToken allows a refresh now.
    if (canRefreshToken())
        return false;
    qDebug() << "Session is invalid. Refresh token is empty";
    return true;
}

bool OXUserSession::isTokenAlive() const
{
    // The token stays alive through the millisecond of its expiry, because the comparison is >=.
    return !accessToken.isEmpty() && tokenExpiry >= currentDateTime();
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
    settings->remove(sessionGroup, QStringLiteral("token"));
    settings->setValue(sessionGroup, QStringLiteral("expires_in"), qint64(0));
    KeychainManager::instance()->removeValue(tokenKey());
    setToken(QString());
    // Resetting the expiry to now makes the cleared session read as expired, in step with the 0
    // just stored under expires_in.
    tokenExpiry = currentDateTime();
    // Emitted only after the settings, the keychain and the in-memory token are all cleared, so
    // listeners already see an empty session.
    Q_EMIT tokenInvalidated();
    qDebug() << "End clear session";
}

void OXUserSession::clearRefreshToken()
{
    OXUserSettings::instance()->remove(sessionGroup, QStringLiteral("refresh_token"));
    KeychainManager::instance()->removeValue(refreshTokenKey());
    setRefreshToken(QString());
}

void OXUserSession::saveSession(const QVariantMap &t_response)
{
    const QString token = t_response.value(QStringLiteral("access_token")).toString();
    // An answer without an access token changes nothing, either in the stores or in memory.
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
    qint64 lifetime = t_response.value(QStringLiteral("expires_in")).toLongLong(&isNumber);
    // A missing or non-numeric expires_in counts as 0 seconds. "3600" gives an expiry one hour
    // from now, while "soon" gives now, so the token is expired at once.
    if (!isNumber)
        lifetime = 0;
    const QDateTime expiry = currentDateTime().addSecs(lifetime);

    OXUserSettings *settings = OXUserSettings::instance();
    settings->setValue(sessionGroup, QStringLiteral("token_type"), type);
    // The answer gives a lifetime, but it is stored as an absolute time in seconds since the
    // epoch.
    settings->setValue(sessionGroup, QStringLiteral("expires_in"), expiry.toSecsSinceEpoch());

    KeychainManager::instance()->setValue(tokenKey(), token);
    // The refresh token is written even when empty, which happens when the answer has none and no
    // refresh is under way.
    KeychainManager::instance()->setValue(refreshTokenKey(), refresh);

    setToken(token);
    setRefreshToken(refresh);
    // An empty token_type keeps the previous type for authorizationValue, although the settings
    // store receives the empty string.
    if (!type.isEmpty())
        tokenType = type;
    tokenExpiry = expiry;
    qDebug() << "Token saved";
}

void OXUserSession::initSentry()
{
    CrashReporterOptions options;
    // The reporter is rebuilt on every environment change, and the environment is set on every
    // report.
    options.dsn = QString::fromUtf8(OrvexConfig::crashReportDsn);
    options.environment = environment;
    options.release = QString::fromUtf8(OrvexConfig::appVersion);
    options.debug = true;
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The data folder is created first so that the reporter's database path under it can be
    // written.
    QDir().mkpath(dataFolder);
    options.databasePath = dataFolder + QStringLiteral("/.sentry.native");

    qInfo() << "[SENTRY] version" << CrashReporter::version;
    CrashReporter *reporter = CrashReporter::instance();
    if (reporter->init(options))
        qInfo() << "[SENTRY] init successfully";
    else
        qWarning() << "[SENTRY] init with error";

    // userId and userType are read at call time, so the reporter gets the values they hold when
    // the environment changes.
    reporter->setUser(QJsonObject{{QStringLiteral("userId"), userId}, {QStringLiteral("userType"), userType}});
    reporter->setExtra(QStringLiteral("OS"),
                       QJsonObject{{QStringLiteral("productName"), QSysInfo::prettyProductName()},
                                   {QStringLiteral("productType"), QSysInfo::productType()},
                                   {QStringLiteral("productVersion"), QSysInfo::productVersion()},
                                   {QStringLiteral("currentCpuArchitecture"), QSysInfo::currentCpuArchitecture()},
                                   {QStringLiteral("buildCpuArchitecture"), QSysInfo::buildCpuArchitecture()}});
    reporter->setTag(QStringLiteral("os"), QSysInfo::productType());
}

void OXUserSession::requestToken() {}
void OXUserSession::refreshToken() {}
void OXUserSession::initAuthFlow() {}
