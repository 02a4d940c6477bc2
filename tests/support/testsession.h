#pragma once

#include "oxusersession.h"

#include <QDateTime>
#include <QString>

// A signed-in session, as after a sign-in, without the browser round: with live tokens, or
// with an access token that expired an hour ago.
inline void setSession(const QString &t_accessToken, const QString &t_refreshToken, bool t_alive = true)
{
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = t_accessToken;
    session->refreshTokenValue = t_refreshToken;
    session->tokenExpiry = QDateTime::currentDateTime().addSecs(t_alive ? 3600 : -3600);
    session->lastRefreshMs = 0;
    session->tokenType = QStringLiteral("Bearer");
}
