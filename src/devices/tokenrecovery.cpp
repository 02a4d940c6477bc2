#include "tokenrecovery.h"

#include "OXApiEndpoint.h"
#include "oxusersession.h"

#include <QDebug>

QString TokenRecovery::authorizationOf(const QObject *t_endpoint)
{
    const auto *endpoint = dynamic_cast<const Orvex::OXApiEndpoint *>(t_endpoint);
    return endpoint ? endpoint->defaultHeaders.value(QStringLiteral("Authorization")) : QString();
}

bool TokenRecovery::recover(const QString &t_failedAuthorization, bool t_isSigningOut)
{
    qDebug() << "On authentication required error";
    OXUserSession *session = OXUserSession::instance();
    if (t_isSigningOut) {
        // The tokens are being revoked: a refresh now would grant a pair that no
        // revocation of this sign-out knows of.
        qDebug() << "Sign out running: no token refresh";
        return true;
    }
    // Several requests fail with the same expired token: the first asks for a refresh, the
    // others wait for its outcome instead of ending the session meanwhile.
    if (session->isRefreshInProgress()) {
        qDebug() << "Token refresh already running";
        return true;
    }
    if (!t_failedAuthorization.isEmpty() && t_failedAuthorization != session->authorizationValue()) {
        qDebug() << "Request was sent with a replaced token";
        return true;
    }
    if (session->canRefreshToken()) {
        session->refreshToken();
        return true;
    }
    return false;
}

void TokenRecovery::endSession()
{
    OXUserSession *session = OXUserSession::instance();
    session->clearRefreshToken();
    session->clearToken();
}
