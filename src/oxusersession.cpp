#include "oxusersession.h"

#include "orvexconfig.h"

#include <QDebug>

OXUserSession *OXUserSession::instance()
{
    static OXUserSession session;
    return &session;
}

OXUserSession::~OXUserSession() = default;

void OXUserSession::setEnvironment(const QString &t_environment, const bool &t_isProd)
{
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
    return tokenType + QLatin1Char(' ') + accessToken;
}

bool OXUserSession::canRefreshToken() const
{
    const bool can = !refreshTokenValue.isEmpty()
        && QDateTime::currentMSecsSinceEpoch() - lastRefreshMs > 10000;
    qDebug() << (can ? "App can refresh token" : "App can't refresh token");
    return can;
}

bool OXUserSession::isSessionInvalid() const
{
    if (accessToken.isEmpty()) {
        qDebug() << "Session is invalid. Saved token is empty";
        return true;
    }
    if (canRefreshToken())
        return false;
    qDebug() << "Session is invalid. Refresh token is empty";
    return true;
}

bool OXUserSession::isTokenAlive() const
{
    return !accessToken.isEmpty() && tokenExpiry >= QDateTime::currentDateTime();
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
    setToken(QString());
    tokenExpiry = QDateTime::currentDateTime();
    Q_EMIT tokenInvalidated();
}

void OXUserSession::clearRefreshToken()
{
    setRefreshToken(QString());
}

void OXUserSession::requestToken() {}
void OXUserSession::refreshToken() {}
void OXUserSession::initAuthFlow() {}
void OXUserSession::saveSession(const QVariantMap &) {}
void OXUserSession::initSentry() {}
