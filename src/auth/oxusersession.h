#pragma once

#include <QAbstractOAuth>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class OrvexOAuth2Flow;

// The process-wide session: the chosen environment and every URL derived from it, the
// tokens, validity and refresh bookkeeping, and the sign-in signals.
class OXUserSession : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the Unix epoch; tests set their own to reach exact instants.
    using Clock = std::function<qint64()>;

    static OXUserSession *instance();
    ~OXUserSession() override;

    // Credential-store entries of the two tokens.
    static QString tokenKey();
    static QString refreshTokenKey();

    void setEnvironment(const QString &t_environment, const bool &t_isProd);
    QString baseUrl() const;
    QString apiBasePath() const;
    QString oauthPath() const;
    QString clientId() const;
    QString authorizationValue() const;

    bool canRefreshToken() const;
    bool isSessionInvalid() const;
    bool isTokenAlive() const;
    // A refresh of the access token has been sent and not answered yet; its outcome comes
    // as tokenReceived or onAuthError.
    bool isRefreshInProgress() const;

    void setToken(const QString &t_token);
    void setRefreshToken(const QString &t_token);
    void clearToken();
    void clearRefreshToken();

    void requestToken();
    void refreshToken();
    // Ends the sign-in or refresh under way, if any: whatever its flow still delivers
    // (tokens, a grant, a failure) is dropped. The next sign-in or refresh starts afresh.
    void abandonAuthorization();
    void initAuthFlow();
    void saveSession(const QVariantMap &t_response);
    void initSentry();
    // 32 characters of A-Z, a-z, 0-9 and "_", from the platform's secure generator.
    static QString randomString();

    // Null restores the system clock.
    void setClock(Clock t_clock);
    qint64 currentMSecsSinceEpoch() const;
    QDateTime currentDateTime() const;

    OrvexOAuth2Flow *authFlow = nullptr;
    QString accessToken;
    QDateTime tokenExpiry;
    QString refreshTokenValue;
    QString tokenType;
    QString state;
    QString codeVerifier;
    QString environment;
    bool isProd = false;
    QString userType = QStringLiteral("");
    qint32 userId = 0;
    qint64 lastRefreshMs = 0;
    bool isRefreshing = false;

Q_SIGNALS:
    void tokenReceived(bool isRefreshToken);
    void tokenInvalidated();
    void onAuthError(QString error);

private:
    OXUserSession();

    void discardAuthFlow();
    void onAuthorizationCallback(const QVariantMap &t_parameters);
    void onTokenRequestError(const QString &t_error);

    Clock clock;
    // Set once the callback of the current flow has sent its code exchange.
    bool callbackAccepted = false;
    QAbstractOAuth::Status statusBeforeRefresh = QAbstractOAuth::Status::NotAuthenticated;
};
